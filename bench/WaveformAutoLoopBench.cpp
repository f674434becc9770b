/*
 * Times the automatic loop search on two kinds of synthetic note, one that only decays and one
 * that ends in a release and a constant tail. Each benchmark builds its samples and clip once,
 * before the timed loop, so the figures cover the search alone. The search intent is bound when a
 * benchmark is registered, and the note's length comes from the benchmark argument. A further
 * benchmark repeats the general search on the decaying note with the fast forms switched off.
 */
#include "loopsearch/WaveformAutoLoop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
// A sustained instrument-like note at 48 kHz: 196 Hz with six decaying partials, a
// 30 ms attack, a slow decay, slight level drift and a noise floor near -60 dB.
std::vector<float> makeSustainedTone (double seconds)
{
    constexpr double rate = 48000.0;
    constexpr double f0 = 196.0;
    const auto frames = (size_t) (seconds * rate);
    std::vector<float> x (frames);
    // The fixed seed repeats the same noise on every call, so benchmarks given the same length
    // search identical samples.
    std::mt19937 rng (20240611u);
    std::normal_distribution<float> noise (0.0f, 0.001f);
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * std::numbers::pi * f0 * h * t + 0.3 * h) / (double) h;
        const double attack = std::min (t / 0.03, 1.0);
        // The level falls to about 37 % after 12 s and 8 % after 30 s. The noise is added outside
        // it and does not decay, so longer notes end noisier relative to the tone.
        const double level = 0.35 * attack * std::exp (-t / 12.0) * (1.0 + 0.02 * std::sin (2.0 * std::numbers::pi * 0.7 * t));
        x[i] = (float) (level * v) + noise (rng);
    }
    return x;
}

// A whole held note as a render comes out: 196 Hz with six partials, 50 ms attack,
// `seconds` of sustain with a slight vibrato, a 0.5 s release falling 60 dB and 2 s at
// a constant -1 LSB after it, quantised to 16 bits.
std::vector<float> makeNoteWithReleaseAndTail (double seconds)
{
    constexpr double rate = 48000.0;
    constexpr double f0 = 196.0;
    const double attack = 0.05;
    const double release = 0.5;
    const double noteEnd = attack + seconds + release;
    const auto frames = (size_t) ((noteEnd + 2.0) * rate);
    // Every frame starts at -1 LSB; the loop below overwrites only those before noteEnd, which
    // leaves the 2 s tail.
    std::vector<float> x (frames, -1.0f / 32768.0f);
    std::mt19937 rng (20240612u);
    std::normal_distribution<double> noise (0.0, 0.002);
    for (size_t i = 0; i < (size_t) (noteEnd * rate); ++i)
    {
        const double t = (double) i / rate;
        // Phase in cycles, the integral of a frequency swinging 0.3 % either side of f0. Putting
        // the varying frequency straight into sin (f * t) would make the swing grow with t.
        const double cycles = f0 * t + f0 * 0.003 * (1.0 - std::cos (2.0 * std::numbers::pi * 5.5 * t)) / (2.0 * std::numbers::pi * 5.5);
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * std::numbers::pi * cycles * h + 0.3 * h) / (double) h;
        double level = 0.3;
        // Full level is reached at 0.05 s. In the release the exponent runs from 0 to -3, so
        // halfway through, at 0.25 s, the level is down 30 dB.
        if (t < attack)
            level *= t / attack;
        else if (t > attack + seconds)
            level *= std::pow (10.0, -3.0 * (t - attack - seconds) / release);
        // The noise is scaled with the note and fades with it. The partials sum to at most 2.45,
        // so the peak stays near 0.74 and needs no clipping.
        x[i] = (float) (std::round (level * (v + noise (rng)) * 32768.0) / 32768.0);
    }
    return x;
}

void BM_FindAutoLoop_SustainedTone (benchmark::State& state, WaveformAutoLoopSearchIntent intent)
{
    const auto x = makeSustainedTone ((double) state.range (0));
    // Index of the last frame, not a count: 2 s of audio gives 95999.
    WaveformClipPoints clip;
    clip.sampleEnd = (int64_t) x.size() - 1;
    for (auto _ : state)
    {
        auto r = waveform_autoloop::findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, {}, intent);
        benchmark::DoNotOptimize (r);
    }
    state.SetLabel ("seconds of 48 kHz audio = arg");
}
} // namespace

BENCHMARK_CAPTURE (BM_FindAutoLoop_SustainedTone, general, WaveformAutoLoopSearchIntent::general)
    ->Arg (2)
    ->Arg (10)
    ->Arg (30)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE (BM_FindAutoLoop_SustainedTone, longSustain, WaveformAutoLoopSearchIntent::longSustain)
    ->Arg (2)
    ->Arg (10)
    ->Arg (30)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

namespace
{
void BM_FindAutoLoop_NoteWithReleaseAndTail (benchmark::State& state, WaveformAutoLoopSearchIntent intent)
{
    const auto x = makeNoteWithReleaseAndTail ((double) state.range (0));
    WaveformClipPoints clip;
    // The clip covers attack, release and tail too, so an argument of 2 searches about 4.55 s of
    // audio.
    clip.sampleEnd = (int64_t) x.size() - 1;
    for (auto _ : state)
    {
        auto r = waveform_autoloop::findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, {}, intent);
        benchmark::DoNotOptimize (r);
    }
    state.SetLabel ("seconds of sustain = arg");
}
} // namespace

BENCHMARK_CAPTURE (BM_FindAutoLoop_NoteWithReleaseAndTail, general, WaveformAutoLoopSearchIntent::general)
    ->Arg (2)
    ->Arg (10)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE (BM_FindAutoLoop_NoteWithReleaseAndTail, longSustain, WaveformAutoLoopSearchIntent::longSustain)
    ->Arg (2)
    ->Arg (10)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

namespace
{
// The same search in its plain forms (no pruning, no score reuse, direct window
// levels), to show what the fast forms save.
void BM_FindAutoLoop_SustainedTone_PlainForms (benchmark::State& state)
{
    const auto x = makeSustainedTone ((double) state.range (0));
    WaveformClipPoints clip;
    clip.sampleEnd = (int64_t) x.size() - 1;
    waveform_autoloop::detail::SearchOptions options;
    // Everything else matches the general search on the same tone, so rows with equal arguments
    // compare directly.
    options.fastForms = false;
    for (auto _ : state)
    {
        auto r = waveform_autoloop::detail::findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, {}, WaveformAutoLoopSearchIntent::general, options);
        benchmark::DoNotOptimize (r);
    }
}
} // namespace

BENCHMARK (BM_FindAutoLoop_SustainedTone_PlainForms)->Arg (2)->Arg (10)->Arg (30)->Unit (benchmark::kMillisecond)->UseRealTime();
