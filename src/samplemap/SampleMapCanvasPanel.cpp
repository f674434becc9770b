/*
 * Shows the key-by-velocity canvas in a viewport and handles its zooming and scrolling on both
 * axes. The horizontal axis really scrolls: the number of visible notes sets the content's width,
 * and the viewport moves that wide content by whole pixels. The velocity axis does not: the
 * content stays as high as the viewport and is told which velocities to show, as is the scale
 * beside it. Buttons, wheel, scroll bars and restored state all change the same few values, then
 * pass them on through updateContentWidth, scrollViewTo or updateVelocityView, which keep the bars
 * in step with the view.
 */
#include "samplemap/SampleMapCanvasPanel.h"

#include "ui/vostrel/PanelFrameBorder.h"

namespace zoom = sample_map_canvas_zoom;

namespace
{
// The step is in the bar's own range units, so its meaning depends on the limits set later:
// content pixels for the horizontal bar, velocities for the other.
void styleScrollBar (juce::ScrollBar& bar, int singleStep)
{
    bar.setSingleStepSize (singleStep);
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xffc88c46u));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff1e1e1eu));
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff161616u));
    // Without this a bar would vanish whenever its whole range is visible, leaving a gap in the
    // fixed layout.
    bar.setAutoHide (false);
}
} // namespace

//==============================================================================
SampleMapCanvasPanel::ZoomButton::ZoomButton (const juce::String& s)
    : juce::Button (s), symbol (s)
{
}

SampleMapCanvasPanel::ZoomButton::~ZoomButton() = default;

// The pressed shade wins over the highlighted one when both flags are set.
void SampleMapCanvasPanel::ZoomButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (down ? 0xff404040u : highlighted ? 0xff323232u
                                                                : 0xff1e1e1eu));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colour (0xcc5c5c5cu));
    // The half-pixel inset centres the 1-pixel stroke on whole pixels, so the straight edges stay
    // sharp and inside the button; the size is floored at 0 for a button under 1 pixel.
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f,
                            juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f),
                            4.0f, 1.0f);
    g.setColour (juce::Colour (0xffdcdcdcu));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (symbol, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
SampleMapCanvasPanel::SampleMapCanvasPanel (SampleMapCanvasController& c)
    : controller (c),
      content (c)
{
    // A negative delta means fewer visible notes, so zooming in by 12 takes one octave out of the
    // view.
    zoomInButton.onClick = [this]
    { zoomBy (-12.0); };
    zoomOutButton.onClick = [this]
    { zoomBy (12.0); };
    velocityZoomInButton.onClick = [this]
    { zoomVelocityBy (-12); };
    velocityZoomOutButton.onClick = [this]
    { zoomVelocityBy (12); };

    styleScrollBar (horizontalScrollBar, 24);
    styleScrollBar (velocityScrollBar, 4);
    horizontalScrollBar.addListener (this);
    velocityScrollBar.addListener (this);

    // The panel scrolls the viewport itself: no bars of its own, and the wheel passes
    // up to the panel (the viewport only scrolls by wheel when allowed to).
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (false, false, false, false);

    addAndMakeVisible (viewport);
    // Added after the viewport so that it lies in front: resized() places it over the viewport's
    // left edge.
    addAndMakeVisible (velocityScale);
    addAndMakeVisible (zoomOutButton);
    addAndMakeVisible (zoomInButton);
    addAndMakeVisible (velocityZoomOutButton);
    addAndMakeVisible (velocityZoomInButton);
    addAndMakeVisible (horizontalScrollBar);
    addAndMakeVisible (velocityScrollBar);

    // The velocity range can be set before the panel has a size, whereas the content width has to
    // wait for the first resized().
    updateVelocityView();
}

SampleMapCanvasPanel::~SampleMapCanvasPanel()
{
    horizontalScrollBar.removeListener (this);
    velocityScrollBar.removeListener (this);
    // The content is a member, so the viewport has to let go of it before either is destroyed.
    viewport.setViewedComponent (nullptr, false);
}

int SampleMapCanvasPanel::getViewX() const
{
    return viewport.getViewPositionX();
}

// The bar is set from the position read back, not from viewX, because the viewport may limit what
// it was asked for.
void SampleMapCanvasPanel::scrollViewTo (int viewX)
{
    viewport.setViewPosition (viewX, 0);
    horizontalScrollBar.setCurrentRange ((double) viewport.getViewPositionX(), (double) viewport.getWidth());
}

// For a 400 by 300 panel the viewport is 358 by 262 and ends at x 366 and y 270; the right column
// starts at 374, the bottom row at 274, and the velocity bar also ends at 270. Sizes are floored
// at 0 for a very small panel.
void SampleMapCanvasPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const auto floor0 = [] (int v)
    { return juce::jmax (0, v); };

    viewport.setBounds (8, 8, floor0 (w - 42), floor0 (h - 38));
    velocityScale.setBounds (10, 8, 32, floor0 (h - 38));

    const int rightX = w - 26;
    velocityZoomInButton.setBounds (rightX, 8, 18, 18);
    velocityZoomOutButton.setBounds (rightX, 30, 18, 18);
    velocityScrollBar.setBounds (rightX, 56, 18, floor0 (h - 86));

    const int bottomY = h - 26;
    horizontalScrollBar.setBounds (8, bottomY, floor0 (w - 64), 18);
    zoomOutButton.setBounds (w - 48, bottomY, 18, 18);
    zoomInButton.setBounds (w - 26, bottomY, 18, 18);

    updateContentWidth (false);
}

// Fits the content to the current viewport and note count, then refreshes both bars. While the
// viewport has no area it returns before firstLayoutDone is set, so the centring waits for the
// first real size.
void SampleMapCanvasPanel::updateContentWidth (bool keepViewPosition)
{
    const int vw = viewport.getWidth();
    const int vh = viewport.getHeight();
    if (vw <= 0 || vh <= 0)
        return;

    // Read before the content is resized, since a narrower content can make the viewport shift its
    // position.
    const int previousViewX = viewport.getViewPositionX();
    contentWidth = zoom::contentWidthFor (vw, visibleNotes);
    // The content's own x and y are kept because the viewport scrolls by moving the content.
    content.setBounds (content.getX(), content.getY(), zoom::contentPixelWidth (contentWidth), vh);

    int viewX = viewport.getViewPositionX();
    if (! firstLayoutDone)
    {
        viewX = zoom::centredViewX (contentWidth, vw);
        firstLayoutDone = true;
        viewport.setViewPosition (viewX, 0);
    }
    else if (keepViewPosition)
    {
        viewX = zoom::clampViewX (previousViewX, contentWidth, vw);
        viewport.setViewPosition (viewX, 0);
    }
    viewX = viewport.getViewPositionX();

    // The limit is at least the viewport's width, so the thumb fills the bar when the content is
    // narrower: width 358 with content 300 gives a limit of 358.
    horizontalScrollBar.setRangeLimits (0.0, (double) juce::jmax ((float) vw, contentWidth));
    horizontalScrollBar.setCurrentRange ((double) viewX, (double) vw);
    updateVelocityView();
}

// Call this after every change to velocityView; the high end is held at or above the low end.
void SampleMapCanvasPanel::updateVelocityView()
{
    const int lo = sample_map_limits::velocity.clamp (velocityView.low);
    const int hi = juce::jlimit (lo, sample_map_limits::velocity.maximum, velocityView.high());

    content.setVisibleVelocityRange (lo, hi);
    velocityScale.setVisibleVelocityRange (lo, hi);

    velocityScrollBar.setRangeLimits (0.0, 128.0);
    velocityScrollBar.setCurrentRange (zoom::velocityScrollBarStart (velocityView), (double) velocityView.count);
}

// Zooms around the selection's centre, or the view's centre when there is none. That centre must
// be taken first, as the fallback converts the view position with the old content width.
void SampleMapCanvasPanel::zoomBy (double delta)
{
    const int vw = viewport.getWidth();
    const auto centre = zoom::selectionCentreNote (controller.getCanvasRegions(), controller.getCanvasSelectedRegionIndices())
                            .value_or (zoom::viewCentreNote (viewport.getViewPositionX(), vw, contentWidth));

    visibleNotes = juce::jlimit (zoom::minVisibleNotes, zoom::maxVisibleNotes, visibleNotes + delta);
    updateContentWidth (true);
    // Without a size the new note count is still kept, and the next resized() applies it.
    if (vw <= 0 || viewport.getHeight() <= 0)
        return;

    scrollViewTo (zoom::viewXForCentreNote (centre, contentWidth, vw));
}

void SampleMapCanvasPanel::zoomVelocityBy (int delta)
{
    const auto zoomed = zoom::zoomVelocity (velocityView, delta,
                                            zoom::selectionCentreVelocity (controller.getCanvasRegions(),
                                                                           controller.getCanvasSelectedRegionIndices()));
    // An unchanged view, as when a zoom limit is reached, needs no update.
    if (zoomed == velocityView)
        return;
    velocityView = zoomed;
    updateVelocityView();
}

SampleMapCanvasPanel::ViewState SampleMapCanvasPanel::getViewState() const
{
    ViewState state;
    state.visibleNotes = visibleNotes;
    state.viewX = viewport.getViewPositionX();
    state.visibleLowVelocity = sample_map_limits::velocity.clamp (velocityView.low);
    state.visibleHighVelocity = juce::jlimit (state.visibleLowVelocity, sample_map_limits::velocity.maximum, velocityView.high());
    return state;
}

// Accepts out-of-range values by clamping them. Both velocity ends are inclusive, so 40 to 79 is a
// count of 40; a reversed range falls back to the smallest count.
void SampleMapCanvasPanel::restoreViewState (const ViewState& state)
{
    visibleNotes = juce::jlimit (zoom::minVisibleNotes, zoom::maxVisibleNotes, state.visibleNotes);

    const int low = sample_map_limits::velocity.clamp (state.visibleLowVelocity);
    int count = state.visibleHighVelocity - low + 1;
    if (state.visibleHighVelocity < low || count < zoom::minVelocityCount)
        count = zoom::minVelocityCount;
    count = juce::jmin (count, zoom::maxVelocityCount);
    velocityView.count = count;
    // Lowers the start where needed so that the whole count still fits below the top.
    velocityView.low = juce::jmin (low, zoom::maxVelocityCount - count);

    // Marks the layout as done so that updateContentWidth does not centre the view over the
    // restored position.
    firstLayoutDone = true;
    updateContentWidth (false);
    // The position is clamped against contentWidth, so this has to follow updateContentWidth.
    if (viewport.getWidth() > 0 && viewport.getHeight() > 0)
        scrollViewTo (zoom::clampViewX (state.viewX, contentWidth, viewport.getWidth()));
    updateVelocityView();
}

void SampleMapCanvasPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    handleWheel (wheel, juce::ModifierKeys::getCurrentModifiers().isShiftDown());
}

// Takes Shift as an argument, so the result depends only on what is passed in and the current
// view.
void SampleMapCanvasPanel::handleWheel (const juce::MouseWheelDetails& wheel, bool shiftHeld)
{
    const auto action = zoom::wheelActionFor (wheel.deltaX, wheel.deltaY, shiftHeld);
    switch (action.kind)
    {
        case zoom::WheelAction::Kind::velocity:
        {
            const int low = zoom::velocityLowAfterWheel (velocityView, action.delta);
            if (low != velocityView.low)
            {
                velocityView.low = low;
                updateVelocityView();
            }
            break;
        }
        case zoom::WheelAction::Kind::horizontal:
            scrollViewTo (zoom::viewXAfterWheel (viewport.getViewPositionX(), action.delta, contentWidth, viewport.getWidth()));
            break;
        case zoom::WheelAction::Kind::none:
        default:
            break;
    }
}

// Also reached when the panel itself sets a bar's range. The horizontal branch moves only the
// viewport, since the bar is already in place.
void SampleMapCanvasPanel::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &horizontalScrollBar)
    {
        viewport.setViewPosition (zoom::roundHalfAwayFromZero (newRangeStart), 0);
        return;
    }
    if (bar == &velocityScrollBar)
    {
        const int low = zoom::velocityLowForScrollBarStart (newRangeStart, velocityView.count);
        // Stops the round trip: updateVelocityView sets the bar, which notifies this listener, and
        // nothing more happens once the start converts back to the same low velocity.
        if (low != velocityView.low)
        {
            velocityView.low = low;
            updateVelocityView();
        }
    }
}

// The background is slightly lighter while a layer is selected; it and the frame show in the
// margins that resized() leaves around the children.
void SampleMapCanvasPanel::paint (juce::Graphics& g)
{
    if (getLocalBounds().isEmpty())
        return;
    g.fillAll (juce::Colour (controller.hasCanvasSelectedLayer() ? 0xff181818u : 0xff0f0f0fu));
    vostrel::ui::drawPanelFrameBorder (g, getLocalBounds().toFloat(), juce::Colour (0xff050505u), juce::Colour (0xcc464646u),
                                       vostrel::ui::panelFrameThickness);
}
