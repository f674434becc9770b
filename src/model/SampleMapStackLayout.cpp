#include "model/SampleMapStackLayout.h"
#include "model/SampleMapRegionList.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <vector>

namespace sample_map_stack_layout
{
bool regionsOverlap (const SampleMapRegion& a, const SampleMapRegion& b) noexcept
{
    return a.lowNote <= b.highNote && b.lowNote <= a.highNote
           && a.lowVelocity <= b.highVelocity && b.lowVelocity <= a.highVelocity;
}

namespace
{
constexpr int numValues = 128;

struct Range
{
    int low, high;
};

Range layoutRange (int low, int high) noexcept
{
    low = std::clamp (low, 0, numValues - 1);
    high = std::clamp (high, 0, numValues - 1);
    return low <= high ? Range { low, high } : Range { high, low };
}

// The velocities a stack's open members take, one bit each.
struct VelocityMask
{
    uint64_t low = 0, high = 0; // velocities 0..63 and 64..127

    static VelocityMask of (Range r) noexcept
    {
        const auto bits = [] (int from, int to) -> uint64_t // from..to within 0..63
        {
            const uint64_t upTo = to == 63 ? ~uint64_t { 0 } : (uint64_t { 1 } << (to + 1)) - 1;
            return upTo & ~((uint64_t { 1 } << from) - 1);
        };
        VelocityMask m;
        if (r.low < 64)
            m.low = bits (r.low, std::min (r.high, 63));
        if (r.high >= 64)
            m.high = bits (std::max (r.low, 64) - 64, r.high - 64);
        return m;
    }

    bool meets (VelocityMask o) const noexcept { return (low & o.low) != 0 || (high & o.high) != 0; }
};

// The first velocity at or above each velocity that the mask holds (128: none), per
// velocity: a stack is free for low..high exactly when its entry for low is above high.
using NextTaken = std::array<uint8_t, numValues>;

// The first velocity at or above `from` whose bit is set in the two words (128: none).
int firstSetFrom (uint64_t low, uint64_t high, int from) noexcept
{
    if (from < 64)
    {
        if (const auto bits = low >> from; bits != 0)
            return from + std::countr_zero (bits);
        from = 64;
    }
    if (const auto bits = high >> (from - 64); bits != 0)
        return from + std::countr_zero (bits);
    return numValues;
}

// Run by run: each velocity the mask holds is its own entry, and a run the mask leaves
// free takes the velocity that ends it; a velocity range is one or two runs.
void fillNextTaken (VelocityMask m, NextTaken& out) noexcept
{
    static constexpr auto identity = []
    {
        NextTaken values {};
        for (size_t v = 0; v < values.size(); ++v)
            values[v] = (uint8_t) v;
        return values;
    }();

    for (int v = 0; v < numValues;)
    {
        const bool taken = v < 64 ? ((m.low >> v) & 1) != 0 : ((m.high >> (v - 64)) & 1) != 0;
        const int end = taken ? firstSetFrom (~m.low, ~m.high, v) : firstSetFrom (m.low, m.high, v);
        if (taken)
            std::memcpy (out.data() + v, identity.data() + v, (size_t) (end - v));
        else
            std::memset (out.data() + v, end, (size_t) (end - v));
        v = end;
    }
}

void raiseTo (NextTaken& into, const NextTaken& other) noexcept
{
    for (size_t v = 0; v < (size_t) numValues; ++v)
        into[v] = std::max (into[v], other[v]);
}

// The stacks, each with the velocities its open members take, in a tree that finds
// the first stack free for a velocity range in log time: a node holds, per velocity,
// the largest NextTaken entry among its stacks. The leaves hold sixteen stacks each,
// so that a map of many stacks keeps a small tree.
// Stacks that were never opened are empty, so the first free stack is a new one
// exactly when no opened stack fits; the tree grows to keep one such stack.
class StackTree
{
public:
    StackTree() { grow(); }

    size_t capacity() const noexcept { return masks.size(); }

    // Doubles the stacks the tree holds; the new ones are empty.
    void grow()
    {
        const size_t oldLeaves = leaves;
        leaves = nodes.empty() ? initialLeaves : 2 * leaves;
        masks.resize (leaves * stacksPerLeaf);
        // The stacks held before keep their summaries; the new leaves are empty.
        std::vector<NextTaken> grown (2 * leaves, allFree());
        for (size_t leaf = 0; leaf < oldLeaves; ++leaf)
            grown[leaves + leaf] = nodes[oldLeaves + leaf];
        nodes = std::move (grown);
        for (size_t node = leaves - 1; node >= 1; --node)
        {
            nodes[node] = nodes[2 * node];
            raiseTo (nodes[node], nodes[2 * node + 1]);
        }
    }

    // The first stack whose open members leave the range free.
    size_t firstFree (Range r, VelocityMask m) const noexcept
    {
        size_t node = 1;
        while (node < leaves)
            node = nodes[2 * node][(size_t) r.low] > r.high ? 2 * node : 2 * node + 1;

        const size_t first = (node - leaves) * stacksPerLeaf;
        for (size_t s = first; s < first + stacksPerLeaf; ++s)
            if (! masks[s].meets (m))
                return s;

        return masks.size(); // not reached: the tree said a stack of this leaf is free
    }

    void take (size_t stack, VelocityMask m) noexcept
    {
        masks[stack].low |= m.low;
        masks[stack].high |= m.high;
        update (stack);
    }

    // A member whose keys the sweep has passed: its velocities are its own in its
    // stack (open members of one stack share a key, so they never share a velocity).
    void release (size_t stack, VelocityMask m) noexcept
    {
        masks[stack].low &= ~m.low;
        masks[stack].high &= ~m.high;
        update (stack);
    }

private:
    static constexpr size_t stacksPerLeaf = 16;
    static constexpr size_t initialLeaves = 16;

    static NextTaken allFree() noexcept
    {
        NextTaken free;
        free.fill ((uint8_t) numValues);
        return free;
    }

    NextTaken leafSummary (size_t first) const noexcept
    {
        // An empty stack is free for every range: the largest entries there are.
        for (size_t s = first; s < first + stacksPerLeaf; ++s)
            if (masks[s].low == 0 && masks[s].high == 0)
                return allFree();

        NextTaken summary, one;
        fillNextTaken (masks[first], summary);
        for (size_t s = first + 1; s < first + stacksPerLeaf; ++s)
        {
            fillNextTaken (masks[s], one);
            raiseTo (summary, one);
        }
        return summary;
    }

    void update (size_t stack) noexcept
    {
        size_t node = leaves + stack / stacksPerLeaf;
        auto summary = leafSummary ((stack / stacksPerLeaf) * stacksPerLeaf);

        for (;;)
        {
            if (nodes[node] == summary)
                return; // nothing above changes
            nodes[node] = summary;
            if (node == 1)
                return;
            raiseTo (summary, nodes[node ^ 1]);
            node /= 2;
        }
    }

    size_t leaves = 0;
    std::vector<VelocityMask> masks;
    std::vector<NextTaken> nodes;
};
} // namespace

Layout computeLayout (const SampleMapRegionList& regions, const juce::Array<int>& selectedLayerIds)
{
    Layout layout;
    layout.regionStackIndices.insertMultiple (0, -1, regions.size());

    std::vector<int> shown (selectedLayerIds.begin(), selectedLayerIds.end());
    std::sort (shown.begin(), shown.end());

    struct Candidate
    {
        Range keys, velocities;
        int index;
    };
    std::vector<Candidate> candidates;
    candidates.reserve ((size_t) regions.size());
    for (int i = 0; i < regions.size(); ++i)
    {
        const auto& r = regions.getReference (i);
        if (std::binary_search (shown.begin(), shown.end(), r.layerId))
            candidates.push_back ({ layoutRange (r.lowNote, r.highNote), layoutRange (r.lowVelocity, r.highVelocity), i });
    }

    // In the order of (low key, low velocity, high key, high velocity, index). Each
    // value lies in 0..127 and the candidates stand in index order, so stable counting
    // passes by each value, the last one first, give that order in time linear in the map.
    {
        std::vector<Candidate> sorted (candidates.size());
        std::array<size_t, numValues + 1> start {};
        const auto pass = [&] (auto valueOf)
        {
            start.fill (0);
            for (const auto& c : candidates)
                ++start[(size_t) valueOf (c) + 1];
            for (size_t v = 1; v < start.size(); ++v)
                start[v] += start[v - 1];
            for (const auto& c : candidates)
                sorted[start[(size_t) valueOf (c)]++] = c;
            candidates.swap (sorted);
        };
        pass ([] (const Candidate& c)
              { return c.velocities.high; });
        pass ([] (const Candidate& c)
              { return c.keys.high; });
        pass ([] (const Candidate& c)
              { return c.velocities.low; });
        pass ([] (const Candidate& c)
              { return c.keys.low; });
    }

    // A sweep over the keys in candidate order. A region placed earlier starts at or
    // below the candidate's low key, so it overlaps the candidate exactly when it
    // reaches the candidate's low key and their velocities meet. Members whose high key
    // the sweep has passed can never overlap a later candidate and leave their stack;
    // the open members of a stack then all hold the current key, so each stack is one
    // velocity mask, and the tree finds the first stack whose mask leaves the
    // candidate's velocities free.
    struct Member
    {
        size_t stack;
        VelocityMask mask;
    };
    std::array<std::vector<Member>, numValues> closingAt; // by high key
    int swept = 0;                                        // keys below this are closed

    // The first stacks are tested one by one, which is quickest while a map has few
    // stacks; the tree holds the rest.
    constexpr size_t directStacks = 64;
    std::array<VelocityMask, directStacks> direct {};
    StackTree tree;
    size_t stackCount = 0;

    const auto release = [&] (const Member& member)
    {
        if (member.stack < directStacks)
        {
            direct[member.stack].low &= ~member.mask.low;
            direct[member.stack].high &= ~member.mask.high;
        }
        else
        {
            tree.release (member.stack - directStacks, member.mask);
        }
    };

    const auto place = [&] (Range velocities, VelocityMask mask) -> size_t
    {
        for (size_t s = 0; s < directStacks; ++s)
        {
            if (! direct[s].meets (mask))
            {
                direct[s].low |= mask.low;
                direct[s].high |= mask.high;
                return s;
            }
        }

        // An empty stack must remain in the tree for the search to end in.
        if (stackCount - directStacks == tree.capacity())
            tree.grow();

        const auto s = tree.firstFree (velocities, mask);
        tree.take (s, mask);
        return directStacks + s;
    };

    for (const auto& candidate : candidates)
    {
        for (; swept < candidate.keys.low; ++swept)
        {
            for (const auto& member : closingAt[(size_t) swept])
                release (member);
            closingAt[(size_t) swept].clear();
            closingAt[(size_t) swept].shrink_to_fit();
        }

        const auto mask = VelocityMask::of (candidate.velocities);
        const auto stack = place (candidate.velocities, mask);
        closingAt[(size_t) candidate.keys.high].push_back ({ stack, mask });
        stackCount = std::max (stackCount, stack + 1);
        layout.regionStackIndices.set (candidate.index, (int) stack);
    }

    layout.stackCount = (int) stackCount;
    return layout;
}
} // namespace sample_map_stack_layout
