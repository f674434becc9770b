// The unsaved mark on large maps: one region's volume edited through the region
// properties' path of the Sample Map page, then undone and redone, with the check the
// window's title makes after each (the map's version against the saved one, the rest
// of the project field by field: SavedProjectSnapshot::differsFrom).
//
// Maps of 10,000, 100,000 and 300,000 regions (eight layers, a file path, a name and a
// slice descriptor with its parent take each), as a sampling session leaves them.
//
// Counters: "check_us", the mean time of one check; "peak_rss_MB", the process's peak
// resident size at the end (run each argument in a process of its own for a figure of
// its own: --benchmark_filter=BM_UnsavedMarkAcrossEditUndoRedo/300000);
// "peak_growth_MB", how far the peak rose during the edits, undos and redos.
//
// CORVANE_BENCH_UNSAVED_MARK_REGIONS caps the number of regions for a quick run (the
// tests run every benchmark briefly); the figures reported use the arguments whole.

#include "project/ProjectCreatorSettings.h"
#include "model/SampleMapRegionList.h"
#include "project/SavedProjectSnapshot.h"
#include "samplemap/SampleMapRegionPropertyCommits.h"
#include "samplemap/SampleMapView.h"
#include "../tests/support/SampleMapDocumentTestAccess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <sys/resource.h>

namespace
{
int regionCount (std::int64_t wanted)
{
    if (const char* text = std::getenv ("CORVANE_BENCH_UNSAVED_MARK_REGIONS"))
        return (int) std::clamp<std::int64_t> (std::atoi (text), 1, wanted);
    return (int) wanted;
}

double peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

SampleMapRegionList sessionRegions (int numRegions)
{
    SampleMapRegionList regions;
    regions.ensureStorageAllocated (numRegions);
    std::shared_ptr<SampleMapSourceDescriptor> take;
    for (int i = 0; i < numRegions; ++i)
    {
        if (i % 16 == 0)
        {
            take = std::make_shared<SampleMapSourceDescriptor>();
            take->kind = 1;
            take->sourceFilePath = "/home/musician/Sessions/Grand Piano/Takes/Take " + juce::String (i / 16) + ".wav";
            take->displayName = "Take " + juce::String (i / 16);
        }

        const int note = 21 + (i % 88);
        const juce::String name = "Grand Piano " + juce::String (note) + " v" + juce::String (i % 127) + " "
                                  + juce::String (i) + ".wav";
        SampleMapRegion r;
        r.filePath = "/home/musician/.config/Vostrel Audio/Corvane/Imported Audio/Mapped Splits/" + name;
        r.name = name;
        r.source.kind = 2;
        r.source.sourceFilePath = take->sourceFilePath;
        r.source.cacheFilePath = r.filePath;
        r.source.displayName = name.upToLastOccurrenceOf (".", false, false);
        r.source.parent = take;
        r.layerId = 1 + i % 8;
        r.lowNote = r.highNote = r.rootNote = note;
        r.lowVelocity = (i % 4) * 32;
        r.highVelocity = r.lowVelocity + 31;
        r.sampleRate = 48000;
        r.sourceNumChannels = 2;
        r.sourceClipPoints = WaveformClipPoints { 0, 95999, 40000, 90000, 2048, 0, 480 };
        regions.add (r);
    }
    return regions;
}

void BM_UnsavedMarkAcrossEditUndoRedo (benchmark::State& state)
{
    const int numRegions = regionCount (state.range (0));

    SampleMapView page;
    page.setSize (1500, 1006);
    {
        juce::Array<SampleMapLayerState> layers;
        for (int id = 1; id <= 8; ++id)
        {
            SampleMapLayerState layer;
            layer.id = id;
            layer.name = "Layer " + juce::String (id);
            layers.add (layer);
        }
        sample_map_test::mutableLayers (page) = layers;
        sample_map_test::mutableRegions (page) = sessionRegions (numRegions);
    }
    page.getStackFilter().noteRegionsReplaced();
    page.setSelectedLayers ({ 1, 2, 3, 4, 5, 6, 7, 8 }, 1);
    page.setSelection ({ numRegions / 2 }, false);

    // The project as saved: this map, and the Creator's default workspace beside it.
    CorvaneProjectDocument::Data settings;
    settings.creator = project_creator_settings::defaultWorkspace();
    SavedProjectSnapshot saved;
    saved.remember (page.getMapVersion(), settings);

    double checkSeconds = 0.0;
    std::int64_t checks = 0;
    bool rightAnswers = true;
    const auto check = [&] (bool expected)
    {
        const auto start = std::chrono::steady_clock::now();
        const bool differs = saved.differsFrom (page.getMapVersion(), settings);
        checkSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        ++checks;
        rightAnswers = rightAnswers && differs == expected;
    };

    using Property = SampleMapRegionProperty;
    const double peakBefore = peakResidentMegabytes();
    int volume = -1;
    for (auto _ : state)
    {
        page.getRegionPropertyCommits().commitRegionPropertySelection (Property::volume, volume, false, 0);
        volume = volume == -1 ? -2 : -1;
        check (true);
        page.undo();
        check (page.canUndo()); // the saved map when this was the first edit
        page.redo();
        check (true);
    }
    if (! rightAnswers)
        state.SkipWithError ("the unsaved mark gave a wrong answer");

    state.counters["regions"] = (double) numRegions;
    state.counters["check_us"] = checks > 0 ? 1.0e6 * checkSeconds / (double) checks : 0.0;
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
    state.counters["peak_growth_MB"] = peakResidentMegabytes() - peakBefore;
}
BENCHMARK (BM_UnsavedMarkAcrossEditUndoRedo)->Arg (10000)->Arg (100000)->Arg (300000)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
