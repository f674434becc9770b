#include "transforms/PitchDetector.h"
#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapPitchOperations.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

// The pitch detector: one analysis window (8192 samples at 44.1 kHz, 16384 at 96 kHz,
// the sizes the region vote uses), and "Automap by Pitch Detection" over 352 held notes
// of 10 s at 44.1 kHz on 8 threads, the size of a sampled instrument of 88 keys with
// four velocity layers (goal: under 3 s). The notes are harmonic tones of every key
// from 21 to 108; the four layers of a key share one buffer (as regions of one file
// do), which keeps the benchmark's memory at about 150 MB.
// CORVANE_BENCH_PITCH_NOTES makes fewer notes for the brief run of the tests.
namespace
{
std::vector<float> harmonicTone (double hz, int frames, double rate)
{
    std::vector<float> out ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        double v = 0.0;
        for (int k = 1; k <= 6; ++k)
            v += std::sin (6.283185307179586 * hz * k * i / rate) / k;
        // A slow decay, as a held note has.
        out[(size_t) i] = (float) (0.3 * v * std::exp (-0.2 * i / rate));
    }
    return out;
}

void detectPitchInWindow (benchmark::State& state)
{
    const int length = (int) state.range (0);
    const double rate = (double) state.range (1);
    SampleMapRegion region;
    region.sampleRate = (int) rate;
    region.sampleData = std::make_shared<SampleMapSampleData>();
    region.sampleData->channels.push_back (harmonicTone (220.0, length, rate));
    const auto window = sample_map_automap_operations::makeAnalysisWindow (region, 0, length);

    for (auto _ : state)
        benchmark::DoNotOptimize (sample_map_automap_operations::detectPitchInWindow (window, rate));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (detectPitchInWindow)->Args ({ 8192, 44100 })->Args ({ 16384, 96000 })->Unit (benchmark::kMillisecond);

void automapByPitch (benchmark::State& state)
{
    int notes = 352;
    if (const char* brief = std::getenv ("CORVANE_BENCH_PITCH_NOTES"))
        notes = std::max (1, std::atoi (brief));

    constexpr int rate = 44100;
    SampleMapRegionList regions;
    juce::Array<int> selection;
    std::vector<SampleMapSampleDataPtr> keys;
    for (int i = 0; i < notes; ++i)
    {
        const int key = 21 + (i / 4) % 88;
        if ((int) keys.size() <= (key - 21))
        {
            auto data = std::make_shared<SampleMapSampleData>();
            data->channels.push_back (harmonicTone (440.0 * std::pow (2.0, (key - 69) / 12.0), rate * 10, rate));
            keys.push_back (std::move (data));
        }
        SampleMapRegion region;
        region.sampleRate = rate;
        region.sampleData = keys[(size_t) (key - 21)];
        selection.add (regions.size());
        regions.add (region);
    }

    size_t mapped = 0;
    for (auto _ : state)
    {
        const auto result = sample_map_automap_operations::buildPitchDetectionDescriptors (
            selection, regions, [] (double)
            { return true; },
            (int) state.range (0));
        mapped = (size_t) result.descriptors.size();
        benchmark::DoNotOptimize (mapped);
    }
    state.counters["notes"] = (double) notes;
    state.counters["mapped"] = (double) mapped;
}
BENCHMARK (automapByPitch)->Arg (8)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
} // namespace
