/*
 * Replaces the process's allocation, lock and wait entry points with versions that count a call
 * and then forward it. A per-thread depth, raised and lowered by AudioThreadMark, decides whether
 * a call counts; the totals are atomics shared by the whole process. Replaced functions reach the
 * totals through countAllocation, countFree and countLock. The two Expect classes reset their
 * totals when made and compare them with zero when destroyed, so two checks of the same kind must
 * not overlap. Counting must not itself allocate or lock, or it would come back into these
 * functions.
 */
#include "support/AudioThreadAllocationCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(CORVANE_ALLOCATION_CHECK_LOCK_HOOK)
#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#endif

namespace audio_thread_allocation_check
{
namespace
{
// Constant-initialised, so reading them never allocates (not even the first time on a
// thread) and they work before main and after static destruction.
thread_local int markDepth = 0;
// Totals are process-wide, not per thread: an allocation on one marked thread and one on another
// give 2. Only the depth is thread-local.
std::atomic<int64_t> allocationCount { 0 };
std::atomic<int64_t> freeCount { 0 };
// Zero means that nothing has been counted since the reset; noteAllocation keeps a real zero-byte
// request apart from that by storing 1.
std::atomic<size_t> firstBytes { 0 };
std::atomic<int64_t> lockCount { 0 };
// Holds the caller's pointer, not a copy of the text, because copying would allocate. Names passed
// in must therefore stay valid for as long as they can be read; the callers here pass string
// literals.
std::atomic<const char*> firstLockName { nullptr };

// Runs inside malloc and operator new, so it may use nothing that allocates.
inline void noteAllocation (size_t bytes) noexcept
{
    if (markDepth <= 0)
        return;
    // fetch_add returns the value before the addition, so exactly one thread sees 0 after a reset
    // and records its size, even when several marked threads race. Requests of 4 and then 40 bytes
    // leave a count of 2 and a first size of 4.
    if (allocationCount.fetch_add (1, std::memory_order_relaxed) == 0)
        firstBytes.store (bytes == 0 ? 1 : bytes, std::memory_order_relaxed);
}

// Runs inside the lock functions themselves, so it must stay free of locks; the atomics give the
// same first-caller rule as noteAllocation.
inline void noteLock (const char* entryPoint) noexcept
{
    if (markDepth <= 0)
        return;
    if (lockCount.fetch_add (1, std::memory_order_relaxed) == 0)
        firstLockName.store (entryPoint, std::memory_order_relaxed);
}

inline void noteFree (const void* pointer) noexcept
{
    // Freeing null does nothing in C and C++, so it is not held against the audio thread.
    if (markDepth > 0 && pointer != nullptr)
        freeCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

// The depth belongs to the calling thread, so a mark must be destroyed on the thread that made it.
// Two nested marks take it 0, 1, 2, and the thread stays marked until the outer one goes and it is
// back at 0.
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

bool lockHookActive() noexcept
{
#if defined(CORVANE_ALLOCATION_CHECK_LOCK_HOOK)
    return true;
#else
    return false;
#endif
}

LockCounts lockCounts() noexcept
{
    // The two loads are separate, so a marked thread still running can change one between them.
    // Read after joining the marked threads for a matching pair.
    return { lockCount.load(), firstLockName.load() };
}

void resetLockCounts() noexcept
{
    // Zeroing the count also re-arms the capture of the name, since noteLock stores one only when
    // the old count was 0.
    lockCount.store (0);
    firstLockName.store (nullptr);
}

Counts counts() noexcept
{
    // The values follow the field order of Counts: allocations, frees, first size. Reordering the
    // struct would mix them up without a compile error for the first two.
    return { allocationCount.load(), freeCount.load(), firstBytes.load() };
}

void resetCounts() noexcept
{
    // Three separate stores, so a marked thread running meanwhile can leave a mixture, such as a
    // count of 1 with a first size of 0. Reset while no marked thread is active.
    allocationCount.store (0);
    freeCount.store (0);
    firstBytes.store (0);
}

// Keeps the pointer only, so the text must outlive the check.
ExpectNoAudioThreadAllocations::ExpectNoAudioThreadAllocations (const char* what) : description (what)
{
    resetCounts();
}

ExpectNoAudioThreadAllocations::~ExpectNoAudioThreadAllocations()
{
    // Taken once before the expectations, because building a failure message can allocate and
    // free, which would move the totals if this thread were marked.
    const auto seen = counts();
    EXPECT_EQ (seen.allocations, 0) << description << " allocated (first allocation: " << seen.firstAllocationBytes << " bytes)";
    // EXPECT rather than ASSERT, so one run reports both unwanted allocations and unwanted frees.
    EXPECT_EQ (seen.frees, 0) << description << " freed memory";
}

ExpectNoAudioThreadLocks::ExpectNoAudioThreadLocks (const char* what) : description (what)
{
    resetLockCounts();
}

ExpectNoAudioThreadLocks::~ExpectNoAudioThreadLocks()
{
    const auto seen = lockCounts();
    // The name can still be null with a nonzero count if a marked thread is between its increment
    // and its store, hence the fallback text.
    EXPECT_EQ (seen.locks, 0) << description << " took a lock or waited (first: "
                              << (seen.firstLock != nullptr ? seen.firstLock : "none") << ")";
}

// Used by the replaced functions below.
void countLock (const char* entryPoint) noexcept { noteLock (entryPoint); }
void countAllocation (size_t bytes) noexcept { noteAllocation (bytes); }
void countFree (const void* pointer) noexcept { noteFree (pointer); }
} // namespace audio_thread_allocation_check

//==============================================================================
// The C allocation functions, forwarded to the C library's own entry points.

#if defined(CORVANE_ALLOCATION_CHECK_MALLOC_HOOK)
extern "C"
{
    // Declared by hand because the public headers do not offer them. Calling these names instead
    // of malloc and free is what stops the replacements below from calling themselves, and it
    // needs no dlsym lookup, which may itself allocate.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);

    // The request is counted before it is forwarded, so a failed allocation counts too.
    void* malloc (size_t size)
    {
        audio_thread_allocation_check::countAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        // Recorded as the total size: calloc (4, 8) counts as one allocation of 32 bytes.
        audio_thread_allocation_check::countAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        // A realloc both gives memory and may take it back.
        audio_thread_allocation_check::countAllocation (size);
        // Counted even if the block is resized in place. With a null pointer, realloc acts as
        // malloc and adds an allocation but no free.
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
        // A power of two has a single bit set, so clearing the lowest set bit gives 0: 64 & 63 is
        // 0 and passes, while 24 & 23 is 16 and is refused. A refused call is not counted, as no
        // allocation is attempted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        audio_thread_allocation_check::countAllocation (size);
        void* pointer = __libc_memalign (alignment, size);
        // Errors go back as the return value, and the caller's result pointer is left untouched.
        if (pointer == nullptr)
            return ENOMEM;
        *result = pointer;
        return 0;
    }
}
#endif

//==============================================================================
// Locks and waits, forwarded to the C library. The mutex and read-write lock entry
// points go to the library's own aliases; the others are looked up once with dlsym
// (which takes only the C library's internal locks, so it never comes back here).

#if defined(CORVANE_ALLOCATION_CHECK_LOCK_HOOK)
namespace
{
// RTLD_NEXT searches the objects after this one, so it finds the C library's function and not the
// replacement of the same name. Two threads may both find the cache empty; they look up the same
// address, so the second store changes nothing.
template <typename Function>
Function nextDefinition (std::atomic<Function>& cache, const char* name) noexcept
{
    auto function = cache.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        if (function == nullptr)
            std::abort(); // the C library always has these
        cache.store (function, std::memory_order_release);
    }
    return function;
}

// A futex operation that waits or takes a lock (a wake never waits).
bool futexWaits (long operation) noexcept
{
    // The mask removes the private and clock flags, so FUTEX_WAIT_PRIVATE is matched as FUTEX_WAIT
    // and FUTEX_WAKE_PRIVATE falls to the default.
    switch (operation & FUTEX_CMD_MASK)
    {
        case FUTEX_WAIT:
        case FUTEX_LOCK_PI:
        // Counted although it does not block, in line with the pthread try-locks.
        case FUTEX_TRYLOCK_PI:
        case FUTEX_WAIT_BITSET:
        case FUTEX_WAIT_REQUEUE_PI:
        case FUTEX_LOCK_PI2:
            return true;
        default:
            return false;
    }
}
} // namespace

// Expands to a whole function body. The name serves both as the text reported and as the symbol
// looked up, so it must be the exact C name. Each expansion has its own cache, and because that
// static is constant-initialised, it needs no initialisation guard, which could take a lock.
#define CORVANE_FORWARD_LOCK(name, signature, ...)              \
    {                                                           \
        audio_thread_allocation_check::countLock (#name);       \
        static std::atomic<int (*) signature> next { nullptr }; \
        return nextDefinition (next, #name) (__VA_ARGS__);      \
    }

// The C library's own aliases of the mutex and read-write lock entry points. They are
// kept for old binaries only (no default version), so they are named by version here.
extern "C"
{
    // Local names that the .symver lines bind to the library's symbols. The compiler cannot check
    // the pairing, so each signature must match the function it is bound to.
    int corvaneLibcMutexLock (pthread_mutex_t*);
    int corvaneLibcMutexTrylock (pthread_mutex_t*);
    int corvaneLibcRwlockRdlock (pthread_rwlock_t*);
    int corvaneLibcRwlockTryrdlock (pthread_rwlock_t*);
    int corvaneLibcRwlockWrlock (pthread_rwlock_t*);
    int corvaneLibcRwlockTrywrlock (pthread_rwlock_t*);
    __asm__(".symver corvaneLibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
    __asm__(".symver corvaneLibcMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");
    __asm__(".symver corvaneLibcRwlockRdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
    __asm__(".symver corvaneLibcRwlockTryrdlock, __pthread_rwlock_tryrdlock@GLIBC_2.2.5");
    __asm__(".symver corvaneLibcRwlockWrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");
    __asm__(".symver corvaneLibcRwlockTrywrlock, __pthread_rwlock_trywrlock@GLIBC_2.2.5");

    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        // Counted before forwarding, so a thread that blocks here already shows in the total.
        // Unlocking is not replaced and adds nothing.
        audio_thread_allocation_check::countLock ("pthread_mutex_lock");
        return corvaneLibcMutexLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        // Counts whatever the outcome, including when the mutex is busy.
        audio_thread_allocation_check::countLock ("pthread_mutex_trylock");
        return corvaneLibcMutexTrylock (mutex);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* deadline) noexcept
        CORVANE_FORWARD_LOCK (pthread_mutex_timedlock, (pthread_mutex_t*, const struct timespec*), mutex, deadline)

            int pthread_mutex_clocklock (pthread_mutex_t* mutex, clockid_t clock, const struct timespec* deadline) noexcept
        CORVANE_FORWARD_LOCK (pthread_mutex_clocklock, (pthread_mutex_t*, clockid_t, const struct timespec*), mutex, clock, deadline)

            int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        audio_thread_allocation_check::countLock ("pthread_rwlock_rdlock");
        return corvaneLibcRwlockRdlock (lock);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock) noexcept
    {
        audio_thread_allocation_check::countLock ("pthread_rwlock_tryrdlock");
        return corvaneLibcRwlockTryrdlock (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        audio_thread_allocation_check::countLock ("pthread_rwlock_wrlock");
        return corvaneLibcRwlockWrlock (lock);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* lock) noexcept
    {
        audio_thread_allocation_check::countLock ("pthread_rwlock_trywrlock");
        return corvaneLibcRwlockTrywrlock (lock);
    }

    int pthread_rwlock_timedrdlock (pthread_rwlock_t* lock, const struct timespec* deadline) noexcept
        CORVANE_FORWARD_LOCK (pthread_rwlock_timedrdlock, (pthread_rwlock_t*, const struct timespec*), lock, deadline)

            int pthread_rwlock_timedwrlock (pthread_rwlock_t* lock, const struct timespec* deadline) noexcept
        CORVANE_FORWARD_LOCK (pthread_rwlock_timedwrlock, (pthread_rwlock_t*, const struct timespec*), lock, deadline)

            int pthread_rwlock_clockrdlock (pthread_rwlock_t* lock, clockid_t clock, const struct timespec* deadline) noexcept
        CORVANE_FORWARD_LOCK (pthread_rwlock_clockrdlock, (pthread_rwlock_t*, clockid_t, const struct timespec*), lock, clock, deadline)

            int pthread_rwlock_clockwrlock (pthread_rwlock_t* lock, clockid_t clock, const struct timespec* deadline) noexcept
        CORVANE_FORWARD_LOCK (pthread_rwlock_clockwrlock, (pthread_rwlock_t*, clockid_t, const struct timespec*), lock, clock, deadline)

            int pthread_spin_lock (pthread_spinlock_t* lock) noexcept
        CORVANE_FORWARD_LOCK (pthread_spin_lock, (pthread_spinlock_t*), lock)

            int pthread_spin_trylock (pthread_spinlock_t* lock) noexcept
        CORVANE_FORWARD_LOCK (pthread_spin_trylock, (pthread_spinlock_t*), lock)

            int sem_wait (sem_t* semaphore)
                CORVANE_FORWARD_LOCK (sem_wait, (sem_t*), semaphore)

                    int sem_trywait (sem_t* semaphore) noexcept
        CORVANE_FORWARD_LOCK (sem_trywait, (sem_t*), semaphore)

            int sem_timedwait (sem_t* semaphore, const struct timespec* deadline)
                CORVANE_FORWARD_LOCK (sem_timedwait, (sem_t*, const struct timespec*), semaphore, deadline)

                    int sem_clockwait (sem_t* semaphore, clockid_t clock, const struct timespec* deadline)
                        CORVANE_FORWARD_LOCK (sem_clockwait, (sem_t*, clockid_t, const struct timespec*), semaphore, clock, deadline)

                            int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
                                CORVANE_FORWARD_LOCK (pthread_cond_wait, (pthread_cond_t*, pthread_mutex_t*), condition, mutex)

                                    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* deadline)
                                        CORVANE_FORWARD_LOCK (pthread_cond_timedwait, (pthread_cond_t*, pthread_mutex_t*, const struct timespec*), condition, mutex, deadline)

                                            int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const struct timespec* deadline)
                                                CORVANE_FORWARD_LOCK (pthread_cond_clockwait, (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*), condition, mutex, clock, deadline)

        // Every system call passes through here; only futex waits are counted. The arguments
        // are passed on as the six machine words the kernel takes.
        long syscall (long number, ...) noexcept
    {
        va_list arguments;
        va_start (arguments, number);
        long words[6];
        for (auto& word : words)
            word = va_arg (arguments, long);
        va_end (arguments);

        // A futex call passes the address first and the operation second, hence words[1]. Other
        // system calls pass through without being counted.
        if (number == SYS_futex && futexWaits (words[1]))
            audio_thread_allocation_check::countLock ("futex wait");

        // The pointer type stays variadic like the real function, because a variadic function must
        // be called through a matching type.
        static std::atomic<long (*) (long, ...)> next { nullptr };
        return nextDefinition (next, "syscall") (number, words[0], words[1], words[2], words[3], words[4], words[5]);
    }
}

#undef CORVANE_FORWARD_LOCK
#endif

//==============================================================================
// operator new and delete, every replaceable form. With the malloc hook built they go
// straight to the C library, so that one allocation is counted once.

namespace
{
#if defined(CORVANE_ALLOCATION_CHECK_MALLOC_HOOK)
void* rawAllocate (size_t size) noexcept
{
    return __libc_malloc (size);
}
// Takes the alignment first, like memalign, the reverse of allocateAlignedOrNull.
void* rawAllocateAligned (size_t alignment, size_t size) noexcept { return __libc_memalign (alignment, size); }
void rawFree (void* pointer) noexcept { __libc_free (pointer); }
#else
// In this build malloc is not replaced here, so the count made by the caller is again the only
// one.
void* rawAllocate (size_t size) noexcept
{
    return std::malloc (size);
}
void* rawAllocateAligned (size_t alignment, size_t size) noexcept
{
    void* pointer = nullptr;
    // The memory can be given back with plain free, which lets release serve aligned and ordinary
    // blocks alike.
    return posix_memalign (&pointer, alignment, size) == 0 ? pointer : nullptr;
}
void rawFree (void* pointer) noexcept { std::free (pointer); }
#endif

void* allocateOrNull (size_t size) noexcept
{
    audio_thread_allocation_check::countAllocation (size);
    // operator new must return a non-null pointer even for size 0, while malloc (0) may return
    // null, which allocate would take for failure. The count above still receives the size asked
    // for.
    return rawAllocate (size == 0 ? 1 : size);
}

void* allocateAlignedOrNull (size_t size, std::align_val_t alignment) noexcept
{
    audio_thread_allocation_check::countAllocation (size);
    auto align = static_cast<size_t> (alignment);
    // posix_memalign refuses alignments below the size of a pointer, so on a 64-bit system a
    // request for 4 is raised to 8, which still satisfies it.
    if (align < sizeof (void*))
        align = sizeof (void*);
    return rawAllocateAligned (align, size == 0 ? 1 : size);
}

// Follows the standard's loop: try, call the new-handler, try again, and throw once no handler is
// installed. Each try is counted, so a request that fails once and then succeeds adds 2.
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
        // Fetched again on every round, because a handler may install another one or remove
        // itself.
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
// The nothrow forms make one attempt and return null on failure, without calling the new-handler.
void* operator new (size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
// The compiler picks the aligned forms for types aligned beyond the default for new, such as a
// struct with alignas (64).
void* operator new (size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAlignedOrNull (size, alignment); }
void* operator new[] (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAlignedOrNull (size, alignment); }

// Every form of delete ends in release, so each adds one free for a non-null pointer. All forms
// must stay replaced together with the new forms, so that memory goes back to the allocator it
// came from.
void operator delete (void* pointer) noexcept { release (pointer); }
void operator delete[] (void* pointer) noexcept { release (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
// The size is not needed, since the C library finds it from the pointer.
void operator delete (void* pointer, size_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, size_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, size_t, std::align_val_t) noexcept { release (pointer); }
// A new-expression calls the nothrow deletes itself when the constructor throws after a nothrow
// new.
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
