#include "transforms/SampleMapFitOperations.h"
#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapMirrorOperations.h"
#include "transforms/SampleMapRemapOperations.h"

#include "SampleMapTransformTiming.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <random>

// The mapping transforms run inside a menu or key handler on the message thread, so
// each has to finish within a frame (16 ms) on a large map: here 10,000 regions over
// eight layers, every one of them selected (the worst case: Select All, then the
// command). The regions are put back in place before every run, outside the timing;
// 2,500, 10,000, 40,000 and 160,000 regions (1x, 4x, 16x, 64x): the time a region
// ("time a region") stays the same when the transform grows linearly.
namespace
{
// Zones 1..12 keys wide starting on keys 21..96 and 8..64 velocities tall at random
// places (fixed seed; a piano's range, so the remap has room to move), over eight
// layers: many lanes of many regions each, overlapping as an imported multi-layer
// instrument's zones do.
SampleMapRegionList scatteredRegions (int count)
{
    std::mt19937 random (20261214u);
    std::uniform_int_distribution<int> width (1, 12), height (8, 64), note (21, 96), velocity (0, 127), layer (1, 8);
    SampleMapRegionList regions;
    regions.ensureStorageAllocated (count);
    for (int i = 0; i < count; ++i)
    {
        SampleMapRegion region;
        region.layerId = layer (random);
        region.lowNote = note (random);
        region.highNote = juce::jmin (127, region.lowNote + width (random) - 1);
        region.rootNote = (region.lowNote + region.highNote) / 2;
        region.lowVelocity = velocity (random);
        region.highVelocity = juce::jmin (127, region.lowVelocity + height (random) - 1);
        regions.add (region);
    }
    return regions;
}

void runTransform (benchmark::State& state, const sample_map_transform_timing::Transform& transform)
{
    sample_map_transform_timing::runTransform (state, scatteredRegions ((int) state.range (0)), transform, state.range (1) != 0);
}

void remapUpAnOctave (benchmark::State& state)
{
    runTransform (state, [] (const juce::Array<int>& s, SampleMapRegionList& r)
                  { return sample_map_remap_operations::remapSelectionBySemitones (s, r, 12); });
}

void mirrorNotes (benchmark::State& state)
{
    runTransform (state, sample_map_remap_operations::mirrorSelectedNotes);
}

void mirrorVelocities (benchmark::State& state)
{
    runTransform (state, sample_map_remap_operations::mirrorSelectedVelocities);
}

void pivotOnCorner (benchmark::State& state)
{
    runTransform (state, sample_map_remap_operations::pivotSelectedRegionsOnCorner);
}

void extendBothAxes (benchmark::State& state)
{
    const juce::Array<int> shown { 1, 2, 3, 4, 5, 6, 7, 8 };
    runTransform (state, [shown] (const juce::Array<int>& s, SampleMapRegionList& r)
                  { return sample_map_remap_operations::extendSelection (s, shown, r, true, true); });
}

void optimiseMapping (benchmark::State& state)
{
    runTransform (state, sample_map_remap_operations::optimiseSelectedMapping);
}

void rootKeyToCentre (benchmark::State& state)
{
    runTransform (state, sample_map_remap_operations::setRootKeyToCentreNote);
}

void rootKeyWidthOnly (benchmark::State& state)
{
    runTransform (state, sample_map_remap_operations::collapseToRootKeyWidth);
}
} // namespace

// The second argument 1: the map comes from memory, not from the caches (see
// SampleMapTransformTiming.h); fewer runs, as each evicts the caches first.
#define CORVANE_TRANSFORM_FROM_MEMORY(name) \
    BENCHMARK (name)->ArgsProduct ({ { 2500, 10000, 40000, 160000 }, { 1 } })->Iterations (40)->Unit (benchmark::kMillisecond)

BENCHMARK (remapUpAnOctave)->ArgsProduct ({ { 2500, 10000, 40000, 160000 }, { 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (mirrorNotes)->ArgsProduct ({ { 2500, 10000, 40000, 160000 }, { 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (mirrorVelocities)->ArgsProduct ({ { 2500, 10000, 40000, 160000 }, { 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (pivotOnCorner)->ArgsProduct ({ { 2500, 10000, 40000, 160000 }, { 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (extendBothAxes)->ArgsProduct ({ { 2500, 10000, 40000, 160000 }, { 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (optimiseMapping)->ArgsProduct ({ { 2500, 10000, 40000, 160000 }, { 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (rootKeyToCentre)->ArgsProduct ({ { 2500, 10000, 40000, 160000 }, { 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (rootKeyWidthOnly)->ArgsProduct ({ { 2500, 10000, 40000, 160000 }, { 0 } })->Unit (benchmark::kMillisecond);

CORVANE_TRANSFORM_FROM_MEMORY (remapUpAnOctave);
CORVANE_TRANSFORM_FROM_MEMORY (mirrorNotes);
CORVANE_TRANSFORM_FROM_MEMORY (pivotOnCorner);
CORVANE_TRANSFORM_FROM_MEMORY (optimiseMapping);
CORVANE_TRANSFORM_FROM_MEMORY (rootKeyWidthOnly);
