#include "transforms/SampleMapRemapOperations.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

// Lanes and the remap by semitones, with the clamping at both ends of the keyboard.

namespace
{
SampleMapRegion region (int lowNote, int highNote, int rootNote, int lowVelocity = 0, int highVelocity = 127, int layerId = 1)
{
    SampleMapRegion r;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = rootNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.layerId = layerId;
    return r;
}

// "low-high@root" of each region.
juce::StringArray keysOf (const SampleMapRegionList& regions)
{
    juce::StringArray keys;
    for (const auto& r : regions)
        keys.add (juce::String (r.lowNote) + "-" + juce::String (r.highNote) + "@" + juce::String (r.rootNote));
    return keys;
}
} // namespace

TEST (SampleMapRemapOperations, LanesMoveAsBlocksInsideTheKeyboard)
{
    struct Case
    {
        const char* name;
        std::vector<SampleMapRegion> regions;
        juce::Array<int> selection;
        int semitones;
        juce::StringArray expected;
        bool changed;
    };
    const Case cases[] = {
        { "one region up a semitone", { region (40, 49, 45) }, { 0 }, 1, { "41-50@46" }, true },
        // Two lanes (different layers) clamped on their own: the one ending at 120 moves
        // 7, the one ending at 100 moves 12.
        { "two lanes up an octave", { region (110, 120, 115), region (90, 100, 95, 0, 127, 2) }, { 0, 1 }, 12, { "117-127@122", "102-112@107" }, true },
        // The same layer but velocity ranges that do not touch: two lanes as well.
        { "untouching velocities", { region (110, 120, 115, 0, 63), region (90, 100, 95, 64, 127) }, { 0, 1 }, 12, { "117-127@122", "102-112@107" }, true },
        // Touching through a third selected region: one lane, moved by the smaller room (7).
        { "touching through a third", { region (110, 120, 115, 0, 40), region (90, 100, 95, 60, 127), region (50, 60, 55, 30, 70) }, { 0, 1, 2 }, 12, { "117-127@122", "97-107@102", "57-67@62" }, true },
        // The last region ends at 127: its high edge stays, its low edge moves up to 127 at most.
        { "pinned at the top", { region (120, 127, 124) }, { 0 }, 12, { "127-127@127" }, true },
        // The first region starts at 0: its low edge stays, the shift is limited by its high edge.
        { "pinned at the bottom", { region (0, 5, 3) }, { 0 }, -12, { "0-0@0" }, true },
        // Full range: only the root moves, and it stays inside.
        { "full range root", { region (0, 127, 60) }, { 0 }, 12, { "0-127@72" }, true },
        { "full range root at the top", { region (0, 127, 127) }, { 0 }, 1, { "0-127@127" }, false },
        { "zero shift", { region (40, 49, 45) }, { 0 }, 0, { "40-49@45" }, false },
        // A root outside the keys moves by the same shift and stays outside.
        { "root above the keys up an octave", { region (40, 49, 100) }, { 0 }, 12, { "52-61@112" }, true },
        { "root below the keys down an octave", { region (40, 49, 20) }, { 0 }, -12, { "28-37@8" }, true },
        // The keys have room for 12, the root only for 2: it stops at 127, the keys move on.
        { "root pushed past 127", { region (100, 110, 125) }, { 0 }, 12, { "112-122@127" }, true },
        { "root pushed below 0", { region (40, 49, 5) }, { 0 }, -12, { "28-37@0" }, true },
        // One lane: both regions move by the lane's shift (7), each root with them.
        { "a lane with roots on both sides of its keys", { region (100, 110, 60, 0, 64), region (111, 120, 126, 64, 127) }, { 0, 1 }, 12, { "107-117@67", "118-127@127" }, true },
        // Unselected regions never move.
        { "unselected stays", { region (40, 49, 45), region (40, 49, 45) }, { 1 }, -1, { "40-49@45", "39-48@44" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleMapRegionList regions;
        for (const auto& r : c.regions)
            regions.add (r);
        EXPECT_EQ (sample_map_remap_operations::remapSelectionBySemitones (c.selection, regions, c.semitones), c.changed);
        EXPECT_EQ (keysOf (regions), c.expected);
    }
}

TEST (SampleMapRemapOperations, LaneBuilders)
{
    SampleMapRegionList regions;
    regions.add (region (0, 10, 5, 0, 40));       // 0
    regions.add (region (20, 30, 25, 60, 127));   // 1
    regions.add (region (40, 50, 45, 30, 70));    // 2: touches 0 and 1
    regions.add (region (60, 70, 65, 0, 127, 2)); // 3: another layer

    juce::Array<bool> taken;
    // Among the selection 0 and 1 only: they do not touch each other.
    EXPECT_EQ (sample_map_remap_operations::buildRemapGroup ({ 0, 1 }, regions, 0, taken), juce::Array<int> ({ 0 }));
    EXPECT_EQ (taken, juce::Array<bool> ({ true, false }));
    EXPECT_TRUE (sample_map_remap_operations::buildRemapGroup ({ 0, 1 }, regions, 0, taken).isEmpty());
    EXPECT_TRUE (sample_map_remap_operations::buildRemapGroup ({ 0, 1 }, regions, 5, taken).isEmpty());

    // Among all regions, 2 joins them into one lane; 3 stays apart.
    auto lane = sample_map_remap_operations::buildFullOptimiseLaneGroup (1, regions);
    lane.sort();
    EXPECT_EQ (lane, juce::Array<int> ({ 0, 1, 2 }));
    EXPECT_EQ (sample_map_remap_operations::buildFullOptimiseLaneGroup (3, regions), juce::Array<int> ({ 3 }));
    EXPECT_TRUE (sample_map_remap_operations::buildFullOptimiseLaneGroup (9, regions).isEmpty());
}
