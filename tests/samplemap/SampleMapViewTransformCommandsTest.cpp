#include "samplemap/SampleMapPageTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "app/SettingsTestFolder.h"
#include "model/ImportedSampleTestSupport.h"
#include "transforms/TransformTestLayouts.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <functional>

// The mirror, pivot, extend, optimise and root-key commands on the page: each is one
// undo step that puts the map back, a command that changes nothing leaves both
// histories as they were, and the menu bar and the canvas menu reach every one.

using corvane::test::SettingsTestFolder;
using transform_test::describe;
using transform_test::layout;
using transform_test::region;

namespace
{
namespace items = corvane::samples_menu;

// A page with layers 1 and 2, the given ones shown (1 active), the regions and the
// selection.
std::unique_ptr<SampleMapView> makePage (const SampleMapRegionList& regions, const juce::Array<int>& selection,
                                         const juce::Array<int>& shown = { 1, 2 })
{
    auto page = sample_map_page_test::makePage();
    sample_map_test::mutableLayers (*page).add (import_test::layer (2));
    sample_map_test::mutableRegions (*page).addArray (regions);
    page->getStackFilter().noteRegionsReplaced();
    page->setSelectedLayers (shown, shown.getFirst());
    page->setSelection (selection, false);
    return page;
}

struct Command
{
    const char* name;
    int itemId;
    std::function<bool (SampleMapView&)> run;
};

const Command commands[] = {
    { "Mirror Notes", items::mirrorNotes, [] (SampleMapView& p)
      { return p.getMappingCommands().mirrorSelectedNotes(); } },
    { "Mirror Velocities", items::mirrorVelocities, [] (SampleMapView& p)
      { return p.getMappingCommands().mirrorSelectedVelocities(); } },
    { "Pivot On Corner", items::pivotOnCorner, [] (SampleMapView& p)
      { return p.getMappingCommands().pivotSelectedRegionsOnCorner(); } },
    { "Extend", items::extend, [] (SampleMapView& p)
      { return p.getMappingCommands().extendSelectedRegionsInternal (true, true); } },
    { "Extend Horizontally", items::extendHorizontally, [] (SampleMapView& p)
      { return p.getMappingCommands().extendSelectedRegionsInternal (true, false); } },
    { "Extend Vertically", items::extendVertically, [] (SampleMapView& p)
      { return p.getMappingCommands().extendSelectedRegionsInternal (false, true); } },
    { "Optimize Mapping", items::optimizeMapping, [] (SampleMapView& p)
      { return p.getMappingCommands().optimiseSelectedMapping(); } },
    { "Set Root Key to Current Centre Note", items::setRootKeyToCentreNote,
      [] (SampleMapView& p)
      { return p.getMappingCommands().setRootKeyToCurrentCentreNote(); } },
    { "Root Key Width Only", items::rootKeyWidthOnly, [] (SampleMapView& p)
      { return p.getMappingCommands().collapseSelectedRegionsToRootKeyWidth(); } },
};

// Regions 0 and 1 selected in layer 1 with a gap between them, 2 an unselected region
// of their lane in layer 1 and 3 a region of layer 2.
SampleMapRegionList sharedLayout()
{
    return layout ({ region (40, 44, 41, 0, 63), region (60, 62, 60, 64, 127), region (80, 90, 84, 0, 127),
                     region (50, 50, 50, 0, 127, 2) });
}
} // namespace

TEST (SampleMapViewTransformCommands, EachCommandIsOneUndoStepThatPutsTheMapBack)
{
    SettingsTestFolder folder;
    const juce::StringArray before = describe (sharedLayout());
    // Worked by hand from the layout above, selection { 0, 1 }.
    const juce::StringArray expected[] = {
        // Mirror Notes: 0 and 1 exchange key slots.
        { "60-62@60 v0-63", "40-44@41 v64-127", "80-90@84 v0-127", "50-50@50 v0-127" },
        // Mirror Velocities: span 0..127.
        { "40-44@41 v64-127", "60-62@60 v0-63", "80-90@84 v0-127", "50-50@50 v0-127" },
        // Pivot On Corner: both on key 40, 0 first by low note.
        { "40-40@40 v0-63", "40-40@40 v64-127", "80-90@84 v0-127", "50-50@50 v0-127" },
        // Extend: keys first. 0 (v0..63) meets 2 at 80 and 3 (layer 2, shown) at 50;
        // 1 (v64..127) meets 2 and 3 as well. Then velocities against the new keys:
        // 0 (keys 0..49) and 1 (51..79) overlap neither each other nor 2 or 3 in keys, so
        // both grow to 0..127.
        { "0-49@41 v0-127", "51-79@60 v0-127", "80-90@84 v0-127", "50-50@50 v0-127" },
        // Extend Horizontally: the keys pass alone.
        { "0-49@41 v0-63", "51-79@60 v64-127", "80-90@84 v0-127", "50-50@50 v0-127" },
        // Extend Vertically: 0 and 1 do not overlap in keys; 0's keys 40..44 meet no other
        // region, 1's keys 60..62 neither: both grow to 0..127.
        { "40-44@41 v0-127", "60-62@60 v0-127", "80-90@84 v0-127", "50-50@50 v0-127" },
        // Optimize Mapping: 0, 1 and 2 are one lane of layer 1 (2 touches both); roots
        // 41, 60, 84 split at (41+60-1)/2 = 50 and (60+84-1)/2 = 71.
        { "0-50@41 v0-63", "51-71@60 v64-127", "72-127@84 v0-127", "50-50@50 v0-127" },
        // Set Root Key to Current Centre Note: (40+44+1)/2 = 42, (60+62+1)/2 = 61.
        { "40-44@42 v0-63", "60-62@61 v64-127", "80-90@84 v0-127", "50-50@50 v0-127" },
        // Root Key Width Only.
        { "41-41@41 v0-63", "60-60@60 v64-127", "80-90@84 v0-127", "50-50@50 v0-127" },
    };

    for (size_t i = 0; i < std::size (commands); ++i)
    {
        SCOPED_TRACE (commands[i].name);
        auto page = makePage (sharedLayout(), { 0, 1 });
        ASSERT_TRUE (commands[i].run (*page));
        EXPECT_EQ (describe (page->getRegions()), expected[i]);
        EXPECT_EQ (page->getUndoStack().size(), 1);
        // The selection is the same regions.
        EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ 0, 1 }));

        ASSERT_TRUE (page->undo());
        EXPECT_EQ (describe (page->getRegions()), before);
        ASSERT_TRUE (page->redo());
        EXPECT_EQ (describe (page->getRegions()), expected[i]);
    }
}

TEST (SampleMapViewTransformCommands, ACommandThatChangesNothingLeavesBothHistoriesAsTheyWere)
{
    SettingsTestFolder folder;
    // For each command a layout it leaves as it is with region 0 selected.
    const auto oneKey = layout ({ region (60, 60, 60) });
    const auto hemmedIn = layout ({ region (60, 60, 60), region (0, 59, 30), region (61, 127, 90) });
    const SampleMapRegionList still[] = { oneKey, oneKey, oneKey, hemmedIn, hemmedIn, hemmedIn,
                                          layout ({ region (0, 127, 60) }), oneKey, oneKey };
    static_assert (std::size (still) == std::size (commands));

    for (size_t i = 0; i < std::size (commands); ++i)
    {
        SCOPED_TRACE (commands[i].name);
        auto page = makePage (still[i], { 0 });
        // One step undone, so that there is a redo step.
        ASSERT_TRUE (page->getMappingCommands().remapSelectedBySemitones (1));
        ASSERT_TRUE (page->undo());
        ASSERT_EQ (page->getRedoStack().size(), 1);

        EXPECT_FALSE (commands[i].run (*page));
        EXPECT_EQ (describe (page->getRegions()), describe (still[i]));
        EXPECT_TRUE (page->getUndoStack().isEmpty());
        EXPECT_EQ (page->getRedoStack().size(), 1);

        // Nothing selected: nothing happens either.
        page->setSelection ({}, false);
        EXPECT_FALSE (commands[i].run (*page));
        EXPECT_TRUE (page->getUndoStack().isEmpty());
        EXPECT_EQ (page->getRedoStack().size(), 1);
    }
}

TEST (SampleMapViewTransformCommands, OptimizeGlidesTheUnselectedRegionsOfItsLanes)
{
    SettingsTestFolder folder;
    auto page = makePage (sharedLayout(), { 1 });
    ASSERT_TRUE (page->getMappingCommands().optimiseSelectedMapping());
    const auto& glide = page->getBoundsAnimation();
    ASSERT_TRUE (glide.active);
    EXPECT_EQ (glide.durationMs, 220.0);
    auto glided = glide.regionIndices;
    glided.sort();
    EXPECT_EQ (glided, juce::Array<int> ({ 0, 1, 2 }));
    // Each glides from where it was.
    for (int i = 0; i < glide.regionIndices.size(); ++i)
        EXPECT_EQ (describe (layout ({ glide.regionsBefore[i] })), describe (layout ({ sharedLayout()[glide.regionIndices[i]] })));
}

TEST (SampleMapViewTransformCommands, ExtendLeavesHiddenLayersOut)
{
    SettingsTestFolder folder;
    // Layer 2 hidden: its region at 50 is no neighbour and its own selection stays.
    auto page = makePage (sharedLayout(), { 0, 3 }, { 1 });
    ASSERT_TRUE (page->getMappingCommands().extendSelectedRegionsInternal (true, false));
    EXPECT_EQ (describe (page->getRegions()),
               juce::StringArray ({ "0-79@41 v0-63", "60-62@60 v64-127", "80-90@84 v0-127", "50-50@50 v0-127" }));
    EXPECT_FALSE (page->getMappingCommands().extendSelectedRegionsInternal (false, false));
    EXPECT_EQ (page->getUndoStack().size(), 1);
}

TEST (SampleMapViewTransformCommands, TheMenuBarAndTheCanvasMenuReachEveryCommand)
{
    SettingsTestFolder folder;
    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.name);
        for (const bool fromCanvas : { false, true })
        {
            auto page = makePage (sharedLayout(), { 0, 1 });
            const auto actions = fromCanvas ? page->getContextMenuCommands().makeContextMenuCallbacks ({ 0, 1 }) : page->getMenuCommands().samplesMenuActions();
            const auto* action = items::findAction (command.itemId, actions);
            ASSERT_NE (action, nullptr);
            ASSERT_TRUE (*action);
            (*action)();
            // The same change as the command itself makes.
            auto direct = makePage (sharedLayout(), { 0, 1 });
            command.run (*direct);
            EXPECT_EQ (describe (page->getRegions()), describe (direct->getRegions()));
            EXPECT_EQ (page->getUndoStack().size(), 1);
        }
    }
}
