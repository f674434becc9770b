#include "transforms/SampleMapFitOperations.h"

#include "model/SampleMapFieldLimits.h"
#include "transforms/SampleMapRegionKeys.h"
#include "transforms/SampleMapRemapOperations.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

std::vector<Box> boxesOf (const juce::Array<SampleMapRegion>& regions)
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
                 juce::Array<SampleMapRegion>& live, const Axis& axis)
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
                            const juce::Array<SampleMapRegion>& decide, juce::Array<SampleMapRegion>& live, bool keys,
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
                      juce::Array<SampleMapRegion>& regions, bool keys, bool velocities)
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
// The whole map's lanes that hold a selected region, in the order the selection reaches
// them. A lane of the selection lies inside one lane of the whole map, so these are
// the lanes to re-split.
juce::Array<juce::Array<int>> lanesOfSelection (const juce::Array<int>& selection, const juce::Array<SampleMapRegion>& regions)
{
    juce::Array<int> all;
    all.ensureStorageAllocated (regions.size());
    for (int i = 0; i < regions.size(); ++i)
        all.add (i);
    auto lanes = partitionIntoLanes (all, regions);

    std::vector<int> laneOf ((size_t) regions.size(), -1);
    for (int lane = 0; lane < lanes.size(); ++lane)
        for (const auto index : lanes.getReference (lane))
            laneOf[(size_t) index] = lane;

    juce::Array<juce::Array<int>> result;
    std::vector<char> taken ((size_t) lanes.size(), 0);
    for (const auto index : selection)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        const auto lane = (size_t) laneOf[(size_t) index];
        if (taken[lane])
            continue;
        taken[lane] = 1;
        result.add (std::move (lanes.getReference ((int) lane)));
    }
    return result;
}
} // namespace

juce::Array<int> optimiseCaptureList (const juce::Array<int>& selection, const juce::Array<SampleMapRegion>& regions)
{
    juce::Array<int> capture;
    for (const auto& lane : lanesOfSelection (selection, regions))
        capture.addArray (lane);
    return capture;
}

namespace
{
// A lane is optimised in root order, then by note range.
constexpr std::initializer_list<KeyField> optimiseFields { &RegionKeys::rootNote, &RegionKeys::lowNote, &RegionKeys::highNote };
} // namespace

void sortLaneForOptimise (juce::Array<int>& lane, const juce::Array<SampleMapRegion>& regions)
{
    const auto keys = keysOf (lane, regions);
    const auto sorted = orderBy (keys, optimiseFields);
    for (size_t j = 0; j < sorted.size(); ++j)
        lane.set ((int) j, keys[sorted[j]].index);
}

bool optimiseSelectedMapping (const juce::Array<int>& selection, juce::Array<SampleMapRegion>& regions)
{
    bool changed = false;
    for (const auto& lane : lanesOfSelection (selection, regions))
    {
        // The lane holds each region once; its new keys are worked out in root order
        // and written in the lane's order. Positions in `keys`, in root order:
        const auto keys = keysOf (lane, regions);
        const auto sorted = orderBy (keys, optimiseFields);

        std::vector<std::pair<int, int>> keyRange (keys.size());
        int previousHigh = -1;
        for (size_t j = 0; j < sorted.size(); ++j)
        {
            const int low = clampValue (previousHigh + 1);
            int high = valueCount - 1;
            if (j + 1 < sorted.size())
            {
                // Integer division of a sum that is never negative: a sum below 0 (both
                // roots at 0) gives 0.
                const int sum = clampValue (keys[sorted[j]].rootNote) + clampValue (keys[sorted[j + 1]].rootNote) - 1;
                high = juce::jlimit (low, valueCount - 1, std::max (sum, 0) / 2);
            }
            keyRange[sorted[j]] = { low, high };
            previousHigh = high;
        }

        for (size_t p = 0; p < keys.size(); ++p)
        {
            auto& region = regions.getReference (keys[p].index);
            const auto [low, high] = keyRange[p];
            if (region.lowNote != low || region.highNote != high)
            {
                region.lowNote = low;
                region.highNote = high;
                changed = true;
            }
        }
    }
    return changed;
}

bool setRootKeyToCentreNote (const juce::Array<int>& selection, juce::Array<SampleMapRegion>& regions)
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

bool collapseToRootKeyWidth (const juce::Array<int>& selection, juce::Array<SampleMapRegion>& regions)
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
