#include "support/AudioThreadAllocationCheck.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
using namespace audio_thread_allocation_check;

// Stores keep the compiler from dropping an allocation whose result is unused.
void* volatile sink = nullptr;

TEST (AudioThreadAllocationCheck, CountsOnlyOnMarkedThreads)
{
    resetCounts();
    {
        auto unmarked = std::make_unique<int> (1);
        sink = unmarked.get();
    }
    EXPECT_EQ (counts().allocations, 0);
    EXPECT_EQ (counts().frees, 0);

    {
        AudioThreadMark mark;
        EXPECT_TRUE (isMarkedAudioThread());
        auto* p = new int (7);
        sink = p;
        delete p;
        auto* a = new double[5];
        sink = a;
        delete[] a;
        struct alignas (64) Wide
        {
            float v[16];
        };
        auto* w = new Wide();
        sink = w;
        delete w;
        auto* n = new (std::nothrow) int (3);
        sink = n;
        delete n;
    }
    EXPECT_FALSE (isMarkedAudioThread());
    EXPECT_EQ (counts().allocations, 4);
    EXPECT_EQ (counts().frees, 4);
    EXPECT_EQ (counts().firstAllocationBytes, sizeof (int));
}

TEST (AudioThreadAllocationCheck, CountsTheCAllocatorWhenTheHookIsBuilt)
{
    resetCounts();
    {
        AudioThreadMark mark;
        void* p = std::malloc (100);
        sink = p;
        p = std::realloc (p, 200);
        sink = p;
        std::free (p);
        void* c = std::calloc (4, 8);
        sink = c;
        std::free (c);
    }
    if (mallocHookActive())
    {
        // malloc, realloc (as one allocation and one free), calloc; free twice.
        EXPECT_EQ (counts().allocations, 3);
        EXPECT_EQ (counts().frees, 3);
    }
    else
    {
        // Sanitizer builds: the sanitizer owns malloc; only operator new is counted.
        EXPECT_EQ (counts().allocations, 0);
    }
}

TEST (AudioThreadAllocationCheck, MarksNestAndStayOnTheirThread)
{
    resetCounts();
    std::thread other ([]
                       {
        AudioThreadMark outer;
        {
            AudioThreadMark inner;
        }
        EXPECT_TRUE (isMarkedAudioThread());
        std::vector<int> v (10);
        sink = v.data(); });
    other.join();
    EXPECT_FALSE (isMarkedAudioThread());
    EXPECT_EQ (counts().allocations, 1);
    EXPECT_EQ (counts().frees, 1);
    resetCounts();
}

// Each way real-time code could come to wait, taken once on a marked thread: each is
// counted once, under the entry point named. Nothing is contended, so nothing waits
// for long; an uncontended lock counts all the same.
#if defined(CORVANE_ALLOCATION_CHECK_LOCK_HOOK)
TEST (AudioThreadAllocationCheck, CountsEveryKindOfLockAndWaitOnMarkedThreadsOnly)
{
    std::mutex mutex;
    std::timed_mutex timedMutex;
    std::shared_mutex sharedMutex;
    std::condition_variable condition;
    std::counting_semaphore<1> semaphore (0);
    pthread_spinlock_t spin;
    pthread_spin_init (&spin, PTHREAD_PROCESS_PRIVATE);
    std::shared_ptr<int> shared = std::make_shared<int> (5);
    int futexWord = 0;

    struct Case
    {
        const char* what;
        const char* firstEntryPoint; // as the check names it
        int atLeast;                 // locks and waits counted
        std::function<void()> take;
    };
    const std::vector<Case> cases {
        { "std::mutex", "pthread_mutex_lock", 1, [&]
          { mutex.lock(); mutex.unlock(); } },
        { "std::mutex::try_lock", "pthread_mutex_trylock", 1, [&]
          { if (mutex.try_lock()) mutex.unlock(); } },
        { "std::timed_mutex::try_lock_for", "pthread_mutex_clocklock", 1,
          [&]
          { if (timedMutex.try_lock_for (std::chrono::milliseconds (1))) timedMutex.unlock(); } },
        { "std::shared_mutex, shared", "pthread_rwlock_rdlock", 1, [&]
          { sharedMutex.lock_shared(); sharedMutex.unlock_shared(); } },
        { "std::shared_mutex, exclusive", "pthread_rwlock_wrlock", 1, [&]
          { sharedMutex.lock(); sharedMutex.unlock(); } },
        { "pthread_spin_lock", "pthread_spin_lock", 1, [&]
          { pthread_spin_lock (&spin); pthread_spin_unlock (&spin); } },
        // libstdc++ 12 guards the free atomic functions on a shared_ptr with a mutex.
        { "std::atomic_load of a shared_ptr", "pthread_mutex_lock", 1, [&]
          { auto copy = std::atomic_load (&shared); (void) copy; } },
        // The mutex, then a wait on a clock until the deadline (nothing notifies).
        { "std::condition_variable::wait_for", "pthread_mutex_lock", 2, [&]
          {
              std::unique_lock<std::mutex> hold (mutex);
              condition.wait_for (hold, std::chrono::microseconds (100));
          } },
        // libstdc++ 12's semaphores wait on a futex through syscall.
        { "std::counting_semaphore::try_acquire_for", "futex wait", 1, [&]
          { (void) semaphore.try_acquire_for (std::chrono::microseconds (100)); } },
        // A value that differs returns at once, but the call is a wait all the same.
        { "a futex wait", "futex wait", 1, [&]
          { syscall (SYS_futex, &futexWord, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        resetLockCounts();
        c.take(); // unmarked: not counted
        EXPECT_EQ (lockCounts().locks, 0);

        std::thread marked ([&]
                            {
            AudioThreadMark mark;
            c.take(); });
        marked.join();
        const auto seen = lockCounts();
        EXPECT_GE (seen.locks, c.atLeast);
        ASSERT_NE (seen.firstLock, nullptr);
        EXPECT_EQ (std::string (seen.firstLock), c.firstEntryPoint);
    }

    // What never waits is not counted: atomics, a futex wake, a semaphore with a count.
    resetLockCounts();
    std::thread marked ([&]
                        {
        AudioThreadMark mark;
        std::atomic<int> value { 1 };
        value.fetch_add (1);
        syscall (SYS_futex, &futexWord, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        semaphore.release();
        (void) semaphore.try_acquire(); });
    marked.join();
    EXPECT_EQ (lockCounts().locks, 0) << lockCounts().firstLock;
    pthread_spin_destroy (&spin);
}
#endif

// The check's own verdict: a lock on a marked thread fails the test, naming it.
#if defined(CORVANE_ALLOCATION_CHECK_LOCK_HOOK)
TEST (AudioThreadAllocationCheck, ExpectNoLocksFailsOnALockTakenByTheAudioThread)
{
    std::mutex mutex;
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter (::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        ExpectNoAudioThreadLocks check ("the marked thread");
        std::thread marked ([&]
                            {
            AudioThreadMark mark;
            const std::lock_guard<std::mutex> hold (mutex); });
        marked.join();
    }
    ASSERT_EQ (failures.size(), 1);
    EXPECT_NE (std::string (failures.GetTestPartResult (0).message()).find ("the marked thread took a lock or waited (first: pthread_mutex_lock)"),
               std::string::npos)
        << failures.GetTestPartResult (0).message();
}
#endif
} // namespace
