#include "model/SampleMapStackLayout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

namespace sample_map_stack_layout
{
bool regionsOverlap (const SampleMapRegion& a, const SampleMapRegion& b) noexcept
{
    return a.lowNote <= b.highNote && b.lowNote <= a.highNote
           && a.lowVelocity <= b.highVelocity && b.lowVelocity <= a.highVelocity;
}

Layout computeLayout (const juce::Array<SampleMapRegion>& regions, const juce::Array<int>& selectedLayerIds)
{
    Layout layout;
    layout.regionStackIndices.insertMultiple (0, -1, regions.size());

    std::vector<int> candidates;
    for (int i = 0; i < regions.size(); ++i)
        if (selectedLayerIds.contains (regions.getReference (i).layerId))
            candidates.push_back (i);

    const auto key = [&regions] (int i)
    {
        const auto& r = regions.getReference (i);
        return std::make_tuple (r.lowNote, r.lowVelocity, r.highNote, r.highVelocity, i);
    };
    std::sort (candidates.begin(), candidates.end(), [&] (int a, int b) { return key (a) < key (b); });

    // Regions hold whole keys and velocities, so two regions overlap exactly when they
    // share a (key, velocity) cell. Each stack keeps the cells it covers as one 128-bit
    // velocity mask per key: a fit test then costs one mask test per key of the
    // candidate instead of one test per member, which keeps 10,000 heavily stacked
    // regions well inside a frame. Ranges outside 0..127 or reversed (not made by this
    // editor, but possible in a loaded file) use the member-by-member test instead.
    const bool cellsApply = std::all_of (candidates.begin(), candidates.end(), [&regions] (int i)
    {
        const auto& r = regions.getReference (i);
        return 0 <= r.lowNote && r.lowNote <= r.highNote && r.highNote <= 127
               && 0 <= r.lowVelocity && r.lowVelocity <= r.highVelocity && r.highVelocity <= 127;
    });

    struct VelocityMask
    {
        uint64_t low = 0, high = 0; // velocities 0..63 and 64..127
    };
    const auto maskOf = [] (int lowVelocity, int highVelocity)
    {
        VelocityMask mask;
        for (int v = lowVelocity; v <= highVelocity; ++v)
            (v < 64 ? mask.low : mask.high) |= uint64_t { 1 } << (v & 63);
        return mask;
    };

    std::vector<std::vector<int>> stacks;
    std::vector<std::array<VelocityMask, 128>> stackCells;
    for (const auto candidate : candidates)
    {
        const auto& region = regions.getReference (candidate);
        size_t chosen = stacks.size();
        if (cellsApply)
        {
            const auto mask = maskOf (region.lowVelocity, region.highVelocity);
            for (size_t s = 0; s < stacks.size() && chosen == stacks.size(); ++s)
            {
                bool fits = true;
                for (int note = region.lowNote; note <= region.highNote && fits; ++note)
                {
                    const auto& cell = stackCells[s][(size_t) note];
                    fits = (cell.low & mask.low) == 0 && (cell.high & mask.high) == 0;
                }
                if (fits)
                    chosen = s;
            }
            if (chosen == stacks.size())
                stackCells.emplace_back();
            for (int note = region.lowNote; note <= region.highNote; ++note)
            {
                auto& cell = stackCells[chosen][(size_t) note];
                cell.low |= mask.low;
                cell.high |= mask.high;
            }
        }
        else
        {
            for (size_t s = 0; s < stacks.size(); ++s)
            {
                const bool fits = std::none_of (stacks[s].begin(), stacks[s].end(), [&] (int member)
                {
                    return regionsOverlap (regions.getReference (member), region);
                });
                if (fits)
                {
                    chosen = s;
                    break;
                }
            }
        }

        if (chosen == stacks.size())
            stacks.emplace_back();
        stacks[chosen].push_back (candidate);
        layout.regionStackIndices.set (candidate, (int) chosen);
    }

    layout.stackCount = (int) stacks.size();
    return layout;
}
} // namespace sample_map_stack_layout
