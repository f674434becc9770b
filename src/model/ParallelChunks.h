#pragma once

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

// Splits [0, count) into contiguous chunks and calls work (begin, end) for each, on
// up to one thread per core (the calling thread takes the first chunk). Returns when
// every chunk is done. Small counts run on the calling thread alone: a chunk is never
// smaller than minimumPerChunk. The chunks touch disjoint items; whatever else `work`
// shares must be safe to use from several threads.
namespace parallel_chunks
{
template <typename Work>
void run (int count, int minimumPerChunk, Work&& work)
{
    if (count <= 0)
        return;

    const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
    const int chunks = std::clamp (count / std::max (1, minimumPerChunk), 1, cores);
    if (chunks == 1)
    {
        work (0, count);
        return;
    }

    const auto boundary = [count, chunks] (int chunk)
    { return (int) ((long long) count * chunk / chunks); };

    std::vector<std::thread> threads;
    threads.reserve ((size_t) chunks - 1);
    for (int chunk = 1; chunk < chunks; ++chunk)
    {
        const int begin = boundary (chunk), end = boundary (chunk + 1);
        try
        {
            threads.emplace_back ([&work, begin, end]
                                  { work (begin, end); });
        }
        catch (const std::system_error&)
        {
            work (begin, end); // no thread to be had: this one does it
        }
    }

    work (0, boundary (1));

    for (auto& thread : threads)
        thread.join();
}
} // namespace parallel_chunks
