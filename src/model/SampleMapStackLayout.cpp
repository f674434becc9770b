#include "model/SampleMapStackLayout.h"

#include <algorithm>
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

    std::vector<std::vector<int>> stacks;
    for (const auto candidate : candidates)
    {
        const auto& region = regions.getReference (candidate);
        size_t chosen = stacks.size();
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

        if (chosen == stacks.size())
            stacks.emplace_back();
        stacks[chosen].push_back (candidate);
        layout.regionStackIndices.set (candidate, (int) chosen);
    }

    layout.stackCount = (int) stacks.size();
    return layout;
}
} // namespace sample_map_stack_layout
