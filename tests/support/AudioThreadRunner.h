#pragma once

#include "support/AudioThreadAllocationCheck.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace audio_thread_allocation_check
{
// A thread marked as an audio thread that calls renderOneBlock over and over until it
// is stopped, so that a test can send requests from its own thread (the message
// thread's part) while blocks are rendered. The function object is made before the
// thread starts, so calling it allocates nothing of its own.
class AudioThreadRunner
{
public:
    explicit AudioThreadRunner (std::function<void()> renderOneBlock) : render (std::move (renderOneBlock))
    {
        thread = std::thread ([this]
                              {
            AudioThreadMark mark;
            while (! stopRequested.load())
            {
                render();
                blocks.fetch_add (1);
                std::this_thread::yield();
            } });
    }

    ~AudioThreadRunner() { stop(); }

    AudioThreadRunner (const AudioThreadRunner&) = delete;
    AudioThreadRunner& operator= (const AudioThreadRunner&) = delete;

    // Stops after the block under way and waits for the thread to end.
    void stop()
    {
        stopRequested.store (true);
        if (thread.joinable())
            thread.join();
    }

    // Waits until `count` more blocks have been rendered; false when one block takes
    // longer than the deadline (the thread is stuck or has stopped). The deadline starts
    // again with every block, so heavy blocks on a loaded machine only make the wait
    // longer.
    bool waitForBlocks (int count, std::chrono::seconds deadline = std::chrono::seconds (20))
    {
        auto seen = blocks.load();
        const auto target = seen + count;
        auto giveUp = std::chrono::steady_clock::now() + deadline;
        while (seen < target)
        {
            std::this_thread::yield();
            const auto now = std::chrono::steady_clock::now();
            if (const auto current = blocks.load(); current != seen)
            {
                seen = current;
                giveUp = now + deadline;
            }
            else if (now > giveUp)
            {
                return false;
            }
        }
        return true;
    }

    int blocksRendered() const noexcept { return blocks.load(); }

private:
    std::function<void()> render;
    std::atomic<bool> stopRequested { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace audio_thread_allocation_check
