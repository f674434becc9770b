#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapStackLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <tuple>
#include <vector>

namespace
{
SampleMapRegion zone (int layerId, int lowNote, int highNote, int lowVelocity = 0, int highVelocity = 127)
{
    SampleMapRegion region;
    region.layerId = layerId;
    region.lowNote = lowNote;
    region.highNote = highNote;
    region.lowVelocity = lowVelocity;
    region.highVelocity = highVelocity;
    return region;
}
} // namespace

TEST (SampleMapStackLayout, FirstFitSplitsOverlappingRegionsIntoStacks)
{
    struct Case
    {
        const char* name;
        SampleMapRegionList regions;
        juce::Array<int> selectedLayers;
        juce::Array<int> expectedStacks;
        int expectedCount;
    };

    const Case cases[] = {
        { "no layer selected", { zone (1, 60, 62) }, {}, { -1 }, 0 },
        { "apart", { zone (1, 60, 62), zone (1, 63, 65) }, { 1 }, { 0, 0 }, 1 },
        // Touching at one key with overlapping velocities counts as overlap.
        { "touching", { zone (1, 60, 62), zone (1, 62, 65) }, { 1 }, { 0, 1 }, 2 },
        // Same key, velocity ranges apart: no overlap.
        { "velocity split", { zone (1, 60, 60, 0, 63), zone (1, 60, 60, 64, 127) }, { 1 }, { 0, 0 }, 1 },
        // Identical ranges: the lower index takes stack 1.
        { "identical", { zone (1, 60, 60), zone (1, 60, 60) }, { 1 }, { 0, 1 }, 2 },
        // Sorted: [1] 50-70 opens stack 1, [0] 55-55 overlaps it and opens stack 2,
        // [2] 56-56 overlaps 50-70 but not 55-55, so it joins stack 2.
        { "first fit looks at every stack", { zone (1, 55, 55), zone (1, 50, 70), zone (1, 56, 56) }, { 1 }, { 1, 0, 1 }, 2 },
        // A region of an unselected layer gets -1 and does not block others.
        { "other layer", { zone (2, 60, 60), zone (1, 60, 60) }, { 1 }, { -1, 0 }, 1 },
        // Both layers' regions take part; equal ranges go by index.
        { "two layers selected", { zone (2, 60, 60), zone (1, 60, 60) }, { 1, 2 }, { 0, 1 }, 2 },
        // Damaged ranges are taken within 0..127 and in order: 130..-4 is 0..127, which
        // overlaps 60..60; -9..-2 is 0..0, which does not.
        { "damaged ranges", { zone (1, 130, -4), zone (1, 60, 60), zone (1, -9, -2, 64, 127) }, { 1 }, { 0, 1, 1 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = sample_map_stack_layout::computeLayout (c.regions, c.selectedLayers);
        EXPECT_EQ (layout.regionStackIndices, c.expectedStacks);
        EXPECT_EQ (layout.stackCount, c.expectedCount);
    }
}

TEST (SampleMapStackLayout, RandomMapsKeepTheFirstFitRules)
{
    // Checked against the rules themselves, pair by pair: no two members of a stack
    // overlap; a region in stack k overlaps a member of every earlier stack that held,
    // when it was placed, a member sorted before it; stacks are numbered in opening
    // order. Maps 30..39 carry ranges outside 0..127 and reversed ranges, as a damaged
    // file may hold: the layout takes each range within 0..127 with its bounds in
    // order, so the rules are checked on those ranges. Maps 40..59 pile hundreds of
    // regions onto a few keys, identical ones among them, for hundreds of stacks.
    const unsigned seed = 7311u;
    std::printf ("stack layout seed %u\n", seed);
    std::mt19937 random (seed);
    for (int map = 0; map < 60; ++map)
    {
        const bool damaged = map >= 30 && map < 40;
        const bool piled = map >= 40;
        std::uniform_int_distribution<int> note (damaged ? -10 : 0, damaged ? 140 : 127), width (0, 20),
            count (1, piled ? 800 : 300), fewKeys (60, 63);
        SampleMapRegionList regions;
        const int n = count (random);
        for (int i = 0; i < n; ++i)
        {
            if (piled && i > 0 && i % 3 == 0)
            {
                regions.add (regions.getReference ((int) (random() % (unsigned) i)));
                continue;
            }
            const int lowNote = piled ? fewKeys (random) : note (random), lowVelocity = note (random);
            const int sign = damaged && (i % 7 == 0) ? -1 : 1;
            regions.add (zone (1 + i % 2, lowNote, lowNote + sign * (piled ? width (random) / 8 : width (random)),
                               lowVelocity, lowVelocity + sign * width (random) * 3));
        }

        const auto layout = sample_map_stack_layout::computeLayout (regions, { 1, 2 });
        ASSERT_EQ (layout.regionStackIndices.size(), n) << "map " << map;

        // The ranges the rules apply to: within 0..127, bounds in order.
        for (auto& r : regions)
        {
            const auto inRange = [] (int& low, int& high)
            {
                low = std::clamp (low, 0, 127);
                high = std::clamp (high, 0, 127);
                if (low > high)
                    std::swap (low, high);
            };
            inRange (r.lowNote, r.highNote);
            inRange (r.lowVelocity, r.highVelocity);
        }

        const auto sortKey = [&regions] (int i)
        {
            const auto& r = regions.getReference (i);
            return std::make_tuple (r.lowNote, r.lowVelocity, r.highNote, r.highVelocity, i);
        };
        int highestStack = -1;
        std::vector<int> order ((size_t) n);
        std::iota (order.begin(), order.end(), 0);
        std::sort (order.begin(), order.end(), [&] (int a, int b)
                   { return sortKey (a) < sortKey (b); });
        for (const int i : order)
        {
            const int stack = layout.regionStackIndices[i];
            ASSERT_TRUE (stack >= 0 && stack <= highestStack + 1) << "map " << map << " region " << i;
            highestStack = std::max (highestStack, stack);
            for (int earlier = 0; earlier < stack; ++earlier)
            {
                bool blocked = false;
                for (int j = 0; j < n && ! blocked; ++j)
                    blocked = layout.regionStackIndices[j] == earlier && sortKey (j) < sortKey (i)
                              && sample_map_stack_layout::regionsOverlap (regions.getReference (j), regions.getReference (i));
                EXPECT_TRUE (blocked) << "map " << map << " region " << i << " skipped stack " << earlier;
            }
            for (int j = 0; j < n; ++j)
            {
                if (j != i && layout.regionStackIndices[j] == stack)
                {
                    EXPECT_FALSE (sample_map_stack_layout::regionsOverlap (regions.getReference (j), regions.getReference (i)))
                        << "map " << map << " regions " << i << " and " << j;
                }
            }
        }
        EXPECT_EQ (layout.stackCount, highestStack + 1) << "map " << map;
    }
}

TEST (SampleMapLayerSelection, StoredSelectionsKeepOnlyValidIndicesOfTheirLayer)
{
    using namespace sample_map_layer_selection_operations;
    SampleMapRegionList regions { zone (1, 60, 60), zone (2, 61, 61), zone (1, 62, 62) };
    juce::Array<SampleMapLayerSelectionState> states;

    // Layer 1 keeps 2 and 0 (in selection order, once); 1 is layer 2's, 7 is no region.
    storeCurrentLayerSelection (states, 1, { 2, 1, 7, 0, 2 }, 1, regions);
    ASSERT_EQ (states.size(), 1);
    EXPECT_EQ (states[0].layerId, 1);
    EXPECT_EQ (states[0].selectedRegionIndices, (juce::Array<int> { 2, 0 }));
    EXPECT_EQ (states[0].primaryRegionIndex, 0); // the primary was dropped: the last kept
    storeCurrentLayerSelection (states, 1, { 2, 0 }, 2, regions);
    EXPECT_EQ (states[0].primaryRegionIndex, 2);
    storeCurrentLayerSelection (states, 0, { 0 }, 0, regions); // no layer: nothing
    EXPECT_EQ (states.size(), 1);

    juce::Array<int> selection { 9 };
    int primary = 9;
    restoreSelectionForLayer (states, 1, regions, selection, primary);
    EXPECT_EQ (selection, (juce::Array<int> { 2, 0 }));
    EXPECT_EQ (primary, 2);
    restoreSelectionForLayer (states, 5, regions, selection, primary);
    EXPECT_TRUE (selection.isEmpty());
    EXPECT_EQ (primary, -1);

    // Region 2 goes: the stored selection loses it and its primary.
    regions.remove (2);
    rebuildStoredSelectionsAfterRegionMutation (states, regions);
    EXPECT_EQ (states[0].selectedRegionIndices, juce::Array<int> { 0 });
    EXPECT_EQ (states[0].primaryRegionIndex, 0);
}

// A selection of every region of a 20,000-region map, twice over and with indices that
// name no region: regions alternate between layers 1 and 2 (even indices are layer 1's),
// and the selection runs from the last region down to the first, then up again. Layer 1
// keeps each even index once, in the order first seen: 19998, 19996, ..., 2, 0.
TEST (SampleMapLayerSelection, ALargeSelectionKeepsItsLayersIndicesOnceInOrder)
{
    using namespace sample_map_layer_selection_operations;
    constexpr int count = 20000;
    SampleMapRegionList regions;
    for (int i = 0; i < count; ++i)
        regions.add (zone (i % 2 == 0 ? 1 : 2, 60, 60));

    juce::Array<int> selection { -1, count };
    for (int i = count - 1; i >= 0; --i)
        selection.add (i);
    for (int i = 0; i < count; ++i)
        selection.add (i);

    juce::Array<int> expected;
    for (int even = count - 2; even >= 0; even -= 2)
        expected.add (even);

    juce::Array<SampleMapLayerSelectionState> states;
    storeCurrentLayerSelection (states, 1, selection, 3, regions); // 3 is layer 2's
    ASSERT_EQ (states.size(), 1);
    EXPECT_EQ (states[0].selectedRegionIndices.size(), count / 2);
    EXPECT_EQ (states[0].selectedRegionIndices, expected);
    EXPECT_EQ (states[0].primaryRegionIndex, 0);

    storeCurrentLayerSelection (states, 2, selection, 3, regions);
    ASSERT_EQ (states.size(), 2);
    EXPECT_EQ (states[1].selectedRegionIndices.getFirst(), count - 1);
    EXPECT_EQ (states[1].selectedRegionIndices.getLast(), 1);
    EXPECT_EQ (states[1].selectedRegionIndices.size(), count / 2);
    EXPECT_EQ (states[1].primaryRegionIndex, 3);

    juce::Array<int> restored;
    int primary = -1;
    restoreSelectionForLayer (states, 1, regions, restored, primary);
    EXPECT_EQ (restored, expected);
    EXPECT_EQ (primary, 0);
}

namespace
{
SampleMapRegionList repeated (const SampleMapRegion& region, int count)
{
    SampleMapRegionList regions;
    regions.insertMultiple (0, region, count);
    return regions;
}
} // namespace

// Identical regions, worked by hand: each overlaps all the others, so region i opens
// stack i. 300 of them, so the first stacks and the ones beyond them are both used.
TEST (SampleMapStackLayout, IdenticalRegionsEachTakeTheirOwnStack)
{
    for (const int count : { 1, 2, 64, 65, 300 })
    {
        SCOPED_TRACE (count);
        const auto layout = sample_map_stack_layout::computeLayout (repeated (zone (1, 60, 60), count), { 1 });
        ASSERT_EQ (layout.stackCount, count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (layout.regionStackIndices[i], i);
    }
}

// A pile worked by hand, with stacks well beyond the first few. Placed in sorted
// order (low key, low velocity, high key, high velocity, index):
//   [0, 100)   key 60, all velocities: stacks 0..99;
//   100        keys 60..61, all velocities (after those: higher high key): stack 100;
//   [101, 201) key 61, all velocities: key 60's regions are behind the sweep, so they
//              meet only region 100 and take stacks 0..99 again;
//   [201, 301) key 62, velocities 0..63: region 100 is behind the sweep too: 0..99;
//   401        key 62, velocities 60..70: meets all of those, stack 100;
//   402        key 62, velocity 64 (sorted before 64..127): stack 0 is free for it;
//   [301, 401) key 62, velocities 64..127: 402 blocks stack 0, so stacks 1..99 for
//              the first 99, and the last meets 401 in stack 100 and opens stack 101.
TEST (SampleMapStackLayout, APileOfHundredsOfStacksWorkedByHand)
{
    SampleMapRegionList regions;
    regions.addArray (repeated (zone (1, 60, 60), 100));
    regions.add (zone (1, 60, 61));
    regions.addArray (repeated (zone (1, 61, 61), 100));
    regions.addArray (repeated (zone (1, 62, 62, 0, 63), 100));
    regions.addArray (repeated (zone (1, 62, 62, 64, 127), 100));
    regions.add (zone (1, 62, 62, 60, 70));
    regions.add (zone (1, 62, 62, 64, 64));

    const auto layout = sample_map_stack_layout::computeLayout (regions, { 1 });
    ASSERT_EQ (layout.regionStackIndices.size(), 403);
    EXPECT_EQ (layout.stackCount, 102);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (layout.regionStackIndices[i], i);
        EXPECT_EQ (layout.regionStackIndices[101 + i], i);
        EXPECT_EQ (layout.regionStackIndices[201 + i], i);
        EXPECT_EQ (layout.regionStackIndices[301 + i], i < 99 ? i + 1 : 101);
    }
    EXPECT_EQ (layout.regionStackIndices[100], 100);
    EXPECT_EQ (layout.regionStackIndices[401], 100);
    EXPECT_EQ (layout.regionStackIndices[402], 0);
}

// Many layers, worked by hand: 2,000 layers with one region each at key 60, every
// other layer shown. The shown regions overlap one another and take stacks in index
// order; the hidden ones get -1.
TEST (SampleMapStackLayout, ManyLayersEachWithARegion)
{
    SampleMapRegionList regions;
    juce::Array<int> shown;
    for (int layer = 1; layer <= 2000; ++layer)
    {
        regions.add (zone (layer, 60, 60));
        if (layer % 2 == 0)
            shown.add (layer);
    }

    const auto layout = sample_map_stack_layout::computeLayout (regions, shown);
    EXPECT_EQ (layout.stackCount, 1000);
    for (int i = 0; i < regions.size(); ++i)
        ASSERT_EQ (layout.regionStackIndices[i], i % 2 == 1 ? i / 2 : -1) << i;
}
