#include "transforms/SampleMapVelocityOperations.h"
#include "model/SampleMapRegionList.h"

#include "SampleMapTransformTiming.h"

#include <benchmark/benchmark.h>

#include <functional>

// The velocity remap and the velocity curve on a large map: 10,000 regions, all
// selected, as 1,250 key positions of eight velocity layers each. The remap runs once
// per OK; the curve runs once per step of its slider while the prompt previews, so a
// step has to stay well inside a frame (16 ms). The regions are copied afresh before
// every run, outside the timing.
namespace
{
SampleMapRegionList layeredRegions (int count)
{
    constexpr int layersPerPosition = 8;
    SampleMapRegionList regions;
    regions.ensureStorageAllocated (count);
    for (int i = 0; i < count; ++i)
    {
        // Distinct positions: 110 low keys times widths of 1..12 keys.
        const int position = i / layersPerPosition, layer = i % layersPerPosition;
        SampleMapRegion region;
        region.layerId = layer + 1;
        region.lowNote = position % 110;
        region.highNote = region.lowNote + position / 110;
        region.rootNote = region.lowNote;
        // Uneven bands, listed from the top layer down.
        region.lowVelocity = (layersPerPosition - 1 - layer) * 16;
        region.highVelocity = region.lowVelocity + 9;
        regions.add (region);
    }
    return regions;
}

void runTransform (benchmark::State& state, const sample_map_transform_timing::Transform& transform)
{
    sample_map_transform_timing::runTransform (state, layeredRegions ((int) state.range (0)), transform);
}

void remapVelocitiesStep8 (benchmark::State& state)
{
    runTransform (state, [] (const juce::Array<int>& s, SampleMapRegionList& r)
                  { return sample_map_remap_operations::remapSelectedVelocities (s, r, { 0, 127, 8 }); });
}

void remapVelocitiesAuto (benchmark::State& state)
{
    runTransform (state, [] (const juce::Array<int>& s, SampleMapRegionList& r)
                  { return sample_map_remap_operations::remapSelectedVelocities (s, r, { 0, 127, 0 }); });
}

void velocityCurveStep (benchmark::State& state)
{
    runTransform (state, [] (const juce::Array<int>& s, SampleMapRegionList& r)
                  { return sample_map_remap_operations::curveSelectedVelocities (s, r, 50); });
}
} // namespace

BENCHMARK (remapVelocitiesStep8)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (remapVelocitiesAuto)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (velocityCurveStep)->Arg (10000)->Unit (benchmark::kMillisecond);
