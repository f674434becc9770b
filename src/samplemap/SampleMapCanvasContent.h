#pragma once

#include "document/SampleMapChange.h"
#include "samplemap/SampleMapCanvasController.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapCanvasPainting.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <optional>

// The key-by-velocity grid of a sample map with the keyboard strip under it. It
// owns no map data: it draws what its controller answers and hit-tests against
// the same geometry. Its owner (the canvas panel) sets its size, which decides the
// key width (content width / 128), and its visible velocity window. Message thread.
class SampleMapCanvasContent : public juce::Component
{
public:
    // The 88-pixel strip of keys 0..127 at the bottom of the content. Keys held on
    // the content's keyboard state show as held; the selected regions' root keys are
    // marked.
    class KeyboardRenderer : public juce::MidiKeyboardComponent
    {
    public:
        KeyboardRenderer (SampleMapCanvasContent& owner, juce::MidiKeyboardState& keyState);
        ~KeyboardRenderer() override;

        void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                            bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
        void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                            bool isDown, bool isOver, juce::Colour noteFillColour) override;

        // Plays the key under the pointer (velocity from the press height), or with
        // Command or Ctrl on a selected root starts a root-key drag.
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        // Draws the strip from a picture of it that is redrawn only when what the strip
        // shows has changed: its size, key layout, scroll, middle-C naming, the keys
        // held or under the pointer and the selected roots. A look that changed since the
        // paint before is drawn directly, and kept as a picture once it stays.
        void paint (juce::Graphics& g) override;
        void colourChanged() override;
        void lookAndFeelChanged() override;

    private:
        // What the strip shows, compared before every paint; per key a set of flags.
        struct Look
        {
            int width = 0, height = 0, lowestKey = 0, middleCOctave = 0;
            float keyWidth = 0.0f, blackLength = 0.0f, blackWidth = 0.0f, scale = 0.0f;
            std::array<std::uint8_t, 128> keys {};
            bool operator== (const Look&) const = default;
        };
        Look currentLook (juce::Graphics& g, float scale);
        void recordKey (int midiNoteNumber, bool isDown, bool isOver);

        SampleMapCanvasContent& content;
        // The press played a key, so the drag and release that follow play and release.
        bool pressPlays = false;
        std::optional<Look> drawnLook;
        // The look of the paint before, drawn directly when it differed from drawnLook.
        std::optional<Look> seenLook;
        juce::Image drawnStrip;
        // While set, the key drawing calls only record each key's state here.
        Look* probe = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardRenderer)
    };

    // The controller must outlive the content.
    explicit SampleMapCanvasContent (SampleMapCanvasController& controller);
    ~SampleMapCanvasContent() override;

    SampleMapCanvasController& getController() const noexcept { return controller; }

    // The visible velocity window (written by the canvas panel); repaints when it
    // changed. Stored as given; painting and hit testing clamp it.
    void setVisibleVelocityRange (int visibleLow, int visibleHigh);
    int getVisibleLowVelocity() const noexcept { return visibleLowVelocity; }
    int getVisibleHighVelocity() const noexcept { return visibleHighVelocity; }
    sample_map_canvas_geometry::VelocityWindow getVelocityWindow() const noexcept;

    // Pixels a note: content width / 128, refreshed by every layout and paint.
    float getKeyWidth() const noexcept { return keyWidth; }
    // The content less the keyboard strip and the gap above it.
    juce::Rectangle<int> getMapArea() const noexcept;

    // After a change of the named regions' values alone: repaints each one's box where
    // it was (`before`) and where it is now, and the keyboard strip when a root key
    // moved; the whole content when so many changed that one area would do as well.
    void repaintChangedRegions (const std::vector<SampleMapChange::RegionPlace>& before);
    // Repaints the whole content.
    void repaintWhole();
    // The areas the last repaintChangedRegions or repaintWhole asked to repaint (with
    // the velocity readout's during a drag).
    const juce::RectangleList<int>& getLastRepaintArea() const noexcept { return lastRepaintArea; }

    // The region and the part of it under a point, or nothing.
    std::optional<sample_map_canvas_geometry::RegionHit> getRegionHit (juce::Point<float> point,
                                                                       juce::Rectangle<int> mapArea) const;

    // The strip's keyboard state: the keys it shows as held. The page's screen-note
    // answers mark the played note on it.
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    KeyboardRenderer& getKeyboardRenderer() noexcept { return keyboardRenderer; }

    // Lays the strip out in `bounds` (white keys fill its width exactly) with the
    // controller's middle-C octave, and repaints it. Called by resized and again
    // when the middle-C standard changes.
    void updateKeyboardRendererLayout (juce::Rectangle<int> bounds);

    // The strip's key under a point in the strip's own coordinates (its base layout);
    // -1 when the point is outside the strip or on no key.
    int getStripNoteAt (juce::Point<float> stripPoint);
    // The key under a strip point when it is the root of a selected region, where a
    // root-key drag can start; -1 otherwise (also with an empty selection).
    int getRootKeyHit (juce::Point<float> stripPoint);

    // What the paint shows of the content's own state.
    sample_map_canvas_painting::CanvasPaintState getPaintState() const;

    // The note the keyboard strip plays (-1 for none).
    int getStripNote() const noexcept { return stripNote; }
    bool isMarqueeActive() const noexcept { return marqueeActive; }
    bool isRootKeyDragActive() const noexcept { return rootDragActive; }

    // Sets the pointer for a point: crosshair during a marquee or with Command or
    // Ctrl held, resize pointers over edges, the dragging hand over a body.
    void updateMouseCursor (juce::Point<float> point);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void startMarquee (juce::Point<float> point, bool additive, bool toggle, int pressedRegionIndex);
    void takeDragStartCopies();
    // Opens the gesture's undo step (once) when this is its first real change.
    void openEditGestureIfChanging (bool changes);
    // The strip's part of a press or drag on a key: select the region that would
    // sound (when asked to) and play the key when it is not the one already playing.
    void playStripKey (int note, float stripY);
    void releaseStripNote();
    juce::Rectangle<float> marqueeRectangle() const noexcept;

    SampleMapCanvasController& controller;
    float keyWidth = 1.0f;

    // Gesture state of the mouse and strip handling; the paint reads the marquee and
    // the edge drag.
    int dragMode = 0; // a SampleMapDragMode, 0 when none
    int anchorNote = 0;
    int anchorVelocity = 0;
    int draggedRegionIndex = -1;
    int visibleLowVelocity = 0;
    int visibleHighVelocity = 127;
    int stripNote = -1;
    int rootDragAnchorNote = 0;
    int pendingSingleSelectIndex = -1;
    bool pendingSingleSelect = false;
    bool moved = false;
    bool rootDragActive = false;
    // The undo step of the running region or root-key gesture has been taken: the
    // controller's beginCanvasEditGesture runs once, at the gesture's first real
    // change (or at the press of an Alt-drag, whose duplicate is that change), so a
    // press that changes nothing leaves undo and redo alone.
    bool editUndoTaken = false;
    bool popupClickActive = false;
    SampleMapDragStartRegions dragStartRegions;
    SampleMapDragStartRoots dragStartRoots;
    bool marqueeActive = false;
    bool marqueeAdditive = false;
    bool marqueeToggle = false;
    bool marqueeMoved = false;
    int marqueePressedRegionIndex = -1;
    juce::Array<int> marqueeBaseSelection;
    juce::Point<float> marqueeStart, marqueeCurrent;

    juce::MidiKeyboardState keyboardState;
    KeyboardRenderer keyboardRenderer;

    juce::RectangleList<int> lastRepaintArea;

    // The region labels of the last paints, laid out again only when they change.
    sample_map_canvas_painting::LabelLayouts labelLayouts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapCanvasContent)
};
