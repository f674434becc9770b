#include "TransformTestLayouts.h"
#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapFitOperations.h"

#include <gtest/gtest.h>

// Extend, Optimize Mapping and the root-key placements on hand-worked layouts.

using transform_test::describe;
using transform_test::layout;
using transform_test::region;

TEST (SampleMapFitOperations, ExtendGrowsRegionsToTheirNeighbours)
{
    struct Case
    {
        const char* name;
        SampleMapRegionList regions;
        juce::Array<int> selection;
        juce::Array<int> shown;
        bool keys, velocities;
        juce::StringArray expected;
        bool changed;
    };
    const Case cases[] = {
        { "a lone region over the keys", layout ({ region (60, 64, 62, 20, 40) }), { 0 }, { 1 }, true, false, { "0-127@62 v20-40" }, true },
        { "a lone region over the velocities", layout ({ region (60, 64, 62, 20, 40) }), { 0 }, { 1 }, false, true, { "60-64@62 v0-127" }, true },
        // Two selected regions share the gap 61..63: the lower takes up to 62.
        { "two selected share the gap", layout ({ region (60, 60, 60), region (64, 64, 64) }), { 0, 1 }, { 1 }, true, false, { "0-62@60 v0-127", "63-127@64 v0-127" }, true },
        { "a gap of two keys", layout ({ region (60, 60, 60), region (63, 63, 63) }), { 1, 0 }, { 1 }, true, false, { "0-61@60 v0-127", "62-127@63 v0-127" }, true },
        { "an unselected neighbour is met, not entered", layout ({ region (60, 60, 60), region (64, 70, 67) }), { 0 }, { 1 }, true, false, { "0-63@60 v0-127", "64-70@67 v0-127" }, true },
        { "a neighbour in other velocities is passed", layout ({ region (60, 60, 60, 0, 63), region (70, 80, 75, 64, 127) }), { 0 }, { 1 }, true, false, { "0-127@60 v0-63", "70-80@75 v64-127" }, true },
        { "a neighbour overlapping the keys sets no bound", layout ({ region (60, 64, 62), region (62, 70, 66) }), { 0 }, { 1 }, true, false, { "0-127@62 v0-127", "62-70@66 v0-127" }, true },
        // Layer 2 is hidden: its region is no neighbour, and its selected region stays.
        { "a hidden layer", layout ({ region (60, 60, 60), region (64, 70, 67, 0, 127, 2), region (90, 90, 90, 0, 127, 2) }), { 0, 2 }, { 1 }, true, false, { "0-127@60 v0-127", "64-70@67 v0-127", "90-90@90 v0-127" }, true },
        { "a neighbour in another shown layer", layout ({ region (60, 60, 60), region (66, 70, 68, 0, 127, 2) }), { 0 }, { 1, 2 }, true, false, { "0-65@60 v0-127", "66-70@68 v0-127" }, true },
        { "a selection across layers", layout ({ region (40, 40, 40), region (50, 50, 50, 0, 127, 2) }), { 0, 1 }, { 1, 2 }, true, false, { "0-45@40 v0-127", "46-127@50 v0-127" }, true },
        { "the ends of the keyboard",
          layout ({ region (0, 10, 5), region (20, 30, 25), region (100, 110, 105), region (120, 127, 124) }),
          { 0, 3 },
          { 1 },
          true,
          false,
          { "0-19@5 v0-127", "20-30@25 v0-127", "100-110@105 v0-127", "111-127@124 v0-127" },
          true },
        // The root stays where it is, here outside the grown keys.
        { "a root outside the keys", layout ({ region (60, 64, 100), region (70, 80, 75) }), { 0 }, { 1 }, true, false, { "0-69@100 v0-127", "70-80@75 v0-127" }, true },
        { "two selected on one key share the velocities", layout ({ region (60, 60, 60, 0, 40), region (60, 60, 60, 80, 127) }), { 0, 1 }, { 1 }, false, true, { "60-60@60 v0-60", "60-60@60 v61-127" }, true },
        { "an unselected layer above", layout ({ region (60, 60, 60, 0, 40), region (60, 60, 60, 80, 127) }), { 0 }, { 1 }, false, true, { "60-60@60 v0-79", "60-60@60 v80-127" }, true },
        { "already meeting", layout ({ region (0, 63, 30), region (64, 127, 90) }), { 0 }, { 1 }, true, true, { "0-63@30 v0-127", "64-127@90 v0-127" }, false },
        // Keys first: the region grows past 70 (whose velocities it does not touch) to
        // 0..127, and then meets 70's velocities from below.
        { "keys, then velocities against the grown keys", layout ({ region (60, 60, 60, 0, 40), region (70, 70, 70, 80, 127) }), { 0 }, { 1 }, true, true, { "0-127@60 v0-79", "70-70@70 v80-127" }, true },
        { "no axis", layout ({ region (60, 64, 62, 20, 40) }), { 0 }, { 1 }, false, false, { "60-64@62 v20-40" }, false },
        { "no shown layer", layout ({ region (60, 64, 62, 20, 40) }), { 0 }, {}, true, true, { "60-64@62 v20-40" }, false },
        { "nothing selected", layout ({ region (60, 64, 62, 20, 40) }), {}, { 1 }, true, true, { "60-64@62 v20-40" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto regions = c.regions;
        EXPECT_EQ (sample_map_remap_operations::extendSelection (c.selection, c.shown, regions, c.keys, c.velocities), c.changed);
        EXPECT_EQ (describe (regions), c.expected);
    }
}

TEST (SampleMapFitOperations, OneExtendPassDecidesFromTheMapBeforeIt)
{
    // Both regions grow from the copy: 60 up to 62 and 64 down to 63, whichever is first.
    const auto before = layout ({ region (60, 60, 60), region (64, 64, 64) });
    auto live = before;
    EXPECT_TRUE (sample_map_remap_operations::extendSelectedRegions ({ 1, 0 }, { 1 }, before, live, true, false));
    EXPECT_EQ (describe (live), juce::StringArray ({ "0-62@60 v0-127", "63-127@64 v0-127" }));
}

TEST (SampleMapFitOperations, OptimizeMappingReSplitsWholeLanesBetweenTheirRoots)
{
    struct Case
    {
        const char* name;
        SampleMapRegionList regions;
        juce::Array<int> selection;
        juce::StringArray expected;
        juce::Array<int> capture;
        bool changed;
    };
    const Case cases[] = {
        { "roots 60, 64 and 67", layout ({ region (60, 60, 60), region (64, 64, 64), region (67, 67, 67) }), { 1 }, { "0-61@60 v0-127", "62-65@64 v0-127", "66-127@67 v0-127" }, { 0, 1, 2 }, true },
        // Equal roots: the first by the sort ends below its root.
        { "two equal roots", layout ({ region (50, 55, 60), region (58, 70, 60) }), { 0 }, { "0-59@60 v0-127", "60-127@60 v0-127" }, { 0, 1 }, true },
        { "one selected of a lane of five",
          layout ({ region (20, 20, 20), region (40, 40, 40), region (60, 60, 60), region (80, 80, 80), region (100, 100, 100) }),
          { 2 },
          { "0-29@20 v0-127", "30-49@40 v0-127", "50-69@60 v0-127", "70-89@80 v0-127", "90-127@100 v0-127" },
          { 0, 1, 2, 3, 4 },
          true },
        // A band of other velocities and another layer are other lanes.
        { "other lanes stay",
          layout ({ region (60, 60, 60, 0, 63), region (72, 72, 72, 0, 63), region (65, 65, 65, 64, 127),
                    region (50, 50, 50, 0, 127, 2) }),
          { 0 },
          { "0-65@60 v0-63", "66-127@72 v0-63", "65-65@65 v64-127", "50-50@50 v0-127" },
          { 0, 1 },
          true },
        { "lanes of two layers", layout ({ region (60, 60, 60), region (40, 40, 40, 0, 127, 2), region (80, 80, 80, 0, 127, 2) }), { 0, 1 }, { "0-127@60 v0-127", "0-59@40 v0-127", "60-127@80 v0-127" }, { 0, 1, 2 }, true },
        // Touching only through the middle band, the three are one lane; root order
        // 60, 66, 72 whatever the index order.
        { "a lane joined through a third",
          layout ({ region (60, 60, 60, 0, 40), region (72, 72, 72, 60, 127), region (66, 66, 66, 30, 70) }),
          { 0 },
          { "0-62@60 v0-40", "69-127@72 v60-127", "63-68@66 v30-70" },
          { 0, 1, 2 },
          true },
        { "sorted by root", layout ({ region (70, 75, 72), region (40, 50, 48) }), { 0 }, { "60-127@72 v0-127", "0-59@48 v0-127" }, { 0, 1 }, true },
        { "both roots at 0", layout ({ region (0, 0, 0), region (0, 5, 0) }), { 1 }, { "0-0@0 v0-127", "1-127@0 v0-127" }, { 0, 1 }, true },
        { "both roots at 127", layout ({ region (127, 127, 127), region (120, 127, 127) }), { 0 }, { "127-127@127 v0-127", "0-126@127 v0-127" }, { 0, 1 }, true },
        { "already split", layout ({ region (0, 61, 60), region (62, 127, 64) }), { 0, 1 }, { "0-61@60 v0-127", "62-127@64 v0-127" }, { 0, 1 }, false },
        { "nothing selected", layout ({ region (60, 60, 60) }), {}, { "60-60@60 v0-127" }, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto regions = c.regions;
        auto capture = sample_map_remap_operations::optimiseCaptureList (c.selection, regions);
        capture.sort();
        EXPECT_EQ (capture, c.capture);
        EXPECT_EQ (sample_map_remap_operations::optimiseSelectedMapping (c.selection, regions), c.changed);
        EXPECT_EQ (describe (regions), c.expected);
    }
}

TEST (SampleMapFitOperations, RootKeyPlacements)
{
    auto regions = layout ({ region (60, 63, 60), region (60, 62, 60), region (64, 64, 70), region (0, 127, 0), region (40, 50, 45),
                             region (20, 30, 25) });
    // The upper middle key for an even number of keys; the unselected region stays.
    EXPECT_TRUE (sample_map_remap_operations::setRootKeyToCentreNote ({ 0, 1, 2, 3, 4, 9 }, regions));
    EXPECT_EQ (describe (regions), juce::StringArray ({ "60-63@62 v0-127", "60-62@61 v0-127", "64-64@64 v0-127", "0-127@64 v0-127",
                                                        "40-50@45 v0-127", "20-30@25 v0-127" }));
    EXPECT_FALSE (sample_map_remap_operations::setRootKeyToCentreNote ({ 0, 1, 2, 3, 4 }, regions));

    regions = layout ({ region (48, 72, 60), region (40, 49, 100), region (120, 127, 127), region (64, 64, 64), region (0, 10, 0) });
    EXPECT_TRUE (sample_map_remap_operations::collapseToRootKeyWidth ({ 0, 1, 2, 3, 4 }, regions));
    EXPECT_EQ (describe (regions), juce::StringArray ({ "60-60@60 v0-127", "100-100@100 v0-127", "127-127@127 v0-127",
                                                        "64-64@64 v0-127", "0-0@0 v0-127" }));
    EXPECT_FALSE (sample_map_remap_operations::collapseToRootKeyWidth ({ 0, 1, 2, 3, 4 }, regions));
    EXPECT_FALSE (sample_map_remap_operations::collapseToRootKeyWidth ({}, regions));
}
