#pragma once

#include <cstddef>
#include <cstdint>

// Which hooks the build has: none of the C library's under a sanitizer, whose runtime
// owns those entry points, and only with glibc. The tests of a hook a build lacks are
// not built there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_ALLOCATION_CHECK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVANE_ALLOCATION_CHECK_UNDER_SANITIZER 1
#endif
#endif

#if ! defined(CORVANE_ALLOCATION_CHECK_UNDER_SANITIZER) && defined(__GLIBC__)
#define CORVANE_ALLOCATION_CHECK_MALLOC_HOOK 1
#define CORVANE_ALLOCATION_CHECK_LOCK_HOOK 1
#endif

// Counts heap allocations and frees made on threads marked as audio threads, so that a
// test can show that real-time code neither allocates nor frees.
//
// The test executable replaces the global operator new and delete (every form: plain,
// array, nothrow, aligned, sized) and, in normal builds, malloc, calloc, realloc, free,
// aligned_alloc, posix_memalign and memalign, forwarding to the C library. A thread
// counts only while an AudioThreadMark lives on it; every other thread pays one
// thread-local test per call.
//
// Sanitizer builds (address, thread, memory): the sanitizer runtime owns malloc and
// friends, so the malloc hook compiles out and only operator new and delete are
// counted. mallocHookActive() reports which form is built.
//
// Locks and waits are counted the same way (ExpectNoAudioThreadLocks below): in normal
// glibc builds the test executable also replaces pthread_mutex_lock, trylock, timedlock
// and clocklock, every pthread_rwlock_*lock, pthread_spin_lock and trylock, sem_wait,
// trywait, timedwait and clockwait, pthread_cond_wait, timedwait and clockwait, and
// syscall (its futex waits and lock operations, which libstdc++'s atomic waits and
// semaphores use), forwarding each to the C library. A lock taken without contention
// counts too: what matters is that the audio thread could have had to wait. Sanitizer
// builds leave these to the sanitizer's own interceptors (lockHookActive() is false).
// A spin lock built from atomics alone (libstdc++ 12's std::atomic<std::shared_ptr>)
// calls none of these while uncontended and is not seen.
//
// Use: build everything the audio thread needs first, then
//     ExpectNoAudioThreadAllocations check ("the engine's callback");
//     AudioThreadRunner audio ([&] { callback.render (buffer); }); // support/AudioThreadRunner.h
//     ... send requests, audio.waitForBlocks (n) ...
//     audio.stop();
// and the check fails the test when it goes out of scope. Name such tests with
// "AudioThread" so that thread-sanitizer runs can pick them out.
namespace audio_thread_allocation_check
{
struct Counts
{
    int64_t allocations = 0;         // operator new of any form, or a C allocation
    int64_t frees = 0;               // operator delete of a non-null pointer, or a C free
    size_t firstAllocationBytes = 0; // size of the first allocation counted since the reset
};

// Marks the current thread as an audio thread for its lifetime. Nestable.
class AudioThreadMark
{
public:
    AudioThreadMark() noexcept;
    ~AudioThreadMark();
    AudioThreadMark (const AudioThreadMark&) = delete;
    AudioThreadMark& operator= (const AudioThreadMark&) = delete;
};

bool isMarkedAudioThread() noexcept;

// Whether malloc and free are counted too (false in sanitizer builds).
bool mallocHookActive() noexcept;

// Counts since the last reset, over all marked threads. Any thread.
Counts counts() noexcept;
void resetCounts() noexcept;

// Locks and waits taken on marked threads since the last lock reset. Any thread.
struct LockCounts
{
    int64_t locks = 0;               // a lock, try-lock or wait of any kind listed above
    const char* firstLock = nullptr; // the entry point of the first one, e.g. "pthread_mutex_lock"
};

// Whether locks and waits are counted (false in sanitizer builds and off glibc).
bool lockHookActive() noexcept;
LockCounts lockCounts() noexcept;
void resetLockCounts() noexcept;

// Resets the counts when made and, when destroyed, fails the current test if any
// allocation or free was counted meanwhile, naming what was seen. Make it on the test
// thread before the audio thread starts, and let it go after that thread has stopped.
class ExpectNoAudioThreadAllocations
{
public:
    explicit ExpectNoAudioThreadAllocations (const char* what = "audio thread");
    ~ExpectNoAudioThreadAllocations();
    ExpectNoAudioThreadAllocations (const ExpectNoAudioThreadAllocations&) = delete;
    ExpectNoAudioThreadAllocations& operator= (const ExpectNoAudioThreadAllocations&) = delete;

private:
    const char* description;
};

// As ExpectNoAudioThreadAllocations, for locks and waits: resets the lock counts when
// made and, when destroyed, fails the current test if a marked thread took a lock or
// waited meanwhile, naming the first entry point seen.
class ExpectNoAudioThreadLocks
{
public:
    explicit ExpectNoAudioThreadLocks (const char* what = "audio thread");
    ~ExpectNoAudioThreadLocks();
    ExpectNoAudioThreadLocks (const ExpectNoAudioThreadLocks&) = delete;
    ExpectNoAudioThreadLocks& operator= (const ExpectNoAudioThreadLocks&) = delete;

private:
    const char* description;
};
} // namespace audio_thread_allocation_check
