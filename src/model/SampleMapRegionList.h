#pragma once

#include "model/SampleMapRegion.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The sample map's regions, in order, as runs of about chunkCapacity regions held
// through shared pointers. A copy shares every run with its original and costs one
// pointer a run (300,000 regions: about 1,200); a change through a mutable access
// (non-const getReference, set, insert, remove, a mutable iterator's element) first
// gives the run it touches a copy of its own when another list still shares it. So an
// undo step that holds the map as it was before a one-region edit holds one run of its
// own, not the whole map. Const access never copies.
//
// The interface is juce::Array's, as far as the application uses it. A mutable
// iteration copies every shared run it reaches: code that only reads iterates a const
// list (std::as_const). One list is used from one thread at a time; copies may go to
// other threads.
class SampleMapRegionList
{
public:
    using value_type = SampleMapRegion;
    static constexpr int chunkCapacity = 256;

    template <bool isConst>
    class Iterator;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    SampleMapRegionList() = default;
    SampleMapRegionList (const SampleMapRegionList&) = default;
    SampleMapRegionList (SampleMapRegionList&& other) noexcept { swapWith (other); }
    SampleMapRegionList& operator= (const SampleMapRegionList&) = default;
    SampleMapRegionList& operator= (SampleMapRegionList&& other) noexcept
    {
        if (this != &other)
        {
            chunks = std::move (other.chunks);
            ends = std::move (other.ends);
            uniform = other.uniform;
            other.clear();
        }
        return *this;
    }
    // Copies the regions (a plain array shares nothing with a list).
    SampleMapRegionList (const juce::Array<SampleMapRegion>& regions); // NOLINT: implicit, as juce::Array converts
    SampleMapRegionList (std::initializer_list<SampleMapRegion> regions);
    SampleMapRegionList (const SampleMapRegion* regions, int numRegions);

    juce::Array<SampleMapRegion> toArray() const;

    int size() const noexcept { return ends.empty() ? 0 : ends.back(); }
    bool isEmpty() const noexcept { return ends.empty(); }

    // As juce::Array: a copy; a default region for an index out of range.
    SampleMapRegion operator[] (int index) const;
    SampleMapRegion getUnchecked (int index) const { return getReference (index); }
    SampleMapRegion getFirst() const { return isEmpty() ? SampleMapRegion() : getReference (0); }
    SampleMapRegion getLast() const { return isEmpty() ? SampleMapRegion() : getReference (size() - 1); }
    const SampleMapRegion& getReference (int index) const noexcept;
    // Gives the run holding the region a copy of its own first when it is shared.
    SampleMapRegion& getReference (int index);

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    const_iterator cbegin() const noexcept;
    const_iterator cend() const noexcept;
    iterator begin() noexcept;
    iterator end() noexcept;

    void add (const SampleMapRegion& region);
    void add (SampleMapRegion&& region);
    // An index out of range adds at the end, as juce::Array does.
    void insert (int index, const SampleMapRegion& region);
    void insertArray (int index, const SampleMapRegion* regions, int numRegions);
    void insertArray (int index, const SampleMapRegionList& regions);
    void insertMultiple (int index, const SampleMapRegion& region, int count);
    void set (int index, const SampleMapRegion& region);
    // Exchanges two regions; out of range: nothing, as juce::Array.
    void swap (int index1, int index2);
    void addArray (const SampleMapRegionList& other);
    void addArray (const juce::Array<SampleMapRegion>& other) { addArray (other.begin(), other.size()); }
    void addArray (std::initializer_list<SampleMapRegion> regions);
    void addArray (const SampleMapRegion* regions, int numRegions);

    // Out of range: nothing, as juce::Array.
    void remove (int index);
    SampleMapRegion removeAndReturn (int index);
    void removeLast (int howMany = 1);
    void removeRange (int start, int numToRemove);
    template <typename Predicate>
    int removeIf (Predicate&& predicate);
    void clear() noexcept;
    void clearQuick() noexcept { clear(); }
    void resize (int newSize);
    void ensureStorageAllocated (int numRegions);
    void swapWith (SampleMapRegionList& other) noexcept;

    //==============================================================================
    // The runs as shared records: what holds memory of its own and what two lists share.
    int getNumChunks() const noexcept { return static_cast<int> (chunks.size()); }
    const void* getChunkIdentity (int chunk) const noexcept { return chunks[(size_t) chunk].get(); }
    int getChunkSize (int chunk) const noexcept { return static_cast<int> (chunks[(size_t) chunk]->size()); }

    // Whether every region of `a` and `b` (the same count) passes `same`, skipping the
    // runs the two lists share at the same place without looking at them.
    template <typename Same>
    static bool allRegionsMatch (const SampleMapRegionList& a, const SampleMapRegionList& b, Same&& same);
    // Calls visit (index, regionOfA, regionOfB) for every index of two lists of one
    // count, but the runs they share at the same place, until it returns false; false then.
    template <typename Visit>
    static bool visitUnsharedPairs (const SampleMapRegionList& a, const SampleMapRegionList& b, Visit&& visit);

    // How many runs any list has copied to change them, since the program started
    // (any thread); what tests and benchmarks read to see what an edit costs.
    static std::uint64_t getChunkCopyCount() noexcept { return chunkCopies.load (std::memory_order_relaxed); }

private:
    using Chunk = std::vector<SampleMapRegion>;

    // A run shared by the lists that hold it, with a count of its holders. A list
    // writes a run in place only while it is the run's one holder; a holder that let
    // the run go on another thread did so with release order, and the check reads the
    // count with acquire order, so that holder's reads of the run happen before the
    // write.
    class ChunkPtr
    {
    public:
        ChunkPtr() noexcept = default;
        ChunkPtr (const ChunkPtr& other) noexcept : held (other.held)
        {
            if (held != nullptr)
                held->holders.fetch_add (1, std::memory_order_relaxed);
        }
        ChunkPtr (ChunkPtr&& other) noexcept : held (std::exchange (other.held, nullptr)) {}
        ChunkPtr& operator= (ChunkPtr other) noexcept
        {
            std::swap (held, other.held);
            return *this;
        }
        ~ChunkPtr() { release(); }

        static ChunkPtr make()
        {
            ChunkPtr run;
            run.held = new Held();
            return run;
        }

        Chunk* get() const noexcept { return held != nullptr ? &held->regions : nullptr; }
        Chunk& operator*() const noexcept { return held->regions; }
        Chunk* operator->() const noexcept { return &held->regions; }
        // Whether no other list holds the run: this list may write it then.
        bool isOnlyHolder() const noexcept { return held->holders.load (std::memory_order_acquire) == 1; }

    private:
        struct Held
        {
            Chunk regions;
            std::atomic<int> holders { 1 };
        };

        void release() noexcept
        {
            if (held != nullptr && held->holders.fetch_sub (1, std::memory_order_acq_rel) == 1)
                delete held;
            held = nullptr;
        }

        Held* held = nullptr;
    };

    // The run holding the index, and its first index.
    int chunkOf (int index) const noexcept;
    int chunkStart (int chunk) const noexcept { return chunk == 0 ? 0 : ends[(size_t) chunk - 1]; }
    Chunk& writableChunk (int chunk);
    // Counts again where each run ends and whether every run but the last is full.
    void reindex();
    // Makes a run start at index (splitting the run it falls in); returns that run.
    int splitAt (int index);

    std::vector<ChunkPtr> chunks;
    std::vector<int> ends; // ends[k]: the count of regions in runs 0..k
    bool uniform = true;   // every run but the last holds chunkCapacity regions

    static std::atomic<std::uint64_t> chunkCopies;
};

//==============================================================================
template <bool isConst>
class SampleMapRegionList::Iterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = SampleMapRegion;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<isConst, const SampleMapRegion&, SampleMapRegion&>;
    using pointer = std::conditional_t<isConst, const SampleMapRegion*, SampleMapRegion*>;
    using List = std::conditional_t<isConst, const SampleMapRegionList, SampleMapRegionList>;

    Iterator() = default;
    Iterator (List* l, int i) noexcept : list (l), index (i) {}
    // A mutable iterator reads as a const one.
    template <bool c = isConst, typename = std::enable_if_t<c>>
    Iterator (const Iterator<false>& other) noexcept : list (other.list), index (other.index)
    {
    }

    reference operator*() const
    {
        if (index < cacheStart || index >= cacheEnd)
            fill();
        return cacheBase[index - cacheStart];
    }
    pointer operator->() const { return &**this; }
    reference operator[] (difference_type n) const { return *(*this + n); }

    Iterator& operator++() noexcept
    {
        ++index;
        return *this;
    }
    Iterator operator++ (int) noexcept
    {
        auto old = *this;
        ++index;
        return old;
    }
    Iterator& operator--() noexcept
    {
        --index;
        return *this;
    }
    Iterator operator-- (int) noexcept
    {
        auto old = *this;
        --index;
        return old;
    }
    Iterator& operator+= (difference_type n) noexcept
    {
        index += static_cast<int> (n);
        return *this;
    }
    Iterator& operator-= (difference_type n) noexcept
    {
        index -= static_cast<int> (n);
        return *this;
    }
    friend Iterator operator+ (Iterator it, difference_type n) noexcept { return it += n; }
    friend Iterator operator+ (difference_type n, Iterator it) noexcept { return it += n; }
    friend Iterator operator- (Iterator it, difference_type n) noexcept { return it -= n; }
    friend difference_type operator- (const Iterator& a, const Iterator& b) noexcept { return a.index - b.index; }
    friend bool operator== (const Iterator& a, const Iterator& b) noexcept { return a.index == b.index; }
    friend bool operator!= (const Iterator& a, const Iterator& b) noexcept { return a.index != b.index; }
    friend bool operator<(const Iterator& a, const Iterator& b) noexcept { return a.index < b.index; }
    friend bool operator> (const Iterator& a, const Iterator& b) noexcept { return a.index > b.index; }
    friend bool operator<= (const Iterator& a, const Iterator& b) noexcept { return a.index <= b.index; }
    friend bool operator>= (const Iterator& a, const Iterator& b) noexcept { return a.index >= b.index; }

private:
    friend class SampleMapRegionList;
    template <bool>
    friend class Iterator;

    void fill() const
    {
        const int chunk = list->chunkOf (index);
        cacheStart = list->chunkStart (chunk);
        cacheEnd = list->ends[(size_t) chunk];
        if constexpr (isConst)
            cacheBase = list->chunks[(size_t) chunk]->data();
        else
            cacheBase = list->writableChunk (chunk).data();
    }

    List* list = nullptr;
    int index = 0;
    // The run the last element came from.
    mutable pointer cacheBase = nullptr;
    mutable int cacheStart = 0, cacheEnd = 0;
};

inline SampleMapRegionList::const_iterator SampleMapRegionList::begin() const noexcept { return { this, 0 }; }
inline SampleMapRegionList::const_iterator SampleMapRegionList::end() const noexcept { return { this, size() }; }
inline SampleMapRegionList::const_iterator SampleMapRegionList::cbegin() const noexcept { return { this, 0 }; }
inline SampleMapRegionList::const_iterator SampleMapRegionList::cend() const noexcept { return { this, size() }; }
inline SampleMapRegionList::iterator SampleMapRegionList::begin() noexcept { return { this, 0 }; }
inline SampleMapRegionList::iterator SampleMapRegionList::end() noexcept { return { this, size() }; }

inline int SampleMapRegionList::chunkOf (int index) const noexcept
{
    if (uniform)
        return index / chunkCapacity;
    int low = 0, high = static_cast<int> (ends.size()) - 1;
    while (low < high)
    {
        const int mid = (low + high) / 2;
        if (ends[(size_t) mid] <= index)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

inline const SampleMapRegion& SampleMapRegionList::getReference (int index) const noexcept
{
    jassert (index >= 0 && index < size());
    const int chunk = chunkOf (index);
    return (*chunks[(size_t) chunk])[(size_t) (index - chunkStart (chunk))];
}

template <typename Predicate>
int SampleMapRegionList::removeIf (Predicate&& predicate)
{
    int removed = 0;
    for (int i = size(); --i >= 0;)
    {
        if (predicate (std::as_const (*this).getReference (i)))
        {
            remove (i);
            ++removed;
        }
    }
    return removed;
}

template <typename Visit>
bool SampleMapRegionList::visitUnsharedPairs (const SampleMapRegionList& a, const SampleMapRegionList& b, Visit&& visit)
{
    jassert (a.size() == b.size());
    const int count = std::min (a.size(), b.size());
    size_t ka = 0, kb = 0;
    for (int i = 0; i < count;)
    {
        while (a.ends[ka] <= i)
            ++ka;
        while (b.ends[kb] <= i)
            ++kb;
        const int startA = a.chunkStart (static_cast<int> (ka)), startB = b.chunkStart (static_cast<int> (kb));
        const auto& chunkA = *a.chunks[ka];
        const auto& chunkB = *b.chunks[kb];
        if (&chunkA == &chunkB && startA == i && startB == i)
        {
            i = a.ends[ka];
            continue;
        }
        const int runEnd = std::min (a.ends[ka], b.ends[kb]);
        for (; i < runEnd; ++i)
            if (! visit (i, chunkA[(size_t) (i - startA)], chunkB[(size_t) (i - startB)]))
                return false;
    }
    return true;
}

template <typename Same>
bool SampleMapRegionList::allRegionsMatch (const SampleMapRegionList& a, const SampleMapRegionList& b, Same&& same)
{
    return a.size() == b.size()
           && visitUnsharedPairs (a, b, [&same] (int, const SampleMapRegion& x, const SampleMapRegion& y)
                                  { return same (x, y); });
}
