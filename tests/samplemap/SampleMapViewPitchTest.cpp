#include "../ui/DialogTestSupport.h"
#include "model/SampleMapRegionList.h"
#include "HostedSampleMapPageTest.h"
#include "samplemap/SampleMapView.h"
#include "transforms/PitchTestTones.h"
#include "transforms/TransformTestLayouts.h"

#include <gtest/gtest.h>

// The page's pitch commands behind their progress windows: "Automap by Pitch Detection"
// lays tones of known frequency out on their notes as one undo step, "Scan Pitch" stores
// the cents that tune each selected region as one undo step, and failures, no-ops and
// cancels show what the user is told and leave what they should.
namespace
{
using dialog_test::pumpUntil;
using pitch_test::Tone;

juce::AlertWindow* progressWindow()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

SampleMapRegion toneAt (double hz, double level, const juce::String& name, int frames = 44100)
{
    auto r = pitch_test::toneRegion (Tone { hz, level, 4 }, frames);
    r.filePath = "/Samples/" + name + ".wav";
    r.name = name;
    r.lowNote = r.highNote = r.rootNote = 30;
    r.lowVelocity = 0;
    r.highVelocity = 127;
    return r;
}

class SampleMapViewPitch : public HostedSampleMapPageTest
{
protected:
    // Waits until the progress window has gone; its completion has then run.
    bool waitForJob()
    {
        return pumpUntil ([]
                          { return progressWindow() == nullptr; },
                          60000);
    }
    const SampleMapRegion& at (int i) { return page->getRegions().getReference (i); }
};
} // namespace

TEST_F (SampleMapViewPitch, AutomapLaysTonesOnTheirNotesAsOneUndoStep)
{
    const SampleMapRegionList regions { toneAt (pitch_test::noteHz (60), 0.5, "loud C"),
                                        toneAt (pitch_test::noteHz (48), 0.5, "low C"),
                                        toneAt (pitch_test::noteHz (60), 0.1, "soft C"),
                                        toneAt (pitch_test::noteHz (72), 0.5, "high C"),
                                        pitch_test::regionOf ({ std::vector<float> (44100, 0.0f) }, 44100) };
    setRegions (regions, { 0, 1, 2, 3, 4 });
    const auto before = transform_test::describe (page->getRegions());

    page->getMappingCommands().automapSelectedRegionsByPitchDetection();
    ASSERT_NE (progressWindow(), nullptr);
    EXPECT_EQ (progressWindow()->getName(), "Detecting Pitch");
    ASSERT_TRUE (waitForJob());

    // Roots 48, 60, 72 share the keyboard at their midpoints (54 and 66, the lower root
    // taking the middle key); the two C4s split the velocities, the softer one below.
    // The silent region has no pitch and keeps its place, without a message.
    EXPECT_EQ (transform_test::describe (page->getRegions()),
               (juce::StringArray { "55-66@60 v64-127", "0-54@48 v0-127", "55-66@60 v0-63", "67-127@72 v0-127",
                                    before[4] }));
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    EXPECT_EQ (page->getUndoStack().size(), 1);

    ASSERT_TRUE (page->undo());
    EXPECT_EQ (transform_test::describe (page->getRegions()), before);
}

TEST_F (SampleMapViewPitch, AutomapTellsWhenThereIsNothingToMapOrNothingChanges)
{
    // No pitch anywhere: a message and no undo step.
    setRegions ({ pitch_test::regionOf ({ std::vector<float> (44100, 0.0f) }, 44100) }, { 0 });
    page->getMappingCommands().automapSelectedRegionsByPitchDetection();
    ASSERT_TRUE (waitForJob());
    EXPECT_EQ (messages, juce::StringArray { "Automap by Pitch Detection: Couldn't detect a stable pitch in the selected samples." });
    EXPECT_TRUE (page->getUndoStack().isEmpty());

    // Already where detection puts it: the message, and the step all the same.
    messages.clear();
    auto mapped = toneAt (pitch_test::noteHz (64), 0.5, "E");
    mapped.lowNote = 0;
    mapped.highNote = 127;
    mapped.rootNote = 64;
    setRegions ({ mapped }, { 0 });
    page->getMappingCommands().automapSelectedRegionsByPitchDetection();
    ASSERT_TRUE (waitForJob());
    EXPECT_EQ (messages, juce::StringArray { "Automap by Pitch Detection: Pitch detection completed, but there were no mapping changes to apply." });
    EXPECT_EQ (page->getUndoStack().size(), 1);

    // No selection: nothing starts.
    messages.clear();
    page->setSelection ({}, false);
    page->getMappingCommands().automapSelectedRegionsByPitchDetection();
    EXPECT_EQ (progressWindow(), nullptr);
}

TEST_F (SampleMapViewPitch, CancellingTheAutomapLeavesMapAndUndoUntouched)
{
    // 320 notes of 10 s: far more work than the cancel takes to arrive.
    auto longTone = toneAt (pitch_test::noteHz (57), 0.5, "long", 441000);
    SampleMapRegionList regions;
    juce::Array<int> all;
    for (int i = 0; i < 320; ++i)
    {
        auto r = longTone;
        r.filePath = "/Samples/long" + juce::String (i) + ".wav";
        regions.add (r);
        all.add (i);
    }
    setRegions (regions, all);
    const auto before = transform_test::describe (page->getRegions());
    page->getMappingCommands().automapSelectedRegionsByPitchDetection();
    auto* window = progressWindow();
    ASSERT_NE (window, nullptr);
    juce::TextButton* cancel = nullptr;
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            cancel = button;
    ASSERT_NE (cancel, nullptr);
    cancel->onClick();
    ASSERT_TRUE (waitForJob());
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (transform_test::describe (page->getRegions()), before);
    EXPECT_TRUE (page->getUndoStack().isEmpty());
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (SampleMapViewPitch, ScanPitchStoresTheCorrectionOfEverySelectedRegionAsOneUndoStep)
{
    // 432.44 Hz is 30 cents below A4, 268.52 Hz 45 cents above C4; the third is not selected.
    setRegions ({ toneAt (432.44, 0.5, "flat A"), toneAt (268.52, 0.5, "sharp C"), toneAt (432.44, 0.5, "other") }, { 1, 0 });
    auto& strip = page->getProcessPropertiesPanel();
    ASSERT_TRUE (strip.scanPitchButton.isEnabled());
    ASSERT_TRUE (strip.onScanPitchClicked != nullptr);

    strip.onScanPitchClicked();
    ASSERT_NE (progressWindow(), nullptr);
    EXPECT_EQ (progressWindow()->getName(), "Pitch Correction");
    ASSERT_TRUE (waitForJob());

    EXPECT_EQ (at (0).pitchCorrectionCents, 30);
    EXPECT_TRUE (at (0).pitchCorrectionEnabled);
    EXPECT_EQ (at (1).pitchCorrectionCents, -45);
    EXPECT_TRUE (at (1).pitchCorrectionEnabled);
    EXPECT_EQ (at (2).pitchCorrectionCents, 0);
    EXPECT_FALSE (at (2).pitchCorrectionEnabled);
    EXPECT_EQ (page->getUndoStack().size(), 1);
    // The primary region (0) now plays 30 cents up: the button shows it on.
    EXPECT_TRUE (strip.pitchCorrectionButton.getToggleState());

    // The toggle switches it off and on again, one step each.
    strip.onPitchCorrectionClicked();
    EXPECT_FALSE (at (0).pitchCorrectionEnabled);
    EXPECT_EQ (page->getUndoStack().size(), 2);

    ASSERT_TRUE (page->undo());
    ASSERT_TRUE (page->undo());
    EXPECT_EQ (at (0).pitchCorrectionCents, 0);
    EXPECT_FALSE (at (0).pitchCorrectionEnabled);
    EXPECT_EQ (at (1).pitchCorrectionCents, 0);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
}

TEST_F (SampleMapViewPitch, ScanPitchTellsWhenNothingCouldBeMeasured)
{
    // 1000 frames are too short for the analysis window.
    setRegions ({ toneAt (432.44, 0.5, "short", 1000) }, { 0 });
    page->getRegionPropertyCommits().runPitchCorrectionScanForSelection();
    ASSERT_TRUE (waitForJob());
    EXPECT_EQ (messages, juce::StringArray { "Pitch Correction: Couldn't apply pitch correction. No sample pitch was "
                                             "detected in the analysis window near sample start." });
    EXPECT_FALSE (at (0).pitchCorrectionEnabled);
    EXPECT_TRUE (page->getUndoStack().isEmpty());
}
