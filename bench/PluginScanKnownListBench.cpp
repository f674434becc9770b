#include "BenchPluginPickers.h"
#include "BenchSettingsBase.h"
#include "app/MainComponentPluginCatalog.h"
#include "plugins/KnownPluginListBulk.h"
#include "plugins/MainComponentHostedPlugins.h"
#include "plugins/PluginsSettingsComponent.h"
#include "support/TestPlugins.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

#include <stdlib.h>

namespace juce
{
// The message loop's own step (juce_events): dispatches the next message, waiting for
// one when none is pending.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// A scan that finds one new plug-in, started from the application's catalogue beside a
// known list of 0, 16,000 or 64,000 plug-ins: what it costs should follow what it
// scans (one plug-in), above all on the message thread.
namespace
{
juce::PluginDescription makeKnownType (int i)
{
    juce::PluginDescription d;
    const int bundle = i / 3;
    d.name = "Orchestral Strings Ensemble " + juce::String (bundle) + (i % 3 == 0 ? juce::String() : " FX " + juce::String (i % 3));
    d.descriptiveName = d.name;
    d.pluginFormatName = "VST3";
    d.manufacturerName = "Northfield Audio Instruments " + juce::String (bundle % 97);
    d.category = i % 3 == 0 ? "Instrument|Sampler" : "Fx|Reverb";
    d.version = "3.1." + juce::String (bundle % 11);
    d.fileOrIdentifier = "/home/musician/.vst3/" + d.manufacturerName + "/Strings " + juce::String (bundle) + ".vst3";
    d.uniqueId = 0x100000 + i;
    d.deprecatedUid = d.uniqueId;
    d.isInstrument = i % 3 == 0;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    return d;
}

juce::File makeFolder()
{
    std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("corvane-scan-known-bench-XXXXXX")
                              .getFullPathName()
                              .toStdString();
    return ::mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
}

double threadCpuSeconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// Arguments: the number of plug-ins already known, and whether the settings dialog's
// Plugins page is open (1), shown on its table of plug-ins, as it is when the user
// presses "Scan" there. One run: the catalogue is given the list (stored in its file
// as the application keeps it), then "Scan" is pressed with a search path holding one
// plug-in it does not know, and the message loop runs until the scan's end has been
// handled, the Creator's pickers refreshed as the application refreshes them: nine
// picker boxes (CORVANE_BENCH_NO_PICKERS set leaves them out: the catalogue's own
// share), and the open page with them. "message_thread_ms": the message thread's CPU
// time from the press to the handled end, idle work included (the timers of the
// page's lists and progress bar run as long as the scan does); "press_ms" and
// "scan_end_ms": its CPU time for the press and for the message that handled the
// scan's end (the refreshed pickers and page with it); "longest_step_ms": the longest
// of its busy stretches in that time (the press, each message); "messages": how many
// it handled. The iteration time is the wall time.
void BM_PluginScan_OneNewPluginBesideKnownList (benchmark::State& state)
{
    const int known = (int) state.range (0);
    const bool pageOpen = state.range (1) != 0;
    const auto root = makeFolder();
    if (root == juce::File())
    {
        state.SkipWithError ("Couldn't create a temporary folder.");
        return;
    }
    const auto plugins = root.getChildFile ("plugins");
    const auto binaryFolder = plugins.getChildFile ("New.vst3").getChildFile ("Contents").getChildFile ("x86_64-linux");
    binaryFolder.createDirectory();
    test_plugins::binaryInBundle (test_plugins::bundle (test_plugins::instrumentName))
        .createSymbolicLink (binaryFolder.getChildFile ("New.so"), true);

    juce::Array<juce::PluginDescription> types;
    types.ensureStorageAllocated (known);
    for (int i = 0; i < known; ++i)
        types.add (makeKnownType (i));

    double messageThreadMs = 0.0;
    double longestStepMs = 0.0;
    double pressMs = 0.0;
    double scanEndMs = 0.0;
    int messages = 0;
    {
        const ScopedSettingsBase settings (root.getChildFile ("settings"));
        for (auto _ : state)
        {
            MainComponentPluginCatalog catalogue;
            catalogue.makeScanSettings = [&root] (const juce::FileSearchPath& path, bool clearCache, bool single)
            {
                auto scan = CorvanePluginScanThread::makeSettings (path, clearCache, single);
                scan.privateBase = root.getChildFile ("private");
                scan.executable = juce::File (CORVANE_EXECUTABLE_PATH);
                return scan;
            };
            catalogue.load();
            // The Creator's pickers follow the list, as in the application.
            BenchPluginPickers boxes;
            CorvaneHostedPluginSelection pickers (std::as_const (catalogue).getKnownPluginList(), nullptr,
                                                  boxes.services (catalogue));
            if (std::getenv ("CORVANE_BENCH_NO_PICKERS") == nullptr)
                catalogue.onInventoryChanged = [&pickers]
                {
                    pickers.refreshInstrumentPicker();
                    pickers.refreshProcessingPickers();
                };
            // The page as the settings dialog shows it, on its table of plug-ins.
            std::unique_ptr<PluginsSettingsComponent> page;
            if (pageOpen)
            {
                page = std::make_unique<PluginsSettingsComponent>();
                page->setSize (964, 624);
                page->showTab (PluginsSettingsComponent::Tab::plugins);
                catalogue.bindPage (*page);
            }
            corvane::known_plugin_list::replaceTypes (catalogue.getKnownPluginList(), types);
            catalogue.storeKnownPluginList();
            juce::FileSearchPath path;
            path.add (plugins);
            // The pickers show the list before the scan, as they do once the list has
            // been read at start-up.
            catalogue.savePaths (path);

            const auto wallStart = std::chrono::steady_clock::now();
            const auto cpuStart = threadCpuSeconds();
            catalogue.startScan (false);
            pressMs = 1000.0 * (threadCpuSeconds() - cpuStart);
            longestStepMs = pressMs;
            messages = 0;
            // Each message is waited for as the application's own loop waits (in poll):
            // runDispatchLoopUntil would wake every millisecond, and its polling would
            // be counted as the scan's. A wait costs the thread no CPU time, so the
            // CPU time of one step is the time it kept the thread busy.
            while (catalogue.isScanRunning())
            {
                const auto stepStart = threadCpuSeconds();
                juce::dispatchNextMessageOnSystemQueue (false);
                ++messages;
                const double stepMs = 1000.0 * (threadCpuSeconds() - stepStart);
                longestStepMs = std::max (longestStepMs, stepMs);
                if (! catalogue.isScanRunning())
                    scanEndMs = stepMs;
            }
            messageThreadMs = 1000.0 * (threadCpuSeconds() - cpuStart);
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count());

            benchmark::DoNotOptimize (boxes.instrument.isEnabled());
            if (page != nullptr && page->getPluginTable().getNumRows() != known + 1)
            {
                state.SkipWithError ("The open page does not list the new plug-in.");
                break;
            }
            if (std::as_const (catalogue).getKnownPluginList().getNumTypes() != known + 1)
            {
                state.SkipWithError (("The scan did not add the new plug-in: " + catalogue.getStatusText()).toRawUTF8());
                break;
            }
        }
    }

    state.counters["known"] = known;
    state.counters["page_open"] = pageOpen ? 1 : 0;
    state.counters["message_thread_ms"] = messageThreadMs;
    state.counters["press_ms"] = pressMs;
    state.counters["scan_end_ms"] = scanEndMs;
    state.counters["longest_step_ms"] = longestStepMs;
    state.counters["messages"] = messages;
    root.deleteRecursively();
}
} // namespace

BENCHMARK (BM_PluginScan_OneNewPluginBesideKnownList)
    ->ArgsProduct ({ { 0, 16000, 64000 }, { 0, 1 } })
    ->UseManualTime()
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
