/*
 * These tests pin down how an arrow key moves the selection from one region to its neighbour on
 * the key and velocity map. Small tables of zones become region lists, and the search in
 * sample_map_edit_operations is asked for the neighbour in direction dx, dy, reporting success as
 * a bool and the index through a reference. The last test goes one level up, to the state action,
 * which passes the found index to a selection callback and returns what it found. Regions are
 * identified by list index throughout, so the order of zones in each table matters.
 */
#include "model/SampleMapEditOperations.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapStateActions.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Filled by position: keys first, then velocities. The layer may be left out and is then 1, so a
// fifth number in a table row puts that zone on another layer.
struct Zone
{
    int lowNote, highNote, lowVelocity, highVelocity;
    int layerId = 1;
};

// Keeps the order of the zones, so a zone's position in the table is the region index that the
// tests expect back.
SampleMapRegionList makeRegions (const std::vector<Zone>& zones)
{
    SampleMapRegionList regions;
    for (const auto& z : zones)
    {
        SampleMapRegion r;
        r.lowNote = z.lowNote;
        r.highNote = z.highNote;
        r.lowVelocity = z.lowVelocity;
        r.highVelocity = z.highVelocity;
        r.layerId = z.layerId;
        regions.add (r);
    }
    return regions;
}

// The two defaulted members come last so that most rows can omit them. A row that sets `current`
// has to spell out `shownLayers` as well, because the initialisers are positional.
struct ArrowCase
{
    const char* name;
    std::vector<Zone> zones; // region 0 is the current one unless `current` says otherwise
    int dx;
    int dy;
    int expected; // -1: nothing found
    juce::Array<int> shownLayers = { 1 };
    int current = 0;
};

TEST (SampleMapArrowKeys, ChoosesTheNeighbourByOverlapThenGapsThenCentres)
{
    // Worked examples: in the first row the zone at key 65 is nearer but shares no velocity with
    // 0-63, so index 2 at key 66 wins. In the row about the gap along, the key gaps are 1 and 6
    // and the velocity gaps 40 and 1, and index 1 wins because the key gap is compared first. In
    // the centre row both candidates start at key 70 and overlap 40-60; the current centre is 50,
    // and 30-70 is centred there while 0-127 is centred at 63.5.
    const ArrowCase cases[] = {
        { "right prefers the velocity overlap over the nearer key", { { 60, 64, 0, 63 }, { 65, 70, 64, 127 }, { 66, 70, 0, 63 } }, 1, 0, 2 },
        { "right takes the nearest of the overlapping", { { 60, 64, 0, 127 }, { 80, 90, 0, 127 }, { 70, 72, 0, 127 } }, 1, 0, 2 },
        { "left", { { 60, 64, 0, 127 }, { 40, 50, 0, 127 }, { 70, 72, 0, 127 }, { 52, 59, 0, 127 } }, -1, 0, 3 },
        { "up", { { 60, 64, 0, 63 }, { 60, 64, 100, 127 }, { 60, 64, 64, 99 } }, 0, 1, 2 },
        { "down", { { 60, 64, 64, 127 }, { 60, 64, 0, 20 }, { 60, 64, 21, 63 } }, 0, -1, 2 },
        { "down needs a region wholly below", { { 60, 64, 64, 127 }, { 60, 64, 0, 64 } }, 0, -1, -1 },
        { "right needs a region wholly to the right", { { 60, 64, 0, 127 }, { 64, 70, 0, 127 } }, 1, 0, -1 },
        { "no overlap: smaller velocity gap wins", { { 60, 64, 50, 60 }, { 70, 72, 100, 127 }, { 70, 72, 0, 40 } }, 1, 0, 2 },
        { "no overlap: gap along still ranks before the gap across", { { 60, 64, 50, 60 }, { 65, 66, 100, 127 }, { 70, 72, 61, 62 } }, 1, 0, 1 },
        { "equal gaps: nearer centre wins", { { 60, 64, 40, 60 }, { 70, 72, 0, 127 }, { 70, 72, 30, 70 } }, 1, 0, 2 },
        { "full tie: the lower index stays", { { 60, 64, 0, 127 }, { 70, 72, 0, 127 }, { 70, 72, 0, 127 } }, 1, 0, 1 },
        { "horizontal wins when dx and dy are both set", { { 60, 64, 0, 63 }, { 60, 64, 64, 127 }, { 70, 72, 0, 63 } }, 1, 1, 2 },
        { "no direction finds nothing", { { 60, 64, 0, 63 }, { 70, 72, 0, 63 } }, 0, 0, -1 },
        { "a layer that is not shown is skipped", { { 60, 64, 0, 127 }, { 65, 66, 0, 127, 2 }, { 90, 92, 0, 127 } }, 1, 0, 2 },
        { "an empty layer list allows nothing", { { 60, 64, 0, 127 }, { 65, 66, 0, 127 } }, 1, 0, -1, {} },
        { "the current region may be on a hidden layer", { { 60, 64, 0, 127, 3 }, { 65, 66, 0, 127 } }, 1, 0, 1 },
        { "the current region is never its own neighbour", { { 10, 12, 0, 127 }, { 60, 64, 0, 127 } }, -1, 0, -1, { 1 }, 0 },
        { "from a later index", { { 10, 12, 0, 127 }, { 30, 31, 0, 127 }, { 60, 64, 0, 127 } }, -1, 0, 1, { 1 }, 2 },
    };

    for (const auto& c : cases)
    {
        const auto regions = makeRegions (c.zones);
        // 42 is neither a valid index nor -1, so the check below proves that a search from a valid
        // start writes -1 when it finds nothing.
        int result = 42;
        const bool found = sample_map_edit_operations::selectAdjacentRegion (regions, c.shownLayers, c.current,
                                                                             c.dx, c.dy, {}, result);
        EXPECT_EQ (found, c.expected >= 0) << c.name;
        EXPECT_EQ (result, c.expected) << c.name;
    }
}

TEST (SampleMapArrowKeys, TheCandidateFilterAndAnInvalidStart)
{
    const auto regions = makeRegions ({ { 60, 64, 0, 127 }, { 65, 66, 0, 127 }, { 70, 72, 0, 127 } });
    int result = 42;

    // Index 1 is the nearest zone to the right, but the filter refuses it. The search has to go on
    // to index 2 instead of giving up.
    EXPECT_TRUE (sample_map_edit_operations::selectAdjacentRegion (
        regions, { 1 }, 0, 1, 0, [] (int index, const SampleMapRegion&)
        { return index != 1; },
        result));
    EXPECT_EQ (result, 2);

    // Below the range, one past the last of three regions, and far beyond it. Unlike a search that
    // finds nothing, an invalid start must not write to the result.
    for (const int invalid : { -1, 3, 100 })
    {
        result = 42;
        EXPECT_FALSE (sample_map_edit_operations::selectAdjacentRegion (regions, { 1 }, invalid, 1, 0, {}, result));
        EXPECT_EQ (result, 42) << "an invalid start leaves the result alone";
    }
}

TEST (SampleMapArrowKeys, TheStateActionSelectsTheNeighbourAloneWithoutReload)
{
    auto regions = makeRegions ({ { 60, 64, 0, 127 }, { 65, 66, 0, 127 }, { 40, 41, 0, 127 } });
    // Only the right-hand neighbour gets edited clip points. The flag in the result must therefore
    // describe the region moved to, not the one left behind.
    regions.getReference (1).clipPointsOverride = WaveformClipPoints { 0, 100, 10, 90, 0, 0, 0 };

    struct Call
    {
        int index;
        bool toggle;
        bool reload;
    };
    std::vector<Call> calls;
    // Stands in for the selection change and only records its arguments. The regions and the start
    // index stay as they were, so each call below starts from region 0 again.
    const auto record = [&] (int index, bool toggle, bool reload)
    { calls.push_back ({ index, toggle, reload }); };

    auto result = sample_map_state_actions::selectAdjacentRegion (regions, { 1 }, 0, 1, 0, {}, record);
    EXPECT_TRUE (result.selected);
    EXPECT_TRUE (result.neighbourHasEditedClipPoints);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].index, 1);
    EXPECT_FALSE (calls[0].toggle);
    EXPECT_FALSE (calls[0].reload);

    // Moving left reaches index 2, which has no override, so the flag must come back false.
    result = sample_map_state_actions::selectAdjacentRegion (regions, { 1 }, 0, -1, 0, {}, record);
    EXPECT_TRUE (result.selected);
    EXPECT_FALSE (result.neighbourHasEditedClipPoints);
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[1].index, 2);

    // Each zone spans velocities 0-127, so nothing lies wholly above region 0 and the callback
    // must not run.
    result = sample_map_state_actions::selectAdjacentRegion (regions, { 1 }, 0, 0, 1, {}, record);
    EXPECT_FALSE (result.selected);
    EXPECT_FALSE (result.neighbourHasEditedClipPoints);
    EXPECT_EQ (calls.size(), 2u) << "no neighbour, no selection change";
}
} // namespace
