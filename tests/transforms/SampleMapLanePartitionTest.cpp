#include "TransformTestLayouts.h"
#include "transforms/SampleMapRemapOperations.h"

#include <gtest/gtest.h>

// All lanes of a set of regions at once, and the remap over them.

using transform_test::describe;
using transform_test::layout;
using transform_test::region;

TEST (SampleMapLanePartition, SplitsByLayerAndTouchingVelocities)
{
    const auto regions = layout ({
        region (0, 10, 5, 0, 40),         // 0
        region (20, 30, 25, 60, 127),     // 1
        region (40, 50, 45, 30, 70),      // 2: joins 0 and 1
        region (60, 70, 65, 0, 127, 2),   // 3: another layer
        region (80, 90, 85, 100, 110, 2), // 4: inside 3's velocities
        region (10, 20, 15, 41, 59),      // 5: touches 2 only
        region (30, 40, 35, 90, 20),      // 6: reversed (90 over 20), touches none
        region (30, 40, 35, 50, 45),      // 7: reversed (50 over 45), touches 2 and 5
    });

    using Lane = juce::Array<int>;
    using Lanes = juce::Array<Lane>;
    // Lanes in the order their first member appears; members ascending; invalid and
    // repeated indices left out.
    EXPECT_EQ (sample_map_remap_operations::partitionIntoLanes ({ 3, 0, 1, 2, 4, 5, 6, 7, 0, 42, -1 }, regions),
               Lanes ({ Lane ({ 3, 4 }), Lane ({ 0, 1, 2, 5, 7 }), Lane ({ 6 }) }));
    // Among 0 and 1 alone nothing joins them.
    EXPECT_EQ (sample_map_remap_operations::partitionIntoLanes ({ 1, 0 }, regions), Lanes ({ Lane ({ 1 }), Lane ({ 0 }) }));
    EXPECT_TRUE (sample_map_remap_operations::partitionIntoLanes ({}, regions).isEmpty());
}

TEST (SampleMapLanePartition, ARegionSelectedTwiceMovesOnce)
{
    auto regions = layout ({ region (40, 49, 45), region (60, 69, 65) });
    EXPECT_TRUE (sample_map_remap_operations::remapSelectionBySemitones ({ 0, 0, 1 }, regions, 1));
    EXPECT_EQ (describe (regions), juce::StringArray ({ "41-50@46 v0-127", "61-70@66 v0-127" }));
}
