#pragma once

// The mapping transforms order and compare regions by a few small fields. A region
// is a large object, so a sort that reads those fields from the map jumps across
// megabytes on every comparison, and a large map's transform slows far beyond its
// size. They copy the fields into a dense list first, sort and compute there, and
// write the results back in the order they were read.

#include "model/SampleMapRegion.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <vector>

namespace sample_map_remap_operations
{
struct RegionKeys
{
    int index, layerId, lowNote, highNote, rootNote, lowVelocity, highVelocity;
};

// The fields of the listed regions, in the listed order; the caller passes valid indices.
template <typename Indices>
std::vector<RegionKeys> keysOf (const Indices& indices, const juce::Array<SampleMapRegion>& regions)
{
    std::vector<RegionKeys> keys;
    keys.reserve ((size_t) indices.size());
    for (const auto index : indices)
    {
        const auto& r = regions.getReference (index);
        keys.push_back ({ index, r.layerId, r.lowNote, r.highNote, r.rootNote, r.lowVelocity, r.highVelocity });
    }
    return keys;
}

using KeyField = int RegionKeys::*;

// Positions in `keys` ordered by the fields, the first deciding, and by region index
// where they all agree: the order a comparison sort on those fields and the index gives,
// in time linear in the count. Keys and velocities span 128 values, so each field is
// placed by counting, from the last field to the first, each pass keeping the order the
// one before it left; a field whose values spread too wide for counting is sorted
// stably instead. Indices are expected distinct.
inline std::vector<size_t> orderBy (const std::vector<RegionKeys>& keys, std::initializer_list<KeyField> fields)
{
    const auto n = keys.size();
    std::vector<size_t> order (n);
    std::iota (order.begin(), order.end(), size_t { 0 });
    if (n < 2)
        return order;
    if (n < 64) // a short list: counting would cost more than comparing
    {
        std::sort (order.begin(), order.end(), [&keys, fields] (size_t a, size_t b)
                   {
            for (const auto f : fields)
                if (keys[a].*f != keys[b].*f)
                    return keys[a].*f < keys[b].*f;
            return keys[a].index < keys[b].index; });
        return order;
    }

    const auto byField = [&keys] (KeyField field)
    {
        return [&keys, field] (size_t a, size_t b)
        { return keys[a].*field < keys[b].*field; };
    };
    if (! std::is_sorted (order.begin(), order.end(), byField (&RegionKeys::index)))
        std::sort (order.begin(), order.end(), byField (&RegionKeys::index));

    std::vector<size_t> placed (n);
    std::vector<size_t> counts;
    for (auto field = std::rbegin (fields); field != std::rend (fields); ++field)
    {
        const auto f = *field;
        const auto [lowest, highest] = std::minmax_element (keys.begin(), keys.end(),
                                                            [f] (const RegionKeys& a, const RegionKeys& b)
                                                            { return a.*f < b.*f; });
        const auto low = (int64_t) ((*lowest).*f);
        const auto span = (size_t) ((int64_t) ((*highest).*f) - low + 1);
        if (span > 2 * n + 256)
        {
            std::stable_sort (order.begin(), order.end(), byField (f));
            continue;
        }
        counts.assign (span + 1, 0);
        for (const auto p : order)
            ++counts[(size_t) ((int64_t) (keys[p].*f) - low) + 1];
        std::partial_sum (counts.begin(), counts.end(), counts.begin());
        for (const auto p : order)
            placed[counts[(size_t) ((int64_t) (keys[p].*f) - low)]++] = p;
        order.swap (placed);
    }
    return order;
}
} // namespace sample_map_remap_operations
