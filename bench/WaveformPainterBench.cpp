// Painting the waveform view: a 10-minute stereo 48 kHz sample in a 1400 x 300 view,
// into a software image, at zooms from the whole sample down to single samples. The
// goal is under 8 ms a frame at every zoom. The "PlainWalk" variant paints without
// the block summary, for comparison.

#include "sampleeditor/WaveformComponent.h"
#include "sampleeditor/WaveformPainter.h"
#include "sampleeditor/WaveformPainterPeakSummary.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
constexpr int64_t tenMinutes = 48000LL * 600;

WaveformComponent& tenMinuteView()
{
    static std::unique_ptr<WaveformComponent> view = []
    {
        auto v = std::make_unique<WaveformComponent>();
        v->setSize (1400, 300);
        std::mt19937 random (99);
        std::normal_distribution<float> noise (0.0f, 0.01f);
        std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) tenMinutes));
        for (int64_t i = 0; i < tenMinutes; ++i)
        {
            const float envelope = 0.8f * std::exp (-3.0f * (float) i / (float) tenMinutes);
            const float phase = 0.0288f * (float) (i % 48000);
            channels[0][(size_t) i] = envelope * std::sin (phase) + noise (random);
            channels[1][(size_t) i] = envelope * std::cos (phase * 1.01f) + noise (random);
        }
        v->loadFromChannelSamples (channels, 48000, -1);
        v->hiCutStartHz = 4000;
        return v;
    }();
    return *view;
}

// Args: visible frames (0 = the whole sample); 1 with the block summary; 1 with
// amplitude auto-zoom; the fades (see below; a faded column is settled from the block
// extremes where the gain changes by less than a pixel over it).
void BM_WaveformPaint (benchmark::State& state)
{
    auto& view = tenMinuteView();
    const int64_t span = state.range (0) == 0 ? tenMinutes : state.range (0);
    const int64_t start = span >= tenMinutes ? 0 : tenMinutes / 2 + 48000 * 20 - span / 2;
    view.setVisibleRange (start, start + span - 1);
    view.autoZoomAmplitude = state.range (2) != 0;

    // Loop in the middle with a 1 s crossfade; fades of 50 ms in and 5 s out (1), none
    // (0), or a fade-out over the whole sample (2).
    const auto fades = state.range (3);
    const int64_t fadeIn = fades == 1 ? 2400 : 0;
    const int64_t fadeOut = fades == 1 ? 48000 * 5 : (fades == 2 ? tenMinutes - 1 : 0);
    view.setClipPoints ({ 0, tenMinutes - 1, tenMinutes / 2, tenMinutes / 2 + 48000 * 20, 48000, fadeIn, fadeOut });

    auto paintState = view.makePaintState();
    if (state.range (1) == 0)
        paintState.peakSummaries = nullptr;

    juce::Image image (juce::Image::ARGB, 1400, 300, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        waveform_renderer::FlagBounds flags;
        waveform_renderer::paint (g, { 0, 0, 1400, 300 }, paintState, flags);
        benchmark::DoNotOptimize (flags);
    }

    state.counters["visibleFrames"] = (double) span;
}

BENCHMARK (BM_WaveformPaint)
    ->ArgNames ({ "frames", "summary", "autozoom", "fades" })
    ->Args ({ 0, 1, 0, 1 })
    ->Args ({ 0, 1, 0, 0 })
    ->Args ({ 0, 1, 0, 2 })
    ->Args ({ 0, 1, 1, 1 })
    ->Args ({ 48000 * 60, 1, 0, 1 })
    ->Args ({ 48000, 1, 0, 1 })
    ->Args ({ 4800, 1, 0, 1 })
    ->Args ({ 1399, 1, 0, 1 })
    ->Args ({ 200, 1, 0, 1 })
    ->Args ({ 0, 0, 0, 1 })
    ->Args ({ 48000 * 60, 0, 0, 1 })
    ->Unit (benchmark::kMillisecond);

void BM_WaveformLoadTenMinutes (benchmark::State& state)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) tenMinutes, 0.25f));
    WaveformComponent view;

    for (auto _ : state)
        view.loadFromChannelSamples (channels, 48000, -1);
}

BENCHMARK (BM_WaveformLoadTenMinutes)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace

namespace
{
// The block summary of one 10-minute channel, built on every load.
void BM_WaveformPeakSummaryBuild (benchmark::State& state)
{
    std::vector<float> channel ((size_t) tenMinutes);
    for (size_t i = 0; i < channel.size(); ++i)
        channel[i] = (float) ((i * 2654435761u) % 2001) / 1000.0f - 1.0f;

    for (auto _ : state)
    {
        WaveformPainterPeakSummary summary (channel);
        benchmark::DoNotOptimize (summary);
    }
}

BENCHMARK (BM_WaveformPeakSummaryBuild)->Unit (benchmark::kMillisecond);
} // namespace
