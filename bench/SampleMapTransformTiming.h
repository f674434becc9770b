#pragma once

// Times a mapping transform on a fresh copy of a map with every region selected (the
// worst case: Select All, then the command); the copy is made and freed outside the
// timing.

#include "model/SampleMapRegion.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace sample_map_transform_timing
{
using Transform = std::function<bool (const juce::Array<int>&, juce::Array<SampleMapRegion>&)>;

inline void runTransform (benchmark::State& state, const juce::Array<SampleMapRegion>& original, const Transform& transform)
{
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
        state.ResumeTiming();
        changed += transform (selection, regions) ? 1 : 0;
        benchmark::DoNotOptimize (regions.getRawDataPointer());
    }
    state.counters["changed runs"] = changed;
}
} // namespace sample_map_transform_timing
