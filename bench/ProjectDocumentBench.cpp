// Saving and opening a large project file: 10,000 regions in four layers, each region's
// source a chain of depth 2 (a pitch-shifted render, kind 5, over the recorded note,
// kind 1), as advanced synthesis leaves a densely filled map. Every path points at a
// file that exists beside the project (empty placeholders: the project only checks
// that they exist), so loading resolves each pair through its relative path.
//
// Files in the temporary folder ("corvane-bench-project-document", and one with
// "-latin1" for the same project whose samples are named in Latin-1 bytes), made on
// first use, removed at exit. The saved project is about 26 MB.
//
// Counters: regions_per_second; the save's file_bytes and peak_extra_mb (what it holds
// beside the project at its peak).
//
// CORVANE_BENCH_PROJECT_DOCUMENT_REGIONS lowers the number of regions for a quick run
// (the tests run every benchmark briefly); the figures reported use 10,000.

#include "model/XmlDepthLimit.h"
#include "model/files/FileNameBytes.h"
#include "project/CorvaneProjectDocument.h"
#include "project/ProjectXmlTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
int regionCount()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_PROJECT_DOCUMENT_REGIONS"))
        return std::clamp (std::atoi (text), 1, 10000);

    return 10000;
}

const int numRegions = regionCount();
constexpr int numRecordedNotes = 500;
constexpr int numLayers = 4;

// A sample's path below the folder: "Grand 12.wav", or with `latin1` the name another
// program wrote in Latin-1 bytes ("Fl\xFCgel 12.wav"), held as those bytes as the
// program holds a name listed from disk.
juce::String samplePath (const juce::File& folder, const char* subfolder, int number, bool latin1)
{
    const auto bytes = folder.getFullPathName().toStdString() + "/" + subfolder + "/" + (latin1 ? "Fl\xfcgel " : "Grand ")
                       + std::to_string (number) + ".wav";
    return corvane::textHoldingBytes (bytes);
}

struct BenchProject
{
    juce::File folder;
    juce::File projectFile = folder.getChildFile ("Grand.SMP");
    CorvaneProjectDocument::Data data;

    explicit BenchProject (bool latin1Names = false)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (latin1Names ? "corvane-bench-project-document-latin1" : "corvane-bench-project-document"))
    {
        folder.deleteRecursively();
        folder.getChildFile ("Samples").createDirectory();
        folder.getChildFile ("Rendered").createDirectory();

        for (int layerId = 1; layerId <= numLayers; ++layerId)
        {
            SampleMapLayerProjectState layer;
            layer.id = layerId;
            layer.name = "Layer " + juce::String (layerId);
            data.sampleMap.layers.add (layer);
        }

        auto& regions = data.sampleMap.regions;
        regions.ensureStorageAllocated (numRegions);
        for (int i = 0; i < numRegions; ++i)
        {
            const int recorded = i % numRecordedNotes;
            const int note = 21 + i % 88;
            const juce::File recordedFile (samplePath (folder, "Samples", recorded, latin1Names));
            const juce::File renderedFile (samplePath (folder, "Rendered", i, latin1Names));
            if (i < numRecordedNotes)
                recordedFile.create();
            renderedFile.create();

            auto parent = std::make_shared<SampleMapSourceDescriptor>();
            parent->kind = 1;
            parent->sourceFilePath = recordedFile.getFullPathName();
            parent->displayName = "Grand " + juce::String (recorded);

            SampleMapRegionProjectState region;
            region.filePath = renderedFile.getFullPathName();
            region.source.kind = 5;
            region.source.sourceFilePath = recordedFile.getFullPathName();
            region.source.cacheFilePath = renderedFile.getFullPathName();
            region.source.displayName = "Grand " + juce::String (i);
            region.source.hasRenderClipPoints = true;
            region.source.renderClipPoints.sampleEnd = 88200;
            region.source.renderNormalizeGainDb = -1.25f;
            region.source.recipeRootNote = note;
            region.source.semitoneOffset = 1;
            region.source.parent = parent;
            region.name = "Grand " + juce::String (i);
            region.layerId = 1 + i % numLayers;
            region.lowNote = note;
            region.highNote = note;
            region.lowVelocity = 1 + 32 * (i % numLayers);
            region.highVelocity = 32 * (1 + i % numLayers) - 1;
            region.rootNote = note;
            region.fineTune = i % 7 - 3;
            region.normalizeGainDb = 3.7f;
            region.hasSourceClipPoints = true;
            region.sourceClipPoints.sampleEnd = 88200;
            region.sourceClipPoints.loopStart = 40000;
            region.sourceClipPoints.loopEnd = 80000;
            region.sampleRate = 48000;
            region.sourceNumChannels = 2;
            regions.add (region);
        }

        juce::String error;
        if (! CorvaneProjectDocument::save (projectFile, data, error))
            std::abort();
    }

    ~BenchProject() { folder.deleteRecursively(); }
};

BenchProject& benchProject()
{
    static BenchProject project;
    return project;
}

// The same project with every sample named in Latin-1 bytes: each path is kept in the
// bytes that name its file, looked at on disk by them.
BenchProject& latin1BenchProject()
{
    static BenchProject project (true);
    return project;
}

// The process's resident size (VmRSS) or its high-water mark (VmHWM), in bytes.
int64_t residentBytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::atoll (line.c_str() + std::strlen (field)) * 1024;
    return 0;
}

void BM_ProjectSave (benchmark::State& state)
{
    auto& project = benchProject();
    juce::String error;
    int64_t extra = 0;

    for (auto _ : state)
    {
        // The peak is set to the present size first (writing 5 to clear_refs).
        std::ofstream ("/proc/self/clear_refs") << "5";
        const auto before = residentBytes ("VmRSS:");
        if (! CorvaneProjectDocument::save (project.projectFile, project.data, error))
            state.SkipWithError ("save failed");
        extra = std::max (extra, residentBytes ("VmHWM:") - before);
    }

    state.counters["regions_per_second"] = benchmark::Counter ((double) numRegions, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_bytes"] = (double) project.projectFile.getSize();
    // What the save holds beside the project at its peak: the text goes to the file as
    // it is made.
    state.counters["peak_extra_mb"] = (double) extra / (1024.0 * 1024.0);
}
BENCHMARK (BM_ProjectSave)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ProjectLoad (benchmark::State& state)
{
    auto& project = benchProject();
    juce::String error;

    for (auto _ : state)
    {
        CorvaneProjectDocument::Data loaded;
        if (! CorvaneProjectDocument::load (project.projectFile, loaded, error) || loaded.sampleMap.regions.size() != numRegions)
            state.SkipWithError ("load failed");
        benchmark::DoNotOptimize (loaded);
    }

    state.counters["regions_per_second"] = benchmark::Counter ((double) numRegions, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_ProjectLoad)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ProjectLoadLatin1SampleNames (benchmark::State& state)
{
    auto& project = latin1BenchProject();
    const auto firstPath = std::string (project.data.sampleMap.regions.getReference (0).filePath.toRawUTF8());
    juce::String error;

    for (auto _ : state)
    {
        CorvaneProjectDocument::Data loaded;
        if (! CorvaneProjectDocument::load (project.projectFile, loaded, error) || loaded.sampleMap.regions.size() != numRegions
            || std::string (loaded.sampleMap.regions.getReference (0).filePath.toRawUTF8()) != firstPath)
            state.SkipWithError ("load failed");
        benchmark::DoNotOptimize (loaded);
    }

    state.counters["regions_per_second"] = benchmark::Counter ((double) numRegions, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_ProjectLoadLatin1SampleNames)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ProjectSerialise (benchmark::State& state)
{
    auto& project = benchProject();

    for (auto _ : state)
        benchmark::DoNotOptimize (CorvaneProjectDocument::serialise (project.data));

    state.counters["regions_per_second"] = benchmark::Counter ((double) numRegions, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_ProjectSerialise)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
// The share of loading that is the bounded XML read alone (nesting check and the
// reader's element tree, no values read).
void BM_ProjectXmlReadOnly (benchmark::State& state)
{
    auto& project = benchProject();

    for (auto _ : state)
        benchmark::DoNotOptimize (ProjectXmlTree::readFile (project.projectFile, CorvaneProjectDocument::Limits::maximumXmlDepth,
                                                            CorvaneProjectDocument::Limits::maximumFileBytes));
}
BENCHMARK (BM_ProjectXmlReadOnly)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
// What a save asks before it writes anything, for a project that could come near the
// limit: its text is made and counted, never held or written. With a limit of twice
// the file the whole text is counted; with half of it the count stops there and the
// save is refused.
void BM_ProjectSaveSizeCheck (benchmark::State& state)
{
    auto& project = benchProject();
    const auto fileBytes = project.projectFile.getSize();
    const auto limit = state.range (0) == 0 ? 2 * fileBytes : fileBytes / 2;
    bool refused = false;

    for (auto _ : state)
    {
        const auto refusal = CorvaneProjectDocument::refusalToSave (project.data, project.folder, limit);
        refused = refusal.isNotEmpty();
        benchmark::DoNotOptimize (refusal);
    }

    if (refused != (state.range (0) != 0))
        state.SkipWithError ("the check answered otherwise");
    state.counters["regions_per_second"] = benchmark::Counter ((double) numRegions, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_ProjectSaveSizeCheck)->Arg (0)->Arg (1)->ArgName ("refused")->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
