#include "TransformTestLayouts.h"
#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapMirrorOperations.h"

#include <gtest/gtest.h>

#include <functional>

// Mirror Notes, Mirror Velocities and Pivot On Corner on hand-worked layouts.

using transform_test::describe;
using transform_test::layout;
using transform_test::region;

namespace
{
using Operation = std::function<bool (const juce::Array<int>&, SampleMapRegionList&)>;

struct Case
{
    const char* name;
    SampleMapRegionList regions;
    juce::Array<int> selection;
    juce::StringArray expected;
    bool changed;
};

void runCases (const Operation& operation, std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto regions = c.regions;
        EXPECT_EQ (operation (c.selection, regions), c.changed);
        EXPECT_EQ (describe (regions), c.expected);
    }
}
} // namespace

TEST (SampleMapMirrorOperations, MirrorNotesExchangesKeySlotsEndForEnd)
{
    runCases (sample_map_remap_operations::mirrorSelectedNotes, {
                                                                    { "a row of three", layout ({ region (36, 47, 40, 0, 50), region (48, 59, 50), region (60, 71, 66, 90, 127) }), { 0, 1, 2 }, { "60-71@66 v0-50", "48-59@50 v0-127", "36-47@40 v90-127" }, true },
                                                                    // Slots go by sorted position, not by selection order.
                                                                    { "selected in reverse", layout ({ region (36, 47, 40), region (48, 59, 50), region (60, 71, 66) }), { 2, 0, 1 }, { "60-71@66 v0-127", "48-59@50 v0-127", "36-47@40 v0-127" }, true },
                                                                    // The ends of the keyboard change places.
                                                                    { "both ends", layout ({ region (120, 127, 127), region (0, 10, 5) }), { 0, 1 }, { "0-10@5 v0-127", "120-127@127 v0-127" }, true },
                                                                    // Two regions on 60 (1 and 3) and three on 72 (0, 2, 4): both of 60 go to 72; of
                                                                    // the three on 72 the first (0) stays and 2 and 4 go to 60.
                                                                    { "two on one key, three on another",
                                                                      layout ({ region (72, 72, 72), region (60, 60, 60), region (72, 72, 72, 0, 40), region (60, 60, 60, 0, 40, 2),
                                                                                region (72, 72, 72, 0, 127, 2) }),
                                                                      { 0, 1, 2, 3, 4 },
                                                                      { "72-72@72 v0-127", "72-72@72 v0-127", "60-60@60 v0-40", "72-72@72 v0-40", "60-60@60 v0-127" },
                                                                      true },
                                                                    // Identical slots mirror onto themselves.
                                                                    { "already symmetric", layout ({ region (40, 49, 45, 0, 63), region (40, 49, 45, 64, 127, 2) }), { 0, 1 }, { "40-49@45 v0-63", "40-49@45 v64-127" }, false },
                                                                    { "one region", layout ({ region (40, 49, 45) }), { 0 }, { "40-49@45 v0-127" }, false },
                                                                    { "nothing selected", layout ({ region (40, 49, 45), region (60, 69, 65) }), {}, { "40-49@45 v0-127", "60-69@65 v0-127" }, false },
                                                                    // A root outside its keys travels with its slot as it is.
                                                                    { "root outside the keys", layout ({ region (40, 49, 100), region (60, 69, 65) }), { 0, 1 }, { "60-69@65 v0-127", "40-49@100 v0-127" }, true },
                                                                    // An index past the end is ignored; an index selected twice counts once.
                                                                    { "invalid and repeated indices", layout ({ region (40, 49, 45), region (60, 69, 65) }), { 1, 9, 0, 1, -1 }, { "60-69@65 v0-127", "40-49@45 v0-127" }, true },
                                                                    // Unselected regions stay.
                                                                    { "unselected stays", layout ({ region (40, 49, 45), region (50, 59, 55), region (60, 69, 65) }), { 0, 2 }, { "60-69@65 v0-127", "50-59@55 v0-127", "40-49@45 v0-127" }, true },
                                                                });
}

TEST (SampleMapMirrorOperations, MirrorVelocitiesFlipsRangesWithinTheSpan)
{
    runCases (sample_map_remap_operations::mirrorSelectedVelocities, {
                                                                         { "two halves", layout ({ region (60, 60, 60, 0, 63), region (60, 60, 60, 64, 127) }), { 0, 1 }, { "60-60@60 v64-127", "60-60@60 v0-63" }, true },
                                                                         { "three bands", layout ({ region (60, 60, 60, 0, 40), region (60, 60, 60, 41, 80), region (60, 60, 60, 81, 127) }), { 0, 1, 2 }, { "60-60@60 v87-127", "60-60@60 v47-86", "60-60@60 v0-46" }, true },
                                                                         // Span 10..100 over two keys and two layers: one group, sum 110.
                                                                         { "keys and layers as one group", layout ({ region (36, 36, 36, 10, 50), region (60, 60, 60, 60, 100, 2) }), { 0, 1 }, { "36-36@36 v60-100", "60-60@60 v10-50" }, true },
                                                                         // The full range is symmetric in its own span; the small band flips.
                                                                         { "one symmetric, one not", layout ({ region (40, 50, 45, 0, 127), region (60, 60, 60, 10, 20) }), { 0, 1 }, { "40-50@45 v0-127", "60-60@60 v107-117" }, true },
                                                                         { "one region", layout ({ region (60, 60, 60, 20, 40) }), { 0 }, { "60-60@60 v20-40" }, false },
                                                                         { "top and bottom velocity", layout ({ region (60, 60, 60, 127, 127), region (61, 61, 61, 0, 0) }), { 0, 1 }, { "60-60@60 v0-0", "61-61@61 v127-127" }, true },
                                                                         { "nothing valid selected", layout ({ region (60, 60, 60, 20, 40) }), { 4 }, { "60-60@60 v20-40" }, false },
                                                                         // Selected twice, flipped once.
                                                                         { "repeated index", layout ({ region (60, 60, 60, 0, 63), region (60, 60, 60, 64, 127) }), { 0, 0, 1 }, { "60-60@60 v64-127", "60-60@60 v0-63" }, true },
                                                                     });
}

TEST (SampleMapMirrorOperations, PivotStacksTheSelectionOnItsLowestKey)
{
    runCases (sample_map_remap_operations::pivotSelectedRegionsOnCorner, {
                                                                             // Sorted by low note: 1 (40), 0 (50), 2 (60); key 40 for all, roots too.
                                                                             { "three regions over two layers",
                                                                               layout ({ region (50, 55, 52, 10, 20), region (40, 45, 44, 100, 127, 2), region (60, 70, 61) }),
                                                                               { 0, 1, 2 },
                                                                               { "40-40@40 v42-84", "40-40@40 v0-41", "40-40@40 v85-127" },
                                                                               true },
                                                                             // One low note: sorted by low velocity 0 (3), 10 (1), 50 (2), 90 (0).
                                                                             { "four on one key",
                                                                               layout ({ region (30, 40, 35, 90, 127), region (30, 40, 35, 10, 20), region (30, 40, 35, 50, 60), region (30, 40, 35, 0, 5) }),
                                                                               { 0, 1, 2, 3 },
                                                                               { "30-30@30 v96-127", "30-30@30 v32-63", "30-30@30 v64-95", "30-30@30 v0-31" },
                                                                               true },
                                                                             { "one region", layout ({ region (60, 72, 65, 20, 30) }), { 0 }, { "60-60@60 v0-127" }, true },
                                                                             { "already pivoted", layout ({ region (60, 60, 60, 0, 127) }), { 0 }, { "60-60@60 v0-127" }, false },
                                                                             // The root moves to the key even where the keys and velocities already fit.
                                                                             { "root elsewhere", layout ({ region (60, 60, 72, 0, 127) }), { 0 }, { "60-60@60 v0-127" }, true },
                                                                             { "bottom and top key", layout ({ region (127, 127, 127), region (0, 5, 3) }), { 0, 1 }, { "0-0@0 v64-127", "0-0@0 v0-63" }, true },
                                                                             // Equal low note and low velocity: the lower index takes the lower band.
                                                                             { "a tie", layout ({ region (10, 20, 15), region (10, 20, 15) }), { 1, 0 }, { "10-10@10 v0-63", "10-10@10 v64-127" }, true },
                                                                             { "nothing selected", layout ({ region (60, 72, 65, 20, 30) }), {}, { "60-72@65 v20-30" }, false },
                                                                         });
}

TEST (SampleMapMirrorOperations, PivotOfMoreRegionsThanVelocitiesSharesOneVelocityBands)
{
    SampleMapRegionList regions;
    juce::Array<int> selection;
    for (int i = 0; i < 129; ++i)
    {
        regions.add (region (20, 30, 25));
        selection.add (i);
    }
    ASSERT_TRUE (sample_map_remap_operations::pivotSelectedRegionsOnCorner (selection, regions));
    // 128·j/129 for the low, 128·(j+1)/129 - 1 for the high, never below the low:
    // the first two share velocity 0, then one band a velocity up to 127 for the last.
    EXPECT_EQ (describe (layout ({ regions[0], regions[1], regions[2], regions[127], regions[128] })),
               juce::StringArray ({ "20-20@20 v0-0", "20-20@20 v0-0", "20-20@20 v1-1", "20-20@20 v126-126", "20-20@20 v127-127" }));
    for (const auto& r : regions)
    {
        EXPECT_LE (r.lowVelocity, r.highVelocity);
        EXPECT_LE (r.highVelocity, 127);
    }
}
