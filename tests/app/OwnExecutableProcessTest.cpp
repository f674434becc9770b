// The program started by name through PATH, as a shell starts it, from a working folder
// that holds another executable file of the program's name, and installed in a folder
// whose path holds "=" and a space: the plug-in of a project named on the command line
// is checked by the program's own executable, never by the file of that name in the
// working folder, and whatever the install folder is called.
//
// Runs on an X server of its own, as the other process tests.

#include "app/PrivateXServer.h"
#include "model/SampleMapLayerState.h"
#include "plugins/LoadProbeTestSupport.h"
#include "project/CorvaneProjectDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::hasDisplay;
using namespace std::chrono_literals;

constexpr auto deadline = 120s;

// The settings the program starts with: `type` is its one known plug-in.
void writeKnownPlugin (const ScratchHome& scratch, const juce::PluginDescription& type)
{
    juce::KnownPluginList known;
    known.addType (type);
    const auto file = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settings = juce::parseXML (file);
    ASSERT_NE (settings, nullptr);
    settings->addChildElement (known.createXml().release());
    ASSERT_TRUE (settings->writeTo (file));
}

// A project on the Creator page whose instrument is `type`; an empty map.
juce::File writeProject (const ScratchHome& scratch, const juce::PluginDescription& type)
{
    CorvaneProjectDocument::Data data;
    data.projectName = "Checked";
    data.selectedTab = 1;
    data.creator.hasState = true;
    data.creator.hasExtendedState = true;
    data.creator.hostedInstrumentPluginId = type.createIdentifierString();
    data.sampleMap.layers.add (SampleMapLayerState {});
    data.sampleMap.selectedLayerId = 1;
    data.sampleMap.selectedLayerIds.add (1);
    const auto project = scratch.root().getChildFile ("Checked.smp");
    juce::String error;
    EXPECT_TRUE (CorvaneProjectDocument::save (project, data, error)) << error;
    return project;
}

juce::PluginDescription asInstrument (juce::PluginDescription type)
{
    type.isInstrument = true;
    type.category = "Instrument|Synth";
    return type;
}

using OwnExecutableProcess = testing::Test;

TEST_F (OwnExecutableProcess, StartedThroughPathTheProgramChecksPluginsWithItsOwnExecutable)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    const struct
    {
        const char* what;
        juce::PluginDescription type;
        const char* expected;
        const char* notExpected;
    } cases[] = {
        { "the test instrument passes its check and loads", asInstrument (load_probe_test::instrument()),
          "Loaded instrument plugin: CorvaneTestInstrument", "Plugin failed safe load check" },
        // Loaded unchecked, it would bring the program down.
        { "the crashing plug-in fails its check and stays out", asInstrument (load_probe_test::crashing()),
          "Plugin failed safe load check for hosted instrument: CorvaneTestCrashOnLoad (Plug-in failed isolated load probe.)",
          "Loaded instrument plugin" },
    };

    // A copy of the program (not a link, which /proc/self/exe would resolve to the
    // build folder) in an install folder whose path holds "=" and a space.
    const ScratchHome install ("corvane-install");
    const auto installed = install.root().getChildFile ("opt/corvane a=b c/bin/Corvane");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (CORVANE_EXECUTABLE_PATH).copyFileTo (installed));
    ASSERT_TRUE (installed.setExecutePermission (true));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PrivateXServer server;
        ASSERT_TRUE (server.running()) << "Xvfb did not start";

        ScratchHome scratch ("corvane-own-executable");
        writeKnownPlugin (scratch, c.type);
        const auto project = writeProject (scratch, c.type);

        // The probe's folder in a private folder of the test.
        const auto runtime = scratch.root().getChildFile ("runtime");
        ASSERT_TRUE (runtime.createDirectory());
        ASSERT_EQ (::chmod (runtime.getFullPathName().toRawUTF8(), 0700), 0);

        // The working folder holds another program called Corvane, which passes every
        // check it is asked for and leaves a mark.
        const auto work = scratch.root().getChildFile ("work");
        ASSERT_TRUE (work.createDirectory());
        const auto marker = scratch.root().getChildFile ("impostor-ran.txt");
        const auto impostor = work.getChildFile ("Corvane");
        ASSERT_TRUE (impostor.replaceWithText ("#!/bin/sh\necho \"$@\" >> '" + marker.getFullPathName() + "'\nexit 0\n", false,
                                               false, "\n"));
        ASSERT_TRUE (impostor.setExecutePermission (true));

        const char* inheritedPath = std::getenv ("PATH");
        ApplicationProcess::Launch launch;
        launch.program = installed.getFullPathName().toStdString();
        launch.name = "Corvane";
        launch.environment = { "PATH=" + installed.getParentDirectory().getFullPathName().toStdString() + ":"
                                   + (inheritedPath != nullptr ? inheritedPath : "/usr/bin:/bin"),
                               "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString() };

        ApplicationProcess app (scratch, { { project.getFullPathName() }, work, server.getName() }, {}, launch);
        ASSERT_TRUE (app.started()) << app.spawnErrorText();

        EXPECT_TRUE (app.waitForOutput (c.expected, deadline)) << app.getOutput();
        EXPECT_FALSE (app.getOutput().contains (c.notExpected)) << app.getOutput();
        EXPECT_FALSE (app.getOutput().contains ("Could not locate Corvane executable")) << app.getOutput();
        EXPECT_FALSE (app.hasExited()) << app.describe() << "\n"
                                       << app.getOutput();
        EXPECT_TRUE (runtime.getChildFile (CorvanePluginLoadProbe::folderName).isDirectory())
            << "the program ran its probe";
        EXPECT_FALSE (marker.exists()) << "the working folder's Corvane ran: " << marker.loadFileAsString();

        app.stop();
    }
}
} // namespace
