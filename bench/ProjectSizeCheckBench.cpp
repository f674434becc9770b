// What the open and the save spend on the project's size beside the plain work: the
// headless open (read, sized, decoded) at 25,000, 50,000 and 100,000 regions with
// ASCII names and with accented ones (every name and path written as references), so
// that the cost grows with the map and no faster; and at 300,000 regions the open
// beside a plain parse of the same file (ProjectXmlTree, bounded as the open bounds it)
// and the save beside a plain write of the same text (the writer's text onto a plain
// file stream, synced as a save syncs, without the save's counts, temporary file and
// rename).
//
// Each region: a path in a folder of its own, a name, a source chain of depth 1, source
// clip points; on eight layers.
//
// Files in the temporary folder ("corvane-bench-size-check-<process id>"), made on
// first use, removed at exit.
//
// Counters: regions, file_mb, ns_per_region, and cpu_ms: the CPU time of the whole
// process (every thread: the open reads and counts a large map on every core) for one
// iteration; on a busy machine it tells more than the time on the clock.
//
// Two more: the size check of one name of 50 Mi accented characters, and the open of a
// file of one Latin-1 name of 100 MiB, which the open refuses (saved again it would
// pass the file limit).
//
// CORVANE_BENCH_SIZE_CHECK_MAX_REGIONS caps the regions (and the characters of the long
// names) for a quick run (the tests run every benchmark briefly); the figures reported
// use the full counts.

#include "model/XmlDepthLimit.h"
#include "project/CorvaneProjectDocument.h"
#include "project/ProjectXmlTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace
{
using Data = CorvaneProjectDocument::Data;
using Limits = CorvaneProjectDocument::Limits;

int capped (int regions)
{
    if (const char* text = std::getenv ("CORVANE_BENCH_SIZE_CHECK_MAX_REGIONS"))
        return std::clamp (regions, 1, std::max (1, std::atoi (text)));
    return regions;
}

juce::File folder()
{
    static const auto made = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("corvane-bench-size-check-" + juce::String ((int) getpid()));
        f.createDirectory();
        std::atexit ([]
                     { juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("corvane-bench-size-check-" + juce::String ((int) getpid()))
                           .deleteRecursively(); });
        return f;
    }();
    return made;
}

Data makeProject (int regions, bool accented)
{
    Data data;
    for (int id = 1; id <= 8; ++id)
    {
        SampleMapLayerState layer;
        layer.id = id;
        layer.name = "Layer " + juce::String (id);
        data.sampleMap.layers.add (layer);
        data.sampleMap.selectedLayerIds.add (id);
    }
    data.sampleMap.selectedLayerId = 1;

    const juce::String word = accented ? juce::String (juce::CharPointer_UTF8 ("Cl\xc3\xa9 d\xc3\xa9j\xc3\xa0 \xc3\xa9t\xc3\xa9"))
                                       : juce::String ("Clean take");
    data.sampleMap.regions.ensureStorageAllocated (regions);
    for (int i = 0; i < regions; ++i)
    {
        SampleMapRegionProjectState region;
        region.filePath = folder().getChildFile (word + " " + juce::String (i / 125)).getChildFile (word + " " + juce::String (i) + ".wav").getFullPathName();
        region.name = word + " " + juce::String (i);
        region.layerId = 1 + i % 8;
        region.lowNote = region.highNote = region.rootNote = i % 128;
        region.lowVelocity = region.highVelocity = (i / 128) % 128;
        region.sampleRate = 44100;
        region.sourceNumChannels = 1;
        region.normalizeGainDb = -1.5f;
        region.source.kind = 1;
        region.source.sourceFilePath = region.filePath;
        region.source.displayName = region.name;
        region.hasSourceClipPoints = true;
        region.sourceClipPoints.sampleEnd = 44099;
        data.sampleMap.regions.add (region);
    }
    return data;
}

// The project of that size, saved once.
const juce::File& projectFile (int regions, bool accented)
{
    static std::map<std::pair<int, bool>, juce::File> files;
    auto& file = files[{ regions, accented }];
    if (file == juce::File())
    {
        file = folder().getChildFile (juce::String (regions) + (accented ? "-accented" : "-plain") + ".SMP");
        juce::String error;
        if (! CorvaneProjectDocument::save (file, makeProject (regions, accented), error))
            std::abort();
    }
    return file;
}

double processCpuMs()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

// The process's CPU time over the timed iterations, per iteration.
class ProcessCpu
{
public:
    explicit ProcessCpu (benchmark::State& s) : state (s) {}
    void resume() { startedAt = processCpuMs(); }
    void pause() { total += processCpuMs() - startedAt; }
    ~ProcessCpu() { state.counters["cpu_ms"] = total / (double) std::max<benchmark::IterationCount> (1, state.iterations()); }

private:
    benchmark::State& state;
    double startedAt = 0.0;
    double total = 0.0;
};

void count (benchmark::State& state, int regions, const juce::File& file)
{
    state.counters["regions"] = regions;
    state.counters["file_mb"] = (double) file.getSize() / (1024.0 * 1024.0);
    state.counters["ns_per_region"] = benchmark::Counter ((double) regions * (double) state.iterations(),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OpenHeadless (benchmark::State& state)
{
    const int regions = capped ((int) state.range (0));
    const bool accented = state.range (1) != 0;
    const auto& file = projectFile (regions, accented);
    ProcessCpu cpu (state);
    for (auto _ : state)
    {
        cpu.resume();
        Data data;
        juce::String error;
        if (! CorvaneProjectDocument::load (file, data, error))
            state.SkipWithError (error.toRawUTF8());
        benchmark::DoNotOptimize (data);
        // The project is let go of outside the measure, as a window keeps it.
        state.PauseTiming();
        cpu.pause();
        data = {};
        state.ResumeTiming();
    }
    count (state, regions, file);
}
BENCHMARK (BM_OpenHeadless)
    ->ArgsProduct ({ { 25000, 50000, 100000 }, { 0, 1 } })
    ->ArgNames ({ "regions", "accented" })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// The reader's parse alone, bounded as the open bounds it.
void BM_ParseOnly (benchmark::State& state)
{
    const int regions = capped ((int) state.range (0));
    const auto& file = projectFile (regions, false);
    ProcessCpu cpu (state);
    for (auto _ : state)
    {
        cpu.resume();
        bool tooMany = false;
        auto tree = ProjectXmlTree::readFile (file, Limits::maximumXmlDepth, Limits::maximumFileBytes, nullptr,
                                              Limits::maximumXmlElements, &tooMany, ProjectXmlTree::defaultAttributesPerElement,
                                              corvane::xml_depth_limit::UncarriableReferences::acceptAsReplacement);
        benchmark::DoNotOptimize (tree);
        state.PauseTiming();
        cpu.pause();
        tree = nullptr;
        state.ResumeTiming();
    }
    count (state, regions, file);
}
BENCHMARK (BM_ParseOnly)->Arg (300000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_OpenHeadless)->Args ({ 300000, 0 })->Unit (benchmark::kMillisecond)->UseRealTime();

// The plain write the save is measured against: the same text onto a plain file
// stream, synced.
void BM_WriteTextOnly (benchmark::State& state)
{
    const int regions = capped ((int) state.range (0));
    const auto data = makeProject (regions, false);
    const auto& file = projectFile (regions, false);
    const auto target = folder().getChildFile ("Plain " + juce::String (regions) + ".SMP");
    ProcessCpu cpu (state);
    for (auto _ : state)
    {
        cpu.resume();
        target.deleteFile();
        {
            juce::FileOutputStream text (target);
            benchmark::DoNotOptimize (CorvaneProjectDocument::writeText (data, file.getParentDirectory(), text));
            text.flush();
        }
        if (const int descriptor = ::open (target.getFullPathName().toRawUTF8(), O_RDONLY); descriptor >= 0)
        {
            ::fsync (descriptor);
            ::close (descriptor);
        }
        cpu.pause();
    }
    count (state, regions, file);
}
BENCHMARK (BM_WriteTextOnly)->Arg (300000)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_Save (benchmark::State& state)
{
    const int regions = capped ((int) state.range (0));
    const auto data = makeProject (regions, false);
    const auto target = folder().getChildFile ("Saved " + juce::String (regions) + ".SMP");
    ProcessCpu cpu (state);
    for (auto _ : state)
    {
        cpu.resume();
        juce::String error;
        if (! CorvaneProjectDocument::save (target, data, error))
            state.SkipWithError (error.toRawUTF8());
        cpu.pause();
    }
    count (state, regions, target);
}
BENCHMARK (BM_Save)->Arg (300000)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
// The size check alone, as the open and refusalToSave make it: every length of the
// text the save would write counted, none of it made.
void BM_SizeCheckOnly (benchmark::State& state)
{
    const int regions = capped ((int) state.range (0));
    const auto data = makeProject (regions, state.range (1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize (CorvaneProjectDocument::refusalToSave (data, folder()));
    count (state, regions, projectFile (regions, state.range (1) != 0));
}
BENCHMARK (BM_SizeCheckOnly)->Args ({ 100000, 0 })->Args ({ 100000, 1 })->Args ({ 300000, 0 })->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
// One name of many accented characters (each written as a six-byte reference): the
// size check counts every character of it. Its length in characters is capped like the
// regions for a quick run.
void BM_SizeCheckOfALongAccentedName (benchmark::State& state)
{
    const int characters = capped ((int) state.range (0));
    Data data;
    SampleMapRegionProjectState region;
    region.name = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), characters);
    data.sampleMap.regions.add (region);
    for (auto _ : state)
        benchmark::DoNotOptimize (CorvaneProjectDocument::refusalToSave (data, folder()));
    state.counters["characters"] = characters;
}
BENCHMARK (BM_SizeCheckOfALongAccentedName)->Arg (50 * 1024 * 1024)->Unit (benchmark::kMillisecond)->UseRealTime();

// A file of Latin-1 text (not UTF-8: read as Windows-1252), one name of that many bytes
// of e acute; past 85 MiB its save would pass the file limit (six bytes of reference
// for each), so the open refuses it.
void BM_OpenALatin1Name (benchmark::State& state)
{
    const int bytes = capped ((int) state.range (0));
    const auto file = folder().getChildFile ("latin-1-" + juce::String (bytes) + ".SMP");
    if (! file.existsAsFile())
    {
        std::string text = "<CorvaneProject><SampleMap><Regions><Region name=\"";
        text.append ((size_t) bytes, '\xe9');
        text += "\"/></Regions></SampleMap></CorvaneProject>";
        if (! file.replaceWithData (text.data(), text.size()))
            std::abort();
    }

    ProcessCpu cpu (state);
    bool opened = false;
    for (auto _ : state)
    {
        cpu.resume();
        Data data;
        juce::String error;
        opened = CorvaneProjectDocument::load (file, data, error);
        benchmark::DoNotOptimize (data);
        state.PauseTiming();
        cpu.pause();
        data = {};
        state.ResumeTiming();
    }
    state.counters["file_mb"] = (double) file.getSize() / (1024.0 * 1024.0);
    state.counters["opened"] = opened ? 1 : 0;
}
BENCHMARK (BM_OpenALatin1Name)->Arg (100 * 1024 * 1024)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
