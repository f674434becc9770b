// The search for moved samples over a large library: a tree of 50,000 files (20
// instrument folders of 25 articulation folders of 100 files each, every instrument
// folder also holding a link back to the library's top, which the walk must not
// follow again), and a project of 2,000 regions whose files all moved there (half
// plain regions, half audio-file sources).
//
// The files are empty placeholders (the search looks at names only), made on first
// use in a folder of this process's own under the temporary folder, removed at exit.
//
// Counters: files_per_second (the walk), regions_relinked.

#include "project/ProjectSampleLocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace
{
constexpr int numInstruments = 20;
constexpr int numArticulations = 25;
constexpr int numFilesPerFolder = 100;
constexpr int numFiles = numInstruments * numArticulations * numFilesPerFolder;
constexpr int numRegions = 2000;

juce::String sampleName (int instrument, int articulation, int file)
{
    return "Inst" + juce::String (instrument) + " Art" + juce::String (articulation) + " " + juce::String (file) + ".wav";
}

struct BenchLibrary
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("corvane-bench-locate-" + juce::String ((int) ::getpid()));
    CorvaneProjectDocument::Data project;

    BenchLibrary()
    {
        folder.deleteRecursively();

        for (int i = 0; i < numInstruments; ++i)
        {
            const auto instrument = folder.getChildFile ("Instrument " + juce::String (i));

            for (int a = 0; a < numArticulations; ++a)
            {
                const auto articulation = instrument.getChildFile ("Articulation " + juce::String (a));
                if (! articulation.createDirectory())
                    std::abort();

                for (int f = 0; f < numFilesPerFolder; ++f)
                    if (! articulation.getChildFile (sampleName (i, a, f)).create())
                        std::abort();
            }

            std::error_code error;
            std::filesystem::create_directory_symlink (folder.getFullPathName().toStdString(),
                                                       instrument.getChildFile ("Library").getFullPathName().toStdString(), error);
            if (error)
                std::abort();
        }

        // Regions spread over the library, as a project using many instruments would.
        for (int r = 0; r < numRegions; ++r)
        {
            const int n = r * (numFiles / numRegions);
            const auto name = sampleName (n / (numArticulations * numFilesPerFolder),
                                          (n / numFilesPerFolder) % numArticulations, n % numFilesPerFolder);
            const auto oldPath = "/Volumes/Old Drive/Library/" + name;

            SampleMapRegionProjectState region;
            region.filePath = oldPath;

            if (r % 2 == 1)
            {
                region.source.kind = 1;
                region.source.sourceFilePath = oldPath;
            }

            project.sampleMap.regions.add (region);
        }
    }

    ~BenchLibrary() { folder.deleteRecursively(); }
};

BenchLibrary& library()
{
    static BenchLibrary instance;
    return instance;
}

bool neverCancel (double, const juce::String&)
{
    return true;
}

void BM_LocateSamplesIndexFolder (benchmark::State& state)
{
    auto& lib = library();
    size_t indexed = 0;

    for (auto _ : state)
    {
        project_sample_locator::SampleLookupCache cache;
        if (! project_sample_locator::indexFolder (lib.folder, cache, neverCancel))
            state.SkipWithError ("walk cancelled");
        indexed = cache.size();
        benchmark::DoNotOptimize (cache);
    }

    if (indexed != (size_t) numFiles)
        state.SkipWithError ("not every file was indexed");

    state.counters["files_per_second"] = benchmark::Counter ((double) numFiles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_LocateSamplesIndexFolder)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_LocateProjectSamples (benchmark::State& state)
{
    auto& lib = library();
    int relinked = 0;

    for (auto _ : state)
    {
        auto result = project_sample_locator::locateProjectSamples (lib.project, lib.folder, neverCancel);
        relinked = result.relinkedCount;
        benchmark::DoNotOptimize (result);
    }

    if (relinked != numRegions)
        state.SkipWithError ("not every region was relinked");

    state.counters["files_per_second"] = benchmark::Counter ((double) numFiles, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["regions_relinked"] = relinked;
}
BENCHMARK (BM_LocateProjectSamples)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
