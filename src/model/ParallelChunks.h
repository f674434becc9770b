#pragma once

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

// Splits [0, count) into contiguous chunks and calls work (begin, end) for each, on
// up to one thread per core (the calling thread works too). Returns when every chunk
// is done. Small counts run on the calling thread alone: a chunk is never smaller
// than minimumPerChunk. The chunks touch disjoint items; whatever else `work` shares
// must be safe to use from several threads.
//
// There are a few chunks per thread, each thread taking the next one left when it is
// done with its last: on a busy machine, where the scheduler holds some threads back
// longer than others, the threads that run take over the chunks the others have not
// begun, rather than the whole job waiting for its slowest thread.
namespace parallel_chunks
{
// Chunks per thread, at most.
constexpr int chunksPerThread = 4;

template <typename Work>
void run (int count, int minimumPerChunk, Work&& work)
{
    if (count <= 0)
        return;

    const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
    const int most = std::max (1, count / std::max (1, minimumPerChunk));
    const int threadCount = std::min (most, cores);
    if (threadCount == 1)
    {
        work (0, count);
        return;
    }

    const int chunks = std::min (most, threadCount * chunksPerThread);
    const auto boundary = [count, chunks] (int chunk)
    { return (int) ((long long) count * chunk / chunks); };

    std::atomic<int> next { 0 };
    const auto takeChunks = [&]
    {
        for (int chunk = next.fetch_add (1); chunk < chunks; chunk = next.fetch_add (1))
            work (boundary (chunk), boundary (chunk + 1));
    };

    std::vector<std::thread> threads;
    threads.reserve ((size_t) threadCount - 1);
    for (int t = 1; t < threadCount; ++t)
    {
        try
        {
            threads.emplace_back (takeChunks);
        }
        catch (const std::system_error&)
        {
            break; // no thread to be had: the threads there are take every chunk
        }
    }

    takeChunks();

    for (auto& thread : threads)
        thread.join();
}
} // namespace parallel_chunks
