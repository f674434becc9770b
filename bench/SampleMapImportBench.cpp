// Importing a folder of short sample files into the map as the "Load Samples" command
// does: every file read with its audio and sampler metadata on one worker, then placed
// into a layer. The files are 0.25 s takes of a decaying tone, 24-bit stereo at 44.1 kHz:
// most carry key and velocity metadata (WAV and AIFF, 60 keys by up to 16 velocity
// layers), the rest none (FLAC), which then fill the free keys.
//
// BM_ImportFiles/<n>: time of one whole import of n files; counters files_per_second and
// peak_MiB (how far the process's resident memory rose during one import, the imported
// audio included).
// BM_ImportCancelToStop/<n>: the worker is cancelled when half the files are read;
// counter cancel_to_stop_ms, from the cancel until the worker has returned.

#include "model/SampleMapImportPlacement.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapImportPreparation.h"
#include "model/files/WaveformFileSave.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{
constexpr int sampleRate = 44100;
constexpr int framesPerFile = sampleRate / 4;
constexpr int mappedKeys = 60; // keys 36..95

std::vector<std::vector<float>> makeTake (int variant)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) framesPerFile));
    const double frequency = 110.0 * std::pow (2.0, (variant % 48) / 12.0);
    const double twoPi = 6.283185307179586;

    for (size_t ch = 0; ch < channels.size(); ++ch)
        for (int j = 0; j < framesPerFile; ++j)
        {
            const double t = (double) j / sampleRate;
            channels[ch][(size_t) j] = (float) (0.5 * std::exp (-t * 6.0) * std::sin (twoPi * frequency * t + (double) ch * 0.2));
        }

    return channels;
}

// The files of one set (in the temporary folder "corvane-bench-import-<n>-<process id>",
// so runs side by side never share it): made on first
// use, removed at exit unless CORVANE_BENCH_KEEP_FILES is set.
struct ImportSet
{
    juce::File folder;
    juce::Array<juce::File> files;

    explicit ImportSet (int count)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-bench-import-" + juce::String (count) + "-" + juce::String ((int) ::getpid())))
    {
        folder.deleteRecursively();
        folder.createDirectory();

        const int unmapped = count / 25;
        const int layers = (count - unmapped) / mappedKeys;
        const int velocityStep = 128 / std::max (1, layers);

        for (int i = 0; i < count; ++i)
        {
            waveform_file_io::SaveRequest request;
            const auto take = makeTake (i);
            request.channelSamples = &take;
            request.sourceSampleRate = sampleRate;
            request.totalFrames = framesPerFile;
            request.rangeEnd = framesPerFile - 1;
            request.bitDepth = 24;

            if (i < unmapped)
            {
                request.targetFile = folder.getChildFile ("Texture " + juce::String (i + 1) + ".flac");
            }
            else
            {
                const int mapped = i - unmapped;
                const int key = 36 + mapped % mappedKeys;
                const int layer = std::min (mapped / mappedKeys, layers - 1);
                request.targetFile = folder.getChildFile ("Tone " + juce::String (key) + " v" + juce::String (layer + 1)
                                                          + ((mapped & 1) != 0 ? ".aiff" : ".wav"));
                request.mappingMetadata.keyLow = key;
                request.mappingMetadata.keyHigh = key;
                request.mappingMetadata.rootNote = key;
                request.mappingMetadata.lowVelocity = layer * velocityStep;
                request.mappingMetadata.highVelocity = layer == layers - 1 ? 127 : (layer + 1) * velocityStep - 1;
            }

            juce::String error;

            if (! waveform_file_io::saveRangeToFile (request, error))
                std::abort();

            files.add (request.targetFile);
        }
    }

    ~ImportSet()
    {
        if (std::getenv ("CORVANE_BENCH_KEEP_FILES") == nullptr)
            folder.deleteRecursively();
    }
};

const ImportSet& importSet (int count)
{
    static std::map<int, std::unique_ptr<ImportSet>> sets;
    auto& set = sets[count];

    if (set == nullptr)
        set = std::make_unique<ImportSet> (count);

    return *set;
}

int64_t statusKiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stoll (line.substr (std::strlen (field)));

    return -1;
}

// One import into an empty map; returns the number of regions placed.
int importOnce (const juce::Array<juce::File>& files)
{
    const auto prepared = sample_map_region_file_actions::prepareImport (files, [] (double)
                                                                         { return true; });

    juce::Array<SampleMapLayerState> layers;
    SampleMapRegionList regions;
    int selectedLayerId = -1, selectedRegionIndex = -1;
    juce::Array<int> selectedLayerIds, selectedRegionIndices;
    bool refused = false;

    sample_map_import_placement::importSampleInfos (prepared.samples, "Load Samples", layers, selectedLayerId, selectedLayerIds,
                                                    regions, selectedRegionIndex, selectedRegionIndices, {},
                                                    [&refused] (const juce::String&, const juce::String&)
                                                    { refused = true; });
    return refused ? -1 : regions.size();
}

void BM_ImportFiles (benchmark::State& state)
{
    const auto& set = importSet ((int) state.range (0));

    // Peak resident memory of one import above what the process held before it.
    malloc_trim (0);
    {
        std::ofstream reset ("/proc/self/clear_refs");
        reset << "5";
    }
    const auto before = statusKiB ("VmRSS:");
    const int placed = importOnce (set.files);
    const auto peak = statusKiB ("VmHWM:");

    if (placed != set.files.size())
        state.SkipWithError ("not every file was placed");

    for (auto _ : state)
        benchmark::DoNotOptimize (importOnce (set.files));

    state.counters["files_per_second"] = benchmark::Counter ((double) set.files.size(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MiB"] = before < 0 || peak < 0 ? -1.0 : (double) (peak - before) / 1024.0;
}

void BM_ImportCancelToStop (benchmark::State& state)
{
    const auto& set = importSet ((int) state.range (0));
    double totalMs = 0.0;
    double worstMs = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        std::atomic<bool> cancelled { false };
        std::atomic<bool> halfway { false };
        std::atomic<bool> returned { false };

        std::thread worker ([&]
                            {
            const auto result = sample_map_region_file_actions::prepareImport (set.files, [&] (double fraction)
            {
                if (fraction >= 0.5)
                    halfway = true;

                return ! cancelled.load();
            });
            returned = true;
            benchmark::DoNotOptimize (result.samples.size()); });

        while (! halfway.load())
            std::this_thread::yield();

        const auto cancelAt = std::chrono::steady_clock::now();
        cancelled = true;

        while (! returned.load())
            std::this_thread::yield();

        const auto stopped = std::chrono::steady_clock::now();
        worker.join();

        const double ms = std::chrono::duration<double, std::milli> (stopped - cancelAt).count();
        totalMs += ms;
        worstMs = std::max (worstMs, ms);
        ++runs;
    }

    state.counters["cancel_to_stop_ms"] = runs > 0 ? totalMs / runs : 0.0;
    state.counters["worst_cancel_to_stop_ms"] = worstMs;
}
} // namespace

BENCHMARK (BM_ImportFiles)->Arg (200)->Arg (1000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ImportCancelToStop)->Arg (200)->Arg (1000)->Unit (benchmark::kMillisecond)->UseRealTime();
