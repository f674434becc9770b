#include "transforms/SampleMapLevelingOperations.h"
#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapNormaliseOperations.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

// Normalise ("Individual") and leveling over 352 regions of 10 s of stereo audio at
// 44.1 kHz already in memory (a sampled instrument of 88 keys, four layers): the jobs'
// measuring passes on up to eight threads, which is all the time the user waits for
// behind the progress window. CORVANE_BENCH_LEVEL_REGIONS sets another region count.
namespace
{
constexpr int sampleRate = 44100;
constexpr int64_t frames = (int64_t) sampleRate * 10;

int regionCount()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_LEVEL_REGIONS"))
        if (const int count = std::atoi (text); count > 0)
            return count;
    return 352;
}

// Each region a decaying tone of its own pitch and level over a little noise.
const SampleMapRegionList& instrument()
{
    static const SampleMapRegionList regions = []
    {
        SampleMapRegionList made;
        std::mt19937 random (352u);
        std::uniform_real_distribution<float> noise (-1.0e-3f, 1.0e-3f);
        const int count = regionCount();
        for (int i = 0; i < count; ++i)
        {
            SampleMapRegion r;
            r.name = "note " + juce::String (i);
            r.filePath = "/Samples/note" + juce::String (i) + ".wav";
            r.layerId = 1 + i % 4;
            r.sampleRate = sampleRate;
            auto data = std::make_shared<SampleMapSampleData>();
            data->channels.assign (2, std::vector<float> ((size_t) frames));
            const double hz = 27.5 * std::pow (2.0, (i % 88) / 12.0);
            const float level = 0.1f + 0.2f * (float) (i % 4);
            for (int64_t f = 0; f < frames; ++f)
            {
                const float tone = level * std::exp (-(float) f / (float) (sampleRate * 3))
                                   * (float) std::sin (2.0 * 3.141592653589793 * hz * (double) f / sampleRate);
                data->channels[0][(size_t) f] = tone + noise (random);
                data->channels[1][(size_t) f] = 0.8f * tone + noise (random);
            }
            r.sampleData = data;
            made.add (r);
        }
        return made;
    }();
    return regions;
}

juce::Array<int> everyRegion()
{
    juce::Array<int> all;
    for (int i = 0; i < instrument().size(); ++i)
        all.add (i);
    return all;
}

void BM_NormaliseIndividual_352RegionsOf10s (benchmark::State& state)
{
    const auto& regions = instrument();
    const auto selection = everyRegion();
    for (auto _ : state)
    {
        auto result = sample_map_normalize_operations::runNormalizeJob (regions, selection, 2, -1, {});
        if (! result.success)
            state.SkipWithError ("the normalise job failed");
        benchmark::DoNotOptimize (&std::as_const (result.regions).getReference (0));
    }
    state.counters["regions"] = (double) regions.size();
    state.counters["threads"] = (double) sample_map_normalize_operations::measuringThreadCount();
    state.SetBytesProcessed ((int64_t) state.iterations() * regions.size() * frames * 2 * (int64_t) sizeof (float));
}
BENCHMARK (BM_NormaliseIndividual_352RegionsOf10s)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_Leveling_352RegionsOf10s (benchmark::State& state)
{
    const auto& regions = instrument();
    const auto selection = everyRegion();
    for (auto _ : state)
    {
        auto result = sample_map_process_operations::runLevelingJob (regions, selection, 0.0, 100.0, {});
        if (! result.success)
            state.SkipWithError ("the leveling job failed");
        benchmark::DoNotOptimize (&std::as_const (result.regions).getReference (0));
    }
    state.counters["regions"] = (double) regions.size();
    state.counters["threads"] = (double) sample_map_normalize_operations::measuringThreadCount();
    state.SetBytesProcessed ((int64_t) state.iterations() * regions.size() * frames * 2 * (int64_t) sizeof (float));
}
BENCHMARK (BM_Leveling_352RegionsOf10s)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
