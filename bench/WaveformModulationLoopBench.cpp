#include "loopsearch/TremoloAutoLoop.h"
#include "loopsearch/VibratoAutoLoop.h"
#include "loopsearch/WaveformExactAutoLoop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

// The waveform-exact, vibrato and tremolo loop searches on sustained notes at 48 kHz,
// one search per iteration: the per-note figure for a batch over a whole instrument.
namespace
{
constexpr double rate = 48000.0;

enum class Modulation
{
    none,
    vibrato, // 5.5 Hz, +-30 cents, with a 1.5 dB level swing at the same rate
    tremolo, // 4 Hz, 6 dB
};

// A held 196 Hz note with six partials: 30 ms attack, `seconds` of sustain with the
// given modulation and breath noise about 40 dB down, quantised to 16 bits.
std::vector<float> makeSustainedNote (double seconds, Modulation modulation)
{
    constexpr double f0 = 196.0;
    const auto frames = (size_t) (seconds * rate);
    std::vector<float> x (frames);
    std::mt19937 rng (20241212u);
    std::normal_distribution<double> noise (0.0, 0.01);
    double cycles = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * std::numbers::pi * cycles * h + 0.3 * h) / (double) h;
        double levelDb = 0.0;
        double cents = 0.0;
        if (modulation == Modulation::vibrato)
        {
            cents = 30.0 * std::sin (2.0 * std::numbers::pi * 5.5 * t);
            levelDb = -0.75 * (1.0 - std::cos (2.0 * std::numbers::pi * 5.5 * t));
        }
        else if (modulation == Modulation::tremolo)
        {
            levelDb = -3.0 * (1.0 - std::cos (2.0 * std::numbers::pi * 4.0 * t));
        }
        const double level = 0.3 * std::min (t / 0.03, 1.0) * std::pow (10.0, levelDb / 20.0);
        x[i] = (float) (std::round (level * (v + noise (rng)) * 32768.0) / 32768.0);
        cycles += f0 * std::pow (2.0, cents / 1200.0) / rate;
    }
    return x;
}

WaveformClipPoints wholeClip (const std::vector<float>& x)
{
    WaveformClipPoints clip;
    clip.sampleEnd = (int64_t) x.size() - 1;
    return clip;
}

void BM_WaveformExactLoop (benchmark::State& state)
{
    const auto x = makeSustainedNote ((double) state.range (0), Modulation::none);
    const auto clip = wholeClip (x);
    bool found = false;
    for (auto _ : state)
    {
        // The prompt's default range, 25..90 %, and the region's root G3.
        auto r = waveform_exact_autoloop::computeAutoLoopWaveformExact (x, clip, (int) rate, 25.0, 90.0, 55, 0, 0, {});
        benchmark::DoNotOptimize (r);
        found = r.success;
    }
    // 1 when the search found a loop, so a figure never stands for a quick failure.
    state.counters["found"] = found ? 1.0 : 0.0;
    state.SetLabel ("seconds of 48 kHz audio = arg");
}

void BM_WaveformExactLoopMeasured (benchmark::State& state)
{
    const auto x = makeSustainedNote ((double) state.range (0), Modulation::none);
    const auto clip = wholeClip (x);
    bool found = false;
    for (auto _ : state)
    {
        // No region pitch: the period is measured.
        auto r = waveform_exact_autoloop::computeAutoLoopWaveformExact (x, clip, (int) rate, 25.0, 90.0, -1, 0, 0, {});
        benchmark::DoNotOptimize (r);
        found = r.success;
    }
    // 1 when the search found a loop, so a figure never stands for a quick failure.
    state.counters["found"] = found ? 1.0 : 0.0;
    state.SetLabel ("seconds of 48 kHz audio = arg");
}

void BM_OptimizedCrossfadeForCurrentLoop (benchmark::State& state)
{
    const auto x = makeSustainedNote ((double) state.range (0), Modulation::none);
    auto clip = wholeClip (x);
    clip.loopStart = (int64_t) x.size() / 4;
    clip.loopEnd = (int64_t) x.size() * 9 / 10;
    bool found = false;
    for (auto _ : state)
    {
        auto r = waveform_exact_autoloop::computeOptimizedCrossfadeForCurrentLoop (x, clip);
        benchmark::DoNotOptimize (r);
        found = r.success;
    }
    // 1 when the search found a loop, so a figure never stands for a quick failure.
    state.counters["found"] = found ? 1.0 : 0.0;
    state.SetLabel ("seconds of 48 kHz audio = arg");
}

template <typename Search>
void runModulationSearch (benchmark::State& state, Modulation modulation, Search search)
{
    const auto x = makeSustainedNote ((double) state.range (0), modulation);
    const auto clip = wholeClip (x);
    bool found = false;
    for (auto _ : state)
    {
        // The prompt's default range, 25..90 %, automatic minimum length.
        auto r = search (x, clip, (int) rate, 0.25, 0.9, 0.0, {});
        benchmark::DoNotOptimize (r);
        found = r.success;
    }
    // 1 when the search found a loop, so a figure never stands for a quick failure.
    state.counters["found"] = found ? 1.0 : 0.0;
    state.SetLabel ("seconds of 48 kHz audio = arg");
}

void BM_VibratoLoop (benchmark::State& state) { runModulationSearch (state, Modulation::vibrato, &VibratoAutoLoop::compute); }
void BM_TremoloLoop (benchmark::State& state) { runModulationSearch (state, Modulation::tremolo, &TremoloAutoLoop::compute); }
// Without modulation both fall back to the general search.
void BM_VibratoLoopFallback (benchmark::State& state) { runModulationSearch (state, Modulation::none, &VibratoAutoLoop::compute); }
void BM_TremoloLoopFallback (benchmark::State& state) { runModulationSearch (state, Modulation::none, &TremoloAutoLoop::compute); }
} // namespace

BENCHMARK (BM_WaveformExactLoop)->Arg (2)->Arg (10)->Arg (30)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WaveformExactLoopMeasured)->Arg (2)->Arg (10)->Arg (30)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OptimizedCrossfadeForCurrentLoop)->Arg (2)->Arg (10)->Arg (30)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VibratoLoop)->Arg (2)->Arg (10)->Arg (30)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TremoloLoop)->Arg (2)->Arg (10)->Arg (30)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VibratoLoopFallback)->Arg (2)->Arg (10)->Arg (30)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TremoloLoopFallback)->Arg (2)->Arg (10)->Arg (30)->Unit (benchmark::kMillisecond);
