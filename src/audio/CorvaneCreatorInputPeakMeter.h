#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The absolute peaks of the last Creator input block the engine processed: written
// by the audio thread, read by the main component's meter timer without a lock.
struct CorvaneCreatorInputPeakMeter
{
    std::atomic<float> firstPeak { 0.0f };
    std::atomic<float> secondPeak { 0.0f }; // 0 for a mono input
    std::atomic<int> channelCount { 0 };    // 0..2: how many peaks are meaningful

    // Any thread.
    void clear() noexcept
    {
        firstPeak.store (0.0f);
        secondPeak.store (0.0f);
        channelCount.store (0);
    }

    // Audio thread, real-time safe: the largest absolute sample of channels 0 and 1
    // over the first numSamples samples (0 for a channel not below channelsInUse or the
    // buffer's channel count). Overwrites both.
    void updateFromBuffer (const juce::AudioBuffer<float>& buffer, int numSamples, int channelsInUse = 2) noexcept
    {
        const int n = juce::jmin (buffer.getNumSamples(), numSamples);
        const int channels = juce::jmin (buffer.getNumChannels(), channelsInUse);
        const auto peakOf = [&] (int channel)
        {
            return channel < channels && n >= 1 ? buffer.getMagnitude (channel, 0, n) : 0.0f;
        };
        firstPeak.store (peakOf (0));
        secondPeak.store (peakOf (1));
    }
};
