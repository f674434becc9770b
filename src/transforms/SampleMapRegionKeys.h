#pragma once

// The mapping transforms order and compare regions by a few small fields. A region
// is a large object, so a sort that reads those fields from the map jumps across
// megabytes on every comparison, and a large map's transform slows far beyond its
// size. They copy the fields into a dense list first, sort and compute there, and
// write the results back in the order they were read. The lists live in reused memory
// (SampleMapTransformScratch.h).

#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapTransformScratch.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <numeric>
#include <vector>

namespace sample_map_remap_operations
{
struct RegionKeys
{
    int index, layerId, lowNote, highNote, rootNote, lowVelocity, highVelocity;
};

// How many regions ahead a pass over the map asks for the region it will read.
constexpr size_t prefetchDistance = 16;

// The fields of the listed regions, in the listed order; the caller passes valid indices.
template <typename Indices>
ScratchVector<RegionKeys> keysOf (const Indices& indices, const SampleMapRegionList& regions)
{
    const auto n = (size_t) indices.size();
    ScratchVector<RegionKeys> keys (n);
    const int* first = std::data (indices);
    for (size_t k = 0; k < n; ++k)
    {
        if (k + prefetchDistance < n)
            __builtin_prefetch (&regions.getReference (first[k + prefetchDistance]).layerId);
        const auto index = first[k];
        const auto& r = regions.getReference (index);
        keys[k] = RegionKeys { index, r.layerId, r.lowNote, r.highNote, r.rootNote, r.lowVelocity, r.highVelocity };
    }
    return keys;
}

using KeyField = int RegionKeys::*;

// Positions in `keys` ordered by the fields, the first deciding, and by region index
// where they all agree: the order a comparison sort on those fields and the index gives,
// in time linear in the count. Keys and velocities span 128 values, so the fields,
// each less its lowest value, fit side by side in a few bits; they are packed above
// each position into one 64-bit word, the words (in index order) are placed by
// counting on up to 11 bits at a time, each pass keeping the order the one before it
// left, and the positions read back from the low half. Fields that spread too wide to
// pack are sorted stably by comparison instead. Indices are expected distinct. The
// positions come in a list of the keys' own kind.
template <typename Allocator>
std::vector<size_t, typename std::allocator_traits<Allocator>::template rebind_alloc<size_t>>
    orderBy (const std::vector<RegionKeys, Allocator>& keys, std::initializer_list<KeyField> fields)
{
    const auto n = keys.size();
    std::vector<size_t, typename std::allocator_traits<Allocator>::template rebind_alloc<size_t>> order (n);
    std::iota (order.begin(), order.end(), size_t { 0 });
    if (n < 2)
        return order;
    const auto comesFirst = [&keys, fields] (size_t a, size_t b)
    {
        for (const auto f : fields)
            if (keys[a].*f != keys[b].*f)
                return keys[a].*f < keys[b].*f;
        return keys[a].index < keys[b].index;
    };
    if (n < 64) // a short list: counting would cost more than comparing
    {
        std::sort (order.begin(), order.end(), comesFirst);
        return order;
    }

    if (! std::is_sorted (keys.begin(), keys.end(), [] (const RegionKeys& a, const RegionKeys& b)
                          { return a.index < b.index; }))
        std::sort (order.begin(), order.end(), [&keys] (size_t a, size_t b)
                   { return keys[a].index < keys[b].index; });

    // Each field's lowest value and width in bits, the last field in the lowest bits;
    // one pass finds every field's lowest and highest value.
    struct Packing
    {
        KeyField field;
        int64_t lowest, highest;
        int shift;
    };
    std::vector<Packing> packing;
    for (auto field = std::rbegin (fields); field != std::rend (fields); ++field)
        packing.push_back ({ *field, keys.front().**field, keys.front().**field, 0 });
    for (const auto& k : keys)
        for (auto& field : packing)
        {
            const int64_t value = k.*field.field;
            field.lowest = std::min (field.lowest, value);
            field.highest = std::max (field.highest, value);
        }
    int bits = 0;
    for (auto& field : packing)
    {
        field.shift = bits;
        for (auto span = (uint64_t) (field.highest - field.lowest); span > 0; span >>= 1)
            ++bits;
    }
    if (bits > 32 || n > (size_t { 1 } << 32))
    {
        std::stable_sort (order.begin(), order.end(), comesFirst);
        return order;
    }

    ScratchVector<uint64_t> words (n), placed (n);
    for (size_t k = 0; k < n; ++k)
    {
        const auto p = order[k];
        uint64_t packed = 0;
        for (const auto& field : packing)
            packed |= (uint64_t) ((int64_t) (keys[p].*field.field) - field.lowest) << field.shift;
        words[k] = (packed << 32) | (uint64_t) p;
    }

    const int passes = (bits + 10) / 11;
    const int digitBits = passes > 0 ? (bits + passes - 1) / passes : 0;
    std::vector<size_t> counts;
    for (int pass = 0; pass < passes; ++pass)
    {
        const int shift = 32 + pass * digitBits;
        const auto mask = (uint64_t { 1 } << digitBits) - 1;
        counts.assign ((size_t { 1 } << digitBits) + 1, 0);
        for (const auto w : words)
            ++counts[((w >> shift) & mask) + 1];
        std::partial_sum (counts.begin(), counts.end(), counts.begin());
        for (const auto w : words)
            placed[counts[(w >> shift) & mask]++] = w;
        words.swap (placed);
    }
    for (size_t k = 0; k < n; ++k)
        order[k] = (size_t) (words[k] & 0xffffffffu);
    return order;
}
} // namespace sample_map_remap_operations
