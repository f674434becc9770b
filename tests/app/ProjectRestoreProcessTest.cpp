// What a project brings back in the running program, on an X server of the test's own:
// a project named on the command line whose Creator names the test instrument comes up
// with that instrument loaded (its editor opens from the picker) and a run renders it at
// the pitch of its key, on a private JACK server at 48 kHz when jackd is installed (the
// instrument is loaded before the device opens). Screenshots in test-output/window.

#include "app/ApplicationProcess.h"
#include "app/JackNoteRecorder.h"
#include "app/MainComponentLayout.h"
#include "app/MainWindowOfProcess.h"
#include "app/PrivateJackServer.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "creator/CreatorView.h"
#include "model/SampleFileTestWav.h"
#include "model/SampleMapLayerState.h"
#include "plugins/LoadProbeTestSupport.h"
#include "project/CorvaneProjectDocument.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::mainWindowTitle;
using app_process_test::waitForMainWindowTitle;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto deadline = 60s;
constexpr int pageTop = 42;

template <typename Find>
juce::Rectangle<float> onCreatorPage (Find&& find)
{
    CreatorView page;
    page.setBounds (0, 0, main_component_layout::designWidth, main_component_layout::designHeight - pageTop);
    auto& child = find (page);
    return page.getLocalArea (&child, child.getLocalBounds()).toFloat().translated (0.0f, (float) pageTop);
}

juce::Point<int> onScreen (const x11_test::WindowInfo& window, juce::Point<float> design)
{
    return app_process_test::MainWindowDesignSpace { window }.componentPoint (design);
}

int reportedRegions (const ApplicationProcess& app)
{
    const auto output = app.getOutput();
    const auto at = output.lastIndexOf ("sample-map regions: ");
    return at < 0 ? -1 : output.substring (at + 20).getIntValue();
}

bool waitUntilGone (ApplicationProcess& app, unsigned long mainWindow, unsigned long id)
{
    return app_process_test::waitForEffect (
        mainWindow, [&]
        {
            for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
                if (w.id == id && w.viewable)
                    return false;
            return true; },
        deadline);
}

// The settings the program starts with: the test instrument among the known plug-ins.
void writeKnownInstrument (const ScratchHome& scratch)
{
    juce::KnownPluginList known;
    known.addType (load_probe_test::instrument());
    const auto file = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settings = juce::parseXML (file);
    ASSERT_NE (settings, nullptr);
    settings->addChildElement (known.createXml().release());
    ASSERT_TRUE (settings->writeTo (file));
}

// The frequency of a steady sine in channel 0 of frames [from, to): whole periods between
// the first and the last rising zero crossing, each placed between its two frames.
std::optional<double> sineFrequency (const sample_file_test_wav::SndfileRead<float>& read, sf_count_t from, sf_count_t to)
{
    std::optional<double> first;
    double last = 0.0;
    int periods = -1;
    for (sf_count_t i = juce::jmax<sf_count_t> (from, 1); i < juce::jmin (to, read.info.frames); ++i)
    {
        const double a = read.sample (i - 1, 0), b = read.sample (i, 0);
        if (a < 0.0 && b >= 0.0)
        {
            last = (double) (i - 1) + a / (a - b);
            if (! first)
                first = last;
            ++periods;
        }
    }
    if (! first || periods < 4)
        return std::nullopt;
    return periods * (double) read.info.samplerate / (last - *first);
}
} // namespace

TEST (ProjectRestoreProcess, AProjectOnTheCommandLineComesUpWithItsInstrumentAndARunRendersIt)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";
    juce::Desktop::getInstance().getDisplays();

    const PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-restore-instrument");
    writeKnownInstrument (scratch);

    // The device at 48 kHz where a JACK server can run here; else the program's fallback.
    const auto jackd = jack_test::findJackd();
    const auto jackName = "corvane-restore-" + std::to_string (::getpid());
    std::optional<ScopedEnvironment> serverName, noAutostart;
    std::unique_ptr<jack_test::PrivateJackServer> jack;
    if (jackd.existsAsFile())
    {
        serverName.emplace ("JACK_DEFAULT_SERVER", jackName.c_str());
        noAutostart.emplace ("JACK_NO_START_SERVER", "1");
        jack = std::make_unique<jack_test::PrivateJackServer> (jackd, jackName);
        ASSERT_TRUE (jack->started());
        app_process_test::writeJackAudioSettings (scratch);
        // The server is up once a recorder finds its capture ports: a program started
        // before would meet a server still starting.
        app_process_test::NoteRecorder probe (scratch.root().getChildFile ("server-up.wav"), "^system:capture_");
        ASSERT_TRUE (probe.waitUntilRecording (deadline)) << probe.output();
    }

    // A Creator page of one cell (keys 60..63, one layer, notes of 0.2 s) on the test
    // instrument, shown when the project opens; an empty map.
    CorvaneProjectDocument::Data data;
    data.projectName = "Hosted";
    data.selectedTab = 1;
    data.creator.hasState = true;
    data.creator.hasExtendedState = true;
    data.creator.sourceModeId = 0;
    data.creator.hostedInstrumentPluginId = load_probe_test::instrument().createIdentifierString();
    data.creator.planSettings.startMidiNote = 60;
    data.creator.planSettings.endMidiNote = 63;
    data.creator.planSettings.noteStep = 4;
    data.creator.planSettings.velocityLayers = 1;
    data.creator.planSettings.noteLengthSeconds = 0.2;
    data.creator.rootAnchorNote = 60;
    data.sampleMap.layers.add (SampleMapLayerState {});
    data.sampleMap.selectedLayerId = 1;
    data.sampleMap.selectedLayerIds.add (1);
    const auto project = scratch.root().getChildFile ("Hosted.smp");
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (project, data, error)) << error;

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { project.getFullPathName() }, {}, server.getName() });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = app_process_test::waitForMainWindow (app, 3 * deadline);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (waitForMainWindowTitle (app, window->id, "Hosted - Corvane", deadline)) << mainWindowTitle (app) << "\n"
                                                                                         << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, *window, deadline)) << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("Loaded instrument plugin: " + juce::String (test_plugins::instrumentName), deadline))
        << "the project's instrument was not loaded\n"
        << app.getOutput();

    // The picker names the instrument: its editor area opens the instrument's editor
    // (with "None" chosen it would open the list of instruments).
    const auto picker = onCreatorPage ([] (CreatorView& page) -> juce::Component&
                                       { return page.getInstrumentPanel().getInstrumentPicker(); });
    ASSERT_TRUE (app_process_test::clickToFocus (app, window->id, onScreen (*window, { picker.getRight() - 12.0f, picker.getCentreY() }), deadline));
    const auto editor = app_process_test::waitForWindowTitled (app, test_plugins::instrumentName, deadline);
    ASSERT_TRUE (editor.has_value()) << "the picker did not show the project's instrument\n"
                                     << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline) && x11_test::requestClose (editor->id));
    ASSERT_TRUE (waitUntilGone (app, window->id, editor->id));
    x11_test::raiseWindow (window->id);
    const auto shot = x11_test::captureWindow (window->id);
    app_process_test::writeScreenshot (shot, "window", "instrument-from-command-line.png");

    // Create: one capture of the instrument, committed to the map (an empty map is
    // replaced without a question).
    const auto create = onCreatorPage ([] (CreatorView& page) -> juce::Component&
                                       { return page.getCreateButtonPanel().getCreateButton(); });
    ASSERT_TRUE (app_process_test::clickToFocus (app, window->id, onScreen (*window, create.getCentre()), deadline));
    ASSERT_TRUE (waitUntil ([&]
                            { return reportedRegions (app) == 1; },
                            3 * deadline))
        << app.getOutput();
    const auto runs = scratch.settingsFolder().getChildFile ("Sampled Audio Cache").findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (runs.size(), 1);
    const auto captures = runs[0].findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (captures.size(), 1);
    // The instrument sounds: the capture holds a signal well above silence.
    const auto read = sample_file_test_wav::readWithSndfile (captures[0]);
    ASSERT_TRUE (read.opened);
    float peak = 0.0f;
    for (sf_count_t i = 0; i < read.info.frames; ++i)
        peak = juce::jmax (peak, std::abs (read.sample (i, 0)));
    EXPECT_GT (peak, 0.05f) << "the capture is silent: the instrument did not render";
    if (jack != nullptr)
    {
        EXPECT_EQ (read.info.samplerate, 48000) << "the capture is written at the device's rate";
    }

    // The cell of keys 60..63 is played on its root, key 61 (277.18 Hz): measured over the
    // held note, from 20 ms after the first sound to its 0.2 s, within a cent of the key.
    sf_count_t onset = 0;
    while (onset < read.info.frames && std::abs (read.sample (onset, 0)) < 1.0e-4f)
        ++onset;
    const auto rate = (sf_count_t) read.info.samplerate;
    const auto frequency = sineFrequency (read, onset + rate / 50, onset + rate / 5);
    ASSERT_TRUE (frequency.has_value()) << "no steady tone in the capture";
    const double cents = 1200.0 * std::log2 (*frequency / (440.0 * std::pow (2.0, (61 - 69) / 12.0)));
    EXPECT_NEAR (cents, 0.0, 1.0) << *frequency << " Hz at " << read.info.samplerate << " Hz\n"
                                  << app.getOutput();

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * deadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
