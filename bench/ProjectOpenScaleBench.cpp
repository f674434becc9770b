// Opening hostile or very large projects, each shape on its own:
//   - a map of 100,000 regions (1,000 sample files, 100 regions each, eight layers)
//     read from its ".SMP" file and applied to the Sample Map page (its audio is then
//     read on the page's worker, outside the measured time); the same open once, as
//     the first of a fresh process (BM_FirstOpenOf100000Regions);
//   - 40,000 layers with one region each, all shown, read and applied the same way;
//   - the stack layout of identical regions, each overlapping all the others;
//   - 3,000 regions on one 882 KB WAV (10 s of 16-bit mono), applied to the page and
//     their audio loaded by the page's worker: counter audio_bytes is the decoded audio
//     the published map holds (CORVANE_BENCH_SHARED_AUDIO_REGIONS sets the count);
//   - the map of 100,000 regions read headless from a file whose names hold accented
//     letters as UTF-8 bytes, and from the same text with those letters as single
//     Latin-1 bytes (Windows-1252), which the reader converts in place
//     (BM_ReadProjectOf100000RegionsByEncoding, 0: UTF-8, 1: Latin-1);
//   - a project whose one region name is references only ("&amp;" repeated: 800,000
//     of them, 4 MB; and 20,000,000, 100 MB), read by the project reader.
//
// Files: in the temporary folder ("corvane-bench-open-scale-<process id>"), made on
// first use, removed at exit.
//
// CORVANE_BENCH_OPEN_SCALE_FILES lowers the sample files of the 100,000-region map (100
// regions each) for a quick run (the tests run every benchmark briefly); the figures
// reported use 1,000.

#include "BenchScratchFolder.h"
#include "ProjectBenchMaps.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapStackLayout.h"
#include "project/CorvaneProjectDocument.h"
#include "samplemap/SampleMapView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using project_bench_maps::addLayers;
using project_bench_maps::regionOn;
using project_bench_maps::writeTone;

juce::File benchFolder()
{
    static const BenchScratchFolder scratch ("corvane-bench-open-scale");
    return scratch.folder;
}

juce::File saveProject (const juce::String& name, const CorvaneProjectDocument::Data& data)
{
    return project_bench_maps::saveProject (benchFolder(), name, data);
}

constexpr int regionsPerScaleFile = 100;

int scaleFileCount()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_OPEN_SCALE_FILES"))
        return std::clamp (std::atoi (text), 1, 1000);

    return 1000;
}

// Every key and velocity once, cell after cell, about six regions a cell.
juce::File writeProject100000Regions (const juce::String& name)
{
    CorvaneProjectDocument::Data data;
    project_bench_maps::addRegionsCellAfterCell (data, benchFolder(), scaleFileCount(), regionsPerScaleFile, regionOn);
    return saveProject (name, data);
}

const juce::File& project100000Regions()
{
    static const juce::File file = writeProject100000Regions ("Regions100000");
    return file;
}

// The same map, made by a child process: this process then opens it with memory as
// fresh as an application's that has just started (making the map here would have
// grown and warmed this process's heap first).
const juce::File& project100000RegionsMadeElsewhere()
{
    static const juce::File file = []
    {
        const juce::String name ("Regions100000 made elsewhere");
        const auto folder = benchFolder(); // made here: the child writes into it and leaves it
        const auto child = ::fork();
        if (child == 0)
        {
            writeProject100000Regions (name);
            ::_exit (0);
        }

        int status = 0;
        if (child < 0 || ::waitpid (child, &status, 0) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            std::abort();
        return folder.getChildFile (name + ".SMP");
    }();
    return file;
}

const juce::File& project40000Layers()
{
    static const juce::File file = []
    {
        constexpr int layers = 40000;
        CorvaneProjectDocument::Data data;
        addLayers (data, layers);
        const auto take = writeTone (benchFolder().getChildFile ("Layer take.wav"), 0.05, 16);
        for (int id = 1; id <= layers; ++id)
        {
            auto region = regionOn (take, id);
            region.lowNote = region.highNote = region.rootNote = 60;
            data.sampleMap.regions.add (region);
        }
        return saveProject ("Layers40000", data);
    }();
    return file;
}

void openIntoThePage (benchmark::State& state, const juce::File& project, int expectedRegions)
{
    SampleMapView page;
    page.setBounds (0, 0, 1500, 900);
    for (auto _ : state)
    {
        CorvaneProjectDocument::Data data;
        juce::String error;
        if (! CorvaneProjectDocument::load (project, data, error))
        {
            state.SkipWithError ((error + " (" + juce::String (project.getSize()) + " bytes)").toRawUTF8());
            break;
        }
        page.applyProjectState (data.sampleMap);
    }

    state.counters["file_bytes"] = (double) project.getSize();
    if (page.getRegions().size() != expectedRegions)
        state.SkipWithError ("regions were left out");
    state.counters["regions"] = page.getRegions().size();
    state.counters["stacks"] = page.getStackFilter().getStackCount();
}

void BM_OpenProjectOf100000Regions (benchmark::State& state)
{
    openIntoThePage (state, project100000Regions(), scaleFileCount() * regionsPerScaleFile);
}
BENCHMARK (BM_OpenProjectOf100000Regions)->Unit (benchmark::kMillisecond)->UseRealTime();

// The first open of a process, as a musician who has just started the application
// meets it: run alone, one process per figure (--benchmark_filter), e.g.
//   for i in $(seq 10); do corvane_bench --benchmark_filter=BM_FirstOpenOf100000Regions; done
// The map is made by another process before the measured open.
void BM_FirstOpenOf100000Regions (benchmark::State& state)
{
    openIntoThePage (state, project100000RegionsMadeElsewhere(), scaleFileCount() * regionsPerScaleFile);
}
BENCHMARK (BM_FirstOpenOf100000Regions)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);

void BM_OpenProjectOf40000Layers (benchmark::State& state)
{
    openIntoThePage (state, project40000Layers(), 40000);
}
BENCHMARK (BM_OpenProjectOf40000Layers)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_StackLayoutOfIdenticalRegions (benchmark::State& state)
{
    SampleMapRegion region;
    region.layerId = 1;
    region.lowNote = region.highNote = region.rootNote = 60;
    SampleMapRegionList regions;
    regions.insertMultiple (0, region, (int) state.range (0));
    int stacks = 0;
    for (auto _ : state)
        stacks = sample_map_stack_layout::computeLayout (regions, { 1 }).stackCount;
    state.counters["stacks"] = stacks;
}
BENCHMARK (BM_StackLayoutOfIdenticalRegions)->Arg (40000)->Arg (1000000)->Unit (benchmark::kMillisecond)->UseRealTime();

// Opens the project and waits for the page's worker to load every region's audio.
void BM_LoadAudioOfRegionsOnOneFile (benchmark::State& state)
{
    const char* count = std::getenv ("CORVANE_BENCH_SHARED_AUDIO_REGIONS");
    const int regions = count != nullptr ? std::max (1, std::atoi (count)) : 3000;

    static const juce::File recording = writeTone (benchFolder().getChildFile ("Recording.wav"), 10.0, 16);
    SampleMapProjectState map;
    SampleMapLayerState layer;
    map.layers.add (layer);
    map.selectedLayerIds.add (1);
    for (int i = 0; i < regions; ++i)
    {
        auto region = regionOn (recording, 1);
        region.lowNote = region.highNote = region.rootNote = i % 128;
        region.hasSourceClipPoints = true;
        region.sourceClipPoints = { (i % 400) * 1000, (i % 400) * 1000 + 999, -1, -1, 0, 0, 0 };
        map.regions.add (region);
    }

    int64_t audioBytes = 0;
    for (auto _ : state)
    {
        SampleMapView page;
        page.applyProjectState (map);
        for (;;)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            const auto& last = page.getRegions().getReference (regions - 1);
            if (! page.getPreview().isLoadingRegionAudio() && last.sampleData != nullptr)
                break;
        }
        audioBytes = page.getPreview().getPlayableMapPublisher().current()->sampleDataBytes();
    }
    state.counters["audio_bytes"] = (double) audioBytes;
    state.counters["regions"] = regions;
}
BENCHMARK (BM_LoadAudioOfRegionsOnOneFile)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);

// The 100,000-region map with an accented name on every region ("Pédale é <n>"), as
// one file in UTF-8 and one in Latin-1 of the same text. The writer makes each
// accented letter a reference; here the references become the letters' bytes.
const juce::File& projectWithAccents (bool latin1)
{
    static const auto files = []
    {
        CorvaneProjectDocument::Data data;
        project_bench_maps::addRegionsCellAfterCell (data, benchFolder(), scaleFileCount(), regionsPerScaleFile,
                                                     [] (const juce::File& take, int layerId)
                                                     {
                                                         auto region = regionOn (take, layerId);
                                                         region.name = juce::String::fromUTF8 ("P\xc3\xa9"
                                                                                               "dale \xc3\xa9 ")
                                                                       + take.getFileNameWithoutExtension();
                                                         return region;
                                                     });
        const auto written = saveProject ("Accents", data);
        juce::MemoryBlock block;
        if (! written.loadFileAsData (block))
            std::abort();
        const std::string text (static_cast<const char*> (block.getData()), block.getSize());

        std::array<juce::File, 2> made;
        for (const bool toLatin1 : { false, true })
        {
            const std::string reference = "&#233;";
            const std::string letter = toLatin1 ? std::string ("\xe9") : std::string ("\xc3\xa9");
            std::string converted;
            converted.reserve (text.size());
            for (size_t at = 0;;)
            {
                const auto next = text.find (reference, at);
                converted.append (text, at, next == std::string::npos ? std::string::npos : next - at);
                if (next == std::string::npos)
                    break;
                converted += letter;
                at = next + reference.size();
            }

            auto& file = made[toLatin1 ? 1 : 0];
            file = benchFolder().getChildFile (toLatin1 ? "Accents Latin-1.SMP" : "Accents UTF-8.SMP");
            if (! file.replaceWithData (converted.data(), converted.size()))
                std::abort();
        }
        return made;
    }();
    return files[latin1 ? 1 : 0];
}

void BM_ReadProjectOf100000RegionsByEncoding (benchmark::State& state)
{
    const bool latin1 = state.range (0) != 0;
    const auto& file = projectWithAccents (latin1);
    const auto expectedName = juce::String::fromUTF8 ("P\xc3\xa9"
                                                      "dale \xc3\xa9 Take 0");
    for (auto _ : state)
    {
        CorvaneProjectDocument::Data data;
        juce::String error;
        if (! CorvaneProjectDocument::load (file, data, error) || data.sampleMap.regions.size() != scaleFileCount() * regionsPerScaleFile
            || data.sampleMap.regions.getReference (0).name != expectedName)
        {
            state.SkipWithError ("the project did not load as written");
            break;
        }
    }
    state.SetLabel (latin1 ? "Latin-1" : "UTF-8");
    state.counters["file_bytes"] = (double) file.getSize();
}
BENCHMARK (BM_ReadProjectOf100000RegionsByEncoding)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// A project whose region name is `references` times "&amp;".
const juce::File& projectWithReferences (int64_t references)
{
    static std::map<int64_t, juce::File> made;
    auto& file = made[references];
    if (file == juce::File())
    {
        file = benchFolder().getChildFile ("References " + juce::String (references) + ".SMP");
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CorvaneProject><SampleMap><Regions><Region name=\"";
        const std::string chunk = []
        { std::string s; for (int i = 0; i < 1000; ++i) s += "&amp;"; return s; }();
        for (int64_t i = 0; i < references / 1000; ++i)
            out << chunk;
        out << "\" filePath=\"a.wav\"/></Regions></SampleMap></CorvaneProject>\r\n";
    }
    return file;
}

void BM_LoadProjectWithAReferenceAttribute (benchmark::State& state)
{
    const auto& file = projectWithReferences (state.range (0));
    for (auto _ : state)
    {
        CorvaneProjectDocument::Data data;
        juce::String error;
        if (! CorvaneProjectDocument::load (file, data, error) || data.sampleMap.regions.size() != 1
            || data.sampleMap.regions.getReference (0).name.length() != (int) state.range (0))
            state.SkipWithError ("the project did not load as written");
    }
    state.counters["file_bytes"] = (double) file.getSize();
}
BENCHMARK (BM_LoadProjectWithAReferenceAttribute)->Arg (800000)->Arg (20000000)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
