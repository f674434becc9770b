#include "transforms/SampleMapRemapOperations.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFieldLimits.h"
#include "transforms/SampleMapRegionKeys.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

namespace sample_map_remap_operations
{
namespace
{
bool velocitiesTouch (const SampleMapRegion& a, const SampleMapRegion& b) noexcept
{
    return a.lowVelocity <= b.highVelocity && b.lowVelocity <= a.highVelocity;
}

// Depth-first over the candidates (positions in `candidates`, whose entries are region
// indices) from the start position; `taken` holds one flag per position.
juce::Array<int> buildLane (const juce::Array<int>& candidates, const SampleMapRegionList& regions, int start,
                            juce::Array<bool>& taken)
{
    juce::Array<int> lane;
    juce::Array<int> stack { start };
    taken.set (start, true);
    while (! stack.isEmpty())
    {
        const int candidate = stack.removeAndReturn (stack.size() - 1);
        const int index = candidates[candidate];
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        lane.add (index);
        const auto& popped = regions.getReference (index);

        for (int other = 0; other < candidates.size(); ++other)
        {
            const int otherIndex = candidates[other];
            if (taken[other] || ! juce::isPositiveAndBelow (otherIndex, regions.size()))
                continue;
            const auto& region = regions.getReference (otherIndex);
            if (region.layerId == popped.layerId && velocitiesTouch (region, popped))
            {
                taken.set (other, true);
                stack.add (other);
            }
        }
    }
    return lane;
}
} // namespace

juce::Array<int> buildRemapGroup (const juce::Array<int>& selection, const SampleMapRegionList& regions,
                                  int position, juce::Array<bool>& taken)
{
    while (taken.size() < selection.size())
        taken.add (false);
    if (! juce::isPositiveAndBelow (position, selection.size()) || taken[position])
        return {};
    return buildLane (selection, regions, position, taken);
}

juce::Array<int> buildFullOptimiseLaneGroup (int index, const SampleMapRegionList& regions)
{
    if (! juce::isPositiveAndBelow (index, regions.size()))
        return {};
    juce::Array<int> all;
    juce::Array<bool> taken;
    for (int i = 0; i < regions.size(); ++i)
    {
        all.add (i);
        taken.add (false);
    }
    return buildLane (all, regions, index, taken);
}

ScratchVector<int> laneNumbers (const ScratchVector<RegionKeys>& keys, int& laneCount)
{
    const auto n = keys.size();
    ScratchVector<size_t> parent (n);
    std::iota (parent.begin(), parent.end(), size_t { 0 });
    const auto find = [&parent] (size_t p)
    {
        while (parent[p] != p)
            p = parent[p] = parent[parent[p]];
        return p;
    };
    const auto unite = [&] (size_t a, size_t b)
    { parent[find (a)] = find (b); };
    const auto at = [&keys] (size_t p) -> const RegionKeys&
    { return keys[p]; };

    // Ranges in order (low at most high) sorted by layer and low velocity: a range joins
    // the group before it exactly when it starts at or below the highest velocity the
    // group reaches, since it then touches the range that reaches that far. Beside each
    // range in that order: the highest velocity reached so far in its layer and the range
    // that reaches it.
    ScratchVector<size_t> ordered, inverted;
    for (const auto p : orderBy (keys, { &RegionKeys::layerId, &RegionKeys::lowVelocity }))
        (at (p).lowVelocity <= at (p).highVelocity ? ordered : inverted).push_back (p);
    ScratchVector<std::pair<int, size_t>> furthest (ordered.size());
    size_t head = 0;
    int reach = 0;
    for (size_t k = 0; k < ordered.size(); ++k)
    {
        const auto& r = at (ordered[k]);
        const bool sameLayer = k > 0 && r.layerId == at (head).layerId;
        if (sameLayer && r.lowVelocity <= reach)
        {
            unite (ordered[k], head);
            reach = juce::jmax (reach, r.highVelocity);
        }
        else
        {
            head = ordered[k];
            reach = r.highVelocity;
        }
        furthest[k] = sameLayer && furthest[k - 1].first >= r.highVelocity ? furthest[k - 1]
                                                                           : std::make_pair (r.highVelocity, ordered[k]);
    }
    // A reversed range l..h (l above h) touches exactly the ranges in order that start
    // at or below h and end at or above l. Those all hold h..l, so they overlap one
    // another and share one group already: the reversed range joins it when the range
    // reaching highest among those of its layer that start at or below h reaches l.
    // Reversed ranges never touch one another.
    for (const auto p : inverted)
    {
        const auto& r = at (p);
        const auto end = std::upper_bound (ordered.begin(), ordered.end(), std::make_pair (r.layerId, r.highVelocity),
                                           [&at] (const std::pair<int, int>& value, size_t q)
                                           { return value < std::make_pair (at (q).layerId, at (q).lowVelocity); });
        if (end == ordered.begin())
            continue;
        const auto k = (size_t) (end - ordered.begin()) - 1;
        if (at (ordered[k]).layerId == r.layerId && furthest[k].first >= r.lowVelocity)
            unite (p, furthest[k].second);
    }

    ScratchVector<int> lane (n), laneOfRoot (n, -1);
    laneCount = 0;
    for (size_t p = 0; p < n; ++p)
    {
        auto& number = laneOfRoot[find (p)];
        if (number < 0)
            number = laneCount++;
        lane[p] = number;
    }
    return lane;
}

ScratchVector<int> validIndicesOnce (const juce::Array<int>& indices, const SampleMapRegionList& regions)
{
    ScratchVector<int> members;
    ScratchVector<char> seen ((size_t) regions.size(), 0);
    for (const auto index : indices)
        if (juce::isPositiveAndBelow (index, regions.size()) && ! seen[(size_t) index])
        {
            seen[(size_t) index] = 1;
            members.push_back (index);
        }
    return members;
}

juce::Array<juce::Array<int>> partitionIntoLanes (const juce::Array<int>& indices, const SampleMapRegionList& regions)
{
    const auto members = validIndicesOnce (indices, regions);
    int laneCount = 0;
    const auto lane = laneNumbers (keysOf (members, regions), laneCount);

    // Each lane's members ascending: the members in index order, dealt out to their lanes.
    ScratchVector<size_t> byIndex (members.size());
    std::iota (byIndex.begin(), byIndex.end(), size_t { 0 });
    std::sort (byIndex.begin(), byIndex.end(), [&members] (size_t a, size_t b)
               { return members[a] < members[b]; });
    juce::Array<juce::Array<int>> lanes;
    lanes.resize (laneCount);
    for (const auto p : byIndex)
        lanes.getReference (lane[p]).add (members[p]);
    return lanes;
}

namespace
{
// A lane's lowest and highest region by low note, high note and index: where the lane
// may be pinned to the keyboard's ends.
struct LaneEnds
{
    const RegionKeys* first = nullptr;
    const RegionKeys* last = nullptr;

    void add (const RegionKeys& k) noexcept
    {
        const auto order = [] (const RegionKeys& r)
        { return std::make_tuple (r.lowNote, r.highNote, r.index); };
        if (first == nullptr || order (k) < order (*first))
            first = &k;
        if (last == nullptr || order (*last) < order (k))
            last = &k;
    }
};

// How a lane moves: its shift (0 when it cannot move) and its regions pinned to key 0
// and to key 127 (-1 when none).
struct LaneMove
{
    int shift = 0, pinnedLow = -1, pinnedHigh = -1;
};

// Shifts by `semitones`, clamped so that the lane stays in 0..127 (a lane that starts
// at key 0 keeps its first region's low edge there, one that ends at 127 its last
// region's high edge); only the lowest and the highest region can be pinned.
LaneMove moveOf (const LaneEnds& ends, int semitones)
{
    const auto& first = *ends.first;
    const auto& last = *ends.last;
    const bool lowPinned = first.lowNote == 0;
    const bool highPinned = last.highNote == sample_map_limits::note.maximum;
    const int minimum = -(lowPinned ? first.highNote : first.lowNote);
    const int maximum = sample_map_limits::note.maximum - (highPinned ? last.lowNote : last.highNote);
    return { juce::jlimit (juce::jmin (0, minimum), juce::jmax (0, maximum), semitones), lowPinned ? first.index : -1,
             highPinned ? last.index : -1 };
}

// The region at `index` moved; true when it changed.
bool move (SampleMapRegionList& regions, int index, const LaneMove& m)
{
    auto& region = regions.getReference (index);
    const auto& note = sample_map_limits::note;
    int low = index == m.pinnedLow ? note.minimum : note.clamp (region.lowNote + m.shift);
    const int high = index == m.pinnedHigh ? note.maximum : note.clamp (region.highNote + m.shift);
    low = juce::jmin (low, high);
    // The root moves by the shift even when it lies outside the keys; only a note.
    const int root = note.clamp (region.rootNote + m.shift);
    if (low == region.lowNote && high == region.highNote && root == region.rootNote)
        return false;
    region.lowNote = low;
    region.highNote = high;
    region.rootNote = root;
    return true;
}
} // namespace

bool remapLaneBySemitones (const juce::Array<int>& lane, SampleMapRegionList& regions, int semitones)
{
    ScratchVector<int> valid;
    for (const auto index : lane)
        if (juce::isPositiveAndBelow (index, regions.size()))
            valid.push_back (index);
    if (valid.empty() || semitones == 0)
        return false;

    const auto keys = keysOf (valid, regions);
    LaneEnds ends;
    for (const auto& k : keys)
        ends.add (k);
    const auto m = moveOf (ends, semitones);
    if (m.shift == 0)
        return false;
    // The regions are written in the lane's order.
    bool changed = false;
    for (const auto index : valid)
        changed = move (regions, index, m) || changed;
    return changed;
}

bool remapSelectionBySemitones (const juce::Array<int>& selection, SampleMapRegionList& regions, int semitones)
{
    if (semitones == 0)
        return false;
    // Every lane's ends and move are found on one compact copy of the selected regions'
    // keys; the map itself is read once and written once. Lanes are disjoint, so the
    // order in which they move does not matter.
    const auto keys = keysOf (validIndicesOnce (selection, regions), regions);
    int laneCount = 0;
    const auto lane = laneNumbers (keys, laneCount);
    ScratchVector<LaneEnds> ends ((size_t) laneCount);
    for (size_t p = 0; p < keys.size(); ++p)
        ends[(size_t) lane[p]].add (keys[p]);
    ScratchVector<LaneMove> moves ((size_t) laneCount);
    for (size_t l = 0; l < moves.size(); ++l)
        moves[l] = moveOf (ends[l], semitones);

    bool changed = false;
    for (size_t p = 0; p < keys.size(); ++p)
        if (const auto& m = moves[(size_t) lane[p]]; m.shift != 0)
            changed = move (regions, keys[p].index, m) || changed;
    return changed;
}
} // namespace sample_map_remap_operations
