// The scan thread with its real workers (children of the real executable) over folders
// of the project's test plug-ins, and its supervision limits with stand-in workers.

#include "TestScratchFolder.h"
#include "model/XmlDepthLimit.h"
#include "plugins/CorvanePluginScanThread.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "plugins/PluginScanFormats.h"
#include "plugins/PluginScanTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <random>
#include <set>

#include <sys/resource.h>

using namespace main_component_plugin_scan;
using namespace plugin_scan_test;
using namespace std::chrono_literals;

namespace
{
juce::StringArray skippedIdentifiers (const PluginScanResult& result)
{
    juce::StringArray ids;
    for (const auto& entry : result.skipped)
        ids.add (entry.identifier);
    return sorted (ids);
}

juce::String reasonFor (const PluginScanResult& result, const juce::File& plugin)
{
    for (const auto& entry : result.skipped)
        if (entry.identifier == plugin.getFullPathName())
            return entry.reason;
    return {};
}

// The shell line with which a stand-in worker names `name` (`identifier`) as the plug-in
// it is on, at `position` ("1/2") of its share.
juce::String namesPlugin (const juce::String& position, const juce::String& name, const juce::String& identifier)
{
    return "printf '0.500\\r\\n" + position + "\\r\\nVST3\\r\\n" + name + "\\r\\n" + identifier
           + "' > \"$progress.tmp\" && mv \"$progress.tmp\" \"$progress\"\n";
}

// Settings for one stand-in worker that finds no plug-in folder, on the scan clock `clock`.
CorvanePluginScanThread::Settings oneStandInWorker (const juce::File& test, const juce::File& standIn, std::atomic<juce::uint32>& clock)
{
    auto settings = makeSettings (test, test.getChildFile ("no-plugins"));
    settings.executable = standIn;
    settings.useSingleWorker = true;
    settings.clock = [&clock]
    { return clock.load(); };
    return settings;
}

double processCpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

TEST (PluginScanThreaded, AFolderWithACrashingAndAHangingPluginIsScannedWholeAndTheCulpritsAreSkippedNextTime)
{
    const auto test = test_scratch::testFolder();
    const auto plugins = makePluginFolder (test.getChildFile ("plugins"), 20, true);
    ASSERT_EQ (plugins.good.size(), 42);
    const ChildSanitizerReports childReports (test.getChildFile ("child-reports"));

    RecordingOwner owner;
    auto settings = makeSettings (test, plugins.folder);
    // The scan's clock runs at a third of the wall clock's pace: a good plug-in that
    // takes more than 10 s to load on a loaded machine (sanitizer builds) is not taken
    // for a hanging one, while the hanging one is still found, 30 s in.
    settings.clock = []
    { return juce::Time::getMillisecondCounter() / 3; };
    // The hanging plug-in's one try with the long limit at the next scan stays short.
    settings.limits.longStallMs = 11000;
    const auto started = std::chrono::steady_clock::now();
    {
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        ASSERT_TRUE (owner.waitForEnd (240s)) << owner.lastStatus();
    }
    ASSERT_TRUE (owner.result.has_value()) << owner.couldNotStart;
    const auto first = *owner.result;
    std::printf ("first scan: %.1f s, %s, %d restarts\n",
                 std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(),
                 first.message.toRawUTF8(), first.restarts);

    EXPECT_EQ (first.message, "Scan complete: 42 plugins, 2 skipped");
    EXPECT_TRUE (childReports.text().isEmpty()) << childReports.text();
    EXPECT_FALSE (first.cancelled);
    EXPECT_EQ (sorted (identifiersIn (first.knownListXml)), sorted (plugins.good));
    EXPECT_EQ (skippedIdentifiers (first), sorted ({ plugins.crashing.getFullPathName(), plugins.hanging.getFullPathName() }));
    EXPECT_EQ (reasonFor (first, plugins.crashing), "crashed while scanning");
    EXPECT_EQ (reasonFor (first, plugins.hanging), "did not answer within 10 seconds");
    EXPECT_EQ (first.restarts, 2);
    EXPECT_TRUE (childrenOfThisProcess().empty()) << "every worker was reaped";

    // The owner takes the list; the second scan starts from it, skips the crashing one
    // and tries the hanging one once more with the long limit.
    ASSERT_TRUE (loadKnownPluginListText (owner.list, first.knownListXml));
    owner.result.reset();
    {
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        ASSERT_TRUE (owner.waitForEnd (240s)) << owner.lastStatus();
    }
    ASSERT_TRUE (owner.result.has_value()) << owner.couldNotStart;
    const auto second = *owner.result;
    EXPECT_EQ (second.message, "Scan complete: 42 plugins, 2 skipped");
    EXPECT_EQ (second.restarts, 1) << "only the hanging one was loaded again";
    EXPECT_EQ (skippedIdentifiers (second), skippedIdentifiers (first));
    EXPECT_EQ (reasonFor (second, plugins.crashing), reasonFor (first, plugins.crashing));
    EXPECT_EQ (reasonFor (second, plugins.hanging), "did not answer within 11 seconds");

    // After its second time-out it is skipped without another try.
    owner.result.reset();
    {
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        ASSERT_TRUE (owner.waitForEnd (240s)) << owner.lastStatus();
    }
    ASSERT_TRUE (owner.result.has_value()) << owner.couldNotStart;
    EXPECT_EQ (owner.result->message, "Scan complete: 42 plugins, 2 skipped");
    EXPECT_EQ (owner.result->restarts, 0) << "neither culprit was loaded again";
    EXPECT_EQ (owner.result->skipped, second.skipped);

    // Clear Cache + Scan tries everything again, starting from an empty list.
    owner.result.reset();
    settings.clearCache = true;
    const int savesBefore = owner.saves;
    {
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        ASSERT_TRUE (owner.waitForEnd (240s)) << owner.lastStatus();
    }
    ASSERT_TRUE (owner.result.has_value());
    ASSERT_GE (owner.saves, savesBefore + 2);
    EXPECT_EQ (owner.savedTypeCounts[savesBefore], 0) << "emptied and stored before the candidates were collected";
    // The thread merged what it found into the owner's list and stored it.
    EXPECT_EQ (owner.savedTypeCounts.getLast(), (int) plugins.good.size());
    EXPECT_EQ (owner.list.getNumTypes(), (int) plugins.good.size());
    EXPECT_TRUE (owner.result->listApplied);
    // A worker that a loaded machine starts slowly is restarted too, so the count is a floor;
    // the culprits being found again is what shows they were tried.
    EXPECT_GE (owner.result->restarts, 2) << "both culprits were tried again";
    EXPECT_EQ (skippedIdentifiers (*owner.result), skippedIdentifiers (first));
    EXPECT_EQ (sorted (identifiersIn (owner.result->knownListXml)), sorted (plugins.good));
}

TEST (PluginScanThreaded, WorkersKilledAtRandomMomentsLoseNothingAlreadyFoundAndNeverLeaveAHalfList)
{
    const auto test = test_scratch::testFolder();
    const auto plugins = makePluginFolder (test.getChildFile ("plugins"), 30, false);

    RecordingOwner owner;
    auto settings = makeSettings (test, plugins.folder);
    const auto exchange = CorvanePluginScanThread::getExchangeFolder (settings);

    std::atomic<bool> done { false };
    std::mutex seenMutex;
    std::set<juce::String> everSeen;
    int halfLists = 0, kills = 0;

    // Reads every worker's out-list as fast as it can: each read must be a whole list.
    std::thread watcher ([&]
                         {
        while (! done)
        {
            for (int k = 0; k < 5; ++k)
            {
                const auto text = readExchangeText (exchange.getChildFile ("w" + juce::String (k)).getChildFile ("knownPluginList_out.xml"));
                if (text.isEmpty())
                    continue;
                const auto whole = corvane::xml_depth_limit::readText (text);
                std::lock_guard<std::mutex> guard (seenMutex);
                if (whole.element == nullptr)
                    ++halfLists;
                else
                    for (const auto& id : identifiersIn (text))
                        everSeen.insert (id);
            }
            std::this_thread::sleep_for (1ms);
        } });

    const unsigned seed = 20261214;
    std::printf ("kill seed %u\n", seed);
    std::thread killer ([&]
                        {
        std::mt19937 random (seed);
        std::uniform_int_distribution<int> pauseMs (20, 400);
        while (! done && kills < 12)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs (random)));
            const auto children = workersOfThisProcess();
            if (children.empty())
                continue;
            const auto& victim = children[(size_t) random() % children.size()];
            if (victim.state != 'Z' && ::kill (victim.pid, SIGKILL) == 0)
                ++kills;
        } });

    {
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        EXPECT_TRUE (owner.waitForEnd (300s)) << owner.lastStatus();
    }
    done = true;
    killer.join();
    watcher.join();

    ASSERT_TRUE (owner.result.has_value()) << owner.couldNotStart;
    std::printf ("%d kills, %s, %d restarts\n", kills, owner.result->message.toRawUTF8(), owner.result->restarts);
    EXPECT_EQ (halfLists, 0);
    EXPECT_GT (kills, 0);

    const auto final = identifiersIn (owner.result->knownListXml);
    for (const auto& id : everSeen)
        EXPECT_TRUE (final.contains (id)) << id << " was found and then lost";

    // Whatever was not found was a plug-in a killed worker was busy with: it is skipped.
    for (const auto& good : plugins.good)
    {
        if (! final.contains (good))
        {
            EXPECT_TRUE (skippedIdentifiers (*owner.result).contains (good)) << good;
        }
    }
    EXPECT_GE (final.size(), plugins.good.size() - kills);
    EXPECT_TRUE (childrenOfThisProcess().empty());
}

TEST (PluginScanThreaded, AWorkerIsKilledOnlyWhenItsProgressStallsBeyondTheLimitForItsName)
{
    const struct
    {
        const char* name;
        juce::uint32 limitMs;
        const char* reason;
    } cases[] = {
        { "Synth", 10000, "did not answer within 10 seconds" },
        { "Waves Tune Real-Time", 900000, "did not answer within 15 minutes" },
        { "WaveShell1-VST3 14.21", 900000, "did not answer within 15 minutes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto test = test_scratch::freshFolder (juce::String (c.name).removeCharacters (" .-"));
        const auto identifier = "/p/" + juce::String (c.name) + ".vst3";

        // A worker that names the plug-in it is on and then never moves on.
        const auto standIn = makeStandInExecutable (test, namesPlugin ("1/2", c.name, identifier) + "exec sleep 600");

        std::atomic<juce::uint32> clock { 1000 };
        RecordingOwner owner;
        const auto settings = oneStandInWorker (test, standIn, clock);
        const auto pedal = CorvanePluginScanThread::getExchangeFolder (settings).getChildFile ("w0").getChildFile ("deadmanspedal");

        const auto progressFile = pedal.getSiblingFile ("progress.txt");

        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();

        // The worker has named its plug-in; the thread reads that at 1000 or, at the
        // latest, at 1300, when the next merged status shows it.
        ASSERT_TRUE (waitUntil ([&]
                                { return progressFile.existsAsFile(); },
                                60s));
        clock = 1300;
        ASSERT_TRUE (owner.waitForStatus ("Scanning VST3: " + juce::String (c.name), 60s)) << owner.lastStatus();

        // Within the limit: still running. A merge pass (and so a status) follows every
        // check once the clock has moved on by more than the merge interval.
        clock = 1000 + c.limitMs - 1;
        auto count = owner.statusCount();
        ASSERT_TRUE (owner.waitForStatusCount (count, 30s));
        EXPECT_FALSE (owner.lastStatus().contains ("Restarts")) << owner.lastStatus();
        EXPECT_FALSE (pedal.exists());

        // Beyond it: killed and pedalled ...
        clock = 1300 + c.limitMs + 1;
        ASSERT_TRUE (waitUntil ([&]
                                { return readDeadMansPedalFile (pedal) == juce::StringArray { identifier }; },
                                30s));

        // ... and started again (the restart shows in the next merged status).
        clock = 1300 + c.limitMs + 1000;
        count = owner.statusCount();
        ASSERT_TRUE (owner.waitForStatusCount (count, 30s));
        EXPECT_TRUE (owner.lastStatus().contains ("Restarts: 1")) << owner.lastStatus();

        scan.signalThreadShouldExit();
        ASSERT_TRUE (owner.waitForEnd (60s));
        ASSERT_TRUE (owner.result.has_value());
        EXPECT_TRUE (owner.result->cancelled);
        EXPECT_EQ (owner.result->message, "Plugin scan cancelled.");
        ASSERT_EQ (owner.result->skipped.size(), 1);
        EXPECT_EQ (owner.result->skipped[0].identifier, identifier);
        EXPECT_EQ (owner.result->skipped[0].reason, c.reason);
    }
    EXPECT_TRUE (waitUntil ([]
                            { return childrenOfThisProcess().empty(); },
                            30s));
}

TEST (PluginScanThreaded, AWorkerThatCrashesOrHangsAfterFinishingItsShareBlamesNoPlugin)
{
    // The worker names its plug-in, waits for the test's go, reports its share done (an
    // empty progress file) and then ends badly. Every plug-in it had was scanned and
    // listed; none of them may be skipped for what happens at the worker's exit.
    const struct
    {
        const char* name;
        const char* ending;
        bool hangs;
    } cases[] = {
        { "crash", "kill -SEGV $$", false },
        { "failure status", "exit 3", false },
        { "hang", "exec sleep 600", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto test = test_scratch::freshFolder (juce::String (c.name).removeCharacters (" "));
        const auto standIn = makeStandInExecutable (
            test,
            namesPlugin ("1/1", "Synth", "/p/Synth.vst3")
                + "while [ ! -e \"$progress.go\" ]; do sleep 0.05; done\n"
                  ": > \"$progress.tmp\" && mv \"$progress.tmp\" \"$progress\"\n"
                + juce::String (c.ending));

        std::atomic<juce::uint32> clock { 1000 };
        RecordingOwner owner;
        const auto settings = oneStandInWorker (test, standIn, clock);
        const auto progressFile = CorvanePluginScanThread::getExchangeFolder (settings).getChildFile ("w0").getChildFile ("progress.txt");

        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();

        ASSERT_TRUE (waitUntil ([&]
                                { return progressFile.existsAsFile(); },
                                60s));
        clock = 1300;
        ASSERT_TRUE (owner.waitForStatus ("Scanning VST3: Synth", 60s)) << owner.lastStatus();
        ASSERT_TRUE (progressFile.getSiblingFile ("progress.txt.go").create());
        if (c.hangs)
        {
            ASSERT_TRUE (waitUntil ([&]
                                    { return progressFile.existsAsFile() && progressFile.getSize() == 0; },
                                    60s));
            clock = 1300 + settings.limits.stallMs + 1000;
        }

        ASSERT_TRUE (owner.waitForEnd (60s)) << owner.lastStatus();
        ASSERT_TRUE (owner.result.has_value());
        EXPECT_FALSE (owner.result->cancelled);
        EXPECT_EQ (owner.result->message, "Scan complete: 0 plugins");
        EXPECT_TRUE (owner.result->skipped.isEmpty()) << owner.result->skipped[0].reason;
        EXPECT_EQ (owner.result->restarts, 0);
    }
    EXPECT_TRUE (waitUntil ([]
                            { return childrenOfThisProcess().empty(); },
                            30s));
}

TEST (PluginScanThreaded, WorkersThatAlwaysFailAreStoppedAfterEightyOneFailuresAndAllReaped)
{
    const auto test = test_scratch::freshFolder ("scan");
    const auto plugins = makePluginFolder (test.getChildFile ("plugins"), 3, false);
    const auto standIn = makeStandInExecutable (test, "exit 1");

    RecordingOwner owner;
    auto settings = makeSettings (test, plugins.folder);
    settings.executable = standIn;

    {
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        // 405 guarded starts: about a minute alone under the thread sanitizer, over four
        // minutes beside the rest of its suite.
        ASSERT_TRUE (owner.waitForEnd (540s)) << owner.lastStatus();
    }
    ASSERT_TRUE (owner.result.has_value());
    EXPECT_EQ (owner.result->message, "Scan incomplete: 0 plugins (5 workers stopped)");
    EXPECT_EQ (owner.result->stoppedWorkers, 5);
    EXPECT_EQ (owner.result->restarts, 5 * 81);
    EXPECT_TRUE (owner.result->skipped.isEmpty()) << "no plug-in was in hand";
    EXPECT_TRUE (childrenOfThisProcess().empty()) << "no zombie after 405 failed runs";
}

TEST (PluginScanThreaded, SupervisionWaitsInsteadOfSpinningWhileAWorkerRuns)
{
    const auto test = test_scratch::freshFolder ("scan");
    // A worker that takes its time and then ends as done.
    const auto standIn = makeStandInExecutable (test, "sleep 3\n: > \"$progress\"\nexit 0");

    RecordingOwner owner;
    auto settings = makeSettings (test, test.getChildFile ("no-plugins"));
    settings.executable = standIn;
    settings.useSingleWorker = true;

    const auto cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    {
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        ASSERT_TRUE (owner.waitForEnd (120s));
    }
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
    const auto cpu = processCpuSeconds() - cpuBefore;

    ASSERT_TRUE (owner.result.has_value());
    EXPECT_EQ (owner.result->message, "Scan complete: 0 plugins");
    EXPECT_GE (wall, 3.0);
    // A spinning loop would use a whole core for the three seconds.
    EXPECT_LT (cpu, 0.3 * wall) << cpu << " s of processor time in " << wall << " s";
}

TEST (PluginScanThreaded, AnExchangeFolderOthersCouldReachIsNeverUsed)
{
    const auto test = test_scratch::freshFolder ("scan");
    const auto standIn = makeStandInExecutable (test_scratch::freshFolder ("bin"), "exit 0");

    const auto openBase = test.getChildFile ("open");
    ASSERT_TRUE (openBase.createDirectory());
    ASSERT_EQ (::chmod (openBase.getFullPathName().toRawUTF8(), 0777), 0);

    const auto linkedBase = test.getChildFile ("linked");
    ASSERT_TRUE (test_scratch::freshFolder ("target").createSymbolicLink (linkedBase, true));

    const auto plantedBase = test.getChildFile ("planted");
    ASSERT_TRUE (test_scratch::expectFolder (plantedBase));
    ASSERT_EQ (::chmod (plantedBase.getFullPathName().toRawUTF8(), 0700), 0);
    const auto elsewhere = test_scratch::freshFolder ("elsewhere");
    ASSERT_TRUE (elsewhere.createSymbolicLink (plantedBase.getChildFile ("Corvane_pluginScan"), true));

    for (const auto& base : { openBase, linkedBase, plantedBase })
    {
        SCOPED_TRACE (base.getFullPathName());
        RecordingOwner owner;
        auto settings = makeSettings (test, test);
        settings.privateBase = base;
        settings.executable = standIn;
        {
            CorvanePluginScanThread scan (owner, settings);
            scan.startThread();
            ASSERT_TRUE (owner.waitForEnd (60s));
        }
        EXPECT_FALSE (owner.result.has_value());
        EXPECT_TRUE (owner.couldNotStart.startsWith ("Plugin scan failed: ")) << owner.couldNotStart;
    }
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing written through the link";

    // A missing executable is said as such, after the candidates were collected.
    RecordingOwner owner;
    auto settings = makeSettings (test, test);
    settings.executable = test.getChildFile ("missing-executable");
    {
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        ASSERT_TRUE (owner.waitForEnd (60s));
    }
    EXPECT_EQ (owner.couldNotStart, "Plugin scan failed: could not locate executable");
}
