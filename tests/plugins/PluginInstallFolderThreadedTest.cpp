// The plug-in scan and the load probe run by a copy of the program installed in a
// folder whose path holds "=" and a space: the path is handed to the children as one
// path, never read as an assignment or split.

#include "TestScratchFolder.h"
#include "plugins/CorvanePluginScanThread.h"
#include "plugins/LoadProbeTestSupport.h"
#include "plugins/PluginScanTestSupport.h"

#include <gtest/gtest.h>

using namespace plugin_scan_test;
using namespace std::chrono_literals;

namespace
{
// A copy of the built program (not a link: the children run the file the kernel
// started, which for a link is the build folder's) at `file`.
juce::File installCopy (const juce::File& file)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (juce::File (CORVANE_EXECUTABLE_PATH).copyFileTo (file));
    EXPECT_TRUE (file.setExecutePermission (true));
    return file;
}
} // namespace

TEST (PluginInstallFolderThreaded, AScanAndAProbeRunFromAFolderWhosePathHoldsAnEqualsSignAndASpace)
{
    const auto test = test_scratch::freshFolder ("install-folder");
    const auto installed = installCopy (test.getChildFile ("opt/corvane a=b c/bin/Corvane"));
    ASSERT_FALSE (installed.isSymbolicLink());

    // The probe passes the effect and refuses the crashing plug-in, as the program's
    // own children decide.
    auto options = load_probe_test::probeOptions (test);
    options.executable = installed;
    const auto passed = CorvanePluginLoadProbe::runProbe (load_probe_test::effect(), {}, options);
    EXPECT_TRUE (passed.passed) << passed.reason;
    const auto refused = CorvanePluginLoadProbe::runProbe (load_probe_test::crashing(), {}, options);
    EXPECT_FALSE (refused.passed);
    EXPECT_EQ (refused.reason, juce::String (CorvanePluginLoadProbe::failedReason));

    // The scan finds the instrument and the effect.
    const auto plugins = makePluginFolder (test.getChildFile ("plugins"), 0, false);
    auto settings = makeSettings (test, plugins.folder);
    settings.executable = installed;
    RecordingOwner owner;
    {
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        ASSERT_TRUE (owner.waitForEnd (300s)) << owner.lastStatus();
    }
    ASSERT_TRUE (owner.result.has_value()) << owner.couldNotStart;
    EXPECT_EQ (owner.result->message, "Scan complete: 2 plugins");
    EXPECT_EQ (sorted (identifiersIn (owner.result->knownListXml)), sorted (plugins.good));
    EXPECT_TRUE (owner.result->skipped.isEmpty());
    EXPECT_TRUE (childrenOfThisProcess().empty());
}
