// Load probes run side by side, as the program checks an instrument and several
// effect slots at once.

#include "LoadProbeTestSupport.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

using namespace load_probe_test;

// Probes side by side, as an instrument and several effect slots are checked at once:
// each one's files are its own, so none reads or deletes another's, and every probe of
// a good plug-in passes.
TEST (LoadProbeThreaded, ProbesSideBySideEachPass)
{
    const auto folder = test_scratch::freshFolder ("LoadProbe/side-by-side");
    constexpr int probes = 6;
    std::vector<CorvanePluginLoadProbe::Outcome> outcomes (probes);
    std::vector<std::thread> threads;
    for (int i = 0; i < probes; ++i)
        threads.emplace_back ([&, i]
                              { outcomes[(size_t) i] = CorvanePluginLoadProbe::runProbe (
                                    i % 2 == 0 ? effect() : instrument(), i % 4 == 0 ? effectStateWithGain (-6.0) : juce::String(),
                                    probeOptions (folder, 60000)); });
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < probes; ++i)
    {
        EXPECT_TRUE (outcomes[(size_t) i].passed) << "probe " << i << ": " << outcomes[(size_t) i].reason;
    }
    EXPECT_TRUE (CorvanePluginLoadProbe::getProbeFolder (folder.getChildFile ("private")).findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
}

// A probe whose guard is killed or stopped from outside while the plug-in hangs fails
// at once with a reason that says so, long before its time limit, and leaves nothing.
TEST (LoadProbeThreaded, AProbeWhoseGuardIsKilledOrStoppedFromOutsideFailsAtOnce)
{
    const auto folder = test_scratch::freshFolder ("LoadProbe/lost-guard");
    for (const int signal : { SIGKILL, SIGSTOP })
    {
        SCOPED_TRACE (signal);
        CorvanePluginLoadProbe::Outcome outcome;
        std::thread probe ([&]
                           { outcome = CorvanePluginLoadProbe::runProbe (hanging(), {}, probeOptions (folder, 120000)); });
        // The probe runs: its child hangs under the guard's two processes.
        std::vector<plugin_scan_test::ChildInfo> guards;
        const bool live = plugin_scan_test::waitUntil ([&]
                                                       {
            guards = plugin_scan_test::childrenOfThisProcess();
            return guards.size() == 1 && plugin_scan_test::workersOfThisProcess().size() == 1; },
                                                       std::chrono::seconds (30));
        const auto sent = std::chrono::steady_clock::now();
        if (live)
            ::kill (guards[0].pid, signal);
        probe.join();
        ASSERT_TRUE (live) << "the probe's guard never ran";

        EXPECT_FALSE (outcome.passed);
        EXPECT_STREQ (outcome.reason.toRawUTF8(), CorvanePluginLoadProbe::guardLostReason);
        EXPECT_LT (std::chrono::steady_clock::now() - sent, std::chrono::seconds (10)) << "not at the time limit";
        EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
    }
}
