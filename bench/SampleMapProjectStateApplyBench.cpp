// Opening a project's sample map: a saved state of 2,000 regions over 500 sample files
// (four velocity layers of each file), every file present, applied to the live model.
// Only headers and metadata are read (no audio), once per distinct source.
//
// Files: 1 s of 24-bit stereo at 44.1 kHz with a loop and the mapping values, as an
// autosampled note is saved, in the temporary folder ("corvane-bench-project-apply-<process id>");
// made on first use, removed at exit.
//
// Counters: regions_per_second and files_per_second (distinct files resolved).

#include "model/SampleMapProjectStateIO.h"
#include "model/files/WaveformFileSave.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include <unistd.h>

namespace
{
constexpr int numFiles = 500;
constexpr int regionsPerFile = 4;
constexpr int rate = 44100;

struct ProjectFiles
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-bench-project-apply-" + juce::String ((int) ::getpid()));
    SampleMapProjectState state;

    ProjectFiles()
    {
        folder.deleteRecursively();
        folder.createDirectory();

        // One note's worth of a decaying tone; every file holds the same audio.
        std::vector<std::vector<float>> channels (2, std::vector<float> (rate));

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < rate; ++j)
            {
                const double t = (double) j / rate;
                channels[(size_t) ch][(size_t) j] = (float) (0.4 * std::exp (-t * 2.0) * std::sin (6.283185307179586 * 220.0 * t + ch));
            }

        for (int layerId = 1; layerId <= regionsPerFile; ++layerId)
        {
            SampleMapLayerProjectState layer;
            layer.id = layerId;
            layer.name = "Layer " + juce::String (layerId);
            state.layers.add (layer);
        }

        for (int i = 0; i < numFiles; ++i)
        {
            const int note = 21 + i % 88;
            const auto file = folder.getChildFile ("Piano " + juce::String (i) + ".wav");

            waveform_file_io::SaveRequest request;
            request.targetFile = file;
            request.channelSamples = &channels;
            request.sourceSampleRate = rate;
            request.totalFrames = rate;
            request.rangeEnd = rate - 1;
            request.loopStart = rate / 2;
            request.loopEnd = rate - 1000;
            request.mappingMetadata.keyLow = note;
            request.mappingMetadata.keyHigh = note;
            request.mappingMetadata.rootNote = note;
            juce::String error;

            if (! waveform_file_io::saveRangeToFile (request, error))
                std::abort();

            for (int v = 0; v < regionsPerFile; ++v)
            {
                SampleMapRegionProjectState region;
                region.filePath = file.getFullPathName();
                region.source.kind = 1;
                region.source.sourceFilePath = file.getFullPathName();
                region.source.displayName = file.getFileNameWithoutExtension();
                region.name = file.getFileName();
                region.layerId = v + 1;
                region.lowNote = region.highNote = region.rootNote = note;
                region.lowVelocity = v * 32;
                region.highVelocity = v * 32 + 31;
                region.sampleRate = rate;
                region.sourceNumChannels = 2;
                region.hasSourceClipPoints = v % 2 == 0;
                region.sourceClipPoints = { 0, rate - 1, rate / 2, rate - 1000, 0, 0, 0 };
                state.regions.add (region);
                state.selectedRegionIndices.add (state.regions.size() - 1);
            }
        }

        state.selectedLayerId = 1;
        state.selectedLayerIds = { 1, 2, 3, 4 };
        state.selectedRegionIndex = 0;
    }

    ~ProjectFiles()
    {
        if (std::getenv ("CORVANE_BENCH_KEEP_FILES") == nullptr)
            folder.deleteRecursively();
    }
};

ProjectFiles& projectFiles()
{
    static ProjectFiles files;
    return files;
}

void BM_ApplySampleMapState2000Regions500Files (benchmark::State& benchState)
{
    const auto& state = projectFiles().state;
    const SampleMapDerivedAudioServices services; // nothing needs making again

    SampleMapUndoState live;
    const auto& regions = live.regions;

    for (auto _ : benchState)
    {
        sample_map_project_state_io::apply (state, services, live);
        benchmark::DoNotOptimize (regions.size());
    }

    if (regions.size() != numFiles * regionsPerFile)
        benchState.SkipWithError ("regions were left out");

    benchState.counters["regions_per_second"] = benchmark::Counter ((double) state.regions.size(), benchmark::Counter::kIsIterationInvariantRate);
    benchState.counters["files_per_second"] = benchmark::Counter ((double) numFiles, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK (BM_ApplySampleMapState2000Regions500Files)->Unit (benchmark::kMillisecond);
} // namespace
