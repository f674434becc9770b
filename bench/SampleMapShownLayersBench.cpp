// Selecting in a map of many shown layers: 40,000 layers, all shown, one region each
// (every key and velocity once, cell after cell), on the Sample Map page. Each region's
// visibility depends on whether its layer is shown, so a lookup per region through the
// shown-layer list would make these grow with layers times regions.
//
//   - select all (Ctrl+A): every shown region selected;
//   - an arrow key: the neighbour of the primary region selected.
//
// The regions name no sample file (no audio is read). Settings under a folder of the
// benchmark's own.
//
// Counters: layers, ns_per_region.
//
// CORVANE_BENCH_SHOWN_LAYERS lowers the layer count for a quick run (the tests run
// every benchmark briefly); the figures reported use 40,000.

#include "BenchSettingsBase.h"

#include "model/SampleMapProjectState.h"
#include "samplemap/SampleMapView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

namespace
{
int layerCount()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_SHOWN_LAYERS"))
        return std::clamp (std::atoi (text), 1, 40000);

    return 40000;
}

ScopedSettingsBase& settingsBase()
{
    static const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getChildFile ("corvane-bench-shown-layers-" + juce::String ((int) ::getpid()));
    static ScopedSettingsBase base (folder);
    static const struct Cleanup
    {
        ~Cleanup() { folder.deleteRecursively(); }
    } cleanup;
    return base;
}

// Layers 1..count, all shown, the first active; region i on layer i + 1.
SampleMapProjectState manyShownLayers (int count)
{
    SampleMapProjectState state;
    for (int id = 1; id <= count; ++id)
    {
        SampleMapLayerState layer;
        layer.id = id;
        layer.name = "Layer " + juce::String (id);
        state.layers.add (layer);
        state.selectedLayerIds.add (id);

        SampleMapRegionProjectState region;
        region.layerId = id;
        region.name = "Region " + juce::String (id);
        region.lowNote = region.highNote = region.rootNote = (id - 1) % 128;
        region.lowVelocity = region.highVelocity = ((id - 1) / 128) % 128;
        region.sampleRate = 44100;
        state.regions.add (region);
    }
    state.selectedLayerId = 1;
    state.selectedRegionIndex = count / 2;
    state.selectedRegionIndices.add (count / 2);
    return state;
}

struct Page
{
    Page()
    {
        settingsBase();
        page.setBounds (0, 0, 1500, 900);
        page.applyProjectState (manyShownLayers (layers));
    }

    const int layers = layerCount();
    SampleMapView page;
};

void report (benchmark::State& state, int layers)
{
    state.counters["layers"] = layers;
    state.counters["ns_per_region"] = benchmark::Counter ((double) layers, benchmark::Counter::kIsIterationInvariantRate
                                                                               | benchmark::Counter::kInvert);
}

void BM_SelectAllWithManyShownLayers (benchmark::State& state)
{
    Page map;

    for (auto _ : state)
    {
        map.page.getRegionClipboardCommands().selectAllVisibleRegions();
        if (map.page.getSelectedRegionIndices().size() != map.layers)
            state.SkipWithError ("shown regions were left out");
    }

    report (state, map.layers);
}
BENCHMARK (BM_SelectAllWithManyShownLayers)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ArrowKeyWithManyShownLayers (benchmark::State& state)
{
    Page map;
    int step = 1;

    for (auto _ : state)
    {
        // Up and down in turn, so each press has a neighbour to go to.
        if (! map.page.getRegionClipboardCommands().selectAdjacentRegion (0, step))
            state.SkipWithError ("the arrow key selected nothing");
        step = -step;
    }

    report (state, map.layers);
}
BENCHMARK (BM_ArrowKeyWithManyShownLayers)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
