#pragma once

// Times a mapping transform on a map with every region selected (the worst case: Select
// All, then the command), the map put back as it was before every run, outside the
// timing.
//
// The map stays where it is between runs: only the fields the mapping transforms write
// (keys, root and velocities) are put back, in place. Copying the whole map afresh for
// every run would hand each run newly allocated regions, 456 bytes each, with the
// copy's traffic still in the caches: the runs would then time how much of that copy a
// map of their size left in the caches, not the transform.

#include "model/SampleMapRegionList.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <functional>
#include <vector>

namespace sample_map_transform_timing
{
using Transform = std::function<bool (const juce::Array<int>&, SampleMapRegionList&)>;

// The page faults the process has taken so far (first use of newly mapped memory).
inline long pageFaults() noexcept
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// With `fromMemory`, every run also starts with the map out of the processor's caches
// (64 MB written between runs), as after the user has worked elsewhere: every map then
// costs what a large one costs a region, and the figures show the transform's own
// growth rather than how much of the map the caches happened to hold.
inline void runTransform (benchmark::State& state, SampleMapRegionList regions, const Transform& transform,
                          bool fromMemory = false)
{
    std::vector<char> evict (fromMemory ? (size_t) 64 << 20 : 0);
    juce::Array<int> selection;
    for (int i = 0; i < regions.size(); ++i)
        selection.add (i);

    struct Mapping
    {
        int lowNote, highNote, rootNote, lowVelocity, highVelocity;
    };
    std::vector<Mapping> original;
    original.reserve ((size_t) regions.size());
    for (const auto& r : regions)
        original.push_back ({ r.lowNote, r.highNote, r.rootNote, r.lowVelocity, r.highVelocity });

    int changed = 0;
    long faults = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < original.size(); ++i)
        {
            auto& r = regions.getReference ((int) i);
            const auto& m = original[i];
            r.lowNote = m.lowNote;
            r.highNote = m.highNote;
            r.rootNote = m.rootNote;
            r.lowVelocity = m.lowVelocity;
            r.highVelocity = m.highVelocity;
        }
        for (size_t i = 0; i < evict.size(); i += 64)
            evict[i] = (char) (evict[i] + 1);
        benchmark::DoNotOptimize (evict.data());
        const auto faultsBefore = pageFaults();
        state.ResumeTiming();
        changed += transform (selection, regions) ? 1 : 0;
        benchmark::DoNotOptimize (&std::as_const (regions).getReference (0));
        state.PauseTiming();
        faults += pageFaults() - faultsBefore;
        state.ResumeTiming();
    }
    state.counters["changed runs"] = changed;
    state.counters["page faults a run"] = benchmark::Counter ((double) faults, benchmark::Counter::kAvgIterations);
    state.counters["time a region"] = benchmark::Counter ((double) regions.size(),
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
}
} // namespace sample_map_transform_timing
