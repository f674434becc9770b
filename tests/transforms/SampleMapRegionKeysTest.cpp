#include "transforms/SampleMapRegionKeys.h"

#include <gtest/gtest.h>

#include <algorithm>

// The key order the mapping transforms sort by: a list long enough to be placed by
// counting must come out in the order of its fields, then its index, whatever order
// it arrives in and however widely a field spreads.

namespace
{
using sample_map_remap_operations::RegionKeys;

struct Case
{
    const char* name;
    int count;
    int (*layer) (int);
    int (*low) (int);
};

// True when each neighbour pair is in (layer, low note, index) order.
bool inOrder (const std::vector<RegionKeys>& keys, const std::vector<size_t>& order)
{
    for (size_t k = 1; k < order.size(); ++k)
    {
        const auto& a = keys[order[k - 1]];
        const auto& b = keys[order[k]];
        if (a.layerId != b.layerId ? a.layerId > b.layerId
                                   : (a.lowNote != b.lowNote ? a.lowNote > b.lowNote : a.index >= b.index))
            return false;
    }
    return true;
}
} // namespace

TEST (SampleMapRegionKeys, OrderFollowsTheFieldsThenTheIndex)
{
    const Case cases[] {
        { "keys and layers in range, indices descending", 500, [] (int i)
          { return 1 + i % 8; },
          [] (int i)
          { return (i * 37) % 128; } },
        { "a few values, many ties", 300, [] (int)
          { return 3; },
          [] (int i)
          { return i % 3; } },
        { "layer ids spread too wide to count", 400, [] (int i)
          { return (i % 7) * 1000003 - 2000000; },
          [] (int i)
          { return (i * 11) % 128; } },
        { "notes outside the field's range", 200, [] (int i)
          { return i % 2; },
          [] (int i)
          { return (i * 13) % 300 - 150; } },
        { "short list compared directly", 10, [] (int i)
          { return i % 2; },
          [] (int i)
          { return 9 - i; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<RegionKeys> keys;
        for (int i = 0; i < c.count; ++i)
            keys.push_back ({ 3 * (c.count - i), c.layer (i), c.low (i), 0, 0, 0, 0 });

        const auto order = sample_map_remap_operations::orderBy (keys, { &RegionKeys::layerId, &RegionKeys::lowNote });
        ASSERT_EQ (order.size(), keys.size());
        auto seen = order;
        std::sort (seen.begin(), seen.end());
        for (size_t p = 0; p < seen.size(); ++p)
            ASSERT_EQ (seen[p], p); // every position once
        EXPECT_TRUE (inOrder (keys, order));
    }
}
