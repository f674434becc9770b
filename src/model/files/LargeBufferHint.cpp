#include "model/files/LargeBufferHint.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace large_buffer_hint
{
void adviseHugePages ([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t hugePage = uintptr_t (2) << 20;

    // Only whole huge pages inside the buffer can be advised.
    const auto begin = reinterpret_cast<uintptr_t> (data);
    const auto first = (begin + hugePage - 1) & ~(hugePage - 1);
    const auto end = (begin + bytes) & ~(hugePage - 1);

    if (data != nullptr && end > first)
        madvise (reinterpret_cast<void*> (first), end - first, MADV_HUGEPAGE);
#endif
}
} // namespace large_buffer_hint
