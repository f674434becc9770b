#include "samplemap/SampleMapInstrumentPanel.h"
#include "samplemap/SampleMapView.h"

#include "MessageLoopTestSupport.h"

#include <gtest/gtest.h>

// The instrument panel: graph geometry, handle hits, the drag rule, the setters and
// the page's handling of its reports (one undo step a gesture that changes something).
namespace
{
using Handle = SampleMapEnvelopeHandle;
using Envelope = SampleMapInstrumentEnvelopeSettings;

// The page's panel size: 260 x 274. W = 260: Wi = 244, R = 252, S = 244;
// A = 8 + 0.12 x 244 = 37.28, Hd = 37.28 + 24.4 = 61.68, D = 61.68 + 34.16 = 95.84,
// Rs = 252 - 39.04 = 212.96. H >= 176: Y0 = 44, Y1 = 138, G = 94.
constexpr int panelWidth = 260;
constexpr int panelHeight = 274;

juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> down, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, dragged);
}
} // namespace

TEST (SampleMapInstrumentPanel, GeometryFollowsThePanelSize)
{
    const auto g = SampleMapInstrumentPanel::computeGeometry (panelWidth, panelHeight);
    EXPECT_EQ (g.graphTop, 44);
    EXPECT_EQ (g.graphBottom, 138);
    EXPECT_EQ (g.graphHeight, 94);
    EXPECT_EQ (g.innerWidth, 244);
    EXPECT_NEAR (g.attackEnd, 37.28, 1e-9);
    EXPECT_NEAR (g.holdEnd, 61.68, 1e-9);
    EXPECT_NEAR (g.decayEnd, 95.84, 1e-9);
    EXPECT_NEAR (g.releaseStart, 212.96, 1e-9);

    // A small panel: H = 60 -> B = 60, I = 44, T = 32, G = max(12 - 12 - 8, 0) = 0.
    const auto small = SampleMapInstrumentPanel::computeGeometry (100, 60);
    EXPECT_EQ (small.graphHeight, 0);
    EXPECT_EQ (small.graphTop, 44);

    // Handles of the first envelope (0, 0, 5000, 100, 35): decay at
    // 61.68 + 34.16 x sqrt(0.5) = 85.835; release at 212.96 + 39.04 x sqrt(0.0035) = 215.270.
    const Envelope first { 0, 0, 5000, 100, 35 };
    EXPECT_EQ (SampleMapInstrumentPanel::handlePosition (g, first, Handle::attack), juce::Point<float> (8.0f, 44.0f));
    EXPECT_NEAR (SampleMapInstrumentPanel::handlePosition (g, first, Handle::decaySustain).x, 85.835f, 1e-3f);
    EXPECT_EQ (SampleMapInstrumentPanel::handlePosition (g, first, Handle::decaySustain).y, 44.0f);
    EXPECT_NEAR (SampleMapInstrumentPanel::handlePosition (g, first, Handle::release).x, 215.270f, 1e-3f);
    EXPECT_EQ (SampleMapInstrumentPanel::formatReadout (first), "A 0 ms   H 0 ms   D 5000 ms   S 100%   R 35 ms");
}

TEST (SampleMapInstrumentPanel, HandlesAreHitWithinEightAndAHalfPixelsInOrder)
{
    const auto g = SampleMapInstrumentPanel::computeGeometry (panelWidth, panelHeight);
    const Envelope first { 0, 0, 5000, 100, 35 };
    EXPECT_EQ (SampleMapInstrumentPanel::hitTestHandle (g, first, { 8.0f + 8.5f, 44.0f }), Handle::attack);
    EXPECT_EQ (SampleMapInstrumentPanel::hitTestHandle (g, first, { 8.0f + 6.0f, 44.0f + 6.1f }), Handle::none); // 8.56 away
    EXPECT_EQ (SampleMapInstrumentPanel::hitTestHandle (g, first, { 37.0f, 44.0f }), Handle::hold);

    // Attack 10000 and hold 0 share the point (A, Y0): the attack handle wins.
    const Envelope overlapping { 10000, 0, 5000, 100, 35 };
    EXPECT_EQ (SampleMapInstrumentPanel::hitTestHandle (g, overlapping, { 37.28f, 44.0f }), Handle::attack);
}

TEST (SampleMapInstrumentPanel, TheDragRuleMovesOnlyTheDraggedValues)
{
    const auto g = SampleMapInstrumentPanel::computeGeometry (panelWidth, panelHeight);
    const Envelope start { 100, 200, 5000, 100, 35 };

    struct Case
    {
        const char* name;
        Handle handle;
        float x, y;
        Envelope expected;
    };

    const Case cases[] = {
        // u = 1 at the segment end (and beyond): 10000 ms.
        { "attack to its end", Handle::attack, 37.28f, 44.0f, { 10000, 200, 5000, 100, 35 } },
        { "attack beyond its end", Handle::attack, 90.0f, 0.0f, { 10000, 200, 5000, 100, 35 } },
        // u = 0.5 in the middle: 10000 x 0.25 = 2500 ms.
        { "attack to the middle", Handle::attack, 22.64f, 44.0f, { 2500, 200, 5000, 100, 35 } },
        { "hold to its start", Handle::hold, 37.28f, 60.0f, { 100, 0, 5000, 100, 35 } },
        { "hold to its end", Handle::hold, 61.68f, 60.0f, { 100, 10000, 5000, 100, 35 } },
        // Decay at the middle (78.76) -> 2500; y above the graph -> sustain 100.
        { "decay up", Handle::decaySustain, 78.76f, 10.0f, { 100, 200, 2500, 100, 35 } },
        // y below the graph -> sustain 0.
        { "decay down", Handle::decaySustain, 78.76f, 200.0f, { 100, 200, 2500, 0, 35 } },
        // y = 44 + 94/4 = 67.5: (138 - 67.5) x 100 / 94 = 75.
        { "sustain three quarters", Handle::decaySustain, 95.84f, 67.5f, { 100, 200, 10000, 75, 35 } },
        { "release left of its start", Handle::release, 100.0f, 138.0f, { 100, 200, 5000, 100, 0 } },
        { "release to its end", Handle::release, 252.0f, 138.0f, { 100, 200, 5000, 100, 10000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = SampleMapInstrumentPanel::dragEnvelope (g, start, c.handle, c.x, c.y);
        EXPECT_EQ (result.attackMs, c.expected.attackMs);
        EXPECT_EQ (result.holdMs, c.expected.holdMs);
        EXPECT_EQ (result.decayMs, c.expected.decayMs);
        EXPECT_EQ (result.sustainPercent, c.expected.sustainPercent);
        EXPECT_EQ (result.releaseMs, c.expected.releaseMs);
    }
}

TEST (SampleMapInstrumentPanel, SettersClampAndRoundTheirLabels)
{
    SampleMapInstrumentPanel panel;
    struct Case
    {
        float sensitivity;
        const char* label;
        double slider;
    };
    // Halves round to even: -12.5 -> -12, -13.5 -> -14.
    const Case sensitivities[] = { { -12.5f, "-12 dB", -12.0 }, { -13.5f, "-14 dB", -14.0 }, { -75.0f, "-60 dB", -60.0 }, { 3.0f, "0 dB", 0.0 } };
    for (const auto& c : sensitivities)
    {
        panel.setVelocitySensitivityDb (c.sensitivity);
        EXPECT_EQ (panel.velocityValueLabel.getText(), c.label);
    }

    panel.setInstrumentVolumeDb (5);
    EXPECT_EQ (panel.volumeValueLabel.getText(), "0 dB");
    EXPECT_EQ (panel.volumeSlider.getValue(), 0.0);
    panel.setInstrumentVolumeDb (-100);
    EXPECT_EQ (panel.volumeValueLabel.getText(), "-60 dB");
    EXPECT_EQ (panel.volumeSlider.getValue(), -60.0);

    // The controls sit under the graph block: C = min(258, 184) = 184, L = 74.
    panel.setSize (panelWidth, panelHeight);
    EXPECT_EQ (panel.volumeCaption.getBounds(), juce::Rectangle<int> (8, 192, 72, 22));
    // h = (244 - 10) / 2 = 117, c = 10, t = 117; slider top 184 + 22 + 6 + 8 = 220, 18 high.
    EXPECT_EQ (panel.volumeSlider.getBounds(), juce::Rectangle<int> (8, 220, 117, 18));
    EXPECT_EQ (panel.velocitySlider.getBounds(), juce::Rectangle<int> (135, 220, 117, 18));
    // Toggle: 184 + 46 + 6 + 8 = 244, min(74 - 46 - 6, 22) = 22 high.
    EXPECT_EQ (panel.drumsToggle.getBounds(), juce::Rectangle<int> (8, 244, 244, 22));
}

TEST (SampleMapInstrumentPanel, AHandleDragOnThePageIsOneUndoStepAndAnEmptyGestureNone)
{
    SampleMapView page;
    auto& panel = page.getInstrumentPanel();
    panel.setSize (panelWidth, panelHeight);

    // Drag the attack handle from (8, 44) to the middle of its segment: 2500 ms.
    panel.mouseDown (makeEvent (panel, { 8.0f, 44.0f }, { 8.0f, 44.0f }, false));
    EXPECT_EQ (panel.getDraggedHandle(), Handle::attack);
    EXPECT_TRUE (page.getUndoStack().isEmpty()); // nothing changed yet
    panel.mouseDrag (makeEvent (panel, { 22.64f, 44.0f }, { 8.0f, 44.0f }, true));
    panel.mouseDrag (makeEvent (panel, { 37.28f, 44.0f }, { 8.0f, 44.0f }, true));
    panel.mouseUp (makeEvent (panel, { 37.28f, 44.0f }, { 8.0f, 44.0f }, true));
    EXPECT_EQ (page.getInstrumentEnvelope().attackMs, 10000);
    EXPECT_EQ (page.getUndoStack().size(), 1);

    ASSERT_TRUE (page.undo());
    EXPECT_EQ (page.getInstrumentEnvelope().attackMs, 0);
    EXPECT_EQ (panel.envelope.attackMs, 0);
    ASSERT_EQ (page.getRedoStack().size(), 1);

    // A press on the handle that ends where it started records nothing: redo stays.
    panel.mouseDown (makeEvent (panel, { 8.0f, 44.0f }, { 8.0f, 44.0f }, false));
    panel.mouseUp (makeEvent (panel, { 8.0f, 44.0f }, { 8.0f, 44.0f }, false));
    EXPECT_TRUE (page.getUndoStack().isEmpty());
    EXPECT_EQ (page.getRedoStack().size(), 1);

    // A slider gesture that ends where it started records nothing either, even when
    // it went somewhere in between.
    panel.onEditGestureStarted();
    panel.volumeSlider.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_EQ (page.getInstrumentVolumeDb(), -12);
    panel.volumeSlider.setValue (0.0, juce::sendNotificationSync);
    panel.onEditGestureEnded();
    EXPECT_TRUE (page.getUndoStack().isEmpty());
    EXPECT_EQ (page.getRedoStack().size(), 1);

    // A slider gesture that ends elsewhere is one step, whatever its path.
    panel.onEditGestureStarted();
    panel.volumeSlider.setValue (-12.0, juce::sendNotificationSync);
    panel.volumeSlider.setValue (-20.0, juce::sendNotificationSync);
    panel.onEditGestureEnded();
    EXPECT_EQ (page.getUndoStack().size(), 1);
    EXPECT_TRUE (page.getRedoStack().isEmpty());
    ASSERT_TRUE (page.undo());
    EXPECT_EQ (page.getInstrumentVolumeDb(), 0);
    EXPECT_EQ (panel.volumeSlider.getValue(), 0.0);
}

TEST (SampleMapInstrumentPanel, ThePageClampsAndStoresTheReports)
{
    SampleMapView page;
    auto& panel = page.getInstrumentPanel();

    // A release of 12000 ms is stored as 10000; the same clamped report changes nothing.
    page.getInstrumentSettings().changeInstrumentEnvelope ({ 0, 0, 5000, 130, 12000 });
    EXPECT_TRUE (page.getInstrumentEnvelope() == (Envelope { 0, 0, 5000, 100, 10000 }));
    EXPECT_TRUE (panel.envelope == page.getInstrumentEnvelope());

    page.getInstrumentSettings().setInstrumentVolumeDb (5);
    EXPECT_EQ (page.getInstrumentVolumeDb(), 0);
    page.getInstrumentSettings().setInstrumentVolumeDb (-60);
    EXPECT_EQ (page.getInstrumentVolumeDb(), -60);
    EXPECT_EQ (page.getPreview().getSamplerEngine().instrumentVolumeDb.load(), -60);
    EXPECT_EQ (panel.volumeValueLabel.getText(), "-60 dB");

    page.getInstrumentSettings().setVelocitySensitivityDb (-75.0f);
    EXPECT_EQ (page.getVelocitySensitivityDb(), -60.0f);
    // Outside a gesture every report that changed a value was a step of its own:
    // the envelope, the volume to -60 and the sensitivity (the +5 dB report changed nothing).
    EXPECT_EQ (page.getUndoStack().size(), 3);

    // A slider moved with the keys (no drag) is one step, undone to its old value.
    panel.velocitySlider.setValue (-20.0, juce::sendNotificationSync);
    EXPECT_EQ (page.getVelocitySensitivityDb(), -20.0f);
    EXPECT_EQ (page.getUndoStack().size(), 4);
    ASSERT_TRUE (page.undo());
    EXPECT_EQ (page.getVelocitySensitivityDb(), -60.0f);
    EXPECT_EQ (panel.velocitySlider.getValue(), -60.0);
    page.clearUndoHistory();

    // Two clicks of the drums toggle: two undo steps, the flag back where it began.
    panel.drumsToggle.triggerClick();
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return page.getUndoStack().size() == 1; }));
    panel.drumsToggle.triggerClick();
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return page.getUndoStack().size() == 2; }));
    EXPECT_FALSE (page.isDrumsPercussionMode());
    ASSERT_TRUE (page.undo());
    EXPECT_TRUE (page.isDrumsPercussionMode());
    EXPECT_TRUE (panel.drumsToggle.getToggleState());
    // Restoring the toggle recorded nothing.
    EXPECT_EQ (page.getUndoStack().size(), 1);
}
