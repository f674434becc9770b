/*
 * Edits an ordered sequence of regions stored as runs. An index is turned into a run by chunkOf
 * and into a place within it by chunkStart, both of which rely on ends and uniform matching the
 * runs. Code that alters a run already in the list gets it through writableChunk first, so lists
 * sharing that run keep their contents. Inserts and removals inside the list then call reindex to
 * bring ends and uniform back in step, while appends update them directly and so avoid a pass over
 * all runs.
 */
#include "model/SampleMapRegionList.h"

std::atomic<std::uint64_t> SampleMapRegionList::chunkCopies { 0 };

SampleMapRegionList::SampleMapRegionList (const juce::Array<SampleMapRegion>& regions)
{
    addArray (regions.begin(), regions.size());
}

SampleMapRegionList::SampleMapRegionList (std::initializer_list<SampleMapRegion> regions)
{
    addArray (regions);
}

SampleMapRegionList::SampleMapRegionList (const SampleMapRegion* regions, int numRegions)
{
    addArray (regions, numRegions);
}

juce::Array<SampleMapRegion> SampleMapRegionList::toArray() const
{
    juce::Array<SampleMapRegion> result;
    result.ensureStorageAllocated (size());
    for (const auto& chunk : chunks)
        for (const auto& region : *chunk)
            result.add (region);
    return result;
}

SampleMapRegion SampleMapRegionList::operator[] (int index) const
{
    if (index < 0 || index >= size())
        return {};
    // The method is const, so this picks the const getReference and a read leaves shared runs
    // shared.
    return getReference (index);
}

// Take the reference anew after copying the list: an old one still points into a run that the copy
// now shares, so a write through it would show in both.
SampleMapRegion& SampleMapRegionList::getReference (int index)
{
    jassert (index >= 0 && index < size());
    const int chunk = chunkOf (index);
    return writableChunk (chunk)[(size_t) (index - chunkStart (chunk))];
}

SampleMapRegionList::Chunk& SampleMapRegionList::writableChunk (int chunk)
{
    auto& held = chunks[(size_t) chunk];
    // The last other holder (a copy on another thread, say) may have let the run go just
    // now: its reads of the run happen before this list writes it (ChunkPtr).
    if (! held.isOnlyHolder())
    {
        auto own = ChunkPtr::make();
        // A run can be longer than chunkCapacity after inserts, so the larger of the two is
        // reserved. For a shorter run the spare room lets later adds fill it without reallocating.
        own->reserve ((size_t) std::max<int> (chunkCapacity, static_cast<int> (held->size())));
        own->insert (own->end(), held->begin(), held->end());
        // The copy is complete before it replaces the shared run. The assignment gives up only
        // this list's hold, and the other holders keep the old run.
        held = std::move (own);
        chunkCopies.fetch_add (1, std::memory_order_relaxed);
    }
    return *held;
}

void SampleMapRegionList::reindex()
{
    // Empty runs must go: isEmpty and size read ends alone, and the division in chunkOf counts on
    // full runs before the last. Sizes 256, 0, 100 become 256, 100 with ends 256, 356.
    chunks.erase (std::remove_if (chunks.begin(), chunks.end(), [] (const ChunkPtr& c)
                                  { return c->empty(); }),
                  chunks.end());
    ends.resize (chunks.size());
    int total = 0;
    uniform = true;
    for (size_t k = 0; k < chunks.size(); ++k)
    {
        const int n = static_cast<int> (chunks[k]->size());
        total += n;
        ends[k] = total;
        // The last run may be short but not overlong: with a single run of 300, index 260 / 256
        // would give run 1, which does not exist. When uniform is false, chunkOf searches ends
        // instead.
        if (n > chunkCapacity || (k + 1 < chunks.size() && n != chunkCapacity))
            uniform = false;
    }
}

int SampleMapRegionList::splitAt (int index)
{
    // The end of the list counts as a run start one past the last run, which lets removeRange use
    // the result as an exclusive bound.
    if (index >= size())
        return getNumChunks();
    const int chunk = chunkOf (index);
    const int start = chunkStart (chunk);
    if (start == index)
        return chunk;

    // With full runs, index 300 falls in run 1, which starts at 256, so cut is 44. Run 1 keeps 256
    // to 299, the new run 2 takes 300 to 511, and 2 is returned.
    const int cut = index - start;
    const auto& whole = *chunks[(size_t) chunk];
    auto tail = ChunkPtr::make();
    tail->reserve ((size_t) chunkCapacity);
    tail->insert (tail->end(), whole.begin() + cut, whole.end());
    // The tail is copied out before this, since the erase below drops those regions. A shared run
    // is replaced by a private copy here, so other lists keep it uncut.
    auto& head = writableChunk (chunk);
    head.erase (head.begin() + cut, head.end());
    chunks.insert (chunks.begin() + chunk + 1, std::move (tail));
    reindex();
    return chunk + 1;
}

void SampleMapRegionList::add (const SampleMapRegion& region)
{
    // The copy is made before the list changes, so region may refer to an element of this same
    // list.
    add (SampleMapRegion (region));
}

void SampleMapRegionList::add (SampleMapRegion&& region)
{
    if (chunks.empty() || static_cast<int> (chunks.back()->size()) >= chunkCapacity)
    {
        // Inserts can leave the last run overlong. Once another run follows it, dividing by
        // chunkCapacity would find the wrong place.
        if (! chunks.empty() && static_cast<int> (chunks.back()->size()) != chunkCapacity)
            uniform = false;
        auto chunk = ChunkPtr::make();
        chunk->reserve ((size_t) chunkCapacity);
        chunk->push_back (std::move (region));
        const int total = size() + 1;
        chunks.push_back (std::move (chunk));
        ends.push_back (total);
        return;
    }
    // Filling the last run up to chunkCapacity cannot break uniform, so raising the final count is
    // enough and no reindex is needed.
    writableChunk (getNumChunks() - 1).push_back (std::move (region));
    ++ends.back();
}

void SampleMapRegionList::insert (int index, const SampleMapRegion& region)
{
    if (index < 0 || index >= size())
    {
        add (region);
        return;
    }
    const int chunk = chunkOf (index);
    auto& held = writableChunk (chunk);
    held.insert (held.begin() + (index - chunkStart (chunk)), region);
    // A run may grow to 512 before it is split, so repeated inserts in one place do not split each
    // time. The 513th region leaves 256 here and moves 257 to a new run.
    if (static_cast<int> (held.size()) > 2 * chunkCapacity)
    {
        auto tail = ChunkPtr::make();
        tail->reserve ((size_t) chunkCapacity);
        tail->insert (tail->end(), std::make_move_iterator (held.begin() + chunkCapacity),
                      std::make_move_iterator (held.end()));
        held.erase (held.begin() + chunkCapacity, held.end());
        chunks.insert (chunks.begin() + chunk + 1, std::move (tail));
    }
    reindex();
}

void SampleMapRegionList::insertArray (int index, const SampleMapRegion* regions, int numRegions)
{
    if (numRegions <= 0)
        return;
    if (index < 0 || index >= size())
    {
        addArray (regions, numRegions);
        return;
    }
    // After the split a run begins exactly at index, so the new runs slot in whole. For 600
    // regions they hold 256, 256 and 88.
    const int at = splitAt (index);
    std::vector<ChunkPtr> added;
    for (int i = 0; i < numRegions; i += chunkCapacity)
    {
        auto chunk = ChunkPtr::make();
        chunk->reserve ((size_t) chunkCapacity);
        chunk->insert (chunk->end(), regions + i, regions + std::min (numRegions, i + chunkCapacity));
        added.push_back (std::move (chunk));
    }
    chunks.insert (chunks.begin() + at, added.begin(), added.end());
    reindex();
}

void SampleMapRegionList::insertArray (int index, const SampleMapRegionList& regions)
{
    // Works from a flat copy, so a list can be inserted into itself. The regions are copied, and
    // no runs are shared with the source.
    const auto plain = regions.toArray();
    insertArray (index, plain.begin(), plain.size());
}

void SampleMapRegionList::insertMultiple (int index, const SampleMapRegion& region, int count)
{
    if (count <= 0)
        return;
    const std::vector<SampleMapRegion> copies ((size_t) count, region);
    insertArray (index, copies.data(), count);
}

void SampleMapRegionList::swap (int index1, int index2)
{
    if (index1 == index2 || ! juce::isPositiveAndBelow (index1, size()) || ! juce::isPositiveAndBelow (index2, size()))
        return;
    std::swap (getReference (index1), getReference (index2));
}

void SampleMapRegionList::set (int index, const SampleMapRegion& region)
{
    if (index < 0)
        return;
    if (index >= size())
        add (region);
    else
        getReference (index) = region;
}

void SampleMapRegionList::addArray (const SampleMapRegionList& other)
{
    if (&other == this)
    {
        // Appending while iterating the same list would change the runs being read. The copy costs
        // only shared pointers, and the list may end up holding one run twice, which writableChunk
        // treats as shared.
        const SampleMapRegionList copy (other);
        addArray (copy);
        return;
    }
    // Full runs on both sides: the other list's runs are shared, not copied.
    if (uniform && other.uniform && (isEmpty() || static_cast<int> (chunks.back()->size()) == chunkCapacity))
    {
        const int before = size();
        for (size_t k = 0; k < other.chunks.size(); ++k)
        {
            chunks.push_back (other.chunks[k]);
            // The other list's ends are shifted by the old size: after 512 regions, an end of 256
            // becomes 768. uniform stays true because only the newly added last run can be short.
            ends.push_back (before + other.ends[k]);
        }
        return;
    }
    for (const auto& region : other)
        add (region);
}

void SampleMapRegionList::addArray (std::initializer_list<SampleMapRegion> regions)
{
    for (const auto& region : regions)
        add (region);
}

void SampleMapRegionList::addArray (const SampleMapRegion* regions, int numRegions)
{
    ensureStorageAllocated (size() + std::max (0, numRegions));
    for (int i = 0; i < numRegions; ++i)
        add (regions[i]);
}

void SampleMapRegionList::remove (int index)
{
    if (index < 0 || index >= size())
        return;
    const int chunk = chunkOf (index);
    auto& held = writableChunk (chunk);
    held.erase (held.begin() + (index - chunkStart (chunk)));
    reindex();
}

SampleMapRegion SampleMapRegionList::removeAndReturn (int index)
{
    if (index < 0 || index >= size())
        return {};
    // Copied out before remove shifts the later regions down. The const access avoids asking for a
    // writable run just to read.
    SampleMapRegion removed = std::as_const (*this).getReference (index);
    remove (index);
    return removed;
}

void SampleMapRegionList::removeLast (int howMany)
{
    jassert (howMany >= 0);
    howMany = std::min (howMany, size());
    if (howMany > 0)
        removeRange (size() - howMany, howMany);
}

void SampleMapRegionList::removeRange (int start, int numToRemove)
{
    const int total = size();
    // The end is worked out from the unclamped start, so start -5 with 10 to remove takes only
    // regions 0 to 4.
    const int endIndex = juce::jlimit (0, total, start + numToRemove);
    start = juce::jlimit (0, total, start);
    if (endIndex <= start)
        return;
    if (start == 0 && endIndex == total)
    {
        clear();
        return;
    }

    const int first = chunkOf (start);
    // A range within one run is erased directly, so at most one shared run is copied and no new
    // run is made.
    if (first == chunkOf (endIndex - 1))
    {
        const int chunkBegin = chunkStart (first);
        auto& held = writableChunk (first);
        held.erase (held.begin() + (start - chunkBegin), held.begin() + (endIndex - chunkBegin));
        reindex();
        return;
    }

    const int from = splitAt (start);
    // The second split lies after the first, so from stays valid. Removing 500 from 100 in a list
    // of 1000 with full runs gives from 1 and to 4, and the runs between hold 156, 256 and 88.
    const int to = splitAt (endIndex);
    chunks.erase (chunks.begin() + from, chunks.begin() + to);
    reindex();
}

void SampleMapRegionList::clear() noexcept
{
    chunks.clear();
    ends.clear();
    uniform = true;
}

void SampleMapRegionList::resize (int newSize)
{
    newSize = std::max (0, newSize);
    if (newSize < size())
        removeRange (newSize, size() - newSize);
    while (size() < newSize)
        add (SampleMapRegion());
}

void SampleMapRegionList::ensureStorageAllocated (int numRegions)
{
    // Reserves slots for run pointers and ends, not for regions: 600 regions ask for 600 / 256 + 1
    // = 3.
    const auto wanted = (size_t) (std::max (0, numRegions) / chunkCapacity + 1);
    chunks.reserve (wanted);
    ends.reserve (wanted);
}

void SampleMapRegionList::swapWith (SampleMapRegionList& other) noexcept
{
    // The three members describe one another and must change hands together; no run is copied and
    // no holder count changes.
    chunks.swap (other.chunks);
    ends.swap (other.ends);
    std::swap (uniform, other.uniform);
}
