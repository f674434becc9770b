#include "model/WaveformProcessingWorker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
constexpr int64_t tenMillionFrames = 10'000'000;

// A worker holding 10 million frames (about 3.5 minutes at 48 kHz) of one channel,
// snapping to zero crossings.
WaveformProcessingWorker makeWorker (bool dcOffset)
{
    std::vector<float> x ((size_t) tenMillionFrames);
    std::mt19937 rng (77u);
    std::normal_distribution<float> noise (0.0f, 0.002f);

    for (size_t i = 0; i < x.size(); ++i)
    {
        if (dcOffset)
        {
            // A DC offset of 0.3 under a quiet tone: the signal never comes near zero,
            // so every snap scans the whole range and finds nothing.
            x[i] = 0.3f + 0.1f * (float) std::sin (2.0 * std::numbers::pi * 220.0 * (double) i / 48000.0) + noise (rng);
        }
        else
        {
            // A 220 Hz note with a few partials and a noise floor: a crossing every few
            // frames to a few hundred frames.
            const double t = (double) i / 48000.0;
            double v = 0.0;

            for (int h = 1; h <= 4; ++h)
                v += std::sin (2.0 * std::numbers::pi * 220.0 * h * t + 0.3 * h) / (double) h;

            x[i] = (float) (0.3 * v) + noise (rng);
        }
    }

    WaveformProcessingWorker worker;
    worker.loadFromChannelSamples ({ x }, 48000);
    worker.snapToZeroCrossings = true;
    return worker;
}

// One snap from the middle of the sample over the whole sample: with a DC offset it
// scans all 10 million frames (the worst case).
void BM_SnapToZeroCrossing_DcOffset (benchmark::State& state)
{
    const auto worker = makeWorker (true);
    const auto snap = worker.makeSnapFn();
    const int64_t last = worker.totalFrames - 1;

    for (auto _ : state)
    {
        auto p = snap (last / 2, 0, last);
        benchmark::DoNotOptimize (p);
    }

    state.SetItemsProcessed (state.iterations() * worker.totalFrames);
    state.SetLabel ("items = frames scanned");
}

// Snaps of positions spread over a normal 10-million-frame note, bounds the whole
// sample: the cost of finding the nearest crossing.
void BM_SnapToZeroCrossing_Tone (benchmark::State& state)
{
    const auto worker = makeWorker (false);
    const auto snap = worker.makeSnapFn();
    const int64_t last = worker.totalFrames - 1;
    std::mt19937_64 rng (5u);
    std::uniform_int_distribution<int64_t> position (0, last);
    std::vector<int64_t> positions (4096);

    for (auto& p : positions)
        p = position (rng);

    size_t i = 0;

    for (auto _ : state)
    {
        auto p = snap (positions[i++ & 4095], 0, last);
        benchmark::DoNotOptimize (p);
    }

    state.SetItemsProcessed (state.iterations());
    state.SetLabel ("items = snaps");
}
} // namespace

BENCHMARK (BM_SnapToZeroCrossing_DcOffset)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_SnapToZeroCrossing_Tone)->Unit (benchmark::kNanosecond)->UseRealTime();
