/*
 * Drives the chunked region list through edits, copies, comparisons and iteration, and checks both
 * the regions it ends with and how many runs it had to copy. The first test plays a table of
 * operations on the list and on an array filled alike, then compares them by iteration, by index
 * and after one more add. The later tests look at the identity of the runs and at a copy counter
 * shared by all lists, so they work with differences of the counter. A region is known by the
 * number in its volume, which lets order be compared as plain ints.
 */
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The region list against a plain juce::Array: the same operations leave the same
// regions in the same order, at run edges too, and a copy keeps what it held while its
// original is edited.

namespace
{
// Sizes and positions below are multiples of this with small offsets, so the cases stay on the run
// edges if the capacity changes.
constexpr int run = SampleMapRegionList::chunkCapacity;

// The number goes into volume unreduced and serves as the region's identity in the comparisons.
// lowNote wraps at 128, so region 1000 gets lowNote 104 and several regions share a note.
SampleMapRegion numbered (int number)
{
    SampleMapRegion r;
    r.lowNote = number % 128;
    r.volume = number;
    r.name = "r" + juce::String (number);
    return r;
}

// Takes the list by const reference so that the loop uses the const iteration, which copies no
// shared run. Looking at a list must not change the copy counts that other tests measure.
std::vector<int> numbersOf (const SampleMapRegionList& list)
{
    std::vector<int> numbers;
    for (const auto& r : list)
        numbers.push_back (r.volume);
    return numbers;
}

std::vector<int> numbersOf (const juce::Array<SampleMapRegion>& array)
{
    std::vector<int> numbers;
    for (const auto& r : array)
        numbers.push_back (r.volume);
    return numbers;
}

// Both containers filled with regions 0..count-1.
template <typename Container>
void fill (Container& c, int count)
{
    // Filling an empty list by add alone packs each run full before the next begins, so 10 * run
    // regions make exactly 10 runs. The tests rely on this when they name a run's first or last
    // region.
    for (int i = 0; i < count; ++i)
        c.add (numbered (i));
}

// Regions of their own in a list (not shared with any other list).
std::set<const void*> runsOf (const SampleMapRegionList& list)
{
    // The pointers are only compared, never followed. They mean something only while the lists
    // holding the runs are alive, since the address of a freed run can be used again.
    std::set<const void*> runs;
    for (int k = 0; k < list.getNumChunks(); ++k)
        runs.insert (list.getChunkIdentity (k));
    return runs;
}

// One row of the table. Both functions must ask for the same change, and the name is what a
// failing row is reported under.
struct Operation
{
    const char* name;
    int initialSize;
    std::function<void (SampleMapRegionList&)> onList;
    std::function<void (juce::Array<SampleMapRegion>&)> onArray;
};

// The same call made on the list and on the plain array.
#define BOTH(call) [] (SampleMapRegionList& c) { c.call; }, [] (juce::Array<SampleMapRegion>& c) { c.call; }
} // namespace

TEST (SampleMapRegionList, EveryOperationLeavesWhatAPlainArrayLeaves)
{
    // Has to stay a const int with a constant initialiser: the lambdas made by BOTH capture
    // nothing and can use it only as a constant.
    const int three = 3 * run;
    // Index run is the first region of the second run, run - 1 the last of the first. The removal
    // across runs starts at run - 7 and takes run + 20 regions: 7 from the first run, the whole
    // second run and 13 from the third. Rows with indices out of range are there because the
    // array's answer to them is part of what the list must match.
    const std::vector<Operation> operations = {
        { "add to an empty list", 0, BOTH (add (numbered (1000))) },
        { "add after a full run", run, BOTH (add (numbered (1000))) },
        { "insert at the front", three, BOTH (insert (0, numbered (1000))) },
        { "insert at a run's first region", three, BOTH (insert (run, numbered (1000))) },
        { "insert at a run's last region", three, BOTH (insert (run - 1, numbered (1000))) },
        { "insert past the end appends", three, BOTH (insert (three + 5, numbered (1000))) },
        { "insert at a negative index appends", three, BOTH (insert (-1, numbered (1000))) },
        { "remove a run's first region", three, BOTH (remove (run)) },
        { "remove a run's last region", three, BOTH (remove (2 * run - 1)) },
        { "remove the very last region", three, BOTH (remove (three - 1)) },
        { "remove out of range does nothing", three, BOTH (remove (three)) },
        { "remove the only region of a run", run + 1, BOTH (remove (run)) },
        { "removeRange inside one run", three, BOTH (removeRange (run + 3, 10)) },
        { "removeRange across runs", three, BOTH (removeRange (run - 7, run + 20)) },
        { "removeRange of whole runs", three, BOTH (removeRange (run, run)) },
        { "removeRange past the end is clipped", three, BOTH (removeRange (three - 5, 100)) },
        { "removeRange from a negative start", three, BOTH (removeRange (-10, 20)) },
        { "removeRange of everything", three, BOTH (removeRange (0, three)) },
        { "removeLast several", three, BOTH (removeLast (run + 1)) },
        { "set inside", three, BOTH (set (run + 1, numbered (1000))) },
        { "set past the end appends", three, BOTH (set (three + 9, numbered (1000))) },
        { "resize smaller", three, BOTH (resize (run + 2)) },
        { "clear", three, BOTH (clear()) },
        { "removeIf every third region", three,
          [] (SampleMapRegionList& c)
          { c.removeIf ([] (const SampleMapRegion& r)
                        { return r.volume % 3 == 0; }); },
          [] (juce::Array<SampleMapRegion>& c)
          { c.removeIf ([] (const SampleMapRegion& r)
                        { return r.volume % 3 == 0; }); } },
        { "insertArray inside a run", three,
          [] (SampleMapRegionList& c)
          {
              // More regions than a single run can hold, going in at offset 10 of the second run,
              // so the insertion cannot be met by filling up one run.
              juce::Array<SampleMapRegion> more;
              for (int i = 0; i < run + 3; ++i)
                  more.add (numbered (1000 + i));
              c.insertArray (run + 10, more.begin(), more.size());
          },
          [] (juce::Array<SampleMapRegion>& c)
          {
              juce::Array<SampleMapRegion> more;
              for (int i = 0; i < run + 3; ++i)
                  more.add (numbered (1000 + i));
              c.insertArray (run + 10, more.begin(), more.size());
          } },
        { "many inserts into one run split it", three,
          [] (SampleMapRegionList& c)
          {
              // Each insert uses the same index, so the newest region comes first: at the end
              // index run + 1 holds 1000 + 2 * run + 4. More than two capacities go into one full
              // run, so a single split into two is not enough.
              for (int i = 0; i < 2 * run + 5; ++i)
                  c.insert (run + 1, numbered (1000 + i));
          },
          [] (juce::Array<SampleMapRegion>& c)
          {
              for (int i = 0; i < 2 * run + 5; ++i)
                  c.insert (run + 1, numbered (1000 + i));
          } },
    };

    for (const auto& operation : operations)
    {
        SCOPED_TRACE (operation.name);
        SampleMapRegionList list;
        juce::Array<SampleMapRegion> array;
        fill (list, operation.initialSize);
        fill (array, operation.initialSize);
        // Taken after the fill and before the operation, so the list enters the operation with its
        // runs shared. An edit that wrote into a shared run would show in this copy at the end.
        const SampleMapRegionList copy = list;

        operation.onList (list);
        operation.onArray (array);

        EXPECT_EQ (numbersOf (list), numbersOf (array));
        // Has to stop the test on a mismatch, because the loop below reads the array at every
        // index of the list.
        ASSERT_EQ (list.size(), array.size());
        // Reads by index agree with the iteration, also after runs changed length.
        for (int i = 0; i < list.size(); ++i)
            ASSERT_EQ (std::as_const (list).getReference (i).volume, array.getReference (i).volume) << i;
        // Adding after the operation still lands at the end.
        list.add (numbered (2000));
        array.add (numbered (2000));
        EXPECT_EQ (numbersOf (list), numbersOf (array));
        // The copy taken before is as it was.
        juce::Array<SampleMapRegion> original;
        fill (original, operation.initialSize);
        EXPECT_EQ (numbersOf (copy), numbersOf (original));
    }
}

TEST (SampleMapRegionList, ACopySharesItsRunsAndAnEditCopiesOnlyTheRunItChanges)
{
    SampleMapRegionList list;
    fill (list, 10 * run);
    ASSERT_EQ (list.getNumChunks(), 10);

    const SampleMapRegionList before = list;
    EXPECT_EQ (runsOf (before), runsOf (list));

    // The counter belongs to the class and other lists may already have moved it, so its absolute
    // value says nothing here.
    const auto copiesBefore = SampleMapRegionList::getChunkCopyCount();
    // Const reads never copy: by index, by iteration, by operator[].
    long long sum = 0;
    // The list is not const, so without as_const the loop would take the mutable iterators, which
    // are meant for writing. operator[] below needs no such help.
    for (const auto& r : std::as_const (list))
        sum += r.volume;
    sum += std::as_const (list).getReference (5).volume + list[7].volume;
    EXPECT_GT (sum, 0);
    EXPECT_EQ (SampleMapRegionList::getChunkCopyCount(), copiesBefore);

    // Region 3 * run + 4 is at offset 4 of the fourth run. The first write finds that run shared
    // with the earlier copy and duplicates it; the second finds it held by this list alone, so the
    // counter rises by one and not by two.
    list.getReference (3 * run + 4).volume = -1;
    list.getReference (3 * run + 5).volume = -2; // the same run, already its own
    EXPECT_EQ (SampleMapRegionList::getChunkCopyCount(), copiesBefore + 1);

    std::set<const void*> shared;
    const auto a = runsOf (before), b = runsOf (list);
    // set_intersection needs sorted input, which std::set gives. Ten runs less the one that was
    // duplicated leave nine in common.
    std::set_intersection (a.begin(), a.end(), b.begin(), b.end(), std::inserter (shared, shared.begin()));
    EXPECT_EQ (shared.size(), 9u);
    EXPECT_EQ (before.getReference (3 * run + 4).volume, 3 * run + 4);
    EXPECT_EQ (std::as_const (list).getReference (3 * run + 4).volume, -1);

    // Removing whole runs drops them without copying any.
    const auto copiesBeforeRemove = SampleMapRegionList::getChunkCopyCount();
    // Starts on a run edge and covers exactly two runs, so no run is cut and none has to be
    // rewritten. The writes above changed values but no lengths, so the edges still lie at
    // multiples of run.
    list.removeRange (run * 5, run * 2);
    EXPECT_EQ (SampleMapRegionList::getChunkCopyCount(), copiesBeforeRemove);
    EXPECT_EQ (list.size(), 8 * run);
    EXPECT_EQ (before.size(), 10 * run);
}

TEST (SampleMapRegionList, ComparisonSkipsSharedRunsAndFindsTheOneRegionThatDiffers)
{
    SampleMapRegionList list;
    // Four full runs and a last one of 17 regions, so the comparison meets a partly filled run
    // too.
    fill (list, 4 * run + 17);
    SampleMapRegionList other = list;

    int looked = 0;
    // Counts its calls, which shows how much the comparison had to look at: none while all runs
    // are shared, at most one run's worth when one run differs.
    const auto sameVolume = [&looked] (const SampleMapRegion& x, const SampleMapRegion& y)
    {
        ++looked;
        return x.volume == y.volume;
    };
    EXPECT_TRUE (SampleMapRegionList::allRegionsMatch (list, other, sameVolume));
    EXPECT_EQ (looked, 0);

    // Gives the other list its own third run, while the remaining four runs stay shared.
    other.getReference (2 * run + 3).volume = -5;
    looked = 0;
    EXPECT_FALSE (SampleMapRegionList::allRegionsMatch (list, other, sameVolume));
    EXPECT_LE (looked, run);

    // Equal values in runs of their own still match, also when the runs lie differently.
    other.getReference (2 * run + 3).volume = 2 * run + 3;
    EXPECT_TRUE (SampleMapRegionList::allRegionsMatch (list, other, sameVolume));
    SampleMapRegionList shifted;
    fill (shifted, 4 * run + 17);
    // Puts a second region 1 into the full first run and takes it out again. The values end as
    // they were, but the run edges need no longer line up with those of the first list.
    shifted.insert (1, numbered (1));
    shifted.remove (1);
    EXPECT_TRUE (SampleMapRegionList::allRegionsMatch (list, shifted, sameVolume));
    shifted.remove (0);
    EXPECT_FALSE (SampleMapRegionList::allRegionsMatch (list, shifted, sameVolume));
}

TEST (SampleMapRegionList, AMutableIterationSortsAndChangesOnlyTheList)
{
    SampleMapRegionList list;
    // 7919 is prime and shares no factor with 3 * run, which is 768 at a capacity of 256, so the
    // products modulo 768 give each number once in mixed order. Index 1 gets 7919 - 10 * 768 =
    // 239, the value the earlier copy must still show after the sort.
    for (int i = 0; i < 3 * run; ++i)
        list.add (numbered ((i * 7919) % (3 * run)));
    const SampleMapRegionList before = list;

    // Sorting moves regions across run edges through the mutable iterators while the copy above
    // still holds the same runs, so each run has to become the list's own before it is written.
    std::sort (list.begin(), list.end(), [] (const SampleMapRegion& a, const SampleMapRegion& b)
               { return a.volume < b.volume; });
    for (auto& r : list)
        r.lowNote = 1;

    std::vector<int> expected ((size_t) (3 * run));
    for (int i = 0; i < 3 * run; ++i)
        expected[(size_t) i] = i;
    EXPECT_EQ (numbersOf (list), expected);
    EXPECT_TRUE (std::all_of (list.begin(), list.end(), [] (const SampleMapRegion& r)
                              { return r.lowNote == 1; }));
    EXPECT_EQ (before.getReference (1).volume, 7919 % (3 * run));
    EXPECT_EQ (before.toArray().size(), 3 * run);
}
