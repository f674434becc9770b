#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <thread>

// Tells a writer when the thread that processes audio blocks has passed a block
// boundary, so that what the writer took away from that thread (a published snapshot,
// a plug-in instance) may be freed, reset or destroyed.
//
// The processing thread wraps every block in a BlockScope: the counter is odd while a
// block runs and even between blocks, so a stopped device never makes a writer wait.
// The writer first unpublishes (an atomic store), then takes a mark and waits until
// the mark has passed: either no block was running at the mark, or the block that was
// running has ended. Any block that starts later loads the new publication (the
// store, the counter and the load are all sequentially consistent).
//
// Writer thread: waits until passed() holds, yielding for the first millisecond and
// then sleeping 1 ms between checks. False when that takes longer than timeoutMs.
template <typename Passed>
bool waitWithBackoff (Passed passed, double timeoutMs)
{
    if (passed())
        return true;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! passed())
    {
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        if (elapsed > timeoutMs)
            return false;
        if (elapsed < 1.0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// One processing thread at a time: blocks must never overlap (the engine's callback
// and an offline render are kept apart by the device manager's callback lock).
class CorvaneAudioBlockFence
{
public:
    using Mark = juce::uint64;

    // Processing thread, real-time safe.
    class BlockScope
    {
    public:
        explicit BlockScope (CorvaneAudioBlockFence& fenceToUse) noexcept : fence (fenceToUse) { fence.counter.fetch_add (1); }
        ~BlockScope() { fence.counter.fetch_add (1); }
        BlockScope (const BlockScope&) = delete;
        BlockScope& operator= (const BlockScope&) = delete;

    private:
        CorvaneAudioBlockFence& fence;
    };

    // Any thread.
    Mark mark() const noexcept { return counter.load(); }
    bool isInsideBlock() const noexcept { return (counter.load() & 1u) != 0; }

    // Whether no block that was running at `earlier` is still running.
    bool hasPassed (Mark earlier) const noexcept { return (earlier & 1u) == 0 || counter.load() != earlier; }

    // Writer thread: waits until the mark has passed, yielding for the first
    // millisecond and then sleeping 1 ms between checks. False when that takes longer
    // than timeoutMs (the processing thread is stuck inside a block).
    bool waitUntilPassed (Mark earlier, double timeoutMs) const
    {
        return waitWithBackoff ([this, earlier]
                                { return hasPassed (earlier); },
                                timeoutMs);
    }

    bool waitForBlockBoundary (double timeoutMs) const { return waitUntilPassed (mark(), timeoutMs); }

private:
    std::atomic<Mark> counter { 0 };
};
