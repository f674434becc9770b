#include "plugins/CorvanePluginScanThread.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "support/TestPlugins.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <stdlib.h>

namespace
{
// Takes the scan's end; nothing else is kept.
class BenchOwner final : public CorvanePluginScanOwner
{
public:
    juce::KnownPluginList list;
    juce::KnownPluginList& getKnownPluginList() override { return list; }
    void saveKnownPluginList() override {}
    void scanHeadline (const juce::String&, double) override {}
    void scanStatus (const juce::String&) override {}

    void scanCouldNotStart (const juce::String& status) override
    {
        std::lock_guard<std::mutex> guard (mutex);
        failure = status;
        ended.notify_all();
    }

    void scanFinished (const PluginScanResult& r) override
    {
        std::lock_guard<std::mutex> guard (mutex);
        result = r;
        ended.notify_all();
    }

    void waitForEnd()
    {
        std::unique_lock<std::mutex> lock (mutex);
        ended.wait (lock, [this]
                    { return result.has_value() || failure.isNotEmpty(); });
    }

    std::mutex mutex;
    std::condition_variable ended;
    std::optional<PluginScanResult> result;
    juce::String failure;
};

// A bundle `name`.vst3 whose binary links to a test plug-in's: a plug-in of its own.
void addBundle (const juce::File& folder, const char* original, const juce::String& name)
{
    const auto binaryFolder = folder.getChildFile (name + ".vst3").getChildFile ("Contents").getChildFile ("x86_64-linux");
    binaryFolder.createDirectory();
    test_plugins::binaryInBundle (test_plugins::bundle (original)).createSymbolicLink (binaryFolder.getChildFile (name + ".so"), true);
}

juce::File makeFolder()
{
    std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("corvane-scan-bench-XXXXXX")
                              .getFullPathName()
                              .toStdString();
    return ::mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
}

// A whole scan as the application runs it: candidates collected, five worker
// processes of the executable started, supervised and merged, each plug-in loaded in
// a worker. Argument 0: good plug-ins (half instrument, half effect copies);
// argument 1: 1 adds the crashing and the hanging plug-in, with a stall limit of 2 s
// instead of 10 s so a run takes seconds. "per_good_plugin_s": wall time over the
// good plug-ins, the stall limit taken off when the hanging one is there.
void BM_PluginScan_WholeFolder (benchmark::State& state)
{
    const int good = (int) state.range (0);
    const bool withBadOnes = state.range (1) != 0;
    const juce::uint32 stallMs = 2000;

    const auto root = makeFolder();
    if (root == juce::File())
    {
        state.SkipWithError ("Couldn't create a temporary folder.");
        return;
    }
    const auto plugins = root.getChildFile ("plugins");
    plugins.createDirectory();
    for (int i = 0; i < good; ++i)
        addBundle (plugins, i % 2 == 0 ? test_plugins::instrumentName : test_plugins::effectName, "Copy" + juce::String (i));
    if (withBadOnes)
    {
        addBundle (plugins, test_plugins::crashOnLoadName, test_plugins::crashOnLoadName);
        addBundle (plugins, test_plugins::hangOnLoadName, test_plugins::hangOnLoadName);
    }

    double seconds = 0.0;
    int types = 0;

    for (auto _ : state)
    {
        BenchOwner owner;
        CorvanePluginScanThread::Settings settings;
        settings.privateBase = root.getChildFile ("private");
        settings.executable = juce::File (CORVANE_EXECUTABLE_PATH);
        settings.searchPath.add (plugins);
        // Every run scans everything again.
        settings.clearCache = true;
        settings.limits.stallMs = stallMs;

        const auto started = std::chrono::steady_clock::now();
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        owner.waitForEnd();
        seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime (seconds);

        if (! owner.result.has_value() || owner.result->typeCount != good)
        {
            state.SkipWithError (("The scan did not find every plug-in: " + (owner.result ? owner.result->message : owner.failure))
                                     .toRawUTF8());
            break;
        }
        types = owner.result->typeCount;
    }

    state.counters["plugins"] = types;
    state.counters["per_good_plugin_s"] = (seconds - (withBadOnes ? stallMs / 1000.0 : 0.0)) / juce::jmax (1, good);
    root.deleteRecursively();
}
} // namespace

BENCHMARK (BM_PluginScan_WholeFolder)
    ->Args ({ 10, 0 })
    ->Args ({ 40, 0 })
    ->Args ({ 160, 0 })
    ->Args ({ 42, 1 })
    ->UseManualTime()
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
