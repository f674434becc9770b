// The Creator's audio input in the running program on a private JACK server (dummy
// backend): a project opened on the Creator page with the online source opens the
// program's input ports; a stereo pair chosen there stays chosen through two page
// switches and a port disconnected for a moment (meanwhile shown as unavailable), is
// what Ctrl+S on the Sample Map page saves and what the program chooses again when it
// opens the project anew; and a connection the test made to the program's ports
// survives it all, because a page switch never reopens the device. The picker's
// pictures are kept in creator/audio-input-pair*.png.

#include "app/ApplicationProcess.h"
#include "app/JackNoteRecorder.h"
#include "app/MainWindowOfProcess.h"
#include "app/PrivateJackServer.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/ProgramWithPluginPickers.h"
#include "app/X11TestInput.h"
#include "creator/CreatorInstrumentPanel.h"
#include "creator/CreatorView.h"
#include "model/SampleMapLayerState.h"
#include "project/CorvaneProjectDocument.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto deadline = 60s;

const juce::Point<float> sampleMapTab { 8.0f + 75.0f, 8.0f + 17.0f };
const juce::Point<float> creatorTab { 8.0f + 156.0f + 75.0f, 8.0f + 17.0f };
const juce::Rectangle<int> pageArea { 0, 42, 1500, 964 };

// The audio-input picker of the Creator page with the online source, in the main
// component's design space, where a page of the same size built here lays it out.
juce::Rectangle<float> audioInputPicker()
{
    CreatorView page;
    page.setBounds (pageArea.withZeroOrigin());
    page.setSourceMode (1, false);
    page.resized();
    auto& picker = page.getInstrumentPanel().getAudioInputCombo();
    return page.getLocalArea (&picker, picker.getLocalBounds()).toFloat().translated ((float) pageArea.getX(), (float) pageArea.getY());
}

// A project shown on the Creator page with the online source and no input chosen yet.
juce::File writeProject (const juce::File& file)
{
    CorvaneProjectDocument::Data data;
    data.projectName = "Outboard";
    data.selectedTab = 1;
    data.creator.hasState = true;
    data.creator.hasExtendedState = true;
    data.creator.sourceModeId = 1;
    data.sampleMap.layers.add (SampleMapLayerState {});
    data.sampleMap.selectedLayerId = 1;
    data.sampleMap.selectedLayerIds.add (1);
    juce::String error;
    EXPECT_TRUE (CorvaneProjectDocument::save (file, data, error)) << error;
    return file;
}

// Runs one of JACK's command-line tools against the test's server (named by the
// environment); what it printed, or nothing when it failed (a failed listing is
// normal while the server starts, so only other tools' failures are shown).
std::optional<juce::String> jackTool (const juce::StringArray& command)
{
    // On a busy machine a tool's client can fail to open; it is started again.
    juce::String output;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        juce::ChildProcess tool;
        if (! tool.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return std::nullopt;
        output = tool.readAllProcessOutput();
        if (tool.waitForProcessToFinish (20000) && tool.getExitCode() == 0)
            return output;
    }
    if (! command[0].endsWith ("jack_lsp"))
        std::cerr << command.joinIntoString (" ") << " failed: " << output << "\n";
    return std::nullopt;
}

// Whether the server has a connection between the two ports ("jack_lsp -c" lists
// each port with the ports connected to it indented below).
bool connected (const juce::String& port, const juce::String& other)
{
    const auto listing = jackTool ({ "/usr/bin/jack_lsp", "-c", port });
    if (! listing)
        return false;
    for (const auto& line : juce::StringArray::fromLines (*listing))
        if (line.startsWithChar (' ') && line.trim() == other)
            return true;
    return false;
}

bool portExists (const juce::String& port)
{
    const auto listing = jackTool ({ "/usr/bin/jack_lsp" });
    return listing && juce::StringArray::fromLines (*listing).contains (port);
}

// The audio input the program keeps in its settings now.
juce::String savedAudioInput (const ScratchHome& scratch)
{
    const auto settings = juce::parseXML (scratch.settingsFolder().getChildFile ("app-settings.xml"));
    if (settings == nullptr)
        return {};
    if (const auto* section = settings->getChildByName ("CREATOR_SOURCE_STATE"))
        return section->getStringAttribute ("onlineAudioInputId");
    return {};
}

// Sets the audio input the settings remember, as the program would save it.
bool rememberAudioInput (const ScratchHome& scratch, const juce::String& audioInputId)
{
    const auto file = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settings = juce::parseXML (file);
    auto* section = settings != nullptr ? settings->getChildByName ("CREATOR_SOURCE_STATE") : nullptr;
    if (section == nullptr)
        return false;
    section->setAttribute ("onlineAudioInputId", audioInputId);
    return settings->writeTo (file);
}

juce::String projectAudioInput (const juce::File& project)
{
    CorvaneProjectDocument::Data data;
    juce::String error;
    return CorvaneProjectDocument::load (project, data, error) ? data.creator.onlineAudioInputId : juce::String ("(unreadable)");
}

// The program's input channels (a binary mask, channel 0 last) as its last report of
// a device change gave them; empty before any.
juce::String inputChannelsLastReported (const ApplicationProcess& app)
{
    juce::String mask;
    for (const auto& line : juce::StringArray::fromLines (app.getOutput()))
        if (line.startsWith ("[Audio] device configuration changed |"))
            mask = line.fromFirstOccurrenceOf ("| inputChannels=", false, false).upToFirstOccurrenceOf (" ", false, false);
    return mask;
}

// The columns of the picture left of `right` that hold light (text) pixels, one mark
// each ('#' light, '.' not): the shape of the text drawn, which antialiasing
// differences between two drawings of the same text leave alone.
std::string textColumns (const juce::Image& shot, int right)
{
    std::string columns;
    for (int x = 0; x < juce::jmin (right, shot.getWidth()); ++x)
    {
        bool light = false;
        for (int y = 0; y < shot.getHeight() && ! light; ++y)
            light = shot.getPixelAt (x, y).getPerceivedBrightness() > 0.6f;
        columns += light ? '#' : '.';
    }
    return columns;
}

// How far right the text reaches: one past its last light column, 0 when none.
int textExtent (const std::string& columns)
{
    const auto last = columns.find_last_of ('#');
    return last == std::string::npos ? 0 : (int) last + 1;
}

class Program : public app_process_test::ProgramWithPluginPickers
{
public:
    Program (const ScratchHome& scratch, const juce::File& project, const std::string& display)
        : ProgramWithPluginPickers (scratch, { { project.getFullPathName() }, {}, display })
    {
    }

    bool click (juce::Point<float> design) { return clickWhenIdle (onScreen (design)); }

    // Opens the audio-input picker and chooses item `index` of its `count`.
    bool chooseInput (int index, int count)
    {
        std::vector<unsigned long> before;
        for (const auto& w : app_process_test::otherWindows (app.getPid(), window->id))
            before.push_back (w.id);
        x11_test::raiseWindow (window->id);
        if (! click (audioInputPicker().getCentre()))
            return false;
        const auto menu = waitForNewWindow (before);
        return menu.has_value() && clickMenuItem (*menu, index, count);
    }

    // The audio-input picker as the window shows it once it shows what `shows` asks
    // for: a label change is painted some time after the change that causes it, so
    // pictures are taken until one holds it (the last one when the deadline passes).
    juce::Image pickerShot (const juce::String& name, const std::function<bool (const juce::Image&)>& shows)
    {
        juce::Image shot;
        waitUntil ([&]
                   {
                       if (! app_process_test::waitUntilIdle (app, deadline))
                           return true;
                       shot = captureMain().getClippedImage (onCapture (audioInputPicker()));
                       return shows (shot); },
                   deadline);
        app_process_test::writeScreenshot (shot, "creator", name);
        return shot;
    }

    bool pressKeys (const std::vector<std::string>& keys)
    {
        return app_process_test::waitUntilIdle (app, deadline) && x11_test::pressKeys (keys);
    }
};

const juce::String programOut1 { "JUCEJack:out_1" };
const juce::String programIn1 { "JUCEJack:in_1" };
const juce::String programIn2 { "JUCEJack:in_2" };

// Waits until the program reports its active inputs as `mask`. JUCE's JACK device reads
// its ports' connections when the server announces a change, and on a busy machine it
// can read them before the server has applied that change; it then keeps the old state
// until the next announcement. So when the program has not seen the change after a
// while, the test makes one more announcement that leaves the inputs alone: the test's
// own extra output connection is removed and made again.
bool waitForInputsReported (const ApplicationProcess& app, const juce::String& mask)
{
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        if (waitUntil ([&]
                       { return inputChannelsLastReported (app) == mask; },
                       10s))
            return true;
        jackTool ({ "/usr/bin/jack_disconnect", programOut1, "system:playback_2" });
        jackTool ({ "/usr/bin/jack_connect", programOut1, "system:playback_2" });
    }
    return false;
}
} // namespace

TEST (CreatorAudioInputJackProcess, AStereoPairStaysChosenThroughPageSwitchesAndALostPortAndIsSaved)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";
    const auto jackd = jack_test::findJackd();
    if (! jackd.existsAsFile() || ! juce::File ("/usr/bin/jack_lsp").existsAsFile())
        GTEST_SKIP() << "jackd or its tools are not installed (Debian's jackd2, which scripts/install-deps.sh installs)";

    // This process's own connection to a display is made now, to the display it was
    // started on, never to the server below, which ends before the process does.
    juce::Desktop::getInstance().getDisplays();

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";

    const auto jackName = "corvane-input-" + std::to_string (::getpid());
    ScopedEnvironment serverName ("JACK_DEFAULT_SERVER", jackName.c_str());
    ScopedEnvironment noAutostart ("JACK_NO_START_SERVER", "1");
    jack_test::PrivateJackServer jack (jackd, jackName);
    ASSERT_TRUE (jack.started());
    ASSERT_TRUE (waitUntil ([]
                            { return portExists ("system:capture_2"); },
                            deadline))
        << "the JACK server did not come up";

    ScratchHome scratch ("corvane-input-jack");
    app_process_test::writeJackAudioSettings (scratch);
    const auto project = writeProject (scratch.root().getChildFile ("Outboard.SMP"));

    {
        Program program (scratch, project, server.getName());
        ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                      << program.app.getOutput();
        // On the Creator page with the online source the program opens its inputs, and
        // the first offered input (capture 1) is taken.
        ASSERT_TRUE (waitUntil ([]
                                { return connected (programIn2, "system:capture_2"); },
                                deadline))
            << program.app.getOutput();
        ASSERT_TRUE (waitUntil ([&]
                                { return savedAudioInput (scratch) == "mono:0"; },
                                deadline))
            << savedAudioInput (scratch);

        // The pair: "capture_1 + capture_2", the second of three choices.
        ASSERT_TRUE (program.chooseInput (1, 3)) << program.app.getOutput();
        ASSERT_TRUE (waitUntil ([&]
                                { return savedAudioInput (scratch) == "stereo:0,1"; },
                                deadline))
            << savedAudioInput (scratch);

        // A connection of the test's own to the program's port.
        ASSERT_TRUE (jackTool ({ "/usr/bin/jack_connect", programOut1, "system:playback_2" }).has_value());
        ASSERT_TRUE (connected (programOut1, "system:playback_2"));

        // Two page switches.
        for (const auto& tab : { sampleMapTab, creatorTab, sampleMapTab, creatorTab })
            ASSERT_TRUE (program.click (tab)) << program.app.getOutput();
        ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, deadline));
        EXPECT_EQ (savedAudioInput (scratch), "stereo:0,1") << "a page switch lost the pair";
        EXPECT_TRUE (connected (programOut1, "system:playback_2")) << "a page switch reopened the device";
        // What the picker shows left of its arrow: the shape of its text.
        const auto textOf = [&] (const juce::Image& shot)
        { return textColumns (shot, shot.getWidth() - (int) std::lround (20.0f * program.scale())); };
        // The pair's name reaches past the middle (a mono input's name is half as long).
        const auto pairShown = program.pickerShot ("audio-input-pair.png", [&] (const juce::Image& shot)
                                                   { return textExtent (textOf (shot)) * 2 > shot.getWidth(); });
        const auto shownText = textOf (pairShown);
        ASSERT_GT (textExtent (shownText) * 2, pairShown.getWidth()) << "see creator/audio-input-pair.png";

        // The pair's second port disconnected for a moment, then connected again.
        ASSERT_TRUE (jackTool ({ "/usr/bin/jack_disconnect", "system:capture_2", programIn2 }).has_value());
        ASSERT_TRUE (waitUntil ([]
                                { return ! connected (programIn2, "system:capture_2"); },
                                deadline));
        // The program sees its second input go (only the first is active).
        ASSERT_TRUE (waitForInputsReported (program.app, "1")) << program.app.getOutput();
        // While the port is gone: a label other than the pair's that still reaches about
        // as far (the mark and the pair's name, cut to fit).
        const auto pairUnavailable = program.pickerShot ("audio-input-pair-unavailable.png", [&] (const juce::Image& shot)
                                                         { return textOf (shot) != shownText; });
        const auto unavailableText = textOf (pairUnavailable);
        EXPECT_NE (unavailableText, shownText) << "the unavailable pair is not marked (see creator/audio-input-pair-unavailable.png)";
        EXPECT_GE (textExtent (unavailableText) * 10, textExtent (shownText) * 9) << "see creator/audio-input-pair-unavailable.png";
        EXPECT_EQ (savedAudioInput (scratch), "stereo:0,1") << "a lost port replaced the pair";

        ASSERT_TRUE (jackTool ({ "/usr/bin/jack_connect", "system:capture_2", programIn2 }).has_value());
        ASSERT_TRUE (waitForInputsReported (program.app, "11")) << program.app.getOutput();
        // Once it is back: the pair as before.
        const auto pairBack = program.pickerShot ("audio-input-pair-back.png", [&] (const juce::Image& shot)
                                                  { return textOf (shot) == shownText; });
        EXPECT_EQ (textOf (pairBack), shownText) << "see creator/audio-input-pair-back.png";
        EXPECT_EQ (savedAudioInput (scratch), "stereo:0,1");

        // Ctrl+S on the Sample Map page saves the project with the pair.
        ASSERT_TRUE (program.click (sampleMapTab));
        ASSERT_TRUE (program.pressKeys ({ "Control_L", "s" }));
        EXPECT_TRUE (waitUntil ([&]
                                { return projectAudioInput (project) == "stereo:0,1"; },
                                deadline))
            << projectAudioInput (project);
        EXPECT_TRUE (connected (programOut1, "system:playback_2"));
        EXPECT_TRUE (connected (programIn1, "system:capture_1"));

        ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (program.app, program.window->id, deadline)) << program.app.getOutput();
    }

    // Meanwhile the settings remember another input (as another project would leave
    // them): the project's pair is what counts.
    ASSERT_TRUE (rememberAudioInput (scratch, "mono:1"));

    // Opened anew (on the Sample Map page it was saved on): the pair is chosen, and is
    // the input the Creator page opens and keeps.
    {
        Program program (scratch, project, server.getName());
        ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                      << program.app.getOutput();
        ASSERT_TRUE (waitUntil ([&]
                                { return savedAudioInput (scratch) == "stereo:0,1"; },
                                deadline))
            << savedAudioInput (scratch);
        ASSERT_TRUE (program.click (creatorTab));
        ASSERT_TRUE (waitUntil ([]
                                { return connected (programIn2, "system:capture_2"); },
                                deadline))
            << program.app.getOutput();
        ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, deadline));
        EXPECT_EQ (savedAudioInput (scratch), "stereo:0,1");
        EXPECT_EQ (projectAudioInput (project), "stereo:0,1");
        ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (program.app, program.window->id, deadline)) << program.app.getOutput();
    }
}
