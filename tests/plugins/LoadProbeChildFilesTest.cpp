// The load probe's child started by hand, as a user or a script could: its two files
// are read as regular files only, bounded, and the description's elements no deeper
// than the limit every other reader keeps. A description nested 2,000,000 deep, one of
// a few hundred levels, /dev/zero and a FIFO (as description or as state) end the
// child at once with the status for an unreadable description; a real description of
// the test effect still loads.

#include "LoadProbeTestSupport.h"
#include "TestScratchFolder.h"
#include "plugins/PluginChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace load_probe_test;
using corvane::plugin_process::ChildExit;
using corvane::plugin_process::PluginChildProcess;

namespace
{
// Runs the probe child on the files; its exit, or a kill after the time limit.
ChildExit runChild (const juce::File& description, const juce::File& state = {})
{
    juce::StringArray commandLine { CORVANE_EXECUTABLE_PATH, CorvanePluginLoadProbe::probeSwitch,
                                    CorvanePluginLoadProbe::descriptionSwitch, description.getFullPathName() };
    if (state != juce::File())
        commandLine.addArray (juce::StringArray { CorvanePluginLoadProbe::stateSwitch, state.getFullPathName() });

    PluginChildProcess child;
    EXPECT_TRUE (child.start (commandLine, plugin_scan_test::sanitizerVariables()));
    if (! child.waitForExit (30000))
    {
        ADD_FAILURE() << "the probe child did not end within 30 s";
        child.kill();
    }
    return child.getExit();
}

// The effect's description with `depth` levels of elements inside it.
std::string nestedDescription (int depth)
{
    const auto plugin = effect().createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    std::string text = (plugin.upToLastOccurrenceOf ("/>", false, false) + ">").toStdString();
    text.reserve (text.size() + (size_t) depth * 7 + 16);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    text += "</PLUGIN>";
    return text;
}

bool writeBytes (const juce::File& file, const std::string& bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}
} // namespace

TEST (LoadProbeChildFiles, ByHandTheChildReadsOnlyBoundedRegularFilesOfLimitedDepth)
{
    const auto folder = test_scratch::freshFolder ("probe-files");

    const auto good = folder.getChildFile ("effect.xml");
    ASSERT_TRUE (good.replaceWithText (effect().createXml()->toString()));

    const auto deepest = folder.getChildFile ("nested-2000000.xml");
    ASSERT_TRUE (writeBytes (deepest, nestedDescription (2000000)));
    const auto deep = folder.getChildFile ("nested-300.xml");
    ASSERT_TRUE (writeBytes (deep, nestedDescription (300)));
    const auto shallow = folder.getChildFile ("nested-3.xml");
    ASSERT_TRUE (writeBytes (shallow, nestedDescription (3)));

    const auto fifo = folder.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const juce::File zero ("/dev/zero");

    struct Case
    {
        const char* what;
        juce::File description, state;
        int status;
    };
    const Case cases[] {
        { "the effect's description", good, {}, CorvanePluginLoadProbe::statusLoaded },
        { "a description with three levels of unknown children", shallow, {}, CorvanePluginLoadProbe::statusLoaded },
        { "a description nested 2,000,000 deep", deepest, {}, CorvanePluginLoadProbe::statusUnreadableDescription },
        { "a description nested 300 deep", deep, {}, CorvanePluginLoadProbe::statusUnreadableDescription },
        { "/dev/zero as description", zero, {}, CorvanePluginLoadProbe::statusUnreadableDescription },
        { "a FIFO as description", fifo, {}, CorvanePluginLoadProbe::statusUnreadableDescription },
        { "/dev/zero as state", good, zero, CorvanePluginLoadProbe::statusUnreadableDescription },
        { "a FIFO as state", good, fifo, CorvanePluginLoadProbe::statusUnreadableDescription },
    };

    for (const auto& each : cases)
    {
        SCOPED_TRACE (each.what);
        const auto exit = runChild (each.description, each.state);
        EXPECT_EQ (exit.kind, ChildExit::Kind::exited) << exit.describe();
        EXPECT_EQ (exit.status, each.status) << exit.describe();
    }
}
