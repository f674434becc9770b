#include "model/SampleMapStackLayout.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapView.h"
#include "../tests/support/SampleMapDocumentTestAccess.h"

#include <benchmark/benchmark.h>

#include <random>

// The stack layout is rebuilt after every edit that changes regions or the shown
// layers while "All" is shown, and publishing the sampler's map follows every drag
// step; both have to stay well below a frame (16 ms) for large automatically sampled
// instruments.
namespace
{
// Round robins: every key with four velocity bands and as many identical takes as it
// takes to reach `count` (2,000 regions: about 4 per band; 10,000: about 20), so every
// region overlaps all takes of its band.
SampleMapRegionList roundRobinRegions (int count)
{
    SampleMapRegionList regions;
    regions.ensureStorageAllocated (count);
    for (int i = 0; i < count; ++i)
    {
        SampleMapRegion region;
        region.layerId = 1;
        region.lowNote = region.highNote = region.rootNote = i % 128;
        region.lowVelocity = ((i / 128) % 4) * 32;
        region.highVelocity = region.lowVelocity + 31;
        regions.add (region);
    }
    return regions;
}

// Randomly placed zones 1..24 keys wide and 16..128 velocities tall (fixed seed), as
// an imported multi-layer instrument with crossfaded zones has them.
SampleMapRegionList scatteredRegions (int count)
{
    std::mt19937 random (20261212u);
    std::uniform_int_distribution<int> width (1, 24), height (16, 128), note (0, 127), velocity (0, 127);
    SampleMapRegionList regions;
    regions.ensureStorageAllocated (count);
    for (int i = 0; i < count; ++i)
    {
        SampleMapRegion region;
        region.layerId = 1;
        region.lowNote = note (random);
        region.highNote = juce::jmin (127, region.lowNote + width (random) - 1);
        region.rootNote = region.lowNote;
        region.lowVelocity = velocity (random);
        region.highVelocity = juce::jmin (127, region.lowVelocity + height (random) - 1);
        regions.add (region);
    }
    return regions;
}

void stackLayoutRoundRobins (benchmark::State& state)
{
    const auto regions = roundRobinRegions ((int) state.range (0));
    const juce::Array<int> layers { 1 };
    int stacks = 0;
    for (auto _ : state)
    {
        auto layout = sample_map_stack_layout::computeLayout (regions, layers);
        stacks = layout.stackCount;
        benchmark::DoNotOptimize (layout);
    }
    state.counters["stacks"] = stacks;
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

void stackLayoutScattered (benchmark::State& state)
{
    const auto regions = scatteredRegions ((int) state.range (0));
    const juce::Array<int> layers { 1 };
    int stacks = 0;
    for (auto _ : state)
    {
        auto layout = sample_map_stack_layout::computeLayout (regions, layers);
        stacks = layout.stackCount;
        benchmark::DoNotOptimize (layout);
    }
    state.counters["stacks"] = stacks;
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

// One drag step in a 10,000-region map: one region moves a key, the page republishes
// the sampler's map. Every region holds a 4,410-frame stereo buffer; the publish only
// shares them.
void publishAfterOneRegionEdit (benchmark::State& state)
{
    SampleMapView page;
    auto regions = roundRobinRegions ((int) state.range (0));
    for (auto& region : regions)
    {
        auto data = std::make_shared<SampleMapSampleData>();
        data->channels.assign (2, std::vector<float> (4410, 0.25f));
        region.sampleData = data;
        region.sampleRate = 44100;
        region.filePath = "/Samples/take.wav";
    }
    sample_map_test::mutableRegions (page) = regions;
    page.getStackFilter().noteRegionsReplaced();
    page.getPreview().publishPlayableMap();

    int step = 0;
    for (auto _ : state)
    {
        auto& edited = sample_map_test::mutableRegions (page).getReference (0);
        edited.lowNote = edited.highNote = (++step) % 2;
        page.getPreview().publishPlayableMap();
    }
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (stackLayoutRoundRobins)->Arg (2000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (stackLayoutScattered)->Arg (2000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (publishAfterOneRegionEdit)->Arg (10000)->Unit (benchmark::kMillisecond);
