// What a large project's sample paths cost to look at: PathKindLookup (each folder
// once, a folder of many named files read once) beside a stat() of each path, over
//   - 40,000 files that are there, 125 in each of 320 folders (a capture run's
//     folders), each asked about once;
//   - 300,000 paths in 2,400 folders that are not there (a project opened while its
//     drive is away, or on another machine).
//
// Counters: paths, looks_per_path (stat() calls and folder readings for each path) and
// ns_per_path.
//
// Files: in the temporary folder ("corvane-bench-path-kind-<process id>"), made on first
// use, removed at exit.
//
// CORVANE_BENCH_PATH_LOOKUP_FILES caps the number of paths of both cases for a quick
// run (the tests run every benchmark briefly); the figures reported use the full
// counts.

#include "BenchScratchFolder.h"
#include "model/files/PathKindLookup.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int filesPerFolder = 125;

int capped (int paths)
{
    if (const char* text = std::getenv ("CORVANE_BENCH_PATH_LOOKUP_FILES"))
        return std::clamp (paths, 1, std::max (1, std::atoi (text)));
    return paths;
}

juce::File benchFolder()
{
    static const BenchScratchFolder scratch ("corvane-bench-path-kind");
    return scratch.folder;
}

// The paths of `count` samples, 125 to a folder; made on disk when `made`.
std::vector<std::string> samplePaths (int count, bool made)
{
    const auto root = benchFolder().getChildFile (made ? "Present" : "Away");
    std::vector<std::string> paths;
    paths.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        const auto folder = root.getChildFile ("Run " + juce::String (i / filesPerFolder));
        const auto file = folder.getChildFile ("Note " + juce::String (i) + ".wav");
        if (made && ! file.create().wasOk()) // its folder made with it
            std::abort();
        paths.push_back (file.getFullPathName().toStdString());
    }
    return paths;
}

const std::vector<std::string>& pathsOf (bool present)
{
    static const auto there = samplePaths (capped (40000), true);
    static const auto away = samplePaths (capped (300000), false);
    return present ? there : away;
}

void count (benchmark::State& state, size_t paths, double looks)
{
    state.counters["paths"] = (double) paths;
    state.counters["looks_per_path"] = looks / (double) paths;
    state.counters["ns_per_path"] = benchmark::Counter ((double) paths * (double) state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 0: the files are there; 1: their folders are not.
void BM_PathKindLookup (benchmark::State& state)
{
    const auto& paths = pathsOf (state.range (0) == 0);
    int looks = 0;
    for (auto _ : state)
    {
        corvane::PathKindLookup lookup;
        int regular = 0;
        for (const auto& path : paths)
            regular += lookup.kindOf (path.c_str()) == corvane::PathKind::regularFile ? 1 : 0;
        benchmark::DoNotOptimize (regular);
        looks = lookup.lookCount();
    }
    count (state, paths.size(), looks);
}
BENCHMARK (BM_PathKindLookup)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_StatOfEachPath (benchmark::State& state)
{
    const auto& paths = pathsOf (state.range (0) == 0);
    for (auto _ : state)
    {
        int regular = 0;
        for (const auto& path : paths)
        {
            struct stat info
            {};
            regular += (::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode)) ? 1 : 0;
        }
        benchmark::DoNotOptimize (regular);
    }
    count (state, paths.size(), (double) paths.size());
}
BENCHMARK (BM_StatOfEachPath)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
