// Load probes run side by side, as the program checks an instrument and several
// effect slots at once.

#include "LoadProbeTestSupport.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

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
