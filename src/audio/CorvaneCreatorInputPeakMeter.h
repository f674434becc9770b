#pragma once

#include <atomic>

// The absolute peaks of the last Creator input block the engine processed: written
// by the audio thread, read by the main component's meter timer without a lock.
struct CorvaneCreatorInputPeakMeter
{
    std::atomic<float> firstPeak { 0.0f };
    std::atomic<float> secondPeak { 0.0f }; // 0 for a mono input
    std::atomic<int> channelCount { 0 };    // 0..2

    // Any thread.
    void clear() noexcept
    {
        firstPeak.store (0.0f);
        secondPeak.store (0.0f);
        channelCount.store (0);
    }
};
