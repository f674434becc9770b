// Opening large maps at 1x, 4x and 16x, to show the cost grows with the map and no
// faster: stacked regions (6,250 / 25,000 / 100,000, 125 regions on each sample file,
// eight layers) and layers (2,500 / 10,000 / 40,000, one region each on one file).
// The layers' regions are also opened stacked on one layer, so that what the layers
// themselves cost is the difference. Two more open projects at the reader's limits on
// regions and layers, once each.
//
// Two paths:
//   - the window's: File > Open on the main component (the project read, its sample
//     files checked, the Sample Map page given the map, the saved state remembered)
//     and the window painted once, so the map is on screen;
//   - the headless reader's: the project read and its sample files checked, then the
//     map applied to a model alone (each distinct source found once).
//
// Counters: regions, files, ns_per_item (time over regions, or layers) and peak_rss_mb,
// the process's highest resident size during the timed open (the figure is reset
// before it, so it holds the process's own baseline too).
//
// Files: in the temporary folder ("corvane-bench-open-linear-<process id>"), made on
// first use, removed at exit; settings under a folder of its own.
//
// CORVANE_BENCH_OPEN_LINEAR_MAX_SCALE caps the scale (1, 4 or 16) for a quick run (the
// tests run every benchmark briefly); the figures reported use 16.

#include "BenchScratchFolder.h"
#include "BenchSettingsBase.h"
#include "ProjectBenchMaps.h"

#include "app/MainComponent.h"
#include "audio/AudioEnginePlaceholder.h"
#include "creator/CreatorPagePlaceholder.h"
#include "import/CorvaneDerivedAudioServices.h"
#include "model/SampleMapProjectStateIO.h"
#include "project/CorvaneProjectDocument.h"
#include "project/ProjectOpenStep.h"
#include "samplemap/SampleMapView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include <unistd.h>

namespace
{
using project_bench_maps::addLayers;
using project_bench_maps::writeTone;

constexpr int regionsPerFile = 125;

juce::File benchFolder()
{
    static const BenchScratchFolder scratch ("corvane-bench-open-linear");
    return scratch.folder;
}

ScopedSettingsBase& settingsBase()
{
    static ScopedSettingsBase base (benchFolder().getChildFile ("Settings"));
    return base;
}

int maxScale()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_OPEN_LINEAR_MAX_SCALE"))
        return std::clamp (std::atoi (text), 1, 16);

    return 16;
}

// A region that names its file as an audio-file source, as a recorded map saves it.
SampleMapRegionProjectState regionOn (const juce::File& file, int layerId)
{
    auto region = project_bench_maps::regionOn (file, layerId);
    region.source.kind = 1;
    region.source.sourceFilePath = file.getFullPathName();
    region.source.displayName = file.getFileNameWithoutExtension();
    return region;
}

juce::File saveProject (const juce::String& name, const CorvaneProjectDocument::Data& data)
{
    return project_bench_maps::saveProject (benchFolder(), name, data);
}

struct Project
{
    juce::File file;
    int regions = 0;
    int files = 0;
    int items = 0; // regions, or layers
};

// Every key and velocity once, cell after cell; the sample files are shared by the
// scales (the 16x map uses all of them).
const Project& stackedRegions (int scale)
{
    static std::map<int, Project> made;
    auto& project = made[scale];
    if (project.file == juce::File())
    {
        project.regions = project.items = 6250 * scale;
        project.files = project.regions / regionsPerFile;
        CorvaneProjectDocument::Data data;
        project_bench_maps::addRegionsCellAfterCell (data, benchFolder(), project.files, regionsPerFile, regionOn);
        project.file = saveProject ("Regions " + juce::String (project.regions), data);
    }
    return project;
}

// One region for each layer, all on one file and key: on a layer each (`ownLayers`),
// or the same regions stacked on one layer, so that the two differ by the layers alone.
const Project& layerRegions (int scale, bool ownLayers)
{
    static std::map<std::pair<int, bool>, Project> made;
    auto& project = made[{ scale, ownLayers }];
    if (project.file == juce::File())
    {
        project.regions = project.items = 2500 * scale;
        project.files = 1;
        CorvaneProjectDocument::Data data;
        addLayers (data, ownLayers ? project.items : 1);
        static const auto take = writeTone (benchFolder().getChildFile ("Layer take.wav"), 0.05, 16);
        for (int id = 1; id <= project.items; ++id)
        {
            auto region = regionOn (take, ownLayers ? id : 1);
            region.lowNote = region.highNote = region.rootNote = 60;
            data.sampleMap.regions.add (region);
        }
        project.file = saveProject ((ownLayers ? "Layers " : "Layer regions on one layer ") + juce::String (project.items), data);
    }
    return project;
}

// The process's resident-size high-water mark, in bytes; resetPeak sets it to the
// present size.
int64_t peakResidentBytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::atoll (line.c_str() + 6) * 1024;
    return 0;
}

void resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

void report (benchmark::State& state, const Project& project, int regionsShown, int64_t peak)
{
    if (regionsShown != project.regions)
        state.SkipWithError ("regions were left out");
    state.counters["regions"] = project.regions;
    state.counters["files"] = project.files;
    state.counters["peak_rss_mb"] = (double) peak / (1024.0 * 1024.0);
    state.counters["ns_per_item"] = benchmark::Counter ((double) project.items,
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::unique_ptr<MainComponent> makeWindow (SampleMapView*& page)
{
    MainComponentParts parts;
    parts.creatorPage = std::make_unique<CreatorPagePlaceholder>();
    auto sampleMapPage = std::make_unique<SampleMapView>();
    page = sampleMapPage.get();
    parts.sampleMapPage = std::move (sampleMapPage);
    parts.audioEngine = std::make_unique<AudioEnginePlaceholder>();
    // A window that already shows a map is replaced (the second and later runs).
    parts.projectActions.prompts.askAddOrReplace = [] (const juce::String&, const juce::String&,
                                                       std::function<void()>, std::function<void()> onReplace)
    { onReplace(); };
    parts.projectActions.prompts.showMessage = [] (const juce::String&, const juce::String&) {};
    auto window = std::make_unique<MainComponent> (std::move (parts));
    window->setBounds (0, 0, 1500, 900);
    return window;
}

void openInTheWindow (benchmark::State& state, const Project& project)
{
    settingsBase();
    SampleMapView* page = nullptr;
    auto window = makeWindow (page);
    int64_t peak = 0;

    for (auto _ : state)
    {
        resetPeak();
        if (! window->openProjectFileOrPromptImport (project.file, "Open Project"))
            state.SkipWithError ("the project did not open");
        // The map on screen: the window painted once.
        benchmark::DoNotOptimize (window->createComponentSnapshot (window->getLocalBounds()));
        peak = std::max (peak, peakResidentBytes());
    }

    report (state, project, page->getRegions().size(), peak);
}

void readHeadless (benchmark::State& state, const Project& project)
{
    settingsBase();
    int64_t peak = 0;
    int regions = 0;

    for (auto _ : state)
    {
        resetPeak();
        auto step = main_component_actions::loadProjectForOpen (project.file);
        if (step.next != main_component_actions::ProjectOpenStep::Next::open)
            state.SkipWithError ("the project did not open");

        SampleMapUndoState live;
        sample_map_project_state_io::apply (step.data.sampleMap, corvane::derived_audio_services::makeDefault(), live);
        regions = live.regions.size();
        peak = std::max (peak, peakResidentBytes());
    }

    report (state, project, regions, peak);
}

void scales (benchmark::internal::Benchmark* bench)
{
    for (const int scale : { 1, 4, 16 })
        if (scale <= maxScale())
            bench->Arg (scale);
    // CPU time is the whole process's: reading and resolving run on every core.
    bench->Unit (benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

void BM_OpenStackedRegionsInTheWindow (benchmark::State& state) { openInTheWindow (state, stackedRegions ((int) state.range (0))); }
BENCHMARK (BM_OpenStackedRegionsInTheWindow)->Apply (scales);

void BM_OpenLayersInTheWindow (benchmark::State& state) { openInTheWindow (state, layerRegions ((int) state.range (0), true)); }
BENCHMARK (BM_OpenLayersInTheWindow)->Apply (scales);

// The layers' regions without the layers: the layer project's time less this one's is
// what the layers themselves cost.
void BM_OpenLayerRegionsOnOneLayerInTheWindow (benchmark::State& state) { openInTheWindow (state, layerRegions ((int) state.range (0), false)); }
BENCHMARK (BM_OpenLayerRegionsOnOneLayerInTheWindow)->Apply (scales);

// A project at the limits the reader sets (CorvaneProjectDocument::Limits), opened in
// the window: as many regions as a project may hold, stacked on eight layers as above;
// and as many layers as a project may hold, one region on each, which is at both
// limits at once. The brief run opens 1/16 of them.
const Project& regionsAtTheLimit (int regions)
{
    static std::map<int, Project> made;
    auto& project = made[regions];
    if (project.file == juce::File())
    {
        project.regions = project.items = regions;
        project.files = (regions + regionsPerFile - 1) / regionsPerFile;
        CorvaneProjectDocument::Data data;
        addLayers (data, 8);
        for (int i = 0; i < regions; ++i)
        {
            const auto take = benchFolder().getChildFile ("Take " + juce::String (i / regionsPerFile) + ".wav");
            if (i % regionsPerFile == 0 && ! take.existsAsFile())
                writeTone (take, 0.05, 16);
            auto region = regionOn (take, 1 + i % 8);
            region.lowNote = region.highNote = region.rootNote = i % 128;
            region.lowVelocity = region.highVelocity = (i / 128) % 128;
            data.sampleMap.regions.add (region);
        }
        project.file = saveProject ("Limit regions " + juce::String (regions), data);
    }
    return project;
}

void atTheLimit (benchmark::internal::Benchmark* bench, int limit)
{
    bench->Arg (maxScale() < 16 ? limit / 16 : limit);
    bench->Unit (benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations (1);
}

void BM_OpenRegionsAtTheLimitInTheWindow (benchmark::State& state) { openInTheWindow (state, regionsAtTheLimit ((int) state.range (0))); }
BENCHMARK (BM_OpenRegionsAtTheLimitInTheWindow)->Apply ([] (auto* b)
                                                        { atTheLimit (b, CorvaneProjectDocument::Limits::maximumRegions); });

void BM_OpenLayersAtTheLimitInTheWindow (benchmark::State& state) { openInTheWindow (state, layerRegions ((int) state.range (0) / 2500, true)); }
BENCHMARK (BM_OpenLayersAtTheLimitInTheWindow)->Apply ([] (auto* b)
                                                       { atTheLimit (b, CorvaneProjectDocument::Limits::maximumLayers); });

void BM_ReadStackedRegionsHeadless (benchmark::State& state) { readHeadless (state, stackedRegions ((int) state.range (0))); }
BENCHMARK (BM_ReadStackedRegionsHeadless)->Apply (scales);

void BM_ReadLayersHeadless (benchmark::State& state) { readHeadless (state, layerRegions ((int) state.range (0), true)); }
BENCHMARK (BM_ReadLayersHeadless)->Apply (scales);
} // namespace
