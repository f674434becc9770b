#pragma once

// Working memory for the mapping transforms' temporary lists. On a large map those lists
// are megabytes, and the C library hands a block that large back to the system when it is
// freed: the next transform then takes fresh pages, each of which costs a page fault on
// first use: on a map of 160,000 regions those faults took nine tenths of a transform's
// time. Large blocks are therefore kept after use, per thread (up to 96 MB, freed
// when the thread ends), and handed out again; small ones come from the heap as usual.
// Any thread; each keeps its own blocks.

#include <cstddef>
#include <new>
#include <vector>

namespace sample_map_remap_operations
{
namespace transform_scratch
{
// At least `bytes` of memory aligned for any scalar; never null (throws std::bad_alloc).
void* take (std::size_t bytes);
// A block from take() with the same `bytes`, kept for reuse (up to a bound) or freed.
void give (void* block, std::size_t bytes) noexcept;
} // namespace transform_scratch

template <typename T>
struct ScratchAllocator
{
    using value_type = T;

    ScratchAllocator() noexcept = default;
    template <typename U>
    ScratchAllocator (const ScratchAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n) { return static_cast<T*> (transform_scratch::take (n * sizeof (T))); }
    void deallocate (T* p, std::size_t n) noexcept { transform_scratch::give (p, n * sizeof (T)); }

    template <typename U>
    bool operator== (const ScratchAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!= (const ScratchAllocator<U>&) const noexcept
    {
        return false;
    }
};

// A temporary list of a transform, in reused memory.
template <typename T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;
} // namespace sample_map_remap_operations
