// The message thread's work per 33 ms timer tick for the live preview of an online
// capture, 48 kHz stereo, at 5, 15 and 30 s recorded: the outline extended by the
// tick's new frames (1584) and loaded into a waveform view, against copying the whole
// recording so far and loading that (what a preview without the outline would do).

#include "creator/CreatorLiveCaptureOverview.h"
#include "sampleeditor/WaveformComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr int framesPerTick = 1584; // 33 ms at 48 kHz

// 30 s of a decaying 220 Hz tone with a little noise, as a recording grows.
const std::vector<std::vector<float>>& recording()
{
    static const auto channels = []
    {
        std::vector<std::vector<float>> made (2, std::vector<float> ((size_t) rate * 30));
        juce::Random random (42);
        for (size_t i = 0; i < made[0].size(); ++i)
        {
            const float envelope = std::exp (-(float) i / (float) (rate * 8));
            const float tone = std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / (float) rate);
            made[0][i] = envelope * tone + 0.01f * (random.nextFloat() - 0.5f);
            made[1][i] = envelope * tone * 0.8f + 0.01f * (random.nextFloat() - 0.5f);
        }
        return made;
    }();
    return channels;
}

void BM_CreatorLivePreview_OutlineTick (benchmark::State& state)
{
    const auto& channels = recording();
    const int recorded = (int) state.range (0) * rate;
    CreatorLiveCaptureOverview before;
    for (int end = framesPerTick; end < recorded - framesPerTick; end += framesPerTick)
        before.appendUpTo (channels, end);
    before.appendUpTo (channels, recorded - framesPerTick);

    WaveformComponent preview;
    preview.setBounds (0, 0, 1188, 176);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto overview = before;
        state.ResumeTiming();

        overview.appendUpTo (channels, recorded);
        const auto envelope = overview.toEnvelopeChannels();
        preview.loadFromChannelSamples (envelope, juce::jmax (1, 2 * rate / overview.getBucketFrames()), -1);
        benchmark::DoNotOptimize (preview.totalFrames);
    }
    state.counters["seconds_recorded"] = (double) state.range (0);
}
BENCHMARK (BM_CreatorLivePreview_OutlineTick)->Arg (5)->Arg (15)->Arg (30)->Unit (benchmark::kMicrosecond);

void BM_CreatorLivePreview_WholeCopyTick (benchmark::State& state)
{
    const auto& channels = recording();
    const int recorded = (int) state.range (0) * rate;
    WaveformComponent preview;
    preview.setBounds (0, 0, 1188, 176);
    for (auto _ : state)
    {
        std::vector<std::vector<float>> copy;
        for (const auto& channel : channels)
            copy.emplace_back (channel.begin(), channel.begin() + recorded);
        preview.loadFromChannelSamples (copy, rate, recorded);
        benchmark::DoNotOptimize (preview.totalFrames);
    }
    state.counters["seconds_recorded"] = (double) state.range (0);
}
BENCHMARK (BM_CreatorLivePreview_WholeCopyTick)->Arg (5)->Arg (15)->Arg (30)->Unit (benchmark::kMillisecond);
} // namespace
