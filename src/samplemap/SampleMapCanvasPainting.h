#pragma once

#include "samplemap/SampleMapCanvasController.h"
#include "samplemap/SampleMapCanvasGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <unordered_map>

// The paint of the key-by-velocity canvas content: grid, regions with their gain
// labels and names, the arrow of a root that lies outside its region, the played note, the tilt preview, the marquee and the velocity
// readout of an edge drag. Everything shown is read through the controller. Only
// regions that reach into the graphics context's clip region are drawn, so a zoomed
// content inside a viewport costs what the visible part holds. A region's grid, fill
// and outline lie on its rectangle with each edge rounded to whole pixels, so they are
// filled without smoothed edges. Message thread.
namespace sample_map_canvas_painting
{
// Fills 1-pixel-wide vertical lines over the area's height at the C of every octave
// (x = area x + round(n × key width), halves away from zero, n = 0, 12, ..., 120) and one at the area's
// right edge (x + width - 1). Nothing when the area has no height.
void paintOctaveLines (juce::Graphics& g, juce::Rectangle<int> area, float keyWidth, juce::Colour colour);

// The content's own state that its paint shows besides what the controller answers.
struct CanvasPaintState
{
    int width = 0;  // content width, W
    int height = 0; // content height, Hc (the map area is Hc - 96 high)
    sample_map_canvas_geometry::VelocityWindow window;

    bool marqueeActive = false;
    juce::Point<float> marqueeStart, marqueeCurrent;

    // The edge drag whose velocity readout shows once the pointer has moved.
    SampleMapDragMode dragMode = SampleMapDragMode::none;
    bool dragMoved = false;
    int draggedRegionIndex = -1;
};

// The region labels (names and gain figures) laid out by recent paints, kept by their
// kind, text, font and box, so that a repaint after a selection, a drag or a scroll lays
// out only the labels that changed. A label not drawn by the last two paints is
// dropped. A kept label is also kept drawn: its glyphs blended once in its colour onto
// a clear picture, which each paint then blends onto the map. A pixel that one glyph
// covers comes out exactly as when the glyph is drawn on the map; where two glyphs'
// smoothed edges share a pixel, it can differ by one level of a channel.
class LabelLayouts
{
public:
    // Draws the label laid out by `layOut` for this kind, text and box in g's current
    // font (laid out now unless this paint or the one before used it) in `colour`,
    // through its kept picture (made now when it has none in this colour). Leaves `g`
    // filling with `colour`.
    void draw (juce::Graphics& g,
               int kind,
               juce::Colour colour,
               const juce::String& text,
               juce::Rectangle<int> box,
               const std::function<void (juce::GlyphArrangement&)>& layOut);

    // Ends a paint: drops the labels that neither it nor the paint before used.
    void endPaint();

private:
    struct Key
    {
        int kind = 0;
        juce::Rectangle<int> box;
        juce::String text;
        bool operator== (const Key& other) const noexcept { return kind == other.kind && box == other.box && text == other.text; }
    };
    struct KeyHash
    {
        size_t operator() (const Key& key) const noexcept;
    };
    struct Label
    {
        juce::Font font;
        juce::GlyphArrangement line;
        juce::uint32 lastPaint = 0;

        // The glyphs drawn in pictureColour, the picture's top left on the map; made
        // when the label is first drawn, again when it is laid out anew or its colour
        // changes. A label whose glyphs reach the picture's edge is drawn glyph by glyph.
        bool pictureMade = false;
        bool drawnDirectly = false;
        juce::Colour pictureColour;
        juce::Image picture;
        juce::Point<int> pictureOrigin;
    };
    // The label kept for this kind, font, text and box, laid out by `layOut` when new.
    Label& labelFor (int kind,
                     const juce::Font& font,
                     const juce::String& text,
                     juce::Rectangle<int> box,
                     const std::function<void (juce::GlyphArrangement&)>& layOut);
    static void makePicture (Label& label, juce::Colour colour);

    std::unordered_map<Key, Label, KeyHash> labels;
    juce::uint32 paintCount = 0;
};

// Paints the whole content (the clip region decides what is really drawn). With
// `labelLayouts` the region labels are kept there between paints, else each paint lays
// them out anew.
void paintCanvas (juce::Graphics& g,
                  const SampleMapCanvasController& controller,
                  const CanvasPaintState& state,
                  LabelLayouts* labelLayouts = nullptr);

// The gain label of a region: "" when |gain| <= 0.05 dB (no label), else the gain
// with one decimal, with "+" in front of a positive value.
juce::String formatGainLabel (float gainDb);

// The arrow drawn over a region whose root lies outside its keys: a triangle with its
// tip 2 pixels inside the nearer edge (the left one for a root below the keys, the
// right one for a root above them), pointing toward the root, centred on the region's
// height, up to 6 pixels deep and 12 high and shrunk to fit a small region. Empty when
// the root lies within the keys or the region is too small to hold one 2 pixels deep.
juce::Path getRootArrow (const SampleMapRegion& region, juce::Rectangle<float> bounds);

// The velocity readout's box (24 high, max(text width, 24) + 20 wide) beside a
// region being resized by its high (4) or low (5) velocity edge: right of the region,
// or left of it when it would end beyond W - 6, never left of 6; vertically centred
// on the dragged edge, kept at most H - 28 and at least 4 (H: map height).
juce::Rectangle<float> getVelocityReadoutBox (juce::Rectangle<float> regionBounds,
                                              SampleMapDragMode mode,
                                              int textWidth,
                                              int contentWidth,
                                              int mapHeight);
} // namespace sample_map_canvas_painting
