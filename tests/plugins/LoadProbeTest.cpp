// The load probe against the project's four test plug-ins, run from the built
// executable as the application runs it: the instrument and the effect pass; the
// crashing and the hanging one are refused with the probe's sentence (the hanging one
// under a short time limit); a state that crashes the plug-in is refused although the
// plug-in alone loads. This process never loads the bad ones and stays up throughout.

#include "LoadProbeTestSupport.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace load_probe_test;

namespace
{
juce::File probeFolderOf (const juce::File& testFolder)
{
    return CorvanePluginLoadProbe::getProbeFolder (testFolder.getChildFile ("private"));
}

juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false);
}
} // namespace

// The hand-written descriptions of the fixtures name the class a real scan finds.
TEST (LoadProbe, HandWrittenDescriptionsMatchAScan)
{
    juce::VST3PluginFormat format;
    for (const auto& [bundle, byHand] : { std::pair { test_plugins::effectBundle(), effect() },
                                          std::pair { test_plugins::instrumentBundle(), instrument() } })
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        ASSERT_EQ (found.size(), 1) << bundle.getFullPathName();
        EXPECT_EQ (found[0]->name, byHand.name);
        EXPECT_EQ (found[0]->deprecatedUid, byHand.deprecatedUid);
        EXPECT_EQ (found[0]->isInstrument, byHand.isInstrument);
    }
}

TEST (LoadProbe, TheGoodPluginsPassAndTheBadOnesAreRefused)
{
    const auto folder = test_scratch::freshFolder ("LoadProbe/four");

    struct Case
    {
        const char* what;
        juce::PluginDescription description;
        juce::String state;
        int timeLimitMs;
        bool passes;
        const char* reason;
    };
    const Case cases[] {
        { "instrument", instrument(), {}, 20000, true, "" },
        { "effect", effect(), {}, 20000, true, "" },
        { "effect with a saved state", effect(), effectStateWithGain (-6.0), 20000, true, "" },
        { "crashes while it loads", crashing(), {}, 20000, false, "Plug-in failed isolated load probe." },
        { "a state that crashes it", effect(), effectStateThatCrashes(), 20000, false, "Plug-in failed isolated load probe." },
        // Killed at the (short) limit: its constructor never returns.
        { "hangs while it loads", hanging(), {}, 1500, false, "Plug-in load probe timed out." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto outcome = CorvanePluginLoadProbe::runProbe (c.description, c.state, probeOptions (folder, c.timeLimitMs));
        EXPECT_EQ (outcome.passed, c.passes);
        EXPECT_EQ (outcome.reason, juce::String (c.reason));
        // Whatever the outcome, the probe's files are gone and its child was reaped.
        EXPECT_TRUE (filesIn (probeFolderOf (folder)).isEmpty());
        EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
    }
}

TEST (LoadProbe, FailsWithoutAnExecutableOrADescription)
{
    const auto folder = test_scratch::freshFolder ("LoadProbe/setup");

    auto options = probeOptions (folder);
    options.executable = folder.getChildFile ("missing");
    EXPECT_EQ (CorvanePluginLoadProbe::runProbe (effect(), {}, options).reason,
               juce::String ("Could not locate Corvane executable."));
    options.executable = folder;
    EXPECT_EQ (CorvanePluginLoadProbe::runProbe (effect(), {}, options).reason,
               juce::String ("Could not locate Corvane executable."));

    // A probe folder that is a link is not written through.
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto base = folder.getChildFile ("private");
    ASSERT_TRUE (main_component_plugin_scan::preparePrivateFolder (base).isEmpty());
    ASSERT_TRUE (elsewhere.createSymbolicLink (CorvanePluginLoadProbe::getProbeFolder (base), true));
    const auto refused = CorvanePluginLoadProbe::runProbe (effect(), {}, probeOptions (folder));
    EXPECT_FALSE (refused.passed);
    EXPECT_TRUE (filesIn (elsewhere).isEmpty());
}

// A description file is never overwritten: with "plugin-description.xml" present the
// probe takes a name of its own and leaves the other file alone.
TEST (LoadProbe, ADescriptionFileThatExistsIsLeftAlone)
{
    const auto folder = test_scratch::freshFolder ("LoadProbe/numbered");
    const auto probeFolder = probeFolderOf (folder);
    ASSERT_TRUE (main_component_plugin_scan::preparePrivateFolder (folder.getChildFile ("private")).isEmpty());
    ASSERT_TRUE (main_component_plugin_scan::preparePrivateFolder (probeFolder).isEmpty());
    const auto earlier = probeFolder.getChildFile ("plugin-description.xml");
    ASSERT_TRUE (earlier.replaceWithText ("not ours"));

    EXPECT_TRUE (CorvanePluginLoadProbe::runProbe (effect(), {}, probeOptions (folder)).passed);
    EXPECT_EQ (earlier.loadFileAsString(), "not ours");
    EXPECT_EQ (filesIn (probeFolder).size(), 1);
}

// The child's own answers to what it is given, run here (no plug-in is loaded).
TEST (LoadProbe, TheChildRefusesWhatIsNoDescription)
{
    const auto folder = test_scratch::freshFolder ("LoadProbe/child");
    const auto notXml = folder.getChildFile ("not-xml.xml");
    ASSERT_TRUE (notXml.replaceWithText ("plain text"));
    const auto otherXml = folder.getChildFile ("other.xml");
    ASSERT_TRUE (otherXml.replaceWithText ("<SOMETHING/>"));

    EXPECT_EQ (CorvanePluginLoadProbe::runProbeChild (juce::File()), 2);
    EXPECT_EQ (CorvanePluginLoadProbe::runProbeChild (folder.getChildFile ("missing.xml")), 2);
    EXPECT_EQ (CorvanePluginLoadProbe::runProbeChild (folder), 2);
    EXPECT_EQ (CorvanePluginLoadProbe::runProbeChild (notXml), 2);
    EXPECT_EQ (CorvanePluginLoadProbe::runProbeChild (otherXml), 2);

    // A description of nothing that exists: not instantiated.
    auto nowhere = effect();
    nowhere.fileOrIdentifier = folder.getChildFile ("Nowhere.vst3").getFullPathName();
    const auto description = folder.getChildFile ("nowhere.xml");
    ASSERT_TRUE (description.replaceWithText (nowhere.createXml()->toString()));
    EXPECT_EQ (CorvanePluginLoadProbe::runProbeChild (description), 3);
    // A named state file that is missing: unreadable.
    EXPECT_EQ (CorvanePluginLoadProbe::runProbeChild (description, folder.getChildFile ("missing.txt")), 2);
}
