// The plug-in children in the running program: nothing of a scan outlives the program
// killed during it (the guards end with it and take their workers and whatever those
// started along), and a plug-in whose probe hangs is checked while the window goes on
// answering (a close request ends the program during the probe), the picker showing
// the choice as being checked (screenshots in test-output/plugins): an instrument
// chosen in its picker, an effect chosen for a processing slot, and the instrument of
// a project named on the command line.
//
// Runs on an X server of its own, as the other process tests that click in the window.

#include "ScopedEnvironment.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/ProgramWithPluginPickers.h"
#include "app/SettingsDialogOfProcess.h"
#include "app/X11TestWindows.h"
#include "creator/CreatorView.h"
#include "plugins/LoadProbeTestSupport.h"
#include "plugins/PluginScanTestSupport.h"
#include "model/SampleMapLayerState.h"
#include "project/CorvaneProjectDocument.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <signal.h>
#include <sys/stat.h>

namespace
{
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::hasDisplay;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

// One process as /proc tells it: its parent and whether it still runs (a zombie does
// not).
struct ProcessState
{
    pid_t parent = 0;
    bool running = false;
};

std::map<pid_t, ProcessState> allProcesses()
{
    std::map<pid_t, ProcessState> found;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const int pid = entry.getFileName().getIntValue();
        if (pid <= 0 || entry.getFileName() != juce::String (pid))
            continue;
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        juce::StringArray fields;
        fields.addTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() >= 2)
            found[(pid_t) pid] = { (pid_t) fields[1].getIntValue(), fields[0] != "Z" && fields[0] != "X" };
    }
    return found;
}

// Every descendant of `root` that runs.
std::set<pid_t> descendantsOf (pid_t root)
{
    const auto processes = allProcesses();
    std::set<pid_t> found { root };
    for (bool grew = true; grew;)
    {
        grew = false;
        for (const auto& [pid, state] : processes)
            if (state.running && found.count (state.parent) != 0 && found.insert (pid).second)
                grew = true;
    }
    found.erase (root);
    return found;
}

bool isRunning (pid_t pid)
{
    const auto processes = allProcesses();
    const auto it = processes.find (pid);
    return it != processes.end() && it->second.running;
}

// The processes among `pids` that have the library `text` names mapped.
std::set<pid_t> withMapped (const std::set<pid_t>& pids, const juce::String& text)
{
    std::set<pid_t> found;
    for (const auto pid : pids)
        if (juce::File ("/proc/" + juce::String (pid) + "/maps").loadFileAsString().contains (text))
            found.insert (pid);
    return found;
}

juce::String describe (const std::set<pid_t>& pids)
{
    juce::StringArray lines;
    for (const auto pid : pids)
        lines.add (juce::String (pid) + " "
                   + juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsString().replaceCharacter ('\0', ' '));
    return lines.joinIntoString ("\n");
}

// The scan's exchange folder in a private folder of the test (XDG_RUNTIME_DIR).
juce::File privateRuntimeFolder (const ScratchHome& scratch)
{
    const auto runtime = scratch.root().getChildFile ("runtime");
    EXPECT_TRUE (runtime.createDirectory());
    EXPECT_EQ (::chmod (runtime.getFullPathName().toRawUTF8(), 0700), 0);
    return runtime;
}

using PluginGuardProcess = testing::Test;

TEST_F (PluginGuardProcess, NothingOfAScanOutlivesTheProgramKilledDuringIt)
{
    using namespace settings_process_test;
    if (! hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    // Five hanging plug-ins, one for each worker, and one that leaves a process of its
    // own behind when it loads.
    ScratchHome scratch ("corvane-killed-scan");
    const auto plugins = plugin_scan_test::makePluginFolder (scratch.root().getChildFile ("plugins"), 0, true);
    for (int i = 1; i < 5; ++i)
        plugin_scan_test::makeBundleCopy (plugins.folder, test_plugins::hangOnLoadName,
                                          juce::String (test_plugins::hangOnLoadName) + juce::String (i));
    plugin_scan_test::makeBundleCopy (plugins.folder, test_plugins::forkOnLoadName, test_plugins::forkOnLoadName);
    ASSERT_TRUE (scratch.settingsFolder()
                     .getChildFile ("plugin-search-paths.txt")
                     .replaceWithText (plugins.folder.getFullPathName()));
    const ScopedEnvironment runtimeFolder ("XDG_RUNTIME_DIR", privateRuntimeFolder (scratch).getFullPathName().toRawUTF8());

    RunningProgram program (scratch, server.getName());
    ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                  << program.app.getOutput();
    const auto dialog = program.openSettings();
    ASSERT_TRUE (dialog.has_value()) << "no Settings dialog\n"
                                     << program.app.getOutput();
    ASSERT_TRUE (program.clickInDialog (*dialog, tabButton (3).getCentre()));
    program.captureWhen (*dialog, [] (const juce::Image& shot)
                         { return showsSelectedTab (shot, 3); });
    ASSERT_TRUE (program.clickInDialog (*dialog, pluginsInnerTab (1).getCentre()));
    program.captureWhen (*dialog, [] (const juce::Image& shot)
                         { return showsInnerTab (shot, 1); });
    ASSERT_TRUE (program.clickInDialog (*dialog, scanButton));

    // The scan is under way once workers hang in the hanging plug-ins.
    const auto pid = program.app.getPid();
    std::set<pid_t> hanging;
    ASSERT_TRUE (waitUntil ([&]
                            {
        hanging = withMapped (descendantsOf (pid), test_plugins::hangOnLoadName);
        return hanging.size() >= 2; },
                            answerDeadline))
        << "no worker hung in a hanging plug-in\n"
        << describe (descendantsOf (pid)) << "\n"
        << program.app.getOutput();

    const auto ofTheScan = descendantsOf (pid);
    ASSERT_EQ (::kill (pid, SIGKILL), 0);
    ASSERT_TRUE (program.app.waitForExit (answerDeadline));

    // Nothing of the scan runs 5 s after the program was killed.
    const auto survivors = [&]
    {
        std::set<pid_t> left;
        for (const auto each : ofTheScan)
            if (isRunning (each))
                left.insert (each);
        return left;
    };
    EXPECT_TRUE (waitUntil ([&]
                            { return survivors().empty(); },
                            5s))
        << "still running 5 s after the program was killed:\n"
        << describe (survivors());
    EXPECT_GE (ofTheScan.size(), hanging.size() * 2) << "each worker runs under a guard of its own\n"
                                                     << describe (ofTheScan);
}

// Places in the main component's design space (below the menu bar): the Creator tab
// and the Creator page's instrument picker, where a page of the same size built here
// lays it out.
const juce::Point<float> creatorTab { 8.0f + 156.0f + 75.0f, 8.0f + 17.0f };
const juce::Rectangle<int> creatorPage { 0, 42, 1500, 964 };

juce::Rectangle<float> instrumentPicker()
{
    CreatorView page;
    page.setBounds (creatorPage.withZeroOrigin());
    auto& picker = page.getInstrumentPanel().getInstrumentPicker();
    return page.getLocalArea (&picker, picker.getLocalBounds())
        .toFloat()
        .translated ((float) creatorPage.getX(), (float) creatorPage.getY());
}

juce::Rectangle<float> firstSlotPicker()
{
    CreatorView page;
    page.setBounds (creatorPage.withZeroOrigin());
    auto& picker = page.getCreateButtonPanel().getSlotRow (0).getPluginComboBox();
    return page.getLocalArea (&picker, picker.getLocalBounds())
        .toFloat()
        .translated ((float) creatorPage.getX(), (float) creatorPage.getY());
}

// Shows the Creator page and waits until its instrument picker (at `picker`) is drawn.
void showCreatorPage (app_process_test::ProgramWithPluginPickers& program, juce::Rectangle<float> picker)
{
    ASSERT_TRUE (program.clickWhenIdle (program.onScreen (creatorTab)));
    ASSERT_TRUE (waitUntil ([&]
                            {
        const auto shot = program.captureMain();
        return shot.isValid()
               && app_process_test::countNear (shot, program.onCapture (picker), juce::Colour (0xff181818u), 8) > 1000; },
                            app_process_test::ProgramWithPluginPickers::answerDeadline));
}

// The hanging plug-in offered as an instrument.
juce::PluginDescription hangingInstrument()
{
    auto type = load_probe_test::hanging();
    type.isInstrument = true;
    type.category = "Instrument|Synth";
    return type;
}

// The settings the program starts with: `types` are its known plug-ins.
void writeKnownPlugins (const ScratchHome& scratch, std::initializer_list<juce::PluginDescription> types)
{
    juce::KnownPluginList known;
    for (const auto& type : types)
        known.addType (type);
    const auto file = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settings = juce::parseXML (file);
    ASSERT_NE (settings, nullptr);
    settings->addChildElement (known.createXml().release());
    ASSERT_TRUE (settings->writeTo (file));
}

// While a probe of the program `pid` hangs in the hanging plug-in, the message thread
// waits for events and answers a request to close the window: the program ends with
// the probe still hanging, long before the probe's time limit would have ended it, and
// the probe ends with the program. The main window is captured into `screenshot`
// meanwhile.
void expectAnsweringWhileTheProbeHangs (app_process_test::ApplicationProcess& app, unsigned long window,
                                        const juce::String& screenshot)
{
    constexpr auto deadline = app_process_test::ProgramWithPluginPickers::answerDeadline;
    const auto pid = app.getPid();
    std::set<pid_t> probe;
    ASSERT_TRUE (waitUntil ([&]
                            {
        probe = withMapped (descendantsOf (pid), test_plugins::hangOnLoadName);
        return ! probe.empty(); },
                            deadline))
        << "no probe of the hanging plug-in ran\n"
        << app.getOutput();

    EXPECT_TRUE (app_process_test::waitUntilIdle (app, deadline)) << "the message thread waits for the probe";
    x11_test::raiseWindow (window);
    app_process_test::writeScreenshot (x11_test::captureWindow (window), "plugins", screenshot);
    EXPECT_FALSE (withMapped (descendantsOf (pid), test_plugins::hangOnLoadName).empty())
        << "the probe ended before the window was seen answering";

    EXPECT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window, 3 * deadline)) << app.getOutput();
    const auto output = app.getOutput();
    EXPECT_FALSE (output.contains ("Plugin failed safe load check")) << "the close waited for the probe's end\n"
                                                                     << output;
    EXPECT_FALSE (output.contains ("Loaded instrument plugin: CorvaneTestHangOnLoad"));
    EXPECT_FALSE (output.contains ("Loaded Creator processing plugin in slot 1: CorvaneTestHangOnLoad"));
    EXPECT_TRUE (waitUntil ([&]
                            {
        for (const auto each : probe)
            if (isRunning (each))
                return false;
        return true; },
                            deadline))
        << "the probe outlived the program";
}

TEST_F (PluginGuardProcess, TheWindowAnswersWhileAChosenInstrumentIsChecked)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    juce::Desktop::getInstance().getDisplays();
    const auto picker = instrumentPicker();

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    // The known list offers the test instrument and the hanging plug-in as an
    // instrument, which sorts first in the vendor's menu.
    ScratchHome scratch ("corvane-hanging-instrument");
    writeKnownPlugins (scratch, { load_probe_test::instrument(), hangingInstrument() });
    const ScopedEnvironment runtimeFolder ("XDG_RUNTIME_DIR", privateRuntimeFolder (scratch).getFullPathName().toRawUTF8());

    app_process_test::ProgramWithPluginPickers program (scratch, { {}, {}, server.getName() });
    ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                  << program.app.getOutput();
    showCreatorPage (program, picker);
    ASSERT_TRUE (program.choose (picker, 0, 2)) << program.app.getOutput();

    // The probe loads the hanging plug-in in a child of its own and hangs there.
    expectAnsweringWhileTheProbeHangs (program.app, program.window->id, "plugins-instrument-being-checked.png");
}

TEST_F (PluginGuardProcess, TheWindowAnswersWhileAnEffectChosenForASlotIsChecked)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    juce::Desktop::getInstance().getDisplays();
    const auto picker = instrumentPicker();
    const auto slotPicker = firstSlotPicker();

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    // The known list offers the test effect and the hanging plug-in, an effect too,
    // which sorts second in the vendor's menu.
    ScratchHome scratch ("corvane-hanging-effect");
    writeKnownPlugins (scratch, { load_probe_test::effect(), load_probe_test::hanging() });
    const ScopedEnvironment runtimeFolder ("XDG_RUNTIME_DIR", privateRuntimeFolder (scratch).getFullPathName().toRawUTF8());

    app_process_test::ProgramWithPluginPickers program (scratch, { {}, {}, server.getName() });
    ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                  << program.app.getOutput();
    showCreatorPage (program, picker);
    ASSERT_TRUE (program.choose (slotPicker, 1, 2)) << program.app.getOutput();

    expectAnsweringWhileTheProbeHangs (program.app, program.window->id, "plugins-effect-being-checked.png");
}

TEST_F (PluginGuardProcess, TheWindowAnswersWhileTheInstrumentOfAProjectOnTheCommandLineIsChecked)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    ScratchHome scratch ("corvane-hanging-project");
    writeKnownPlugins (scratch, { load_probe_test::instrument(), hangingInstrument() });
    const ScopedEnvironment runtimeFolder ("XDG_RUNTIME_DIR", privateRuntimeFolder (scratch).getFullPathName().toRawUTF8());

    // A project on the Creator page whose instrument is the hanging plug-in; an empty map.
    CorvaneProjectDocument::Data data;
    data.projectName = "Hanging";
    data.selectedTab = 1;
    data.creator.hasState = true;
    data.creator.hasExtendedState = true;
    data.creator.hostedInstrumentPluginId = hangingInstrument().createIdentifierString();
    data.sampleMap.layers.add (SampleMapLayerState {});
    data.sampleMap.selectedLayerId = 1;
    data.sampleMap.selectedLayerIds.add (1);
    const auto project = scratch.root().getChildFile ("Hanging.smp");
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (project, data, error)) << error;

    app_process_test::ProgramWithPluginPickers program (scratch, { { project.getFullPathName() }, {}, server.getName() });
    ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                  << program.app.getOutput();
    constexpr auto deadline = app_process_test::ProgramWithPluginPickers::answerDeadline;

    // The project is open, and counts as saved while its instrument is checked.
    EXPECT_TRUE (app_process_test::waitForMainWindowTitle (program.app, program.window->id, "Hanging - Corvane", deadline))
        << app_process_test::mainWindowTitle (program.app) << "\n"
        << program.app.getOutput();

    expectAnsweringWhileTheProbeHangs (program.app, program.window->id, "plugins-project-instrument-being-checked.png");
}
} // namespace
