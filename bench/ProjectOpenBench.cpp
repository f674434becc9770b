// Opening a large project into the Sample Map page: a ".SMP" file of 10,000 regions
// (1,250 sample files, eight velocity layers of each, on eight layers) read from disk
// and applied to the page, which rebuilds its regions from the files' headers,
// restores its view and panels and publishes the sampler's map. The page's worker
// then reads the audio in the background, as it does in the application.
//
// Also: the page's share alone (the project already read), and the dirty test on that
// project, unchanged and changed, which the title's mark and every unsaved-project
// question run.
//
// Files: 0.1 s of 16-bit mono at 44.1 kHz each and the project, in the temporary
// folder ("corvane-bench-project-open-<process id>"); made on first use, removed at exit.
//
// Counters: regions_per_second (the dirty test: regions, the size of the map it ignores).
//
// CORVANE_BENCH_PROJECT_OPEN_FILES lowers the number of sample files (eight regions
// each) for a quick run (the tests run every benchmark briefly); the figures reported
// use 1,250.

#include "model/files/WaveformFileSave.h"
#include "project/CorvaneProjectDocument.h"
#include "project/SavedProjectSnapshot.h"
#include "samplemap/SampleMapView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <unistd.h>

namespace
{
constexpr int layersPerFile = 8;

int fileCount()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_PROJECT_OPEN_FILES"))
        return std::clamp (std::atoi (text), 1, 1250);

    return 1250;
}

const int numFiles = fileCount();
const int numRegions = numFiles * layersPerFile;
constexpr int rate = 44100;

struct LargeProject
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("corvane-bench-project-open-" + juce::String ((int) ::getpid()));
    juce::File projectFile = folder.getChildFile ("Large.SMP");

    LargeProject()
    {
        folder.deleteRecursively();
        folder.createDirectory();

        std::vector<std::vector<float>> channels (1, std::vector<float> (rate / 10));
        for (size_t j = 0; j < channels[0].size(); ++j)
            channels[0][j] = (float) (0.3 * std::sin (6.283185307179586 * 220.0 * (double) j / rate));

        CorvaneProjectDocument::Data data;
        for (int layerId = 1; layerId <= layersPerFile; ++layerId)
        {
            SampleMapLayerState layer;
            layer.id = layerId;
            layer.name = "Velocity " + juce::String (layerId);
            data.sampleMap.layers.add (layer);
            data.sampleMap.selectedLayerIds.add (layerId);
        }
        data.sampleMap.selectedLayerId = 1;

        for (int i = 0; i < numFiles; ++i)
        {
            const int note = 21 + i % 88;
            const auto file = folder.getChildFile ("Take " + juce::String (i) + ".wav");

            waveform_file_io::SaveRequest request;
            request.targetFile = file;
            request.channelSamples = &channels;
            request.sourceSampleRate = rate;
            request.totalFrames = (int64_t) channels[0].size();
            request.rangeEnd = request.totalFrames - 1;
            request.bitDepth = 16;
            request.mappingMetadata.rootNote = note;
            juce::String error;
            if (! waveform_file_io::saveRangeToFile (request, error))
                std::abort();

            for (int v = 0; v < layersPerFile; ++v)
            {
                SampleMapRegionProjectState region;
                region.filePath = file.getFullPathName();
                region.source.kind = 1;
                region.source.sourceFilePath = file.getFullPathName();
                region.source.displayName = file.getFileNameWithoutExtension();
                region.name = file.getFileName();
                region.layerId = v + 1;
                region.lowNote = region.highNote = region.rootNote = note;
                region.lowVelocity = v * 16;
                region.highVelocity = v * 16 + 15;
                region.sampleRate = rate;
                region.sourceNumChannels = 1;
                data.sampleMap.regions.add (region);
            }
        }

        juce::String error;
        if (! CorvaneProjectDocument::save (projectFile, data, error))
            std::abort();
    }

    ~LargeProject() { folder.deleteRecursively(); }
};

LargeProject& largeProject()
{
    static LargeProject project;
    return project;
}

// The large project read once, for the benchmarks that start from it.
CorvaneProjectDocument::Data loadedLargeProject()
{
    CorvaneProjectDocument::Data data;
    juce::String error;
    if (! CorvaneProjectDocument::load (largeProject().projectFile, data, error))
        std::abort();
    return data;
}

void BM_OpenProject10000RegionsIntoThePage (benchmark::State& state)
{
    auto& project = largeProject();
    SampleMapView page;
    page.setBounds (0, 0, 1500, 900);
    int regions = 0;

    for (auto _ : state)
    {
        CorvaneProjectDocument::Data data;
        juce::String error;
        if (! CorvaneProjectDocument::load (project.projectFile, data, error))
            state.SkipWithError ("the project did not load");

        page.applyProjectState (data.sampleMap);
        regions = page.getRegions().size();
    }

    if (regions != numRegions)
        state.SkipWithError ("regions were left out");

    state.counters["regions_per_second"] = benchmark::Counter ((double) numRegions, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_OpenProject10000RegionsIntoThePage)->Unit (benchmark::kMillisecond)->UseRealTime();

// The page's share of the open alone: the project already read.
void BM_ApplyProject10000RegionsToThePage (benchmark::State& state)
{
    SampleMapView page;
    page.setBounds (0, 0, 1500, 900);
    const auto data = loadedLargeProject();

    for (auto _ : state)
        page.applyProjectState (data.sampleMap);

    if (page.getRegions().size() != numRegions)
        state.SkipWithError ("regions were left out");

    state.counters["regions_per_second"] = benchmark::Counter ((double) numRegions, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_ApplyProject10000RegionsToThePage)->Unit (benchmark::kMillisecond)->UseRealTime();

// The dirty test as the application runs it: the page's map version and the rest of
// the project (here the sample map's settings beside the map) compared with the
// snapshot taken when the project was opened. Changed: one region's key moved.
void dirtyTest (benchmark::State& state, bool changed)
{
    SampleMapView page;
    auto data = loadedLargeProject();
    page.applyProjectState (data.sampleMap);

    CorvaneProjectDocument::Data settings;
    settings.projectName = data.projectName;
    SavedProjectSnapshot snapshot;
    snapshot.remember (page.getMapVersion(), settings);
    if (changed)
    {
        auto moved = page.captureProjectState();
        moved.regions.getReference (numRegions / 2).rootNote += 1;
        page.applyProjectState (moved);
    }

    for (auto _ : state)
    {
        if (snapshot.differsFrom (page.getMapVersion(), settings) != changed)
            state.SkipWithError ("the dirty test gave the wrong answer");
    }

    // The check reads no region: its time is the same for any size of map.
    state.counters["regions"] = (double) numRegions;
}

void BM_DirtyTestOf10000RegionProject (benchmark::State& state) { dirtyTest (state, false); }
BENCHMARK (BM_DirtyTestOf10000RegionProject)->Unit (benchmark::kMicrosecond)->UseRealTime();

void BM_DirtyTestOfChanged10000RegionProject (benchmark::State& state) { dirtyTest (state, true); }
BENCHMARK (BM_DirtyTestOfChanged10000RegionProject)->Unit (benchmark::kMicrosecond)->UseRealTime();

// The capture alone, which every save runs first.
void BM_CaptureOf10000RegionProject (benchmark::State& state)
{
    SampleMapView page;
    auto data = loadedLargeProject();
    page.applyProjectState (data.sampleMap);

    for (auto _ : state)
        benchmark::DoNotOptimize (page.captureProjectState().regions.size());
}
BENCHMARK (BM_CaptureOf10000RegionProject)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
