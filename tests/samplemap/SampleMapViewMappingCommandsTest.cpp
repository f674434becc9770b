#include "samplemap/SampleMapPageTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "app/SettingsTestFolder.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// The mapping command frame on the page: one undo step, the 220 ms glide of the
// captured regions, and no trace when nothing changed.

using corvane::test::SettingsTestFolder;
using sample_map_page_test::makePage;

namespace
{
SampleMapRegion region (int lowNote, int highNote)
{
    SampleMapRegion r;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    return r;
}
} // namespace

TEST (SampleMapViewMappingCommands, ARemapGlidesForTwoHundredTwentyMilliseconds)
{
    SettingsTestFolder folder;
    auto page = makePage();
    for (const auto& r : { region (40, 49), region (60, 69), region (80, 89) })
        sample_map_test::mutableRegions (*page).add (r);
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection ({ 2, 0 }, false);

    const double before = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (page->getMappingCommands().remapSelectedBySemitones (12));
    const double after = juce::Time::getMillisecondCounterHiRes();

    // The model is final at once; only the drawing glides.
    EXPECT_EQ (page->getRegions()[0].lowNote, 52);
    EXPECT_EQ (page->getRegions()[2].lowNote, 92);
    EXPECT_EQ (page->getRegions()[1].lowNote, 60);

    const auto& glide = page->getBoundsAnimation();
    ASSERT_TRUE (glide.active);
    EXPECT_EQ (glide.durationMs, 220.0);
    EXPECT_EQ (glide.regionIndices, juce::Array<int> ({ 2, 0 }));
    ASSERT_EQ (glide.regionsBefore.size(), 2);
    EXPECT_EQ (glide.regionsBefore[0].lowNote, 80);
    EXPECT_EQ (glide.regionsBefore[1].lowNote, 40);
    EXPECT_GE (glide.startTimeMs, before);
    EXPECT_LE (glide.startTimeMs, after);
    EXPECT_TRUE (page->isTimerRunning());
    EXPECT_EQ (page->getTimerInterval(), 16);

    // Half way the rectangle is half way (ease e(0.5) = 0.5): from x 0 to x 100, at 50.
    const auto start = glide.startTimeMs;
    const auto startRect = [] (const SampleMapRegion&)
    { return juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f); };
    const juce::Rectangle<float> target (100.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_FLOAT_EQ (sample_map_region_animation::getAnimatedBounds (glide, 0, startRect, target, start + 110.0).getX(), 50.0f);
    // A quarter of the time covers 1/16 of the way.
    EXPECT_FLOAT_EQ (sample_map_region_animation::getAnimatedBounds (glide, 0, startRect, target, start + 55.0).getX(), 6.25f);
    // An unselected region does not glide.
    EXPECT_EQ (sample_map_region_animation::getAnimatedBounds (glide, 1, startRect, target, start + 110.0), target);

    page->getAnimations().stepAnimations (start + 219.0);
    EXPECT_TRUE (page->getBoundsAnimation().active);
    page->getAnimations().stepAnimations (start + 220.0);
    EXPECT_FALSE (page->getBoundsAnimation().active);
    EXPECT_FALSE (page->isTimerRunning());

    // One undo step that puts every region back.
    EXPECT_EQ (page->getUndoStack().size(), 1);
    ASSERT_TRUE (page->undo());
    EXPECT_EQ (page->getRegions()[0].lowNote, 40);
    EXPECT_EQ (page->getRegions()[2].lowNote, 80);
}

TEST (SampleMapViewMappingCommands, ACommandThatChangesNothingLeavesNoTrace)
{
    SettingsTestFolder folder;
    auto page = makePage();
    sample_map_test::mutableRegions (*page).add (region (0, 127));
    sample_map_test::mutableRegions (*page).getReference (0).rootNote = 127;
    page->getStackFilter().noteRegionsReplaced();

    // Nothing selected.
    EXPECT_FALSE (page->getMappingCommands().remapSelectedBySemitones (1));
    EXPECT_TRUE (page->getUndoStack().isEmpty());

    // A full-range region whose root is at the top cannot move up at all.
    page->setSelection ({ 0 }, false);
    ASSERT_TRUE (page->getMappingCommands().remapSelectedBySemitones (-1)); // the root moves down
    EXPECT_EQ (page->getRegions()[0].rootNote, 126);
    ASSERT_TRUE (page->getMappingCommands().remapSelectedBySemitones (1));
    const auto steps = page->getUndoStack().size();
    ASSERT_TRUE (page->getMappingCommands().remapSelectedBySemitones (-127));
    EXPECT_EQ (page->getRegions()[0].rootNote, 0);
    EXPECT_FALSE (page->getMappingCommands().remapSelectedBySemitones (-1));
    EXPECT_EQ (page->getUndoStack().size(), steps + 1);
    EXPECT_TRUE (page->getRedoStack().isEmpty());

    // The frame itself records no step for a mutation that changed nothing, and runs
    // the given reaction instead.
    page->getAnimations().stepAnimations (juce::Time::getMillisecondCounterHiRes() + 1000.0);
    int unchangedCalls = 0;
    EXPECT_FALSE (page->getMappingCommands().runMappingCommand (
        { 0 }, [] (SampleMapRegionList&)
        { return false; },
        [&unchangedCalls]
        { ++unchangedCalls; }));
    EXPECT_EQ (unchangedCalls, 1);
    EXPECT_EQ (page->getUndoStack().size(), steps + 1);
    EXPECT_FALSE (page->getBoundsAnimation().active);
}

TEST (SampleMapViewMappingCommands, ACommandThatChangesNothingKeepsAFullHistoryAndTheRedoSteps)
{
    SettingsTestFolder folder;
    auto page = makePage();
    sample_map_test::mutableRegions (*page).add (region (0, 127));
    sample_map_test::mutableRegions (*page).getReference (0).rootNote = 0;
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection ({ 0 }, false);

    // 101 moves up one semitone each fill the history (100 kept: the oldest holds
    // root 1), then one is undone so that a redo step exists.
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE (page->getMappingCommands().remapSelectedBySemitones (1));
    ASSERT_EQ (page->getUndoStack().size(), 100);
    ASSERT_EQ (page->getUndoStack().getFirst().regions[0].rootNote, 1);
    ASSERT_TRUE (page->undo());
    ASSERT_EQ (page->getRedoStack().size(), 1);
    ASSERT_EQ (page->getRegions()[0].rootNote, 100);

    // A frame whose mutation changes nothing must neither drop the oldest step nor
    // empty the redo history.
    EXPECT_FALSE (page->getMappingCommands().runMappingCommand ({ 0 }, [] (SampleMapRegionList&)
                                                                { return false; },
                                                                {}));
    EXPECT_EQ (page->getUndoStack().size(), 99);
    EXPECT_EQ (page->getUndoStack().getFirst().regions[0].rootNote, 1);
    EXPECT_EQ (page->getRedoStack().size(), 1);
}
