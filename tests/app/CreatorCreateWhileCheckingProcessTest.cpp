// Create in the running program while a chosen plug-in is still being checked: the
// project's small Creator plan and the test instrument loaded through the picker; then
// the plug-in that hangs while it loads is chosen, as the instrument and then for the
// first effect slot, and Create is clicked while its check runs. The program answers
// with its one-sentence prompt and writes no capture of what the engine still holds.
// Before that, the plug-in that crashes while it loads, chosen as the instrument, is
// refused and the picker goes back to the test instrument. Screenshots in
// test-output/creator.
//
// The clicks move the display's one pointer, so the test runs on an X server of its
// own.

#include "app/ApplicationProcess.h"
#include "app/MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/ProgramWithPluginPickers.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "creator/CreatorProcessingSlotRow.h"
#include "creator/CreatorView.h"
#include "plugins/LoadProbeTestSupport.h"
#include "project/CorvaneProjectDocument.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::countNear;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto answerDeadline = 60s;

const juce::Point<float> creatorTab { 8.0f + 156.0f + 75.0f, 8.0f + 17.0f };
const juce::Rectangle<int> pageArea { 0, 42, 1500, 964 };

template <typename Find>
juce::Rectangle<float> onCreatorPage (Find&& find)
{
    CreatorView page;
    page.setBounds (pageArea.withZeroOrigin());
    auto& child = find (page);
    return page.getLocalArea (&child, child.getLocalBounds()).toFloat().translated ((float) pageArea.getX(), (float) pageArea.getY());
}

juce::Rectangle<float> instrumentPicker()
{
    return onCreatorPage ([] (CreatorView& page) -> juce::Component&
                          { return page.getInstrumentPanel().getInstrumentPicker(); });
}

juce::Rectangle<float> firstSlotPicker()
{
    return onCreatorPage ([] (CreatorView& page) -> juce::Component&
                          { return page.getCreateButtonPanel().getSlotRow (0).getPluginComboBox(); });
}

juce::Rectangle<float> createButton()
{
    return onCreatorPage ([] (CreatorView& page) -> juce::Component&
                          { return page.getCreateButtonPanel().getCreateButton(); });
}

// The instrument picker's menu of the vendor, by name: the crashing plug-in, the
// hanging one (both described as instruments), the test instrument; the effects: the
// test effect, the hanging plug-in.
constexpr int crashingInstrument = 0, hangingInstrument = 1, testInstrument = 2, instrumentCount = 3;
constexpr int hangingEffect = 1, effectCount = 2;

// The known list: the hanging plug-in is known both as an effect and, through a link
// to its bundle (a list holds one entry per file), as an instrument.
void writeKnownPlugins (const ScratchHome& scratch)
{
    const auto links = scratch.root().getChildFile ("instrument-links");
    ASSERT_TRUE (links.createDirectory().wasOk());
    const auto hangLink = links.getChildFile (juce::String (test_plugins::hangOnLoadName) + ".vst3");
    ASSERT_TRUE (test_plugins::hangOnLoadBundle().createSymbolicLink (hangLink, false));

    auto hangAsInstrument = load_probe_test::describeByHand (test_plugins::hangOnLoadName, "Cthg", true);
    hangAsInstrument.fileOrIdentifier = hangLink.getFullPathName();
    auto crashAsInstrument = load_probe_test::describeByHand (test_plugins::crashOnLoadName, "Ctcr", true);

    juce::KnownPluginList known;
    for (const auto& type : { load_probe_test::instrument(), hangAsInstrument, crashAsInstrument, load_probe_test::effect(),
                              load_probe_test::hanging() })
        known.addType (type);

    const auto file = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settings = juce::parseXML (file);
    ASSERT_NE (settings, nullptr);
    settings->addChildElement (known.createXml().release());
    ASSERT_TRUE (settings->writeTo (file));
}

// A project on the Creator page, offline, with a plan of three cells.
juce::File writeProject (const juce::File& file)
{
    CorvaneProjectDocument::Data data;
    data.projectName = "Checked";
    data.selectedTab = 1;
    data.creator.hasState = true;
    data.creator.hasExtendedState = true;
    data.creator.sourceModeId = 0;
    data.creator.planSettings.startMidiNote = 60;
    data.creator.planSettings.endMidiNote = 71;
    data.creator.planSettings.noteStep = 4;
    data.creator.planSettings.velocityLayers = 1;
    data.creator.planSettings.roundRobinCount = 1;
    data.creator.planSettings.noteLengthSeconds = 0.3;
    data.creator.rootAnchorNote = 60;
    SampleMapLayerProjectState layer;
    data.sampleMap.layers.add (layer);
    data.sampleMap.selectedLayerId = 1;
    data.sampleMap.selectedLayerIds.add (1);
    juce::String error;
    EXPECT_TRUE (CorvaneProjectDocument::save (file, data, error)) << error;
    return file;
}

class RunningProgram : public app_process_test::ProgramWithPluginPickers
{
public:
    RunningProgram (const ScratchHome& scratch, const juce::File& project, const std::string& display)
        : ProgramWithPluginPickers (scratch, { { project.getFullPathName() }, {}, display })
    {
    }

    // A prompt of the program (390 by 150 units at any scale) not among `known`.
    std::optional<x11_test::WindowInfo> waitForPrompt (const std::vector<unsigned long>& known)
    {
        return waitForNewWindow (known, [] (const x11_test::WindowInfo& w)
                                 { return std::abs ((double) w.width / (double) juce::jmax (1, w.height) - 390.0 / 150.0) < 0.15; });
    }

    // The prompt's "OK" (centred, 122 of its 150 units down); true once it has closed.
    bool closePrompt (const x11_test::WindowInfo& prompt)
    {
        x11_test::raiseWindow (prompt.id);
        if (! clickWhenIdle ({ prompt.x + prompt.width / 2, prompt.y + prompt.height * 122 / 150 }))
            return false;
        return app_process_test::waitForEffect (
            window->id, [&]
            {
                for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
                    if (w.id == prompt.id && w.viewable)
                        return false;
                return true; },
            answerDeadline);
    }

    // Whether the picker shows a chosen plug-in: the cog it draws in the accent red.
    bool showsChoice (juce::Rectangle<float> picker)
    {
        const auto shot = captureMain();
        return shot.isValid() && countNear (shot, onCapture (picker.withLeft (picker.getRight() - 30.0f)), juce::Colour (0xffaa4d62u), 40) > 3;
    }
};

// The files under the folder the runs write their captures into.
juce::Array<juce::File> capturesAndRunFolders (const ScratchHome& scratch)
{
    return scratch.settingsFolder().getChildFile ("Sampled Audio Cache").findChildFiles (juce::File::findFilesAndDirectories, true);
}
} // namespace

TEST (CreatorCreateWhileCheckingProcess, CreateIsRefusedWhileTheChosenInstrumentOrEffectIsBeingChecked)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    juce::Desktop::getInstance().getDisplays();
    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    ScratchHome scratch ("corvane-create-while-checking");
    writeKnownPlugins (scratch);
    const auto project = writeProject (scratch.root().getChildFile ("Checked.smp"));

    RunningProgram program (scratch, project, server.getName());
    ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                  << program.app.getOutput();
    ASSERT_TRUE (program.clickWhenIdle (program.onScreen (creatorTab)));

    // The test instrument, checked and loaded; its editor closed again.
    ASSERT_TRUE (program.choose (instrumentPicker(), testInstrument, instrumentCount)) << program.app.getOutput();
    const auto editor = app_process_test::waitForWindowTitled (program.app, test_plugins::instrumentName, answerDeadline);
    ASSERT_TRUE (editor.has_value()) << program.app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, answerDeadline) && x11_test::requestClose (editor->id));
    ASSERT_TRUE (app_process_test::waitForEffect (
        program.window->id, [&]
        { return app_process_test::otherWindows (program.app.getPid(), program.window->id).empty(); },
        answerDeadline));

    // The crashing plug-in as the instrument: refused, and the test instrument, still
    // loaded, is the choice again.
    ASSERT_TRUE (program.choose (instrumentPicker(), crashingInstrument, instrumentCount)) << program.app.getOutput();
    const auto refused = program.waitForPrompt ({});
    ASSERT_TRUE (refused.has_value()) << program.app.getOutput();
    EXPECT_TRUE (program.app.waitForOutput ("Plugin failed safe load check for hosted instrument: CorvaneTestCrashOnLoad",
                                            answerDeadline))
        << program.app.getOutput();
    ASSERT_TRUE (program.closePrompt (*refused));
    EXPECT_TRUE (waitUntil ([&]
                            { return program.showsChoice (instrumentPicker()); },
                            answerDeadline))
        << "the picker shows \"None\" after the refusal";
    app_process_test::writeScreenshot (program.captureMain(), "creator", "checking-1-refused-instrument-kept.png");

    // The hanging plug-in as the instrument, and Create while it is being checked.
    ASSERT_TRUE (program.choose (instrumentPicker(), hangingInstrument, instrumentCount)) << program.app.getOutput();
    x11_test::raiseWindow (program.window->id);
    ASSERT_TRUE (program.clickWhenIdle (program.onScreen (createButton().getCentre())));
    const auto waitForInstrument = program.waitForPrompt ({});
    ASSERT_TRUE (waitForInstrument.has_value()) << program.app.getOutput();
    app_process_test::writeScreenshot (x11_test::captureWindow (waitForInstrument->id), "creator", "checking-2-instrument.png");
    ASSERT_TRUE (program.closePrompt (*waitForInstrument));
    EXPECT_TRUE (capturesAndRunFolders (scratch).isEmpty());

    // The test instrument chosen again ends that check (it is still loaded); then the
    // hanging plug-in for the first effect slot, and Create while it is being checked.
    ASSERT_TRUE (program.choose (instrumentPicker(), testInstrument, instrumentCount)) << program.app.getOutput();
    ASSERT_TRUE (program.choose (firstSlotPicker(), hangingEffect, effectCount)) << program.app.getOutput();
    x11_test::raiseWindow (program.window->id);
    ASSERT_TRUE (program.clickWhenIdle (program.onScreen (createButton().getCentre())));
    const auto waitForEffect = program.waitForPrompt ({});
    ASSERT_TRUE (waitForEffect.has_value()) << program.app.getOutput();
    app_process_test::writeScreenshot (x11_test::captureWindow (waitForEffect->id), "creator", "checking-3-effect.png");
    ASSERT_TRUE (program.closePrompt (*waitForEffect));
    EXPECT_TRUE (capturesAndRunFolders (scratch).isEmpty());

    EXPECT_FALSE (program.app.getOutput().contains ("Loaded instrument plugin: CorvaneTestHangOnLoad"));
    EXPECT_FALSE (program.app.hasExited()) << program.app.describe();
    EXPECT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (program.app, program.window->id, 3 * answerDeadline))
        << program.app.getOutput();
}
