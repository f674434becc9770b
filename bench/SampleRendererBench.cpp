// The export's sample rendering on a realistic map: 352 regions, each its own take of
// 10 s, 24-bit stereo at 48 kHz (a decaying harmonic tone with a little noise, a loop
// over the last 4 s with a 0.5 s crossfade, fades at both ends), rendered to 44.1 kHz
// 24-bit WAV. Compared with the sample-file writer's own throughput on the same regions
// (the same region writes from audio already in memory, one after the other).
//
// Counters: seconds (wall time of one whole map), MB_per_s (megabytes of WAV written
// per second, 10^6 bytes) and regions. The map size can be lowered with
// CORVANE_BENCH_EXPORT_REGIONS for a quick look; the figures reported use 352.
//
// The takes and the rendered files live in a temporary folder of this process
// ("corvane-bench-export-<process id>"), removed at exit.

#include "export/CorvaneSampleRenderer.h"
#include "model/WaveformProcessingWorker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>

#include <unistd.h>

namespace
{
constexpr int sourceRate = 48000;
constexpr int outputRate = 44100;
constexpr int64_t takeFrames = 10 * sourceRate;

int regionCount()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_EXPORT_REGIONS"))
        return std::max (1, std::atoi (text));

    return 352;
}

std::vector<std::vector<float>> makeTake (uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 0.002f);
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) takeFrames));
    const double twoPi = 6.283185307179586;
    const double pitch = 55.0 * std::pow (2.0, (double) (seed % 48) / 12.0);

    for (int ch = 0; ch < 2; ++ch)
        for (int64_t j = 0; j < takeFrames; ++j)
        {
            const double t = (double) j / sourceRate;
            const double envelope = 0.6 * std::exp (-t * 0.3) + 0.05;
            double v = 0.0;

            for (int h = 1; h <= 6; ++h)
                v += std::sin (twoPi * pitch * h * t + ch * 0.3 * h) / (h * h);

            channels[(size_t) ch][(size_t) j] = (float) (envelope * v * 0.5) + noise (random);
        }

    return channels;
}

WaveformClipPoints regionClip()
{
    // Loop over the last 4 s, crossfade 0.5 s, fades of 64 and 256 frames.
    return { 0, takeFrames - 1, takeFrames - 4 * sourceRate, takeFrames - 1, sourceRate / 2, 64, 256 };
}

struct BenchMap
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-bench-export-" + juce::String ((int) ::getpid()));
    juce::Array<CorvaneSampleRenderer::Region> regions;
    std::vector<std::vector<float>> take; // the first take, for the writer on its own

    BenchMap()
    {
        folder.deleteRecursively();
        folder.getChildFile ("takes").createDirectory();
        const int n = regionCount();

        // A few distinct takes, each written under many names: the renderer reads every
        // file from disk (or the page cache) as it would for a real map.
        constexpr int distinct = 8;

        for (int d = 0; d < distinct && d < n; ++d)
        {
            const auto channels = makeTake ((uint32_t) (d + 1));

            if (d == 0)
                take = channels;

            waveform_file_io::SaveRequest request;
            request.targetFile = folder.getChildFile ("takes").getChildFile ("Take " + juce::String (d) + ".wav");
            request.channelSamples = &channels;
            request.sourceSampleRate = sourceRate;
            request.totalFrames = takeFrames;
            request.rangeEnd = takeFrames - 1;
            request.bitDepth = 24;
            juce::String error;

            if (! waveform_file_io::saveRangeToFile (request, error))
                std::abort();
        }

        for (int i = 0; i < n; ++i)
        {
            const auto original = folder.getChildFile ("takes").getChildFile ("Take " + juce::String (i % distinct) + ".wav");
            auto file = original;

            if (i >= distinct)
            {
                file = folder.getChildFile ("takes").getChildFile ("Note " + juce::String (i) + ".wav");

                if (! original.copyFileTo (file))
                    std::abort();
            }

            CorvaneSampleRenderer::Region region;
            region.sourceFile = file;
            region.name = file.getFileNameWithoutExtension();
            region.lowNote = region.highNote = region.rootNote = 21 + i % 88;
            region.lowVelocity = (i / 88) * 32;
            region.highVelocity = region.lowVelocity + 31;
            region.crossfadeCurveId = 2;
            region.crossfadeHiCutStartHz = 2000;
            region.hasClipPoints = true;
            region.clipPoints = regionClip();
            region.gainDb = -1.5f;
            regions.add (region);
        }
    }

    ~BenchMap() { folder.deleteRecursively(); }
};

BenchMap& benchMap()
{
    static BenchMap map;
    return map;
}

double writtenBytes (const juce::File& folder)
{
    double bytes = 0.0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.wav"))
        bytes += (double) entry.getFileSize();

    return bytes;
}

void report (benchmark::State& state, double seconds, double bytes, int regions)
{
    state.counters["seconds"] = seconds;
    state.counters["MB_per_s"] = seconds > 0.0 ? bytes / 1.0e6 / seconds : 0.0;
    state.counters["regions"] = regions;
    state.counters["MB_written"] = bytes / 1.0e6;
}

// The renderer on the whole map; the argument is the number of regions rendered side by
// side (0: one per hardware thread, at most eight).
void BM_RenderMap352Regions48kStereoTo44kWav (benchmark::State& state)
{
    auto& map = benchMap();
    corvane::export_settings::Settings settings;
    settings.sampleRate = outputRate;
    settings.bitDepth = 24;
    const auto out = map.folder.getChildFile ("rendered");
    double seconds = 0.0;
    double bytes = 0.0;

    for (auto _ : state)
    {
        out.deleteRecursively();
        juce::Array<CorvaneSampleRenderer::Result> results;
        juce::String error;
        const auto start = std::chrono::steady_clock::now();

        if (! CorvaneSampleRenderer::renderToFolder (map.regions, out, settings, MiddleCStandard::c4, results, {}, nullptr, error, (int) state.range (0)))
            state.SkipWithError (error.toRawUTF8());

        seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        bytes = writtenBytes (out);
        out.deleteRecursively();
        state.ResumeTiming();
    }

    report (state, seconds, bytes, map.regions.size());
}

// The sample-file writer alone: the same region writes, from the first take already
// loaded and processed in memory, one after the other.
void BM_ModelWriterOnSameRegions48kStereoTo44kWav (benchmark::State& state)
{
    auto& map = benchMap();
    WaveformProcessingWorker worker;

    if (! worker.loadFromFile (map.regions[0].sourceFile))
    {
        state.SkipWithError ("load failed");
        return;
    }

    worker.gainDb = -1.5f;
    worker.crossfadeCurve = 2;
    worker.crossfadeHiCutStartHz = 2000;
    worker.updateProcessedChannels();

    const auto clip = regionClip();
    const auto out = map.folder.getChildFile ("written");
    double seconds = 0.0;
    double bytes = 0.0;

    for (auto _ : state)
    {
        out.deleteRecursively();
        out.createDirectory();
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < map.regions.size(); ++i)
        {
            juce::String error;
            waveform_file_io::SaveRequest::MappingMetadata mapping;
            mapping.rootNote = map.regions[i].rootNote;

            if (! worker.saveRangeToFile (out.getChildFile ("Region " + juce::String (i) + ".wav"), clip.sampleStart, clip.sampleEnd, clip.loopStart,
                                          clip.loopEnd, clip.loopStart - clip.crossfadeLength, clip.crossfadeLength, clip.fadeInLength,
                                          clip.fadeOutLength, mapping, outputRate, 24, 5, error))
                state.SkipWithError (error.toRawUTF8());
        }

        seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        bytes = writtenBytes (out);
        out.deleteRecursively();
        state.ResumeTiming();
    }

    report (state, seconds, bytes, map.regions.size());
}
} // namespace

BENCHMARK (BM_ModelWriterOnSameRegions48kStereoTo44kWav)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (BM_RenderMap352Regions48kStereoTo44kWav)->Arg (1)->Arg (0)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
