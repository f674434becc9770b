#include "model/files/LargeBufferHint.h"

#include <cstdint>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace large_buffer_hint
{
namespace
{
#if defined(__linux__)
// The whole pages of the given size inside the buffer, as a start and a length (0:
// none).
std::pair<uintptr_t, size_t> wholePagesInside (const void* data, size_t bytes, uintptr_t pageSize) noexcept
{
    const auto begin = reinterpret_cast<uintptr_t> (data);
    const auto first = (begin + pageSize - 1) & ~(pageSize - 1);
    const auto end = (begin + bytes) & ~(pageSize - 1);
    if (data == nullptr || end <= first)
        return { 0, 0 };
    return { first, (size_t) (end - first) };
}
#endif
} // namespace

void adviseHugePages ([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t hugePage = uintptr_t (2) << 20;

    // Only whole huge pages inside the buffer can be advised.
    if (const auto [first, length] = wholePagesInside (data, bytes, hugePage); length > 0)
        madvise (reinterpret_cast<void*> (first), length, MADV_HUGEPAGE);
#endif
}

void adviseFreshHugePages ([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t hugePage = uintptr_t (2) << 20;

    if (const auto [first, length] = wholePagesInside (data, bytes, hugePage); length > 0)
    {
        // Small pages already there stay small until they are dropped.
        madvise (reinterpret_cast<void*> (first), length, MADV_DONTNEED);
        madvise (reinterpret_cast<void*> (first), length, MADV_HUGEPAGE);
    }
#endif
}

void populate ([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Pages shared with the memory around the buffer are left to fault as before.
    // Kernels before 5.14 refuse the request (EINVAL) and the pages fault as usual.
    const auto pageSize = (uintptr_t) sysconf (_SC_PAGESIZE);
    if (const auto [first, length] = wholePagesInside (data, bytes, pageSize); length > 0)
        madvise (reinterpret_cast<void*> (first), length, MADV_POPULATE_WRITE);
#endif
}

void releaseFreeMemory() noexcept
{
#if defined(__GLIBC__)
    malloc_trim (0);
#endif
}
} // namespace large_buffer_hint
