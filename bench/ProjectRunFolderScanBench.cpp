// Reading a recent project for the run folders it names, as every clean-up of the
// sampled-audio cache does on its worker: the path-only scan of a ".SMP" file of
// 300,000 regions (each playing a capture in one of eight run folders, saved as the
// application saves it, about 1,400 bytes a region), beside the whole load of the same
// file that the clean-ups used to make on the message thread.
//
// Files: in the temporary folder ("corvane-bench-run-scan-<process id>"); made on first
// use, removed at exit.
//
// CORVANE_BENCH_RUN_SCAN_REGIONS lowers the number of regions for a quick run (the
// tests run every benchmark briefly); the figures reported use 300,000.

#include "ProjectBenchMaps.h"
#include "project/CorvaneProjectDocument.h"
#include "project/ProjectRunFolderScan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

namespace
{
int regionCount()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_RUN_SCAN_REGIONS"))
        return std::clamp (std::atoi (text), 8, 300000);
    return 300000;
}

struct ScannedProject
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("corvane-bench-run-scan-" + juce::String ((int) ::getpid()));
    std::set<juce::String> runs;
    juce::File projectFile;

    ScannedProject()
    {
        folder.deleteRecursively();
        folder.createDirectory();
        const auto cache = folder.getChildFile ("Sampled Audio Cache");
        juce::StringArray runFolders;
        for (int i = 0; i < 8; ++i)
        {
            const auto name = juce::Uuid().toString().removeCharacters ("{}-").toLowerCase();
            runs.insert (name);
            runFolders.add (name);
            cache.getChildFile (name).createDirectory();
        }
        // Twenty runs that no project names, among which the scan looks too.
        for (int i = 0; i < 20; ++i)
            runs.insert (juce::Uuid().toString().removeCharacters ("{}-").toLowerCase());

        CorvaneProjectDocument::Data data;
        project_bench_maps::addLayers (data, 8);
        const int regions = regionCount();
        const int perTake = 64;
        for (int i = 0; i < regions; ++i)
        {
            const auto take = cache.getChildFile (runFolders[i % 8]).getChildFile ("Capture " + juce::String (i / perTake) + ".wav");
            auto region = project_bench_maps::regionOn (take, 1 + i % 8);
            region.name = "Capture " + juce::String (i);
            region.lowNote = region.highNote = region.rootNote = i % 128;
            region.lowVelocity = region.highVelocity = (i / 128) % 128;
            data.sampleMap.regions.add (region);
        }
        projectFile = project_bench_maps::saveProject (folder, "Recent", data);
    }

    ~ScannedProject() { folder.deleteRecursively(); }
};

ScannedProject& project()
{
    static ScannedProject shared;
    return shared;
}

void BM_ScanRecentProjectForRuns (benchmark::State& state)
{
    auto& p = project();
    for (auto _ : state)
    {
        const auto scan = corvane::sampled_audio_cache::scanProjectForRuns (p.projectFile, p.runs);
        if (scan.runs.size() != 8)
            state.SkipWithError ("the scan missed a run");
        benchmark::DoNotOptimize (scan);
    }
    state.counters["regions"] = regionCount();
    state.counters["MB"] = (double) p.projectFile.getSize() / 1.0e6;
}
BENCHMARK (BM_ScanRecentProjectForRuns)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The whole load, for comparison: what a clean-up used to do for each recent project.
void BM_LoadRecentProjectInFull (benchmark::State& state)
{
    auto& p = project();
    for (auto _ : state)
    {
        CorvaneProjectDocument::Data data;
        juce::String error;
        benchmark::DoNotOptimize (CorvaneProjectDocument::load (p.projectFile, data, error));
    }
    state.counters["regions"] = regionCount();
}
BENCHMARK (BM_LoadRecentProjectInFull)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations (2);
} // namespace
