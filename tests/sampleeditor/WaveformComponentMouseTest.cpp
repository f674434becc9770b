// The waveform view's mouse, wheel and drops, driven with synthesised mouse events on
// a view that is never shown: hit testing, the drag of every handle, click versus drag,
// the ruler click, wheel zoom and scroll, and the drop filter. One drop goes through
// a shown window's peer, which picks the drop's target as a real drag does.

#include "sampleeditor/WaveformComponent.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using waveform_interaction::InteractionState;

juce::MouseEvent makeEvent (WaveformComponent& view, juce::Point<float> position, juce::ModifierKeys mods,
                            juce::Point<float> downPosition, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now,
                             downPosition, now, 1, dragged);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

void press (WaveformComponent& view, juce::Point<float> at, juce::ModifierKeys mods = leftButton)
{
    view.mouseDown (makeEvent (view, at, mods, at, false));
}

void dragTo (WaveformComponent& view, juce::Point<float> from, juce::Point<float> to)
{
    view.mouseDrag (makeEvent (view, to, leftButton, from, true));
}

void release (WaveformComponent& view, juce::Point<float> from, juce::Point<float> at, juce::ModifierKeys mods = leftButton)
{
    view.mouseUp (makeEvent (view, at, mods, from, from != at));
}

void click (WaveformComponent& view, juce::Point<float> at, juce::ModifierKeys mods = leftButton)
{
    press (view, at, mods);
    release (view, at, at, mods);
}

void wheel (WaveformComponent& view, float x, float dx, float dy)
{
    juce::MouseWheelDetails details {};
    details.deltaX = dx;
    details.deltaY = dy;
    const juce::Point<float> at (x, 150.0f);
    view.mouseWheelMove (makeEvent (view, at, {}, at, false), details);
}

// Paints the view once so that it holds the flag rectangles a press is tested against.
void paintOnce (WaveformComponent& view)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    view.paint (g);
}

// A view of width pixels over `frames` frames of a quiet sine, the whole sample visible.
void loadSine (WaveformComponent& view, int64_t frames, int width, int height = 300)
{
    std::vector<float> samples ((size_t) frames);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) i / 100.0f);
    view.setSize (width, height);
    view.loadFromChannelSamples ({ samples }, 48000, -1);
}

juce::Point<float> centreOf (const juce::Rectangle<float>& r)
{
    return r.getCentre();
}

struct Counters
{
    int started = 0, ended = 0, clipChanges = 0, playhead = 0, rangeChanges = 0;
    int64_t lastPlayheadFrame = -1;

    void attach (WaveformComponent& view)
    {
        view.onHandleDragStarted = [this]
        { ++started; };
        view.onHandleDragEnded = [this]
        { ++ended; };
        view.onClipPointsChanged = [this] (const WaveformClipPoints&)
        { ++clipChanges; };
        view.onPlayheadPositionChosen = [this] (juce::int64 f)
        {
            ++playhead;
            lastPlayheadFrame = f;
        };
        view.onVisibleRangeChanged = [this]
        { ++rangeChanges; };
    }
};
} // namespace

TEST (WaveformInteractionHitTest, FlagsInIdOrderThenTheLoopBody)
{
    InteractionState state;
    const juce::Rectangle<float> r (10.0f, 10.0f, 20.0f, 10.0f);
    auto& f = state.flagBounds;
    f.loopBody = f.sampleStartFlag = f.sampleEndFlag = f.loopStartFlag = f.loopEndFlag = f.crossfadeFlag = f.fadeInFlag =
        f.fadeOutFlag = r;
    const juce::Point<float> inside (15.0f, 15.0f);

    // Every rectangle holds the point; removing the winner each time gives the order.
    std::vector<juce::Rectangle<float>*> byId { &f.sampleStartFlag, &f.sampleEndFlag, &f.loopStartFlag, &f.loopEndFlag,
                                                &f.crossfadeFlag, &f.fadeInFlag, &f.fadeOutFlag, &f.loopBody };
    const std::vector<int> expectedOrder { 2, 3, 4, 5, 6, 7, 8, 1 };
    for (size_t i = 0; i < byId.size(); ++i)
    {
        EXPECT_EQ (waveform_interaction::hitTestHandle (state, inside), expectedOrder[i]) << "step " << i;
        *byId[i] = {};
    }
    EXPECT_EQ (waveform_interaction::hitTestHandle (state, inside), 0);
}

TEST (WaveformInteractionHitTest, EdgesWithoutSlack)
{
    InteractionState state;
    state.flagBounds.crossfadeFlag = { 10.0f, 10.0f, 20.0f, 10.0f };
    state.flagBounds.loopBody = { 100.0f, 0.0f, 0.0f, 50.0f }; // undrawn: no width

    struct Case
    {
        float x, y;
        int expected;
    };
    const std::vector<Case> cases {
        { 10.0f, 10.0f, 6 },   // top-left corner is inside
        { 29.99f, 19.99f, 6 }, // just inside the far corner
        { 30.0f, 15.0f, 0 },   // right edge is outside
        { 15.0f, 20.0f, 0 },   // bottom edge is outside
        { 9.99f, 15.0f, 0 },
        { 100.0f, 10.0f, 0 }, // an empty rectangle is never hit
    };
    for (const auto& c : cases)
        EXPECT_EQ (waveform_interaction::hitTestHandle (state, { c.x, c.y }), c.expected) << c.x << ", " << c.y;
}

TEST (WaveformInteractionHitTest, FrameUnderThePointer)
{
    InteractionState s;
    s.totalFrames = 1000;
    s.visibleStart = 100;
    s.visibleEnd = 199;

    // 100 frames over 11 pixels: column px shows frame 100 + round (99 px / 10).
    struct Case
    {
        float x;
        int width;
        int64_t expected;
    };
    const std::vector<Case> cases {
        { 0.0f, 11, 100 },
        { 10.0f, 11, 199 },
        { 5.0f, 11, 150 }, // 49.5 rounds away from zero
        { 1.0f, 11, 110 }, // 9.9
        { 0.5f, 11, 110 }, // column 0.5 rounds to 1
        { -40.0f, 11, 100 },
        { 400.0f, 11, 199 }, // columns kept inside the view
        { 5.0f, 1, 0 },      // narrower than 2 pixels
    };
    for (const auto& c : cases)
        EXPECT_EQ (waveform_interaction::frameAt (s, c.x, c.width), c.expected) << c.x << " of " << c.width;

    s.visibleEnd = s.visibleStart; // one frame shown
    EXPECT_EQ (waveform_interaction::frameAt (s, 7.0f, 11), 100);
    s.visibleStart = s.visibleEnd = 5000;
    EXPECT_EQ (waveform_interaction::frameAt (s, 7.0f, 11), 999);
    s.totalFrames = 1;
    EXPECT_EQ (waveform_interaction::frameAt (s, 7.0f, 11), 0);
}

TEST (WaveformComponentMouse, OverlappingStartFlagsGrabTheSampleStart)
{
    // The painter draws the two flags in different rows; a press where both would lie
    // on top of each other still grabs the sample start (id 2 is tested first).
    WaveformComponent view;
    loadSine (view, 2000, 2000);
    view.setClipPoints ({ 0, 1999, 0, 1500, 0, 0, 0 });
    paintOnce (view);
    auto& f = view.interaction.flagBounds;
    f.loopStartFlag = f.sampleStartFlag.translated (4.0f, 2.0f);
    const auto overlap = centreOf (f.sampleStartFlag.getIntersection (f.loopStartFlag));

    press (view, overlap);
    EXPECT_EQ (view.interaction.dragHandle, WaveformHandle::sampleStart);
    dragTo (view, overlap, overlap.translated (30.0f, 0.0f));
    EXPECT_EQ (view.clipPoints.sampleStart, 30);
    EXPECT_EQ (view.clipPoints.loopStart, 30); // the loop start follows the sample start
}

// One drag of one handle: the view shows frames 0..1999 over 2000 pixels, so a pixel
// is a frame and a drag of dx pixels is a drag of dx frames. The sample is 100..1899
// with the loop 800..1600, crossfade 200, fade-in 50 and fade-out 60 (forward loop).
namespace
{
struct DragCase
{
    const char* name;
    int handle;
    float dx;
    WaveformClipPoints expected; // worked out by hand, see each row
};
} // namespace

TEST (WaveformComponentMouse, DragTableForEveryHandle)
{
    const WaveformClipPoints start { 100, 1899, 800, 1600, 200, 50, 60 };
    const std::vector<DragCase> cases {
        { "sample start right 50", WaveformHandle::sampleStart, 50.0f, { 150, 1899, 800, 1600, 200, 50, 60 } },
        { "sample start left past 0", WaveformHandle::sampleStart, -500.0f, { 0, 1899, 800, 1600, 200, 50, 60 } },
        { "sample end left 100", WaveformHandle::sampleEnd, -100.0f, { 100, 1799, 800, 1600, 200, 50, 60 } },
        { "sample end right past the last frame", WaveformHandle::sampleEnd, 500.0f, { 100, 1999, 800, 1600, 200, 50, 60 } },
        { "loop start right 100", WaveformHandle::loopStart, 100.0f, { 100, 1899, 900, 1600, 200, 50, 60 } },
        // Onto the sample start: no room before the loop, so the crossfade limit is 0.
        { "loop start left past the sample start", WaveformHandle::loopStart, -900.0f, { 100, 1899, 100, 1600, 0, 50, 60 } },
        { "loop end left 100", WaveformHandle::loopEnd, -100.0f, { 100, 1899, 800, 1500, 200, 50, 60 } },
        { "loop end right past the sample end", WaveformHandle::loopEnd, 1000.0f, { 100, 1899, 800, 1899, 200, 50, 60 } },
        // The flag sits at 1600 - 200 = 1400; 500 left is 900, a crossfade of 1600 - 900 = 700,
        // which is exactly the room before the loop (800 - 100).
        { "crossfade flag 500 left", WaveformHandle::crossfade, -500.0f, { 100, 1899, 800, 1600, 700, 50, 60 } },
        // 600 left asks for 800 frames: limited to the 700 frames before the loop.
        { "crossfade flag 600 left, limited by the room", WaveformHandle::crossfade, -600.0f, { 100, 1899, 800, 1600, 700, 50, 60 } },
        { "crossfade flag right past the loop end", WaveformHandle::crossfade, 300.0f, { 100, 1899, 800, 1600, 0, 50, 60 } },
        // Fade-in flag at 100 + 50 = 150; 100 right is 250: fade-in 150.
        { "fade in right 100", WaveformHandle::fadeIn, 100.0f, { 100, 1899, 800, 1600, 200, 150, 60 } },
        { "fade in left past the sample start", WaveformHandle::fadeIn, -500.0f, { 100, 1899, 800, 1600, 200, 0, 60 } },
        // Fade-out flag at 1899 - 60 = 1839; 100 left is 1739: fade-out 160.
        { "fade out left 100", WaveformHandle::fadeOut, -100.0f, { 100, 1899, 800, 1600, 200, 50, 160 } },
        { "fade out right past the sample end", WaveformHandle::fadeOut, 500.0f, { 100, 1899, 800, 1600, 200, 50, 0 } },
        { "loop body right 50", WaveformHandle::loopBody, 50.0f, { 100, 1899, 850, 1650, 200, 50, 60 } },
        // 800..1600 moved by up to 1000: the end stops on the sample end 1899 and the
        // start keeps the length of 801 frames: 1899 - 800 = 1099.
        { "loop body right past the sample end", WaveformHandle::loopBody, 1000.0f, { 100, 1899, 1099, 1899, 200, 50, 60 } },
        // Left by 1000: the start stops on the sample start 100, the end at 100 + 800 = 900;
        // no room before the loop leaves no crossfade.
        { "loop body left past the sample start", WaveformHandle::loopBody, -1000.0f, { 100, 1899, 100, 900, 0, 50, 60 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformComponent view;
        loadSine (view, 2000, 2000);
        view.setClipPoints (start);
        paintOnce (view);
        Counters counters;
        counters.attach (view);
        WaveformClipPoints reported;
        view.onClipPointsChanged = [&] (const WaveformClipPoints& p)
        {
            ++counters.clipChanges;
            reported = p;
        };

        const auto& f = view.interaction.flagBounds;
        const juce::Rectangle<float> rects[] { {}, f.loopBody, f.sampleStartFlag, f.sampleEndFlag, f.loopStartFlag, f.loopEndFlag, f.crossfadeFlag, f.fadeInFlag, f.fadeOutFlag };
        const auto grab = centreOf (rects[c.handle]);
        ASSERT_EQ (waveform_interaction::hitTestHandle (view.interaction, grab), c.handle);

        press (view, grab);
        EXPECT_EQ (counters.started, 1);
        EXPECT_EQ (view.interaction.dragHandle, c.handle);

        // Two steps, so that the second starts from the state the first left.
        const auto halfway = grab.translated (c.dx / 2.0f, 3.0f);
        const auto end = grab.translated (c.dx, 5.0f);
        dragTo (view, grab, halfway);
        dragTo (view, grab, end);
        release (view, grab, end);

        EXPECT_EQ (view.clipPoints, c.expected);
        EXPECT_EQ (view.interaction.clipPoints, c.expected);
        EXPECT_EQ (reported, c.expected);
        EXPECT_EQ (counters.clipChanges, 2);
        EXPECT_EQ (counters.ended, 1);
        EXPECT_EQ (counters.playhead, 0);
        EXPECT_EQ (view.interaction.dragHandle, 0);
        EXPECT_EQ (view.timeSelectionStart, -1);
    }
}

TEST (WaveformComponentMouse, LoopBodyDragWithSnappingStopsOnTheSampleRange)
{
    // With zero-crossing snapping on, the moved loop still ends inside the sample.
    WaveformComponent view;
    loadSine (view, 2000, 2000);
    view.snapToZeroCrossings = true;
    view.setClipPoints ({ 100, 1899, 800, 1600, 0, 0, 0 });
    paintOnce (view);
    const auto grab = centreOf (view.interaction.flagBounds.loopBody);
    press (view, grab);
    dragTo (view, grab, grab.translated (1500.0f, 0.0f));
    release (view, grab, grab.translated (1500.0f, 0.0f));
    EXPECT_LE (view.clipPoints.loopEnd, 1899);
    EXPECT_GE (view.clipPoints.loopStart, 100);
    EXPECT_LT (view.clipPoints.loopStart, view.clipPoints.loopEnd);
}

TEST (WaveformComponentMouse, ClickVersusDrag)
{
    WaveformComponent view;
    loadSine (view, 2000, 2000);
    view.setClipPoints ({ 0, 1999, 1200, 1600, 0, 0, 0 });
    paintOnce (view);
    Counters counters;
    counters.attach (view);

    // A drag on the empty waveform draws a selection, right to left as well.
    const juce::Point<float> from (600.0f, 150.0f), to (300.0f, 160.0f);
    ASSERT_EQ (waveform_interaction::hitTestHandle (view.interaction, from), 0);
    press (view, from);
    EXPECT_TRUE (view.interaction.selectingTime);
    EXPECT_EQ (view.timeSelectionStart, 600);
    EXPECT_EQ (view.timeSelectionEnd, 600);
    dragTo (view, from, to);
    release (view, from, to);
    EXPECT_EQ (view.timeSelectionStart, 600);
    EXPECT_EQ (view.timeSelectionEnd, 300);
    EXPECT_EQ (counters.playhead, 0);
    EXPECT_FALSE (view.showPlayhead);
    EXPECT_FALSE (view.interaction.selectingTime);

    // Between the ruler and y 42 a click leaves the selection and the playhead alone.
    click (view, { 500.0f, 30.0f });
    EXPECT_EQ (view.timeSelectionStart, 600);
    EXPECT_EQ (counters.playhead, 0);
    EXPECT_FALSE (view.showPlayhead);

    // A click below it removes the selection and places the playhead once.
    click (view, { 500.0f, 42.0f });
    EXPECT_EQ (view.timeSelectionStart, -1);
    EXPECT_EQ (view.timeSelectionEnd, -1);
    EXPECT_EQ (view.interaction.timeSelectionStart, -1);
    EXPECT_EQ (counters.playhead, 1);
    EXPECT_EQ (counters.lastPlayheadFrame, 500);
    EXPECT_TRUE (view.showPlayhead);
    EXPECT_DOUBLE_EQ (view.playheadFraction, 500.0 / 1999.0);
    EXPECT_EQ (counters.clipChanges, 0);
    EXPECT_EQ (counters.started, 0);

    // The ruler: the press does nothing, the release switches the units.
    click (view, { 500.0f, 10.0f });
    EXPECT_TRUE (view.showRulerInSamples);
    EXPECT_EQ (counters.playhead, 1);
    click (view, { 500.0f, 10.0f });
    EXPECT_FALSE (view.showRulerInSamples);

    // A popup click changes nothing and, with the menu switched off, opens nothing.
    view.setTimeSelection (100, 200);
    view.contextMenuEnabled = false;
    click (view, { 700.0f, 150.0f }, rightButton);
    click (view, { 700.0f, 150.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (view.timeSelectionStart, 100);
    EXPECT_EQ (view.timeSelectionEnd, 200);
    EXPECT_EQ (counters.playhead, 1);
    EXPECT_EQ (view.pendingContextMenu, nullptr);
    EXPECT_EQ (view.contextMenuScreenPosition, view.localPointToGlobal (juce::Point<int> (700, 150)));
}

TEST (WaveformComponentMouse, CursorOverTheLoopBodyOnly)
{
    WaveformComponent view;
    loadSine (view, 2000, 2000);
    view.setClipPoints ({ 100, 1899, 800, 1600, 200, 50, 60 });
    paintOnce (view);
    const auto& f = view.interaction.flagBounds;
    const auto body = centreOf (f.loopBody);
    view.mouseMove (makeEvent (view, body, {}, body, false));
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    const auto flag = centreOf (f.loopEndFlag);
    view.mouseMove (makeEvent (view, flag, {}, flag, false));
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    view.mouseMove (makeEvent (view, body, {}, body, false));
    view.mouseExit (makeEvent (view, body, {}, body, false));
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

namespace
{
struct WheelCase
{
    const char* name;
    int64_t visibleStart, visibleEnd;
    int64_t selectionStart, selectionEnd;
    float x, dx, dy;
    int64_t expectedStart, expectedEnd;
};
} // namespace

TEST (WaveformComponentWheel, ZoomAndScrollTable)
{
    // 100000 frames on a view 1001 pixels wide: the pointer fraction is x / 1000.
    const std::vector<WheelCase> cases {
        // 10000 frames, pointer in the middle on frame 10000 + round (9999 × 0.5) = 15000:
        // 8000 frames from llround (15000 - 0.5 × 7999) = 11001.
        { "zoom in around the pointer", 10000, 19999, -1, -1, 500.0f, 0.0f, 1.0f, 11001, 19000 },
        // 12500 frames from llround (15000 - 0.5 × 12499) = 8751.
        { "zoom out around the pointer", 10000, 19999, -1, -1, 500.0f, 0.0f, -1.0f, 8751, 21250 },
        // At the left edge the anchor is the first visible frame.
        { "zoom in at the left edge", 10000, 19999, -1, -1, 0.0f, 0.0f, 1.0f, 10000, 17999 },
        // Near the end the range is shifted left to end on the last frame.
        { "zoom out at the end", 90000, 99999, -1, -1, 1000.0f, 0.0f, -1.0f, 87500, 99999 },
        { "zoom out to the whole sample", 0, 99999, -1, -1, 500.0f, 0.0f, -1.0f, 0, 99999 },
        // Scroll: step = max (12, 0.12 × span) × |dx|; positive dx scrolls left.
        { "scroll 50 frames left", 1000, 1049, -1, -1, 500.0f, 1.0f, 0.0f, 988, 1037 },
        { "scroll 1000 frames left", 5000, 5999, -1, -1, 500.0f, 1.0f, 0.0f, 4880, 5879 },
        { "scroll 1000 frames right", 5000, 5999, -1, -1, 500.0f, -1.0f, 0.0f, 5120, 6119 },
        { "scroll stops at the start", 50, 1049, -1, -1, 500.0f, 1.0f, 0.0f, 0, 999 },
        { "scroll stops at the end", 98950, 99949, -1, -1, 500.0f, -1.0f, 0.0f, 99000, 99999 },
        { "the larger delta decides", 5000, 5999, -1, -1, 0.0f, 0.5f, 1.0f, 5000, 5799 },
        { "no delta", 5000, 5999, -1, -1, 500.0f, 0.00005f, 0.0f, 5000, 5999 },
        // With a selection the anchor is clamped into it: zoom in from 1200 frames with the
        // selection 20000..20999 and the pointer at the left edge: anchor 20000, target
        // max (960, 1000) = 1000 frames.
        { "narrowing onto a selection", 19500, 20699, 20999, 20000, 0.0f, 0.0f, 1.0f, 20000, 20999 },
        // Already no wider than the selection: 800 frames inside it, from the anchor
        // 20000 + round (999 × 0.5) = 20500: llround (20500 - 0.5 × 799) = 20101.
        { "zooming inside a selection", 20000, 20999, 20000, 20999, 500.0f, 0.0f, 1.0f, 20101, 20900 },
        // Zooming out with a selection ignores it apart from the anchor: 1250 frames
        // around 20500 from llround (20500 - 0.5 × 1249) = 19876.
        { "zooming out with a selection", 20000, 20999, 20000, 20999, 500.0f, 0.0f, -1.0f, 19876, 21125 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformComponent view;
        loadSine (view, 100000, 1001);
        view.setVisibleRange (c.visibleStart, c.visibleEnd);
        view.setTimeSelection (c.selectionStart, c.selectionEnd);
        Counters counters;
        counters.attach (view);

        wheel (view, c.x, c.dx, c.dy);
        EXPECT_EQ (view.visibleStart, c.expectedStart);
        EXPECT_EQ (view.visibleEnd, c.expectedEnd);
        EXPECT_EQ (view.interaction.visibleStart, c.expectedStart);
        EXPECT_EQ (view.interaction.visibleEnd, c.expectedEnd);
        EXPECT_EQ (view.timeSelectionStart, c.selectionStart);
        EXPECT_EQ (view.timeSelectionEnd, c.selectionEnd);
        const bool moved = c.expectedStart != c.visibleStart || c.expectedEnd != c.visibleEnd;
        EXPECT_EQ (counters.rangeChanges, moved ? 1 : 0);
    }
}

TEST (WaveformComponentWheel, RepeatedZoomInStopsAtTheSelectionThenNarrowsInside)
{
    WaveformComponent view;
    loadSine (view, 100000, 1001);
    view.setVisibleRange (18000, 22999); // 5000 frames
    view.setTimeSelection (20000, 20999);

    // Pointer at the left edge: every step keeps the anchor 20000 at the left. Spans
    // 4000, 3200, 2560, 2048, 1638, 1310, 1048, then max (838, 1000) = 1000.
    const std::vector<int64_t> spans { 4000, 3200, 2560, 2048, 1638, 1310, 1048, 1000, 800, 640 };
    for (size_t i = 0; i < spans.size(); ++i)
    {
        wheel (view, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ (view.visibleStart, 20000) << "step " << i;
        EXPECT_EQ (view.visibleEnd - view.visibleStart + 1, spans[i]) << "step " << i;
    }
}

TEST (WaveformComponentWheel, SamplesShorterThanTwoFramesStayPut)
{
    WaveformComponent view;
    loadSine (view, 1, 1001);
    Counters counters;
    counters.attach (view);
    wheel (view, 500.0f, 0.0f, 1.0f);
    wheel (view, 500.0f, 1.0f, 0.0f);
    EXPECT_EQ (view.visibleStart, 0);
    EXPECT_EQ (view.visibleEnd, 0);
    EXPECT_EQ (counters.rangeChanges, 0);
}

TEST (WaveformComponentDrop, TheFirstFileDecides)
{
    WaveformComponent view;
    struct Case
    {
        std::vector<const char*> files;
        bool accepted;
    };
    const std::vector<Case> cases {
        { { "X.WAV" }, true },
        { { "/samples/piano.wav" }, true },
        { { "/samples/piano.Aif" }, true },
        { { "/samples/piano.AIFF" }, true },
        { { "/samples/piano.flac" }, true },
        { { "/samples/notes.txt", "/samples/piano.wav" }, false }, // a later audio file does not count
        { { "/samples/piano.wav", "/samples/notes.txt" }, true },
        { { "/samples/piano.wav.txt" }, false },
        { { "/samples/folder.wav/readme" }, false },
        { { "/samples/wav" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
    {
        juce::StringArray files;
        for (auto* f : c.files)
            files.add (f);
        EXPECT_EQ (view.isInterestedInFileDrag (files), c.accepted) << files.joinIntoString (" ");
    }
}

TEST (WaveformComponentDrop, DroppedFilesLoadTheFirstAudioFileOnly)
{
    const auto folder = juce::File::createTempFile ("drop");
    ASSERT_TRUE (folder.createDirectory());
    const auto wav = folder.getChildFile ("X.WAV");
    {
        SF_INFO info {};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open (wav.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (out, nullptr);
        std::vector<short> frames (300, 1000);
        sf_writef_short (out, frames.data(), 300);
        sf_close (out);
    }
    const auto text = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    WaveformComponent view;
    int fileCalls = 0;
    view.onLoadedFileChanged = [&] (const juce::String&)
    { ++fileCalls; };

    view.filesDropped ({ text.getFullPathName(), wav.getFullPathName() }, 10, 10);
    EXPECT_EQ (view.totalFrames, 0);
    EXPECT_EQ (fileCalls, 0);

    view.filesDropped ({ wav.getFullPathName(), text.getFullPathName() }, 10, 10);
    EXPECT_EQ (view.totalFrames, 300);
    EXPECT_EQ (view.loadedFilePath, wav.getFullPathName());
    EXPECT_EQ (fileCalls, 1);

    folder.deleteRecursively();
}

namespace
{
// A holder that takes file drops itself, with a view over its whole area.
struct DropHolder final : public juce::Component, public juce::FileDragAndDropTarget
{
    DropHolder()
    {
        addAndMakeVisible (view);
        setSize (600, 300);
    }

    void resized() override { view.setBounds (getLocalBounds()); }
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray& files, int, int) override { received.add (files.joinIntoString ("|")); }

    WaveformComponent view;
    juce::StringArray received;
};
} // namespace

TEST (WaveformComponentDrop, AViewThatLeavesDropsToItsOwnerLoadsNothingAndTheHolderReceivesThem)
{
    const auto folder = test_scratch::freshFolder ("waveform-drop-owner");
    const auto wav = folder.getChildFile ("X.wav");
    {
        SF_INFO info {};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open (wav.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (out, nullptr);
        std::vector<short> frames (300, 1000);
        sf_writef_short (out, frames.data(), 300);
        sf_close (out);
    }

    DropHolder holder;
    auto& view = holder.view;
    int fileCalls = 0, clipCalls = 0;
    view.onLoadedFileChanged = [&] (const juce::String&)
    { ++fileCalls; };
    view.onClipPointsChanged = [&] (const WaveformClipPoints&)
    { ++clipCalls; };
    view.loadsDroppedFiles = false;
    EXPECT_FALSE (view.isInterestedInFileDrag ({ wav.getFullPathName() }));

    dialog_test::HostWindow window ({ 60, 60, 600, 300 });
    window.setContentNonOwned (&holder, true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    juce::ComponentPeer::DragInfo info;
    info.files = { wav.getFullPathName() };
    info.position = window.getLocalPoint (&view, view.getLocalBounds().getCentre());
    ASSERT_TRUE (peer->handleDragDrop (info));
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return ! holder.received.isEmpty(); }));

    EXPECT_EQ (holder.received, juce::StringArray ({ wav.getFullPathName() }));
    EXPECT_EQ (view.totalFrames, 0);
    EXPECT_EQ (fileCalls, 0);
    EXPECT_EQ (clipCalls, 0);

    // Called directly, the view still loads nothing.
    view.filesDropped ({ wav.getFullPathName() }, 10, 10);
    EXPECT_EQ (view.totalFrames, 0);
    EXPECT_EQ (fileCalls, 0);
    window.clearContentComponent();
}
