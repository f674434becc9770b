#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

// A copy handed to another thread reads its runs and lets them go there; the list then
// writes the runs in place (no run copied), and the other thread's reads happen before
// those writes by the runs' own holder counts alone: the two threads share nothing
// else that orders them (the flag is relaxed), so the thread sanitizer finds a race
// if the counts do not order them.
TEST (SampleMapRegionListThreaded, ARunAnotherThreadLetGoIsWrittenInPlaceAfterItsReads)
{
    const int count = 3 * SampleMapRegionList::chunkCapacity;
    SampleMapRegionList list;
    for (int i = 0; i < count; ++i)
    {
        SampleMapRegion region;
        region.volume = i % 10;
        list.add (region);
    }

    std::atomic<bool> letGo { false };
    std::atomic<long> total { 0 };
    auto copy = std::make_unique<SampleMapRegionList> (list);
    std::thread reader ([&letGo, &total, copy = std::move (copy)]() mutable
                        {
                            long sum = 0;
                            for (const auto& region : std::as_const (*copy))
                                sum += region.volume;
                            copy.reset();
                            total.store (sum, std::memory_order_relaxed);
                            letGo.store (true, std::memory_order_relaxed); });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! letGo.load (std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool sawLetGo = letGo.load (std::memory_order_relaxed);
    const auto copiesBefore = SampleMapRegionList::getChunkCopyCount();
    if (sawLetGo)
        for (int i = 0; i < count; ++i)
            list.getReference (i).volume = -1;
    const auto copies = SampleMapRegionList::getChunkCopyCount() - copiesBefore;
    reader.join();

    ASSERT_TRUE (sawLetGo);
    EXPECT_EQ (copies, 0u);
    // 768 regions: 76 tens of 0 + 1 + ... + 9 (45 each), then 0 + ... + 7.
    ASSERT_EQ (count, 768);
    EXPECT_EQ (total.load(), 76 * 45 + 28);
    EXPECT_EQ (list.getReference (count - 1).volume, -1);
}
