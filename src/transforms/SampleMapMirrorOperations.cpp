/*
 * Rearranges the key slots or velocity ranges of the selected regions as one group. Each function
 * first reduces the selection to valid, unrepeated indices and gathers what it needs from the
 * whole group, and only then writes, so a region already changed can't influence the next. Where
 * order matters, regions are ranked through a sorted list of positions, which is inverted so that
 * each region can look up its own rank or partner.
 */
#include "transforms/SampleMapMirrorOperations.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFieldLimits.h"
#include "transforms/SampleMapRegionKeys.h"
#include "transforms/SampleMapRemapOperations.h"

#include <algorithm>
#include <vector>

namespace sample_map_remap_operations
{
bool mirrorSelectedNotes (const juce::Array<int>& selection, SampleMapRegionList& regions)
{
    const auto keys = keysOf (validIndicesOnce (selection, regions), regions);
    if (keys.empty())
        return false;

    // Positions in `keys`, by note range.
    const auto sorted = orderBy (keys, { &RegionKeys::lowNote, &RegionKeys::highNote, &RegionKeys::rootNote });

    // The k-th lowest region takes the k-th highest one's keys.
    const auto n = sorted.size();
    ScratchVector<size_t> takesFrom (n);
    // `sorted` maps rank to position; this maps position to the position whose slot it takes. With
    // `sorted` = 2, 0, 1, position 2 takes from 1, 1 takes from 2, and 0, in the middle, keeps its
    // own slot.
    for (size_t k = 0; k < n; ++k)
        takesFrom[sorted[k]] = sorted[n - 1 - k];

    bool changed = false;
    for (size_t p = 0; p < n; ++p)
    {
        auto& region = regions.getReference (keys[p].index);
        // The slot comes from the values saved in `keys`, not from `regions`, where the partner
        // may have been overwritten already.
        const auto& slot = keys[takesFrom[p]];
        if (region.lowNote != slot.lowNote || region.highNote != slot.highNote || region.rootNote != slot.rootNote)
        {
            region.lowNote = slot.lowNote;
            region.highNote = slot.highNote;
            region.rootNote = slot.rootNote;
            changed = true;
        }
    }
    return changed;
}

bool mirrorSelectedVelocities (const juce::Array<int>& selection, SampleMapRegionList& regions)
{
    const auto selected = validIndicesOnce (selection, regions);
    const auto& velocity = sample_map_limits::velocity;
    // Starting with the limits crossed over lets the first region set both ends, and leaves
    // maxHigh below minLow when nothing is selected.
    int minLow = velocity.maximum, maxHigh = velocity.minimum;
    for (const auto index : selected)
    {
        const auto& r = regions.getReference (index);
        minLow = juce::jmin (minLow, r.lowVelocity);
        maxHigh = juce::jmax (maxHigh, r.highVelocity);
    }
    if (maxHigh < minLow)
        return false;

    // Regions 0..40 and 41..100 give a span of 100 and become 60..100 and 0..59. The span is fixed
    // before any write, and each index must come once, as a second flip would undo the first.
    const int span = minLow + maxHigh;
    bool changed = false;
    for (const auto index : selected)
    {
        auto& region = regions.getReference (index);
        if (span - region.highVelocity == region.lowVelocity)
            continue; // already symmetric within the span
        const int low = velocity.clamp (span - region.highVelocity);
        // The new low is the lower limit here, so the result is never inverted, even when the
        // stored high velocity lies below the low one.
        const int high = juce::jlimit (low, velocity.maximum, span - region.lowVelocity);
        if (low != region.lowVelocity || high != region.highVelocity)
        {
            region.lowVelocity = low;
            region.highVelocity = high;
            changed = true;
        }
    }
    return changed;
}

bool pivotSelectedRegionsOnCorner (const juce::Array<int>& selection, SampleMapRegionList& regions)
{
    const auto keys = keysOf (validIndicesOnce (selection, regions), regions);
    if (keys.empty())
        return false;

    // Positions in `keys`; equal low notes and low velocities keep their index order.
    const auto sorted = orderBy (keys, { &RegionKeys::lowNote, &RegionKeys::lowVelocity });

    const auto& note = sample_map_limits::note;
    const auto& velocity = sample_map_limits::velocity;
    int key = note.maximum;
    for (const auto& k : keys)
        key = juce::jmin (key, k.lowNote);
    key = note.clamp (key);

    const auto n = (int64_t) sorted.size();
    ScratchVector<int64_t> band ((size_t) n);
    // Inverts `sorted`: band[p] is the rank of the region at position p, and with it the velocity
    // band that region gets.
    for (int64_t j = 0; j < n; ++j)
        band[sorted[(size_t) j]] = j;

    const int64_t bands = velocity.maximum + 1;
    bool changed = false;
    for (size_t p = 0; p < (size_t) n; ++p)
    {
        const auto j = band[p];
        auto& region = regions.getReference (keys[p].index);
        const int low = (int) juce::jmin<int64_t> (velocity.maximum, bands * j / n);
        // Each band ends just below the next one's start: three regions get 0..41, 42..84 and
        // 85..127. With more regions than velocities the division can put the end below the start,
        // so jmax keeps one velocity and neighbours share it: of 200 regions, the first two both
        // get 0..0.
        const int high = j == n - 1 ? velocity.maximum : (int) juce::jmax<int64_t> (low, bands * (j + 1) / n - 1);
        if (region.lowNote != key || region.highNote != key || region.rootNote != key || region.lowVelocity != low
            || region.highVelocity != high)
        {
            region.lowNote = region.highNote = region.rootNote = key;
            region.lowVelocity = low;
            region.highVelocity = high;
            changed = true;
        }
    }
    return changed;
}
} // namespace sample_map_remap_operations
