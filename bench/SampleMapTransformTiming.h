#pragma once

// Times a mapping transform on a fresh copy of a map with every region selected (the
// worst case: Select All, then the command); the copy is made and freed outside the
// timing.

#include "model/SampleMapRegion.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace sample_map_transform_timing
{
using Transform = std::function<bool (const juce::Array<int>&, juce::Array<SampleMapRegion>&)>;

// With `fromMemory`, every run also starts with the map out of the processor's caches
// (64 MB written between runs), as after the user has worked elsewhere: a small map
// then costs what a large one costs a region, and the figures show the transform's own
// growth rather than how much of the map the caches happened to hold.
inline void runTransform (benchmark::State& state, const juce::Array<SampleMapRegion>& original, const Transform& transform,
                          bool fromMemory = false)
{
    std::vector<char> evict (fromMemory ? (size_t) 64 << 20 : 0);
    juce::Array<int> selection;
    for (int i = 0; i < original.size(); ++i)
        selection.add (i);

    // The copy lives outside the loop so that both making it and freeing the previous
    // run's regions fall outside the timing.
    juce::Array<SampleMapRegion> regions;
    int changed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        regions = original;
        for (size_t i = 0; i < evict.size(); i += 64)
            evict[i] = (char) (evict[i] + 1);
        benchmark::DoNotOptimize (evict.data());
        state.ResumeTiming();
        changed += transform (selection, regions) ? 1 : 0;
        benchmark::DoNotOptimize (regions.getRawDataPointer());
    }
    state.counters["changed runs"] = changed;
}
} // namespace sample_map_transform_timing
