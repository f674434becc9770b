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
            }
        });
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

    // Waits until `count` more blocks have been rendered; false when that takes longer
    // than the deadline (the thread is stuck or has stopped).
    bool waitForBlocks (int count, std::chrono::seconds deadline = std::chrono::seconds (20))
    {
        const auto target = blocks.load() + count;
        const auto giveUp = std::chrono::steady_clock::now() + deadline;
        while (blocks.load() < target)
        {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::yield();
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
