#include "project/CorvaneSampledAudioCache.h"

#include <benchmark/benchmark.h>

namespace
{
// The undo history of a sampled map as the Creator leaves it: every region a capture
// of its own in one of a few run folders (note-on and release files), and each of the
// history's steps a copy of the map with a few regions edited, as a session of edits
// leaves it. The maintenance that keeps the captures undo can bring back reads them all.
juce::Array<SampleMapUndoState> sampledHistory (int numRegions, int numSteps)
{
    const juce::String root = "/home/musician/.config/Vostrel Audio/Corvane/Sampled Audio Cache/";
    SampleMapUndoState map;
    map.regions.ensureStorageAllocated (numRegions);
    for (int i = 0; i < numRegions; ++i)
    {
        const auto run = juce::String::toHexString (0x1000 + i / 500).paddedLeft ('0', 32);
        SampleMapRegion region;
        region.filePath = root + run + "/C" + juce::String (i % 88) + "-" + juce::String (i % 127) + "-RR"
                          + juce::String (i) + (i % 2 == 0 ? ".wav" : "-release.wav");
        region.name = region.filePath.fromLastOccurrenceOf ("/", false, false);
        region.source.kind = 1;
        region.source.sourceFilePath = region.filePath;
        map.regions.add (region);
    }

    juce::Array<SampleMapUndoState> steps;
    for (int s = 0; s < numSteps; ++s)
    {
        map.regions.getReference ((s * 37) % numRegions).lowNote = s % 128;
        steps.add (map);
    }
    return steps;
}

void BM_FilesOfAFullHistory (benchmark::State& state)
{
    const auto steps = sampledHistory (static_cast<int> (state.range (0)), 100);
    for (auto _ : state)
    {
        auto files = corvane::sampled_audio_cache::filesOfSteps (steps);
        benchmark::DoNotOptimize (files.size());
    }
    state.counters["regions"] = static_cast<double> (state.range (0));
    state.SetItemsProcessed (state.iterations() * state.range (0) * 100);
}
BENCHMARK (BM_FilesOfAFullHistory)->Arg (500)->Arg (4000)->Unit (benchmark::kMillisecond);
} // namespace
