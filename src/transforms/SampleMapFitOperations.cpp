#include "transforms/SampleMapFitOperations.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFieldLimits.h"
#include "transforms/SampleMapRegionKeys.h"
#include "transforms/SampleMapRemapOperations.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace sample_map_remap_operations
{
namespace
{
constexpr int valueCount = 128; // keys and velocities alike: 0..127

int clampValue (int value) noexcept
{
    return sample_map_limits::note.clamp (value);
}

// What an extend pass reads of a region: its layer and its four range ends (low and
// high note, low and high velocity), copied before the pass so that the pass decides
// from the map as it was.
struct Box
{
    int layerId;
    std::array<int, 4> ends;
};

std::vector<Box> boxesOf (const SampleMapRegionList& regions)
{
    std::vector<Box> boxes;
    boxes.reserve ((size_t) regions.size());
    for (const auto& r : regions)
        boxes.push_back ({ r.layerId, { r.lowNote, r.highNote, r.lowVelocity, r.highVelocity } });
    return boxes;
}

// The two ranges of a region seen from one extend pass: the one that grows and the
// one that decides who is a neighbour (the two ranges must overlap), as positions in
// Box::ends, and the fields the pass writes.
struct Axis
{
    size_t growLow, growHigh, crossLow, crossHigh;
    int SampleMapRegion::*lowField;
    int SampleMapRegion::*highField;
};

constexpr Axis keysAxis { 0, 1, 2, 3, &SampleMapRegion::lowNote, &SampleMapRegion::highNote };
constexpr Axis velocitiesAxis { 2, 3, 0, 1, &SampleMapRegion::lowVelocity, &SampleMapRegion::highVelocity };

// The neighbours of one kind (selected or not) by the edge they show a growing region.
// below[h][c]: the highest cross-axis top among the neighbours that end at h and whose
// cross-axis bottom is at most c (-1 when none); above[l][c] the same for those that
// start at l. A region with cross range a..b then has a neighbour ending at h exactly
// when below[h][b] >= a, so the nearest one is found in at most 128 steps whatever the
// size of the map. Values fit a signed byte, so the two tables take 32 KB.
struct NeighbourTable
{
    static constexpr size_t cells = valueCount * valueCount;
    std::vector<std::int8_t> table = std::vector<std::int8_t> (2 * cells, -1);

    std::int8_t& below (int edge, int c) noexcept { return table[(size_t) (edge * valueCount + c)]; }
    std::int8_t& above (int edge, int c) noexcept { return table[cells + (size_t) (edge * valueCount + c)]; }
    std::int8_t below (int edge, int c) const noexcept { return table[(size_t) (edge * valueCount + c)]; }
    std::int8_t above (int edge, int c) const noexcept { return table[cells + (size_t) (edge * valueCount + c)]; }

    void add (const Box& n, const Axis& axis)
    {
        const int crossLow = clampValue (n.ends[axis.crossLow]);
        const auto crossHigh = (std::int8_t) clampValue (n.ends[axis.crossHigh]);
        auto& b = below (clampValue (n.ends[axis.growHigh]), crossLow);
        b = std::max (b, crossHigh);
        auto& a = above (clampValue (n.ends[axis.growLow]), crossLow);
        a = std::max (a, crossHigh);
    }

    // Turns each row into its running maximum over c.
    void finish()
    {
        for (size_t row = 0; row < 2 * valueCount; ++row)
        {
            auto* cell = table.data() + row * valueCount;
            for (int c = 1; c < valueCount; ++c)
                cell[c] = std::max (cell[c], cell[c - 1]);
        }
    }

    // The highest edge below `from` of a neighbour touching a..b, or -1.
    int nearestBelow (int from, int a, int b) const
    {
        for (int h = from - 1; h >= 0; --h)
            if (below (h, b) >= a)
                return h;
        return -1;
    }

    // The lowest edge above `from` of a neighbour touching a..b, or 128.
    int nearestAbove (int from, int a, int b) const
    {
        for (int l = from + 1; l < valueCount; ++l)
            if (above (l, b) >= a)
                return l;
        return valueCount;
    }
};

bool extendPass (const juce::Array<int>& selection, const juce::Array<int>& shownLayerIds, const std::vector<Box>& decide,
                 SampleMapRegionList& live, const Axis& axis)
{
    const int count = juce::jmin ((int) decide.size(), live.size());
    std::vector<char> selected ((size_t) count, 0);
    for (const auto index : selection)
        if (juce::isPositiveAndBelow (index, count))
            selected[(size_t) index] = 1;

    std::vector<char> shown ((size_t) count, 0);
    NeighbourTable selectedNeighbours, otherNeighbours;
    for (int i = 0; i < count; ++i)
    {
        const auto& n = decide[(size_t) i];
        if (! shownLayerIds.contains (n.layerId))
            continue;
        shown[(size_t) i] = 1;
        (selected[(size_t) i] ? selectedNeighbours : otherNeighbours).add (n, axis);
    }
    selectedNeighbours.finish();
    otherNeighbours.finish();

    bool changed = false;
    for (const auto index : selection)
    {
        if (! juce::isPositiveAndBelow (index, count) || ! shown[(size_t) index])
            continue;
        const auto& r = decide[(size_t) index];
        const int low = clampValue (r.ends[axis.growLow]), high = clampValue (r.ends[axis.growHigh]);
        const int a = clampValue (r.ends[axis.crossLow]), b = clampValue (r.ends[axis.crossHigh]);
        if (low > high || a > b)
            continue; // a reversed range has no inside to grow from

        int lowBound = 0, highBound = valueCount - 1;
        // A selected neighbour shares the gap (the lower region takes the middle key of
        // an odd gap); an unselected one is met but not entered.
        if (const int h = selectedNeighbours.nearestBelow (low, a, b); h >= 0)
            lowBound = std::max (lowBound, (low + h) / 2 + 1);
        if (const int h = otherNeighbours.nearestBelow (low, a, b); h >= 0)
            lowBound = std::max (lowBound, h + 1);
        if (const int l = selectedNeighbours.nearestAbove (high, a, b); l < valueCount)
            highBound = std::min (highBound, (high + l) / 2);
        if (const int l = otherNeighbours.nearestAbove (high, a, b); l < valueCount)
            highBound = std::min (highBound, l - 1);

        const int newLow = lowBound < r.ends[axis.growLow] ? lowBound : r.ends[axis.growLow];
        const int newHigh = highBound > r.ends[axis.growHigh] ? highBound : r.ends[axis.growHigh];
        const int clampedHigh = clampValue (newHigh);
        const int clampedLow = std::min (clampValue (newLow), clampedHigh);

        auto& target = live.getReference (index);
        if (target.*axis.lowField != clampedLow || target.*axis.highField != clampedHigh)
        {
            target.*axis.lowField = clampedLow;
            target.*axis.highField = clampedHigh;
            changed = true;
        }
    }
    return changed;
}
} // namespace

bool extendSelectedRegions (const juce::Array<int>& selection, const juce::Array<int>& shownLayerIds,
                            const SampleMapRegionList& decide, SampleMapRegionList& live, bool keys,
                            bool velocities)
{
    if ((! keys && ! velocities) || selection.isEmpty() || shownLayerIds.isEmpty())
        return false;
    const auto boxes = boxesOf (decide);
    bool changed = false;
    if (keys)
        changed = extendPass (selection, shownLayerIds, boxes, live, keysAxis);
    if (velocities)
        changed = extendPass (selection, shownLayerIds, boxes, live, velocitiesAxis) || changed;
    return changed;
}

bool extendSelection (const juce::Array<int>& selection, const juce::Array<int>& shownLayerIds,
                      SampleMapRegionList& regions, bool keys, bool velocities)
{
    if ((! keys && ! velocities) || selection.isEmpty() || shownLayerIds.isEmpty())
        return false;
    bool changed = false;
    if (keys)
        changed = extendPass (selection, shownLayerIds, boxesOf (regions), regions, keysAxis);
    // Against the key ranges the keys pass has just grown.
    if (velocities)
        changed = extendPass (selection, shownLayerIds, boxesOf (regions), regions, velocitiesAxis) || changed;
    return changed;
}

namespace
{
// Every region's keys, in index order, and the lane of each among the whole map's
// lanes. A lane of the selection lies inside one lane of the whole map, so the whole
// lanes that hold a selected region are the ones to re-split.
struct WholeLanes
{
    ScratchVector<RegionKeys> keys;
    ScratchVector<int> lane;
    int count = 0;

    explicit WholeLanes (const SampleMapRegionList& regions)
    {
        ScratchVector<int> all ((size_t) regions.size());
        std::iota (all.begin(), all.end(), 0);
        keys = keysOf (all, regions);
        lane = laneNumbers (keys, count);
    }

    // The lanes that hold a selected region, in the order the selection reaches them.
    ScratchVector<int> reachedBy (const juce::Array<int>& selection) const
    {
        ScratchVector<int> reached;
        ScratchVector<char> taken ((size_t) count, 0);
        for (const auto index : selection)
            if (juce::isPositiveAndBelow (index, (int) keys.size()))
                if (const auto l = (size_t) lane[(size_t) index]; ! taken[l])
                {
                    taken[l] = 1;
                    reached.push_back ((int) l);
                }
        return reached;
    }
};

// A lane is optimised in root order, then by note range.
constexpr std::initializer_list<KeyField> optimiseFields { &RegionKeys::rootNote, &RegionKeys::lowNote, &RegionKeys::highNote };
} // namespace

juce::Array<int> optimiseCaptureList (const juce::Array<int>& selection, const SampleMapRegionList& regions)
{
    const WholeLanes lanes (regions);
    const auto reached = lanes.reachedBy (selection);

    // Each reached lane's place in the list, then its regions dealt out in index order.
    std::vector<int> start ((size_t) lanes.count, -1), size ((size_t) lanes.count, 0);
    for (const auto l : lanes.lane)
        ++size[(size_t) l];
    int total = 0;
    for (const auto l : reached)
    {
        start[(size_t) l] = total;
        total += size[(size_t) l];
    }
    juce::Array<int> capture;
    capture.insertMultiple (0, -1, total);
    for (size_t index = 0; index < lanes.keys.size(); ++index)
        if (auto& next = start[(size_t) lanes.lane[index]]; next >= 0)
            capture.set (next++, (int) index);
    return capture;
}

void sortLaneForOptimise (juce::Array<int>& lane, const SampleMapRegionList& regions)
{
    const auto keys = keysOf (lane, regions);
    const auto sorted = orderBy (keys, optimiseFields);
    for (size_t j = 0; j < sorted.size(); ++j)
        lane.set ((int) j, keys[sorted[j]].index);
}

bool optimiseSelectedMapping (const juce::Array<int>& selection, SampleMapRegionList& regions)
{
    const WholeLanes lanes (regions);
    const auto& keys = lanes.keys;
    ScratchVector<char> reached ((size_t) lanes.count, 0);
    for (const auto l : lanes.reachedBy (selection))
        reached[(size_t) l] = 1;

    // One walk over the whole map in root order meets each lane's regions in its own
    // root order. A region's low key follows the one before it in its lane; its high key
    // waits for the root of the one after it (the last of a lane ends at 127).
    struct Walk
    {
        int previousHigh = -1;
        int pending = -1; // the lane's region whose high key waits, or -1
    };
    ScratchVector<Walk> walks ((size_t) lanes.count);
    ScratchVector<std::pair<int, int>> keyRange (keys.size());
    const auto close = [&keyRange] (Walk& walk, int high)
    {
        auto& range = keyRange[(size_t) walk.pending];
        range.second = juce::jlimit (range.first, valueCount - 1, high);
        walk.previousHigh = range.second;
    };
    for (const auto p : orderBy (keys, optimiseFields))
    {
        if (! reached[(size_t) lanes.lane[p]])
            continue;
        auto& walk = walks[(size_t) lanes.lane[p]];
        if (walk.pending >= 0)
        {
            // Integer division of a sum that is never negative: a sum below 0 (both
            // roots at 0) gives 0.
            const int sum = clampValue (keys[(size_t) walk.pending].rootNote) + clampValue (keys[p].rootNote) - 1;
            close (walk, std::max (sum, 0) / 2);
        }
        keyRange[p].first = clampValue (walk.previousHigh + 1);
        walk.pending = (int) p;
    }
    for (auto& walk : walks)
        if (walk.pending >= 0)
            close (walk, valueCount - 1);

    // The lanes are disjoint, so the regions are written in index order.
    bool changed = false;
    for (size_t p = 0; p < keys.size(); ++p)
    {
        if (! reached[(size_t) lanes.lane[p]])
            continue;
        const auto [low, high] = keyRange[p];
        if (keys[p].lowNote != low || keys[p].highNote != high)
        {
            auto& region = regions.getReference ((int) p);
            region.lowNote = low;
            region.highNote = high;
            changed = true;
        }
    }
    return changed;
}

bool setRootKeyToCentreNote (const juce::Array<int>& selection, SampleMapRegionList& regions)
{
    bool changed = false;
    for (const auto index : selection)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        auto& region = regions.getReference (index);
        const int low = std::min (region.lowNote, region.highNote), high = std::max (region.lowNote, region.highNote);
        const int root = juce::jlimit (low, high, (region.lowNote + region.highNote + 1) / 2);
        if (root != region.rootNote)
        {
            region.rootNote = root;
            changed = true;
        }
    }
    return changed;
}

bool collapseToRootKeyWidth (const juce::Array<int>& selection, SampleMapRegionList& regions)
{
    bool changed = false;
    for (const auto index : selection)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        auto& region = regions.getReference (index);
        const int root = clampValue (region.rootNote);
        if (region.lowNote != root || region.highNote != root)
        {
            region.lowNote = root;
            region.highNote = root;
            changed = true;
        }
    }
    return changed;
}
} // namespace sample_map_remap_operations
