#pragma once

#include "samplemap/SampleMapCanvasController.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapCanvasLabelGlyphs.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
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

    // Every region's fill, outline and labels drawn in full, none left out for adding
    // nothing to the pixels, and every label's glyphs drawn by the graphics context
    // itself: the plain, slow paint that the usual one must match.
    bool drawEveryRegion = false;
};

// How a label's one line is put in its box, centred both ways: as
// g.drawText (text, box, Justification::centred, true) does (cut with an ellipsis when
// too wide), or as g.drawFittedText (text, box, Justification::centred, 1) does
// (squeezed, or cut, to fit).
enum class LabelFit
{
    curtailed,
    fitted
};

// Lays out one label line in `box` exactly as the Graphics call named by `fit` does.
void layOutLabel (juce::GlyphArrangement& line, const juce::Font& font, const juce::String& text, juce::Rectangle<int> box, LabelFit fit);

// The region labels (names and gain figures) drawn by recent paints, so that a repaint
// after a selection, a drag or a scroll neither lays out nor draws anew the labels
// that stayed where they were. Each text is laid out once in its font, unfitted, for as
// long as paints show it; a label in a new box (a zoom moves and resizes every box) is
// placed from that line with the same arithmetic the Graphics call uses, so its glyphs
// lie exactly where laying it out anew puts them. A label drawn in the same box as in
// the paint before, or drawn again in one paint (copies stacked on one box), is drawn
// from a picture while the pictures have room for it (the limit given at construction): its glyphs
// blended once in its colour onto a clear image at the display's physical scale, which
// each paint then blends onto the map; a label new to this paint, or one the pictures
// have no room for, is drawn glyph by glyph. Entries that neither the last
// paint nor the one before used are dropped. A picture's pixel that one glyph covers
// comes out as when the glyph is drawn on the map, when the content's origin lies on a
// physical pixel (the physical pixel grid of its paint; as the keyboard strip assumes);
// where two glyphs' smoothed edges share a pixel, it can differ by one level of a
// channel. Message thread.
class LabelLayouts
{
public:
    // The physical pixels the pictures together hold at most (32 MB): a label that
    // would take them past it is drawn glyph by glyph, so that a map of many thousands
    // of labels in different boxes (regions stacked at many heights) keeps no picture
    // of each.
    static constexpr juce::int64 defaultPicturePixels = 8 * 1024 * 1024;

    explicit LabelLayouts (juce::int64 picturePixelLimit = defaultPicturePixels) : pictureLimit (picturePixelLimit) {}

    // Draws the label for this kind, text and box in g's current font and `colour`,
    // its glyphs through `glyphs` (by the context itself when nullptr). Leaves `g`
    // filling with `colour`.
    void draw (juce::Graphics& g,
               int kind,
               LabelFit fit,
               juce::Colour colour,
               const juce::String& text,
               juce::Rectangle<int> box,
               LabelGlyphs* glyphs);

    // Ends a paint: drops what neither it nor the paint before used.
    void endPaint();

    // The glyph tables kept with the labels.
    LabelGlyphs& getGlyphs() noexcept { return keptGlyphs; }

private:
    struct TextKey
    {
        int kind = 0;
        juce::String text;
        bool operator== (const TextKey& other) const noexcept { return kind == other.kind && text == other.text; }
    };
    struct TextKeyHash
    {
        size_t operator() (const TextKey& key) const noexcept;
    };
    // A text laid out in its font from (0, 0), unfitted (a fitted label's text trimmed).
    struct Line
    {
        // Made with its font: a default font would look up the default typeface.
        explicit Line (const juce::Font& lineFont) : font (lineFont) {}

        juce::Font font;
        juce::GlyphArrangement glyphs;
        juce::uint32 lastPaint = 0;
    };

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
        explicit Label (const juce::Font& labelFont) : font (labelFont) {}

        juce::Font font;
        std::optional<juce::GlyphArrangement> line; // set once the label is placed
        // The text's unfitted line it was placed from (kept as long as this label), or
        // nullptr when it was laid out in its box.
        Line* unfitted = nullptr;
        juce::uint32 firstPaint = 0;
        juce::uint32 lastPaint = 0;
        // How often the paint numbered drawsPaint has drawn the label so far.
        juce::uint32 drawsPaint = 0;
        int draws = 0;

        // The glyphs drawn in pictureColour at pictureScale physical pixels a unit, the
        // picture's top left at pictureOrigin physical pixels from the content's origin;
        // made when the label is first drawn from a picture, again when its colour or the
        // scale changes; not made (pictureMade false) while the pictures have no room for
        // it. A label whose glyphs reach the picture's edge is drawn glyph by glyph.
        bool pictureMade = false;
        bool drawnDirectly = false;
        juce::Colour pictureColour;
        float pictureScale = 1.0f;
        juce::Image picture;
        juce::Point<int> pictureOrigin;
        // The physical pixels the picture holds (its whole drawing, which the clipped
        // picture keeps).
        juce::int64 pixels = 0;
    };

    // The label kept for this kind, font, text and box, placed now when new.
    Label& labelFor (int kind, LabelFit fit, const juce::Font& font, const juce::String& text, juce::Rectangle<int> box);
    // The unfitted line of this text, laid out now unless a recent paint used it.
    Line& lineFor (int kind, LabelFit fit, const juce::Font& font, const juce::String& text);
    // Makes the label's picture when it fits within the limit; otherwise the label has
    // none and is drawn glyph by glyph until one fits.
    // Its glyphs drawn through `glyphs` (by the picture's context when nullptr).
    void makePicture (Label& label, juce::Colour colour, float scale, LabelGlyphs* glyphs);
    void dropPicture (Label& label);

    std::unordered_map<TextKey, Line, TextKeyHash> lines;
    std::unordered_map<Key, Label, KeyHash> labels;
    juce::uint32 paintCount = 0;
    juce::int64 pictureLimit = defaultPicturePixels;
    juce::int64 picturePixels = 0;
    LabelGlyphs keptGlyphs;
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

// The whole pixels a paint of `state` draws the velocity readout on (empty for none).
juce::Rectangle<int> getVelocityReadoutArea (const SampleMapCanvasController& controller,
                                             const CanvasPaintState& state,
                                             juce::Rectangle<int> mapArea);
} // namespace sample_map_canvas_painting
