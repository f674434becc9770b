#include "transforms/SampleMapRemapOperations.h"

#include "model/SampleMapFieldLimits.h"
#include "transforms/SampleMapRegionKeys.h"

#include <algorithm>
#include <numeric>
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
juce::Array<int> buildLane (const juce::Array<int>& candidates, const juce::Array<SampleMapRegion>& regions, int start,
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

juce::Array<int> buildRemapGroup (const juce::Array<int>& selection, const juce::Array<SampleMapRegion>& regions,
                                  int position, juce::Array<bool>& taken)
{
    while (taken.size() < selection.size())
        taken.add (false);
    if (! juce::isPositiveAndBelow (position, selection.size()) || taken[position])
        return {};
    return buildLane (selection, regions, position, taken);
}

juce::Array<int> buildFullOptimiseLaneGroup (int index, const juce::Array<SampleMapRegion>& regions)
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

juce::Array<juce::Array<int>> partitionIntoLanes (const juce::Array<int>& indices, const juce::Array<SampleMapRegion>& regions)
{
    std::vector<int> members;
    std::vector<char> seen ((size_t) regions.size(), 0);
    for (const auto index : indices)
        if (juce::isPositiveAndBelow (index, regions.size()) && ! seen[(size_t) index])
        {
            seen[(size_t) index] = 1;
            members.push_back (index);
        }

    const auto n = members.size();
    std::vector<size_t> parent (n);
    std::iota (parent.begin(), parent.end(), size_t { 0 });
    const auto find = [&parent] (size_t p)
    {
        while (parent[p] != p)
            p = parent[p] = parent[parent[p]];
        return p;
    };
    const auto unite = [&] (size_t a, size_t b)
    { parent[find (a)] = find (b); };
    const auto keys = keysOf (members, regions);
    const auto at = [&keys] (size_t p) -> const RegionKeys&
    { return keys[p]; };

    // Ranges in order (low at most high) sorted by layer and low velocity: a range joins
    // the group before it exactly when it starts at or below the highest velocity the
    // group reaches, since it then touches the range that reaches that far.
    std::vector<size_t> ordered, inverted;
    for (const auto p : orderBy (keys, { &RegionKeys::layerId, &RegionKeys::lowVelocity }))
        (at (p).lowVelocity <= at (p).highVelocity ? ordered : inverted).push_back (p);
    size_t head = 0;
    int reach = 0;
    for (size_t k = 0; k < ordered.size(); ++k)
    {
        const auto& r = at (ordered[k]);
        if (k > 0 && r.layerId == at (head).layerId && r.lowVelocity <= reach)
        {
            unite (ordered[k], head);
            reach = juce::jmax (reach, r.highVelocity);
        }
        else
        {
            head = ordered[k];
            reach = r.highVelocity;
        }
    }
    // A reversed range (low above high) does not fit the sweep: it is compared with
    // every other range of its layer.
    for (const auto p : inverted)
        for (size_t q = 0; q < n; ++q)
            if (q != p && at (q).layerId == at (p).layerId && at (p).lowVelocity <= at (q).highVelocity
                && at (q).lowVelocity <= at (p).highVelocity)
                unite (p, q);

    juce::Array<juce::Array<int>> lanes;
    std::vector<int> laneOfRoot (n, -1);
    for (size_t p = 0; p < n; ++p)
    {
        auto& lane = laneOfRoot[find (p)];
        if (lane < 0)
        {
            lane = lanes.size();
            lanes.add ({});
        }
        lanes.getReference (lane).add (members[p]);
    }
    for (auto& lane : lanes)
        lane.sort();
    return lanes;
}

bool remapLaneBySemitones (const juce::Array<int>& lane, juce::Array<SampleMapRegion>& regions, int semitones)
{
    std::vector<int> valid;
    for (const auto index : lane)
        if (juce::isPositiveAndBelow (index, regions.size()))
            valid.push_back (index);
    if (valid.empty() || semitones == 0)
        return false;

    const auto keys = keysOf (valid, regions);
    const auto sorted = orderBy (keys, { &RegionKeys::lowNote, &RegionKeys::highNote });

    const auto& first = keys[sorted.front()];
    const auto& last = keys[sorted.back()];
    const bool lowPinned = first.lowNote == 0;
    const bool highPinned = last.highNote == sample_map_limits::note.maximum;
    const int minimum = -(lowPinned ? first.highNote : first.lowNote);
    const int maximum = sample_map_limits::note.maximum - (highPinned ? last.lowNote : last.highNote);
    const int shift = juce::jlimit (juce::jmin (0, minimum), juce::jmax (0, maximum), semitones);
    if (shift == 0)
        return false;

    // Only the lowest and the highest region of the lane can be pinned; the regions
    // are written in the lane's order.
    const int pinnedLow = lowPinned ? first.index : -1;
    const int pinnedHigh = highPinned ? last.index : -1;
    bool changed = false;
    for (const auto index : valid)
    {
        auto& region = regions.getReference (index);
        int low = index == pinnedLow ? sample_map_limits::note.minimum : sample_map_limits::note.clamp (region.lowNote + shift);
        const int high = index == pinnedHigh ? sample_map_limits::note.maximum : sample_map_limits::note.clamp (region.highNote + shift);
        low = juce::jmin (low, high);
        // The root moves by the shift even when it lies outside the keys; only a note.
        const int root = sample_map_limits::note.clamp (region.rootNote + shift);
        if (low != region.lowNote || high != region.highNote || root != region.rootNote)
        {
            region.lowNote = low;
            region.highNote = high;
            region.rootNote = root;
            changed = true;
        }
    }
    return changed;
}

bool remapSelectionBySemitones (const juce::Array<int>& selection, juce::Array<SampleMapRegion>& regions, int semitones)
{
    if (semitones == 0)
        return false;
    // Lanes are disjoint, so the order in which they move does not matter.
    bool changed = false;
    for (const auto& lane : partitionIntoLanes (selection, regions))
        if (remapLaneBySemitones (lane, regions, semitones))
            changed = true;
    return changed;
}
} // namespace sample_map_remap_operations
