#include "transforms/SampleMapMirrorOperations.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <vector>

namespace sample_map_remap_operations
{
namespace
{
// The valid selected indices, each once, in selection order.
std::vector<int> validSelection (const juce::Array<int>& selection, const juce::Array<SampleMapRegion>& regions)
{
    std::vector<int> result;
    std::vector<char> seen ((size_t) regions.size(), 0);
    for (const auto index : selection)
        if (juce::isPositiveAndBelow (index, regions.size()) && ! seen[(size_t) index])
        {
            seen[(size_t) index] = 1;
            result.push_back (index);
        }
    return result;
}
} // namespace

bool mirrorSelectedNotes (const juce::Array<int>& selection, juce::Array<SampleMapRegion>& regions)
{
    auto sorted = validSelection (selection, regions);
    if (sorted.empty())
        return false;

    std::sort (sorted.begin(), sorted.end(), [&regions] (int a, int b)
    {
        const auto& ra = regions.getReference (a);
        const auto& rb = regions.getReference (b);
        if (ra.lowNote != rb.lowNote)
            return ra.lowNote < rb.lowNote;
        if (ra.highNote != rb.highNote)
            return ra.highNote < rb.highNote;
        if (ra.rootNote != rb.rootNote)
            return ra.rootNote < rb.rootNote;
        return a < b;
    });

    struct Slot
    {
        int low, high, root;
    };
    // Every slot is read before any region is written.
    std::vector<Slot> slots;
    slots.reserve (sorted.size());
    for (const auto index : sorted)
    {
        const auto& r = regions.getReference (index);
        slots.push_back ({ r.lowNote, r.highNote, r.rootNote });
    }

    bool changed = false;
    const auto n = sorted.size();
    for (size_t k = 0; k < n; ++k)
    {
        auto& region = regions.getReference (sorted[k]);
        const auto& slot = slots[n - 1 - k];
        if (region.lowNote != slot.low || region.highNote != slot.high || region.rootNote != slot.root)
        {
            region.lowNote = slot.low;
            region.highNote = slot.high;
            region.rootNote = slot.root;
            changed = true;
        }
    }
    return changed;
}

bool mirrorSelectedVelocities (const juce::Array<int>& selection, juce::Array<SampleMapRegion>& regions)
{
    const auto selected = validSelection (selection, regions);
    const auto& velocity = sample_map_limits::velocity;
    int minLow = velocity.maximum, maxHigh = velocity.minimum;
    for (const auto index : selected)
    {
        const auto& r = regions.getReference (index);
        minLow = juce::jmin (minLow, r.lowVelocity);
        maxHigh = juce::jmax (maxHigh, r.highVelocity);
    }
    if (maxHigh < minLow)
        return false;

    const int span = minLow + maxHigh;
    bool changed = false;
    for (const auto index : selected)
    {
        auto& region = regions.getReference (index);
        if (span - region.highVelocity == region.lowVelocity)
            continue; // already symmetric within the span
        const int low = velocity.clamp (span - region.highVelocity);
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

bool pivotSelectedRegionsOnCorner (const juce::Array<int>& selection, juce::Array<SampleMapRegion>& regions)
{
    auto sorted = validSelection (selection, regions);
    if (sorted.empty())
        return false;

    // Equal low notes and low velocities keep their index order.
    std::sort (sorted.begin(), sorted.end(), [&regions] (int a, int b)
    {
        const auto& ra = regions.getReference (a);
        const auto& rb = regions.getReference (b);
        if (ra.lowNote != rb.lowNote)
            return ra.lowNote < rb.lowNote;
        if (ra.lowVelocity != rb.lowVelocity)
            return ra.lowVelocity < rb.lowVelocity;
        return a < b;
    });

    const auto& note = sample_map_limits::note;
    const auto& velocity = sample_map_limits::velocity;
    int key = note.maximum;
    for (const auto index : sorted)
        key = juce::jmin (key, regions.getReference (index).lowNote);
    key = note.clamp (key);

    const auto n = (int64_t) sorted.size();
    const int64_t bands = velocity.maximum + 1;
    bool changed = false;
    for (int64_t j = 0; j < n; ++j)
    {
        auto& region = regions.getReference (sorted[(size_t) j]);
        const int low = (int) juce::jmin<int64_t> (velocity.maximum, bands * j / n);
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
