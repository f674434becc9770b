/*
 * Random region maps and selections are run through the mapping transforms and through direct
 * versions of the same rules, and both outcomes must agree in the return flag and in the text
 * describing the regions. The direct versions share their steps: the selection is reduced to
 * valid, distinct indices, regions are grouped into lanes where the rule works by lane, and new
 * values are written through one function that reports whether anything differed. Transform and
 * reference start from separate copies of one map, so neither sees the other's changes.
 */
#include "TransformTestLayouts.h"
#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapFitOperations.h"
#include "transforms/SampleMapMirrorOperations.h"
#include "transforms/SampleMapRemapOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

// Remap, Mirror Notes, Pivot On Corner and Optimize Mapping on random maps against
// plain implementations of their rules: lanes found by visiting every pair of regions,
// orders by comparison sorts. The transforms sort by counting and find lanes in one
// pass; on maps long enough to take those paths, with ties, reversed ranges, both
// keyboard ends and a selection that names regions twice or not at all, the results
// must be the same region for region.

using transform_test::describe;

namespace
{
// One generator feeds all cases in turn, so adding a case or a draw changes the maps of those
// after it. The standard leaves the distributions' algorithms open, so the same seed may give
// other maps with another library.
constexpr unsigned seed = 20261216u;

int clampNote (int value)
{
    return juce::jlimit (0, 127, value);
}

SampleMapRegionList randomMap (std::mt19937& random, int count)
{
    std::uniform_int_distribution<int> layer (1, 3), note (0, 127), width (0, 10), velocity (0, 127), height (0, 40),
        chance (0, 9);
    SampleMapRegionList regions;
    for (int i = 0; i < count; ++i)
    {
        // Often at the keyboard's ends, sometimes reversed.
        const int low = chance (random) == 0 ? 0 : note (random);
        int high = chance (random) == 0 ? 127 : clampNote (low + width (random));
        int root = chance (random) < 2 ? note (random) : (low + high) / 2;
        int lowVelocity = velocity (random);
        int highVelocity = clampNote (lowVelocity + height (random));
        if (chance (random) == 0)
            std::swap (lowVelocity, highVelocity);
        // This is what can reverse a key range: keys 60..66 with root 20 become 60..20 with root
        // 66.
        if (chance (random) == 0)
            std::swap (root, high);
        regions.add (transform_test::region (low, high, root, lowVelocity, highVelocity, layer (random)));
    }
    return regions;
}

// Most regions in a shuffled order, a few twice, and indices outside the map.
juce::Array<int> randomSelection (std::mt19937& random, int count)
{
    std::vector<int> picked;
    std::uniform_int_distribution<int> chance (0, 9);
    for (int i = 0; i < count; ++i)
        if (chance (random) < 8)
            picked.push_back (i);
    // Repeats the picks at places 0, 7, 14 and so on, one for each twenty regions: 2 for a map of
    // 40, 100 for one of 2000.
    for (int i = 0; i < count / 20; ++i)
        picked.push_back (picked[(size_t) i * 7 % picked.size()]);
    picked.push_back (-1);
    picked.push_back (count + 3);
    std::shuffle (picked.begin(), picked.end(), random);
    juce::Array<int> selection;
    for (const auto index : picked)
        selection.add (index);
    return selection;
}

// Keeps the first appearance of an index, in selection order. The references rely on each region
// being listed once, since a region listed twice in a lane would be shifted twice.
std::vector<int> validOnce (const juce::Array<int>& selection, int count)
{
    std::vector<int> members;
    for (const auto index : selection)
        if (juce::isPositiveAndBelow (index, count) && std::find (members.begin(), members.end(), index) == members.end())
            members.push_back (index);
    return members;
}

// The lanes among `members`: the same layer and touching velocities, followed through
// every pair.
std::vector<std::vector<int>> lanesByPairs (const std::vector<int>& members, const SampleMapRegionList& regions)
{
    // Runs parallel to members: entry p belongs to the region at place p there, not to region p.
    // -1 means not yet in a lane.
    std::vector<int> lane (members.size(), -1);
    std::vector<std::vector<int>> lanes;
    for (size_t start = 0; start < members.size(); ++start)
    {
        if (lane[start] >= 0)
            continue;
        lane[start] = (int) lanes.size();
        std::vector<size_t> open { start };
        std::vector<int> found;
        while (! open.empty())
        {
            const auto p = open.back();
            open.pop_back();
            found.push_back (members[p]);
            const auto& a = regions.getReference (members[p]);
            for (size_t q = 0; q < members.size(); ++q)
            {
                // Ranges that share a value touch: 0..64 and 64..127 do, 0..63 and 64..127 do not.
                // A reversed range such as 80..40 touches a range that spans both its ends, like
                // 30..90.
                const auto& b = regions.getReference (members[q]);
                if (lane[q] < 0 && a.layerId == b.layerId && a.lowVelocity <= b.highVelocity
                    && b.lowVelocity <= a.highVelocity)
                {
                    // Marked when queued, not when visited, so a region enters a lane once even if
                    // several neighbours reach it.
                    lane[q] = lane[start];
                    open.push_back (q);
                }
            }
        }
        lanes.push_back (found);
    }
    return lanes;
}

bool setMapping (SampleMapRegion& r, int low, int high, int root, int lowVelocity, int highVelocity)
{
    const bool changed =
        r.lowNote != low || r.highNote != high || r.rootNote != root || r.lowVelocity != lowVelocity || r.highVelocity != highVelocity;
    r.lowNote = low;
    r.highNote = high;
    r.rootNote = root;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    return changed;
}

// Each lane of the selection moves by the semitones, as far as the keyboard lets it: a
// lane at key 0 (127) keeps its lowest (highest) region's edge there.
bool remapByPairs (const juce::Array<int>& selection, SampleMapRegionList& regions, int semitones)
{
    bool changed = false;
    for (const auto& lane : lanesByPairs (validOnce (selection, regions.size()), regions))
    {
        const auto order = [&regions] (int i)
        {
            const auto& r = regions.getReference (i);
            // The index settles ties, so the lowest and the highest region are unique and a pinned
            // edge belongs to one region.
            return std::make_tuple (r.lowNote, r.highNote, i);
        };
        const auto byOrder = [&order] (int a, int b)
        { return order (a) < order (b); };
        const int first = *std::min_element (lane.begin(), lane.end(), byOrder);
        const int last = *std::max_element (lane.begin(), lane.end(), byOrder);
        const auto& f = regions.getReference (first);
        const auto& l = regions.getReference (last);
        const bool lowPinned = f.lowNote == 0, highPinned = l.highNote == 127;
        // A pinned edge stays put, so the other edge limits the move: 120..127 has room for 127 -
        // 120 = 7 upwards, and 0..5 has room for 5 downwards.
        const int down = -(lowPinned ? f.highNote : f.lowNote), up = 127 - (highPinned ? l.lowNote : l.highNote);
        const int shift = juce::jlimit (std::min (0, down), std::max (0, up), semitones);
        // A lane without a shift is left exactly as it is, reversed ranges included.
        if (shift == 0)
            continue;
        for (const auto i : lane)
        {
            auto& r = regions.getReference (i);
            // The highest region is picked by its low note first, so another one may reach further
            // up: beside 100..105, a region 90..127 shifted by 12 is held at 102..127 by the
            // clamp.
            const int high = highPinned && i == last ? 127 : clampNote (r.highNote + shift);
            // Capping the low note at the high one turns a reversed range into one key: 60..20
            // moved up 12 gives 32..32.
            const int low = std::min (lowPinned && i == first ? 0 : clampNote (r.lowNote + shift), high);
            // The call stands left of || so that it runs even when a change was already seen.
            changed = setMapping (r, low, high, clampNote (r.rootNote + shift), r.lowVelocity, r.highVelocity) || changed;
        }
    }
    return changed;
}

// The k-th lowest region by (low, high, root, index) takes the k-th highest one's keys.
bool mirrorNotesByPairs (const juce::Array<int>& selection, SampleMapRegionList& regions)
{
    auto members = validOnce (selection, regions.size());
    // Keys are read from this copy because the loop overwrites them: past the middle, the slot
    // would otherwise be one already rewritten.
    const auto before = regions;
    std::sort (members.begin(), members.end(), [&before] (int a, int b)
               {
                   const auto& x = before.getReference (a);
                   const auto& y = before.getReference (b);
                   return std::make_tuple (x.lowNote, x.highNote, x.rootNote, a) < std::make_tuple (y.lowNote, y.highNote, y.rootNote, b); });
    bool changed = false;
    for (size_t k = 0; k < members.size(); ++k)
    {
        auto& r = regions.getReference (members[k]);
        // With an odd count the middle region takes its own keys back.
        const auto& slot = before.getReference (members[members.size() - 1 - k]);
        changed = setMapping (r, slot.lowNote, slot.highNote, slot.rootNote, r.lowVelocity, r.highVelocity) || changed;
    }
    return changed;
}

// All on the lowest key, stacked by (low note, low velocity, index) into equal bands.
bool pivotByPairs (const juce::Array<int>& selection, SampleMapRegionList& regions)
{
    auto members = validOnce (selection, regions.size());
    if (members.empty())
        return false;
    std::sort (members.begin(), members.end(), [&regions] (int a, int b)
               {
                   const auto& x = regions.getReference (a);
                   const auto& y = regions.getReference (b);
                   return std::make_tuple (x.lowNote, x.lowVelocity, a) < std::make_tuple (y.lowNote, y.lowVelocity, b); });
    int key = 127;
    for (const auto i : members)
        key = std::min (key, regions.getReference (i).lowNote);
    key = clampNote (key);
    const auto n = (int64_t) members.size();
    bool changed = false;
    for (int64_t j = 0; j < n; ++j)
    {
        // Three regions get 0..41, 42..84 and 85..127. With more than 128 regions some bands share
        // a value: for 256, places 0 and 1 both get 0..0, and the maximum keeps the high edge from
        // falling below the low one.
        const int low = (int) std::min<int64_t> (127, 128 * j / n);
        const int high = j == n - 1 ? 127 : (int) std::max<int64_t> (low, 128 * (j + 1) / n - 1);
        changed = setMapping (regions.getReference (members[(size_t) j]), key, key, key, low, high) || changed;
    }
    return changed;
}

// Every whole lane holding a selected region, in (root, low, high, index) order: each
// region starts after the one before it and ends halfway to the next one's root.
bool optimiseByPairs (const juce::Array<int>& selection, SampleMapRegionList& regions)
{
    // Lanes are built from the whole map, so unselected regions in a lane with a selected one are
    // remapped too.
    std::vector<int> all;
    for (int i = 0; i < regions.size(); ++i)
        all.push_back (i);
    const auto selected = validOnce (selection, regions.size());
    bool changed = false;
    for (auto lane : lanesByPairs (all, regions))
    {
        if (std::none_of (lane.begin(), lane.end(), [&selected] (int i)
                          { return std::find (selected.begin(), selected.end(), i) != selected.end(); }))
            continue;
        std::sort (lane.begin(), lane.end(), [&regions] (int a, int b)
                   {
                       const auto& x = regions.getReference (a);
                       const auto& y = regions.getReference (b);
                       return std::make_tuple (x.rootNote, x.lowNote, x.highNote, a) < std::make_tuple (y.rootNote, y.lowNote, y.highNote, b); });
        // Makes the first region of a lane start at key 0.
        int previousHigh = -1;
        for (size_t k = 0; k < lane.size(); ++k)
        {
            auto& r = regions.getReference (lane[k]);
            const int low = clampNote (previousHigh + 1);
            // Roots 60 and 64 give (60 + 64 - 1) / 2 = 61, so the next region starts at 62. The
            // maximum covers two roots at 0, and the last region runs to the top key.
            const int end = k + 1 < lane.size()
                                ? std::max (clampNote (r.rootNote) + clampNote (regions.getReference (lane[k + 1]).rootNote) - 1, 0) / 2
                                : 127;
            // Equal roots can put the halfway point below the start: with roots 60, 60, 60, 64 the
            // ranges are 0..59, 60..60, 61..61 and 62..127. Once key 127 is used, later regions
            // share it.
            const int high = juce::jlimit (low, 127, end);
            previousHigh = high;
            changed = setMapping (r, low, high, r.rootNote, r.lowVelocity, r.highVelocity) || changed;
        }
    }
    return changed;
}

using Operation = std::function<bool (const juce::Array<int>&, SampleMapRegionList&)>;
} // namespace

TEST (SampleMapTransformReference, LargeRandomMapsMatchThePlainRules)
{
    struct Case
    {
        const char* name;
        // Both change the list in place and return whether a mapping changed.
        Operation transform, reference;
    };
    const Case cases[] = {
        { "remap up an octave", [] (const juce::Array<int>& s, SampleMapRegionList& r)
          { return sample_map_remap_operations::remapSelectionBySemitones (s, r, 12); },
          [] (const juce::Array<int>& s, SampleMapRegionList& r)
          { return remapByPairs (s, r, 12); } },
        { "remap down 30", [] (const juce::Array<int>& s, SampleMapRegionList& r)
          { return sample_map_remap_operations::remapSelectionBySemitones (s, r, -30); },
          [] (const juce::Array<int>& s, SampleMapRegionList& r)
          { return remapByPairs (s, r, -30); } },
        { "mirror notes", sample_map_remap_operations::mirrorSelectedNotes, mirrorNotesByPairs },
        { "pivot on corner", sample_map_remap_operations::pivotSelectedRegionsOnCorner, pivotByPairs },
        { "optimise mapping", sample_map_remap_operations::optimiseSelectedMapping, optimiseByPairs },
    };
    std::mt19937 random (seed);
    // Names the seed in a failure message, next to the case and size traced below.
    SCOPED_TRACE ("seed " + std::to_string (seed));
    for (const int count : { 40, 300, 2000 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + std::to_string (count) + " regions");
            const auto map = randomMap (random, count);
            const auto selection = randomSelection (random, count);
            auto transformed = map, expected = map;
            const bool changed = c.reference (selection, expected);
            EXPECT_EQ (c.transform (selection, transformed), changed);
            EXPECT_EQ (describe (transformed), describe (expected));
            // Twice in a row, on working memory the first run left behind.
            auto again = map;
            c.transform (selection, again);
            EXPECT_EQ (describe (again), describe (expected));
        }
}
