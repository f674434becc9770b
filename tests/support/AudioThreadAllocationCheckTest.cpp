#include "support/AudioThreadAllocationCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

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
        struct alignas (64) Wide { float v[16]; };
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
        sink = v.data();
    });
    other.join();
    EXPECT_FALSE (isMarkedAudioThread());
    EXPECT_EQ (counts().allocations, 1);
    EXPECT_EQ (counts().frees, 1);
    resetCounts();
}
} // namespace
