#include "BenchPluginPickers.h"
#include "BenchSettingsBase.h"
#include "app/CorvaneAppSettingsStore.h"
#include "app/MainComponentPluginCatalog.h"
#include "app/MainComponentStartup.h"
#include "model/XmlDepthLimit.h"
#include "plugins/KnownPluginListBulk.h"
#include "plugins/MainComponentHostedPlugins.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "plugins/PluginScanFormats.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdlib.h>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

// The known-plug-in list and the dead-man's pedal at the sizes of a well-stocked
// machine and beyond: start-up load, the merges of a scan, and the pedal's per-plug-in
// entry. Every figure grows linearly with the list.
namespace
{
juce::PluginDescription makeType (int i, int salt)
{
    juce::PluginDescription d;
    d.name = "Plug-in " + juce::String (i);
    d.descriptiveName = d.name;
    d.pluginFormatName = "VST3";
    d.manufacturerName = "Maker " + juce::String (i % 40);
    d.category = i % 3 == 0 ? "Instrument|Synth" : "Fx";
    d.version = "1.2." + juce::String (salt);
    d.fileOrIdentifier = "/home/user/.vst3/Maker " + juce::String (i % 40) + "/Plug-in " + juce::String (i) + ".vst3";
    d.uniqueId = 0x100000 + i;
    d.deprecatedUid = d.uniqueId;
    d.isInstrument = i % 3 == 0;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    return d;
}

// A type as a well-stocked machine lists them: bundles of three types (an instrument
// and its effect variants share a file), unique ids that are hashes, the
// longer names and versions of commercial plug-ins and both time stamps.
juce::PluginDescription makeRealisticType (int i, int salt)
{
    const int bundle = i / 3;
    const auto maker = "Northfield Audio Instruments " + juce::String (bundle % 97);
    const auto product = "Orchestral Strings Ensemble " + juce::String (bundle);
    juce::PluginDescription d;
    d.name = product + (i % 3 == 0 ? juce::String() : " FX " + juce::String (i % 3));
    d.descriptiveName = d.name + " (Stereo, 64-bit)";
    d.pluginFormatName = "VST3";
    d.manufacturerName = maker;
    d.category = i % 3 == 0 ? "Instrument|Sampler" : "Fx|Reverb|Spatial";
    d.version = "3." + juce::String (bundle % 11) + "." + juce::String (salt) + " build " + juce::String (1000 + bundle % 500);
    d.fileOrIdentifier = "/home/musician/.vst3/" + maker + "/" + product + ".vst3";
    d.uniqueId = (int) juce::String (d.name + d.fileOrIdentifier).hashCode();
    d.deprecatedUid = (int) juce::String (d.name).hashCode();
    d.lastFileModTime = juce::Time (1700000000000 + (juce::int64) bundle * 86400000);
    d.lastInfoUpdateTime = juce::Time (1760000000000 + (juce::int64) i * 1000);
    d.isInstrument = i % 3 == 0;
    d.numInputChannels = d.isInstrument ? 0 : 2;
    d.numOutputChannels = 2;
    return d;
}

// The known list's text of `count` types, numbered from `first`, of the plain or the
// realistic shape.
juce::String listText (int first, int count, bool realistic = false)
{
    juce::XmlElement xml ("KNOWNPLUGINS");
    // Put in from the last: adding at the end walks the whole list of children.
    for (int i = first + count; --i >= first;)
        xml.prependChildElement ((realistic ? makeRealisticType (i, 0) : makeType (i, 0)).createXml().release());
    return xml.toString();
}

juce::File makeFolder()
{
    std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("corvane-known-list-bench-XXXXXX")
                              .getFullPathName()
                              .toStdString();
    return ::mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
}

// glibc keeps the small blocks freed by a list's reading (its parsed XML) and release
// aside and sorts them into its bins at the next large allocations, at most 10,000
// blocks an allocation. A list of 1,000 types frees fewer than that, a list of 4,000 or
// more several times as many, and the rest of the sorting fell to the allocations of
// the timed part: the merge of 4,000 types took 5 times as long as 4 merges of 1,000.
// That is a cost of the set-up's release, paid here in full (a round costs next to
// nothing once nothing is left to sort).
void settleFreedMemory()
{
    for (int round = 0; round < 512; ++round)
    {
        void* block = ::malloc (1 << 16);
        benchmark::DoNotOptimize (block);
        ::free (block);
    }
}

// A list read in the timed part is released outside it: the release (a free of each of
// its strings, and glibc's sorting of them at the release of the list's array) is no
// part of reading a list, and it was timed with the next one.
void releaseList (std::unique_ptr<juce::KnownPluginList> list)
{
    list.reset();
    settleFreedMemory();
}

// One read of a list of `count` types by `read`, in the timed part with the sorting of
// the blocks it freed, which is its own cost; the list is checked and released outside.
template <typename Read>
void timeRead (benchmark::State& state, int count, Read&& read)
{
    auto list = std::make_unique<juce::KnownPluginList>();
    read (*list);
    settleFreedMemory();

    state.PauseTiming();
    if (list->getNumTypes() != count)
        state.SkipWithError ("The list did not load whole.");
    releaseList (std::move (list));
    state.ResumeTiming();
}

// A settings folder of the benchmark's own holding a known list of `count` types in
// its own file, and the small sections the start-up reads; the folder goes with it.
class StoredList
{
public:
    explicit StoredList (int count) : folder (makeFolder()), settings (std::make_unique<ScopedSettingsBase> (folder))
    {
        juce::KnownPluginList list;
        main_component_plugin_scan::loadKnownPluginListText (list, listText (0, count));
        main_component_startup::saveKnownPluginList (list);

        juce::XmlElement window ("WindowSettings");
        window.setAttribute ("lastWidth", 1500);
        corvane::app_settings_store::saveSection (window);
        juce::XmlElement exportSettings ("ExportSettings");
        exportSettings.setAttribute ("bitDepth", 24);
        corvane::app_settings_store::saveSection (exportSettings);
        juce::XmlElement scan ("PluginScanSettings");
        scan.setAttribute ("useSingleWorker", 1);
        corvane::app_settings_store::saveSection (scan);
    }

    ~StoredList()
    {
        settings.reset();
        folder.deleteRecursively();
    }

    // A catalogue as the program starts it, whose scans keep to this folder.
    std::unique_ptr<MainComponentPluginCatalog> makeCatalogue() const
    {
        auto catalogue = std::make_unique<MainComponentPluginCatalog>();
        catalogue->makeScanSettings = [folder = folder] (const juce::FileSearchPath& path, bool clearCache, bool single)
        {
            auto scan = CorvanePluginScanThread::makeSettings (path, clearCache, single);
            scan.privateBase = folder;
            return scan;
        };
        return catalogue;
    }

    const juce::File folder;

private:
    std::unique_ptr<ScopedSettingsBase> settings;
};

// Start-up: the list read from the settings file into the catalogue's list, as the
// catalogue's reading thread does it (before, the message thread did it itself).
void KnownList_StartupLoad (benchmark::State& state)
{
    const int count = (int) state.range (0);
    {
        const StoredList stored (count);
        for (auto _ : state)
            timeRead (state, count, [] (juce::KnownPluginList& list)
                      { main_component_startup::loadKnownPlugins (list); });
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * count);
}
BENCHMARK (KnownList_StartupLoad)->Arg (1000)->Arg (4000)->Arg (16000)->Arg (64000)->Unit (benchmark::kMillisecond);

// What the start-up of the program costs its message thread for the known list: the
// catalogue's start (the list is then read on a thread of its own, the figure above)
// and the one step in which the read list is taken over. Independent of the list's
// length but for the release of the list it replaces (empty at start-up).
void KnownList_StartupMessageThread (benchmark::State& state)
{
    const int count = (int) state.range (0);
    {
        const StoredList stored (count);
        for (auto _ : state)
        {
            state.PauseTiming();
            auto catalogue = stored.makeCatalogue();
            state.ResumeTiming();

            catalogue->loadInBackground();

            state.PauseTiming();
            while (! catalogue->isKnownListRead())
                std::this_thread::yield();
            state.ResumeTiming();

            catalogue->waitForKnownList();

            state.PauseTiming();
            if (std::as_const (*catalogue).getKnownPluginList().getNumTypes() != count)
                state.SkipWithError ("The list did not arrive whole.");
            catalogue.reset();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * count);
}
BENCHMARK (KnownList_StartupMessageThread)->Arg (1000)->Arg (4000)->Arg (16000)->Unit (benchmark::kMillisecond);

// What the start-up costs its message thread for the settings and the known list of
// `count` types: the main component's reads of its sections, the catalogue's start
// (the list is read on a thread of its own, untimed here), the one step in which the
// read list is taken over, and the Creator's two picker lists, built once from it (not
// again at the next refresh of the pickers, also timed). Flat in the list's length
// but for the pickers' sort.
void Settings_StartupMessageThread (benchmark::State& state)
{
    const int count = (int) state.range (0);
    {
        const StoredList stored (count);
        for (auto _ : state)
        {
            state.PauseTiming();
            auto catalogue = stored.makeCatalogue();
            // Every start parses its settings file anew.
            juce::XmlElement touched ("BenchStart");
            corvane::app_settings_store::saveSection (touched);
            state.ResumeTiming();

            benchmark::DoNotOptimize (main_component_startup::loadExportSettings());
            benchmark::DoNotOptimize (main_component_startup::loadRecentProjects().size());
            benchmark::DoNotOptimize (main_component_startup::loadCreatorSource().sourceMode);
            benchmark::DoNotOptimize (main_component_startup::loadPerrowNativeSampleMapsPathText().length());
            benchmark::DoNotOptimize (main_component_startup::loadSampleMapUiSection().get());
            benchmark::DoNotOptimize (corvane::app_settings_store::loadSection ("WindowSettings").get());
            catalogue->loadInBackground();

            state.PauseTiming();
            while (! catalogue->isKnownListRead())
                std::this_thread::yield();
            state.ResumeTiming();

            catalogue->waitForKnownList();
            BenchPluginPickers boxes;
            CorvaneHostedPluginSelection pickers (std::as_const (*catalogue).getKnownPluginList(), nullptr,
                                                  boxes.services (*catalogue));
            for (int refresh = 0; refresh < 2; ++refresh)
            {
                pickers.refreshInstrumentPicker();
                pickers.refreshProcessingPickers();
            }
            benchmark::DoNotOptimize (boxes.instrument.isEnabled());

            state.PauseTiming();
            if (std::as_const (*catalogue).getKnownPluginList().getNumTypes() != count || ! catalogue->usesSingleWorker())
                state.SkipWithError ("The list or the setting did not arrive.");
            catalogue.reset();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * count);
}
BENCHMARK (Settings_StartupMessageThread)->Arg (1000)->Arg (4000)->Arg (16000)->Unit (benchmark::kMillisecond);

// The first start after an upgrade: an earlier version's settings file holding the
// list of `count` types between small sections, moved out into the list's own file
// (its text as it stands, the settings file rewritten without it), as the start-up
// does on a thread of its own before anything reads the settings. One pass over the
// file's bytes: linear in the list, and no parse of it.
void KnownList_MoveOutOfEarlierSettingsFile (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const auto folder = makeFolder();
    {
        const ScopedSettingsBase settings (folder);
        const auto settingsFile = corvane::app_settings_store::getSettingsFile();
        const auto listFile = main_component_startup::getKnownPluginsStateFile();
        juce::XmlElement earlier ("CorvaneSettings");
        earlier.setAttribute ("version", "1");
        earlier.createNewChildElement ("WindowSettings")->setAttribute ("lastWidth", 1500);
        earlier.addChildElement (juce::parseXML (listText (0, count, true)).release());
        earlier.createNewChildElement ("PluginScanSettings")->setAttribute ("useSingleWorker", 1);
        const auto text = earlier.toString();

        for (auto _ : state)
        {
            state.PauseTiming();
            listFile.deleteFile();
            settingsFile.replaceWithText (text);
            state.ResumeTiming();

            benchmark::DoNotOptimize (main_component_startup::moveKnownListOut());

            state.PauseTiming();
            if (! listFile.existsAsFile() || settingsFile.getSize() > 4096)
                state.SkipWithError ("The list did not move.");
            state.ResumeTiming();
        }
    }
    folder.deleteRecursively();
    state.SetItemsProcessed ((int64_t) state.iterations() * count);
}
BENCHMARK (KnownList_MoveOutOfEarlierSettingsFile)->Arg (16000)->Arg (64000)->Unit (benchmark::kMillisecond);

// A small section read from the settings file beside a known list of `types` (which
// has a file of its own), as the start-up reads each of its other settings on the
// message thread: the first read of a file parses it whole (the figure with `fresh`
// 1, after a save); later reads of other sections copy them from that parse (`fresh`
// 0). Neither grows with the list.
void KnownList_SmallSectionBesideTheList (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const bool fresh = state.range (1) != 0;
    {
        const StoredList stored (count);
        juce::XmlElement other ("BenchOtherSection");
        benchmark::DoNotOptimize (main_component_startup::loadUseSingleScanWorker());
        for (auto _ : state)
        {
            if (fresh)
            {
                state.PauseTiming();
                other.setAttribute ("saved", (int) state.iterations());
                corvane::app_settings_store::saveSection (other);
                state.ResumeTiming();
            }
            benchmark::DoNotOptimize (main_component_startup::loadUseSingleScanWorker());
        }
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * count);
}
BENCHMARK (KnownList_SmallSectionBesideTheList)
    ->ArgsProduct ({ { 1000, 4000, 16000 }, { 1, 0 } })
    ->ArgNames ({ "types", "fresh" })
    ->Unit (benchmark::kMillisecond);

// A known-list file's text into a list (a worker's in-list, an out-list in a merge
// pass, the scan's result on the message thread).
void KnownList_LoadText (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const auto text = listText (0, count);
    for (auto _ : state)
        timeRead (state, count, [&text] (juce::KnownPluginList& list)
                  { main_component_plugin_scan::loadKnownPluginListText (list, text); });
    state.SetItemsProcessed ((int64_t) state.iterations() * count);
}
BENCHMARK (KnownList_LoadText)->Arg (1000)->Arg (4000)->Arg (16000)->Arg (64000)->Unit (benchmark::kMillisecond);

// JUCE's own reader of the same element, for comparison: one addType per type, each
// a pass over the list and an insertion at its front (16,000 would take about a minute).
void KnownList_LoadJuceReader (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const auto xml = juce::parseXML (listText (0, count));
    for (auto _ : state)
    {
        juce::KnownPluginList list;
        list.recreateFromXml (*xml);
        benchmark::DoNotOptimize (list.getNumTypes());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * count);
}
BENCHMARK (KnownList_LoadJuceReader)->Arg (1000)->Arg (4000)->Unit (benchmark::kMillisecond);

// A list's text read into `list` as the program reads it (the strings of the types
// made one after the other, in the list's order), or, `scattered`, through JUCE's
// element tree, which leaves each string where the tree's objects were interleaved
// with it.
void readList (juce::KnownPluginList& list, const juce::String& text, bool scattered)
{
    if (! scattered)
        main_component_plugin_scan::loadKnownPluginListText (list, text);
    else if (const auto xml = main_component_plugin_scan::parseKnownListText (text))
        corvane::known_plugin_list::recreateFromXml (list, *xml);
}

// Times `merge (destination, source)` of a list of n known types, read anew for each
// round, and one of n found types, half of them new, of the plain or the realistic
// shape, read as the program reads them or scattered (see readList); `isWhole
// (destination, n)` checks the result. The lists are read and released outside the
// timed part.
template <typename Merge, typename IsWhole>
void timeMerges (benchmark::State& state, Merge&& merge, IsWhole&& isWhole)
{
    const int count = (int) state.range (0);
    const bool realistic = state.range (1) != 0;
    const bool scattered = state.range (2) != 0;
    juce::KnownPluginList source;
    readList (source, listText (count / 2, count, realistic), scattered);
    const auto destinationText = listText (0, count, realistic);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto destination = std::make_unique<juce::KnownPluginList>();
        readList (*destination, destinationText, scattered);
        settleFreedMemory();
        state.ResumeTiming();

        merge (*destination, std::as_const (source));

        state.PauseTiming();
        if (! isWhole (*destination, count))
            state.SkipWithError ("The merge lost types.");
        releaseList (std::move (destination));
        state.ResumeTiming();
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * count * 2);
}

// The scan's merge of a worker's list into the owner's.
void KnownList_Merge (benchmark::State& state)
{
    timeMerges (
        state,
        [] (juce::KnownPluginList& destination, const juce::KnownPluginList& source)
        { main_component_plugin_scan::mergeKnownPluginLists (destination, source); },
        [] (const juce::KnownPluginList& destination, int count)
        { return destination.getNumTypes() == count + count / 2; });
}
BENCHMARK (KnownList_Merge)
    ->ArgsProduct ({ { 1000, 4000, 16000, 64000 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "types", "realistic", "scattered" })
    ->Unit (benchmark::kMillisecond);

// A yardstick for the merge's figures: the least a merge of the same lists must do, in
// the plainest way (each known file put into a std::unordered_set, each found file
// looked up in it), over strings read from the same text into the same memory. Where
// its time per type grows with the lists, that is this machine's caches (the strings
// outgrow them), not the merge.
void KnownList_MergeYardstick (benchmark::State& state)
{
    int found = 0;
    timeMerges (
        state,
        [&found] (juce::KnownPluginList& destination, const juce::KnownPluginList& source)
        {
            std::unordered_set<std::string_view> known;
            known.reserve ((size_t) destination.getNumTypes());
            for (const auto& type : destination.getTypes())
                known.insert (type.fileOrIdentifier.toRawUTF8());
            found = 0;
            for (const auto& type : source.getTypes())
                found += known.count (type.fileOrIdentifier.toRawUTF8()) > 0 ? 1 : 0;
            benchmark::DoNotOptimize (found);
        },
        [&found] (const juce::KnownPluginList& destination, int count)
        { return destination.getNumTypes() == count && found > 0; });
}
BENCHMARK (KnownList_MergeYardstick)
    ->ArgsProduct ({ { 1000, 4000, 16000, 64000 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "types", "realistic", "scattered" })
    ->Unit (benchmark::kMillisecond);

// A pedal of `count` identifiers as a scan carries skipped plug-ins forward.
juce::StringArray pedalLines (int count)
{
    juce::StringArray lines;
    for (int i = 0; i < count; ++i)
        lines.add ("/home/user/.vst3/Skipped/Plug-in " + juce::String (i) + ".vst3");
    return lines;
}

// What a worker does with its pedal for every plug-in it scans: the entry appended
// before the scan and cut back after it. Independent of the pedal's length.
void DeadMansPedal_EntryPerPlugin (benchmark::State& state)
{
    const auto folder = makeFolder();
    const auto pedal = folder.getChildFile ("deadmanspedal");
    main_component_plugin_scan::writeDeadMansPedalFile (pedal, pedalLines ((int) state.range (0)));
    for (auto _ : state)
    {
        const auto size = main_component_plugin_scan::appendToDeadMansPedal (pedal, "/home/user/.vst3/Now.vst3");
        main_component_plugin_scan::truncateDeadMansPedal (pedal, size);
    }
    folder.deleteRecursively();
}
BENCHMARK (DeadMansPedal_EntryPerPlugin)->Arg (1000)->Arg (20000)->Unit (benchmark::kMicrosecond);

// What a worker does with its pedal at its start (cleaned, then read as its skip list)
// and what the scan thread does with its dead-man's list at the start of a scan.
void DeadMansPedal_StartOfWork (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const auto folder = makeFolder();
    const auto pedal = folder.getChildFile ("deadmanspedal");
    auto lines = pedalLines (count);
    lines.addArray (pedalLines (count / 10)); // duplicates, which the cleaning drops
    const auto listText = juce::String (main_component_plugin_scan::makeDeadMansListText ([&]
                                                                                          {
        juce::Array<main_component_plugin_scan::SkippedPlugin> skipped;
        for (const auto& line : lines)
            skipped.add ({ line, "It crashed the scanner (signal 11) while it was scanned." });
        return skipped; }()));

    for (auto _ : state)
    {
        state.PauseTiming();
        main_component_plugin_scan::writeDeadMansPedalFile (pedal, lines);
        state.ResumeTiming();

        main_component_plugin_scan::filterDeadMansCrashFile (pedal);
        benchmark::DoNotOptimize (main_component_plugin_scan::readDeadMansPedalFile (pedal).size());
        benchmark::DoNotOptimize (main_component_plugin_scan::parseDeadMansList (listText).size());
    }
    folder.deleteRecursively();
    state.SetItemsProcessed ((int64_t) state.iterations() * count);
}
BENCHMARK (DeadMansPedal_StartOfWork)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond);
} // namespace
