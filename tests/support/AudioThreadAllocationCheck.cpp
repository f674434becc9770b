#include "support/AudioThreadAllocationCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define CORVANE_ALLOCATION_CHECK_UNDER_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define CORVANE_ALLOCATION_CHECK_UNDER_SANITIZER 1
 #endif
#endif

#if ! defined(CORVANE_ALLOCATION_CHECK_UNDER_SANITIZER) && defined(__GLIBC__)
 #define CORVANE_ALLOCATION_CHECK_MALLOC_HOOK 1
#endif

namespace audio_thread_allocation_check
{
namespace
{
// Constant-initialised, so reading them never allocates (not even the first time on a
// thread) and they work before main and after static destruction.
thread_local int markDepth = 0;
std::atomic<int64_t> allocationCount { 0 };
std::atomic<int64_t> freeCount { 0 };
std::atomic<size_t> firstBytes { 0 };

inline void noteAllocation (size_t bytes) noexcept
{
    if (markDepth <= 0)
        return;
    if (allocationCount.fetch_add (1, std::memory_order_relaxed) == 0)
        firstBytes.store (bytes == 0 ? 1 : bytes, std::memory_order_relaxed);
}

inline void noteFree (const void* pointer) noexcept
{
    if (markDepth > 0 && pointer != nullptr)
        freeCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

AudioThreadMark::AudioThreadMark() noexcept { ++markDepth; }
AudioThreadMark::~AudioThreadMark() { --markDepth; }

bool isMarkedAudioThread() noexcept { return markDepth > 0; }

bool mallocHookActive() noexcept
{
#if defined(CORVANE_ALLOCATION_CHECK_MALLOC_HOOK)
    return true;
#else
    return false;
#endif
}

Counts counts() noexcept
{
    return { allocationCount.load(), freeCount.load(), firstBytes.load() };
}

void resetCounts() noexcept
{
    allocationCount.store (0);
    freeCount.store (0);
    firstBytes.store (0);
}

ExpectNoAudioThreadAllocations::ExpectNoAudioThreadAllocations (const char* what) : description (what)
{
    resetCounts();
}

ExpectNoAudioThreadAllocations::~ExpectNoAudioThreadAllocations()
{
    const auto seen = counts();
    EXPECT_EQ (seen.allocations, 0) << description << " allocated (first allocation: " << seen.firstAllocationBytes << " bytes)";
    EXPECT_EQ (seen.frees, 0) << description << " freed memory";
}

// Used by the replaced functions below.
void countAllocation (size_t bytes) noexcept { noteAllocation (bytes); }
void countFree (const void* pointer) noexcept { noteFree (pointer); }
} // namespace audio_thread_allocation_check

//==============================================================================
// The C allocation functions, forwarded to the C library's own entry points.

#if defined(CORVANE_ALLOCATION_CHECK_MALLOC_HOOK)
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    audio_thread_allocation_check::countAllocation (size);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    audio_thread_allocation_check::countAllocation (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    // A realloc both gives memory and may take it back.
    audio_thread_allocation_check::countAllocation (size);
    audio_thread_allocation_check::countFree (pointer);
    return __libc_realloc (pointer, size);
}

void free (void* pointer)
{
    audio_thread_allocation_check::countFree (pointer);
    __libc_free (pointer);
}

void* memalign (size_t alignment, size_t size)
{
    audio_thread_allocation_check::countAllocation (size);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    audio_thread_allocation_check::countAllocation (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    audio_thread_allocation_check::countAllocation (size);
    void* pointer = __libc_memalign (alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}
#endif

//==============================================================================
// operator new and delete, every replaceable form. With the malloc hook built they go
// straight to the C library, so that one allocation is counted once.

namespace
{
#if defined(CORVANE_ALLOCATION_CHECK_MALLOC_HOOK)
void* rawAllocate (size_t size) noexcept { return __libc_malloc (size); }
void* rawAllocateAligned (size_t alignment, size_t size) noexcept { return __libc_memalign (alignment, size); }
void rawFree (void* pointer) noexcept { __libc_free (pointer); }
#else
void* rawAllocate (size_t size) noexcept { return std::malloc (size); }
void* rawAllocateAligned (size_t alignment, size_t size) noexcept
{
    void* pointer = nullptr;
    return posix_memalign (&pointer, alignment, size) == 0 ? pointer : nullptr;
}
void rawFree (void* pointer) noexcept { std::free (pointer); }
#endif

void* allocateOrNull (size_t size) noexcept
{
    audio_thread_allocation_check::countAllocation (size);
    return rawAllocate (size == 0 ? 1 : size);
}

void* allocateAlignedOrNull (size_t size, std::align_val_t alignment) noexcept
{
    audio_thread_allocation_check::countAllocation (size);
    auto align = static_cast<size_t> (alignment);
    if (align < sizeof (void*))
        align = sizeof (void*);
    return rawAllocateAligned (align, size == 0 ? 1 : size);
}

void* allocate (size_t size)
{
    for (;;)
    {
        if (void* pointer = allocateOrNull (size))
            return pointer;
        auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    for (;;)
    {
        if (void* pointer = allocateAlignedOrNull (size, alignment))
            return pointer;
        auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void release (void* pointer) noexcept
{
    audio_thread_allocation_check::countFree (pointer);
    rawFree (pointer);
}
} // namespace

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new (size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAlignedOrNull (size, alignment); }
void* operator new[] (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAlignedOrNull (size, alignment); }

void operator delete (void* pointer) noexcept { release (pointer); }
void operator delete[] (void* pointer) noexcept { release (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete (void* pointer, size_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, size_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
