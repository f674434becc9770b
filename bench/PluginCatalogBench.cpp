#include "plugins/PluginCatalogFiles.h"
#include "plugins/PluginInventoryRows.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// A known list as a well-stocked machine has it: `count` plug-ins of 40 makers and
// every tenth file on the blacklist, as the framework writes it.
std::unique_ptr<juce::KnownPluginList> makeList (int count)
{
    auto made = std::make_unique<juce::KnownPluginList>();
    auto& list = *made;
    for (int i = 0; i < count; ++i)
    {
        juce::PluginDescription d;
        d.name = "Plug-in " + juce::String (count - i);
        d.pluginFormatName = "VST3";
        d.manufacturerName = "Maker " + juce::String (i % 40);
        d.category = i % 3 == 0 ? "Instrument" : "Fx";
        d.fileOrIdentifier = "/usr/lib/vst3/Plug-in " + juce::String (i) + ".vst3";
        d.uniqueId = 0x1000 + i;
        d.isInstrument = i % 3 == 0;
        list.addType (d);
        if (i % 10 == 0)
            list.addToBlacklist (i % 20 == 0 ? d.fileOrIdentifier : "/gone/Lost " + juce::String (i) + ".vst3");
    }
    return made;
}

// The table of the Plugins page (made where the list is read or changed, once for each
// state of it) and the page's filter over it (run at every key typed into the filter).
void PluginInventoryTableBuild (benchmark::State& state)
{
    const auto list = makeList ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (plugin_inventory::Table::fromKnownList (*list)->size());
    state.SetItemsProcessed ((int64_t) state.iterations() * state.range (0));
}
BENCHMARK (PluginInventoryTableBuild)->Arg (200)->Arg (5000)->Unit (benchmark::kMicrosecond);

void PluginInventoryViewFilter (benchmark::State& state)
{
    const auto table = plugin_inventory::Table::fromKnownList (*makeList ((int) state.range (0)));
    for (auto _ : state)
        benchmark::DoNotOptimize (plugin_inventory::View (table, {}, "maker 3").size());
    state.SetItemsProcessed ((int64_t) state.iterations() * state.range (0));
}
BENCHMARK (PluginInventoryViewFilter)->Arg (200)->Arg (5000)->Unit (benchmark::kMicrosecond);

// The recovery of a known list cut short in its last entry: one pass over the text
// whatever its size.
void KnownListRecovery (benchmark::State& state)
{
    const auto whole = makeList ((int) state.range (0))->createXml()->toString();
    const auto cut = whole.substring (0, whole.length() - 40);
    for (auto _ : state)
        benchmark::DoNotOptimize (corvane::plugin_catalog_files::recoverKnownList (cut).damagedEntries);
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) cut.getNumBytesAsUTF8());
}
BENCHMARK (KnownListRecovery)->Arg (200)->Arg (5000)->Unit (benchmark::kMicrosecond);

// A long search-path text (1,000 folders, some quoted).
void SearchPathTextParse (benchmark::State& state)
{
    juce::StringArray folders;
    for (int i = 0; i < 1000; ++i)
        folders.add ("/home/user/Plug-ins/Folder " + juce::String (i) + (i % 7 == 0 ? ";quoted" : ""));
    const auto text = corvane::plugin_catalog_files::makeSearchPathText (folders);
    for (auto _ : state)
        benchmark::DoNotOptimize (corvane::plugin_catalog_files::parseSearchPathText (text).folders.size());
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (SearchPathTextParse)->Unit (benchmark::kMicrosecond);
} // namespace
