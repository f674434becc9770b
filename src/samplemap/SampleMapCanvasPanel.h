#pragma once

#include "samplemap/SampleMapCanvasContent.h"
#include "samplemap/SampleMapCanvasController.h"
#include "samplemap/SampleMapCanvasZoom.h"
#include "samplemap/SampleMapVelocityScale.h"
#include "ui/CanvasZoomCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The whole map area of a page: a viewport over the canvas content (wider than the
// viewport when zoomed in), the velocity ruler on its left, a velocity scroll bar and
// two velocity zoom buttons on its right, a horizontal scroll bar and two zoom buttons
// under it. It decides how many of the 128 notes the viewport shows and which window
// of velocities is visible, and moves them by wheel, scroll bars and zoom buttons.
// Each page that shows a canvas owns one, built on its own controller. Message thread.
class SampleMapCanvasPanel : public juce::Component,
                             public CanvasZoomCommands,
                             private juce::ScrollBar::Listener
{
public:
    // The View menu's zoom: zoomBy and zoomVelocityBy.
    void zoomKeysBy (double semitones) override { zoomBy (semitones); }
    void zoomVelocitiesBy (int steps) override { zoomVelocityBy (steps); }

    // A small square button drawing "+" or "-".
    class ZoomButton : public juce::Button
    {
    public:
        explicit ZoomButton (const juce::String& symbol);
        ~ZoomButton() override;

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        juce::String symbol;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomButton)
    };

    // The controller must outlive the panel.
    explicit SampleMapCanvasPanel (SampleMapCanvasController& controller);
    ~SampleMapCanvasPanel() override;

    // Visible notes by delta (−12 zooms in, +12 out), kept within 12..128; the view
    // centres on the selection, or keeps the note at its middle without one.
    void zoomBy (double delta);
    // Visible velocities by delta (−12 zooms in, +12 out), kept within 12..128.
    void zoomVelocityBy (int delta);
    // Sizes the content to the zoom (optionally keeping the view position) and
    // re-syncs the horizontal scroll bar and the velocity window.
    void updateContentWidth (bool keepViewPosition);
    // Pushes the velocity window to the content, the ruler and the vertical scroll bar.
    void updateVelocityView();

    // The view state a project saves and restores. Restoring clamps every value:
    // visible notes to 12..128, the window to at least 12 velocities inside 0..127,
    // the view x to the content.
    struct ViewState
    {
        double visibleNotes = 128.0;
        int viewX = 0;
        int visibleLowVelocity = 0;
        int visibleHighVelocity = 127;
    };
    ViewState getViewState() const;
    void restoreViewState (const ViewState& state);

    double getVisibleNotes() const noexcept { return visibleNotes; }
    int getVisibleLowVelocity() const noexcept { return velocityView.low; }
    int getVisibleVelocityCount() const noexcept { return velocityView.count; }
    float getContentWidth() const noexcept { return contentWidth; }
    int getViewX() const;

    // A wheel gesture over the map with the Shift state given (mouseWheelMove reads it
    // from the current modifier keys).
    void handleWheel (const juce::MouseWheelDetails& wheel, bool shiftHeld);

    SampleMapCanvasContent& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    SampleMapVelocityScale& getVelocityScale() noexcept { return velocityScale; }
    juce::ScrollBar& getHorizontalScrollBar() noexcept { return horizontalScrollBar; }
    juce::ScrollBar& getVelocityScrollBar() noexcept { return velocityScrollBar; }
    ZoomButton& getZoomOutButton() noexcept { return zoomOutButton; }
    ZoomButton& getZoomInButton() noexcept { return zoomInButton; }
    ZoomButton& getVelocityZoomOutButton() noexcept { return velocityZoomOutButton; }
    ZoomButton& getVelocityZoomInButton() noexcept { return velocityZoomInButton; }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    // Scroll-bar moves (posted asynchronously by the bars): the horizontal bar scrolls
    // the view, the vertical one moves the velocity window.
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

private:
    void scrollViewTo (int viewX);

    SampleMapCanvasController& controller;
    SampleMapVelocityScale velocityScale;
    juce::Viewport viewport;
    SampleMapCanvasContent content;
    ZoomButton zoomOutButton { "-" }, zoomInButton { "+" };
    ZoomButton velocityZoomOutButton { "-" }, velocityZoomInButton { "+" };
    juce::ScrollBar horizontalScrollBar { false }, velocityScrollBar { true };

    double visibleNotes = sample_map_canvas_zoom::maxVisibleNotes;
    sample_map_canvas_zoom::VelocityView velocityView;
    float contentWidth = 0.0f;
    bool firstLayoutDone = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapCanvasPanel)
};
