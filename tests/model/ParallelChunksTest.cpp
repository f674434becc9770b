#include "model/ParallelChunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
struct Call
{
    int begin, end;
    std::thread::id thread;
};

std::vector<Call> callsOf (int count, int minimumPerChunk)
{
    std::mutex lock;
    std::vector<Call> calls;
    parallel_chunks::run (count, minimumPerChunk, [&] (int begin, int end)
                          {
        const std::lock_guard<std::mutex> guard (lock);
        calls.push_back ({ begin, end, std::this_thread::get_id() }); });
    std::sort (calls.begin(), calls.end(), [] (const Call& a, const Call& b)
               { return a.begin < b.begin; });
    return calls;
}

// Every index in exactly one chunk, the chunks side by side in order, none smaller
// than the minimum, and no more of them than the count allows.
TEST (ParallelChunks, ChunksCoverEveryIndexOnceAndKeepTheirMinimumSize)
{
    const struct
    {
        int count, minimum;
    } cases[] = { { 1, 1 }, { 7, 1 }, { 100, 1 }, { 1999, 2000 }, { 2000, 2000 }, { 3999, 2000 }, { 4000, 2000 }, { 100000, 2000 }, { 100003, 7 }, { 37, 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.count << " items, at least " << c.minimum << " a chunk");
        const auto calls = callsOf (c.count, c.minimum);
        ASSERT_FALSE (calls.empty());
        EXPECT_EQ (calls.front().begin, 0);
        EXPECT_EQ (calls.back().end, c.count);
        for (size_t i = 0; i < calls.size(); ++i)
        {
            EXPECT_GE (calls[i].end - calls[i].begin, std::min (c.minimum, c.count)) << i;
            if (i > 0)
            {
                EXPECT_EQ (calls[i].begin, calls[i - 1].end) << i;
            }
        }
        EXPECT_LE ((int) calls.size(), std::max (1, c.count / c.minimum));
    }
}

// Fewer items than two chunks' minimum: one call, on the calling thread.
TEST (ParallelChunks, ASmallCountRunsOnTheCallingThreadAlone)
{
    const auto calls = callsOf (3999, 2000);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].begin, 0);
    EXPECT_EQ (calls[0].end, 3999);
    EXPECT_EQ (calls[0].thread, std::this_thread::get_id());
    EXPECT_TRUE (callsOf (0, 1).empty());
}

// A chunk that takes long leaves the others to the threads that are free: the work is
// done, each index once, whatever the order in which the chunks end.
TEST (ParallelChunks, ThreadsThatAreFreeTakeTheChunksLeft)
{
    constexpr int count = 64;
    std::vector<std::atomic<int>> done (count);
    std::atomic<bool> firstChunkMayEnd { false };
    std::atomic<int> chunksEnded { 0 };
    const int threads = (int) std::max (1u, std::thread::hardware_concurrency());

    parallel_chunks::run (count, 1, [&] (int begin, int end)
                          {
        if (begin == 0 && threads > 1)
        {
            // Held until every other chunk has ended (so by other threads), with a
            // deadline so that a failure cannot hang the test.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            const int chunks = std::min (count, threads * parallel_chunks::chunksPerThread);
            while (chunksEnded.load() < chunks - 1 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            firstChunkMayEnd = chunksEnded.load() == chunks - 1;
        }
        for (int i = begin; i < end; ++i)
            ++done[(size_t) i];
        ++chunksEnded; });

    for (int i = 0; i < count; ++i)
        EXPECT_EQ (done[(size_t) i].load(), 1) << i;
    if (threads > 1)
    {
        EXPECT_TRUE (firstChunkMayEnd.load());
    }
}
} // namespace
