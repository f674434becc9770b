// An autosampling run in the running program: a project named on the command line
// holds a small Creator plan (three zones by two velocity layers, release captured,
// short notes); the project's test instrument is chosen through the plug-in picker;
// Create runs the plan behind its progress window and the captures land on the Sample
// Map page; a key of that page's keyboard plays a captured region through a JACK
// server of the test's own; File > Export writes the map as a SoundFont 2, which
// FluidSynth plays at the pitch of every cell. Pitches are measured from the sound:
// the captured files, the recording and FluidSynth's output. Screenshots in
// test-output/creator.
//
// The clicks move the display's one pointer, so the test runs on an X server of its
// own.

#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/CorvaneMenuBar.h"
#include "app/CorvaneExportDialog.h"
#include "app/MainMenuLookAndFeel.h"
#include "app/MainWindowOfProcess.h"
#include "app/MenuTestSupport.h"
#include "app/PrivateJackServer.h"
#include "app/JackNoteRecorder.h"
#include "app/PrivateXServer.h"
#include "app/ProgramWithPluginPickers.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "creator/CreatorCaptureFiles.h"
#include "creator/CreatorView.h"
#include "export/CorvaneExportSettingsState.h"
#include "export/CorvaneSf2WriterTestSupport.h"
#include "model/SampleFileTestWav.h"
#include "plugins/LoadProbeTestSupport.h"
#include "project/CorvaneProjectDocument.h"
#include "samplemap/SampleMapView.h"
#include "ui/PanelComboBoxLookAndFeel.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::NoteRecorder;
using app_process_test::writeJackAudioSettings;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::countNear;
using app_process_test::otherWindows;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto answerDeadline = 60s;

const juce::Point<float> creatorTab { 8.0f + 156.0f + 75.0f, 8.0f + 17.0f };
const juce::Rectangle<int> pageArea { 0, 42, 1500, 964 };

// The plan of the test: keys 60..71 in zones of four (roots 61, 65, 69) by two
// velocity layers, release captured, notes of 0.3 s.
corvane::creator::PlanSettings testPlan()
{
    corvane::creator::PlanSettings plan;
    plan.startMidiNote = 60;
    plan.endMidiNote = 71;
    plan.noteStep = 4;
    plan.velocityLayers = 2;
    plan.roundRobinCount = 1;
    plan.noteLengthSeconds = 0.3;
    plan.captureRelease = true;
    plan.releaseThresholdDb = -60;
    plan.fileBitRate = 16;
    return plan;
}

// The area of a child of a page of the design size, in the main component's design space.
template <typename Page, typename Find>
juce::Rectangle<float> onPage (Find&& find)
{
    Page page;
    page.setBounds (pageArea.withZeroOrigin());
    auto& child = find (page);
    return page.getLocalArea (&child, child.getLocalBounds()).toFloat().translated ((float) pageArea.getX(), (float) pageArea.getY());
}

juce::Rectangle<float> instrumentPicker()
{
    return onPage<CreatorView> ([] (CreatorView& page) -> juce::Component&
                                { return page.getInstrumentPanel().getInstrumentPicker(); });
}

juce::Rectangle<float> createButton()
{
    return onPage<CreatorView> ([] (CreatorView& page) -> juce::Component&
                                { return page.getCreateButtonPanel().getCreateButton(); });
}

// A page's canvas over keys lowKey..highKey and all velocities, in the design space
// (both pages show all 128 keys here).
template <typename Page, typename Content>
juce::Rectangle<float> keysArea (int lowKey, int highKey, Content&& contentOf)
{
    Page page;
    page.setBounds (pageArea.withZeroOrigin());
    auto& content = contentOf (page);
    const auto map = content.getMapArea().toFloat();
    const juce::Rectangle<float> keys { (float) lowKey * content.getKeyWidth(), map.getY(),
                                        (float) (highKey - lowKey + 1) * content.getKeyWidth(), map.getHeight() };
    return page.getLocalArea (&content, keys).translated ((float) pageArea.getX(), (float) pageArea.getY());
}

juce::Rectangle<float> mapKeysArea (int lowKey, int highKey)
{
    return keysArea<SampleMapView> (lowKey, highKey, [] (SampleMapView& page) -> SampleMapCanvasContent&
                                    { return page.getCanvasPanel().getContent(); });
}

juce::Rectangle<float> planKeysArea (int lowKey, int highKey)
{
    return keysArea<CreatorView> (lowKey, highKey, [] (CreatorView& page) -> SampleMapCanvasContent&
                                  { return page.getPlanCanvas().getContent(); });
}

// The largest difference of a colour channel between the mean colours of two areas.
double meanColourDistance (const juce::Image& shot, juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    const auto mean = [&shot] (juce::Rectangle<int> area)
    {
        std::array<double, 3> sum {};
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                sum[0] += c.getRed();
                sum[1] += c.getGreen();
                sum[2] += c.getBlue();
                ++count;
            }
        for (auto& v : sum)
            v /= juce::jmax (1, count);
        return sum;
    };
    const auto ma = mean (a), mb = mean (b);
    return juce::jmax (std::abs (ma[0] - mb[0]), std::abs (ma[1] - mb[1]), std::abs (ma[2] - mb[2]));
}

// A key of the Sample Map page's keyboard strip, in the design space.
juce::Rectangle<float> mapKey (int note)
{
    SampleMapView page;
    page.setBounds (pageArea.withZeroOrigin());
    auto& keys = page.getCanvasPanel().getContent().getKeyboardRenderer();
    return page.getLocalArea (&keys, keys.getRectangleForKey (note)).translated ((float) pageArea.getX(), (float) pageArea.getY());
}

// The settings the program starts with: the test instrument known, the export options.
void writeSettings (const ScratchHome& scratch, const corvane::export_settings::Settings& exportOptions)
{
    juce::KnownPluginList known;
    known.addType (load_probe_test::instrument());
    const auto file = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settings = juce::parseXML (file);
    ASSERT_NE (settings, nullptr);
    settings->addChildElement (known.createXml().release());
    settings->addChildElement (corvane::export_settings::makeSection (exportOptions).release());
    ASSERT_TRUE (settings->writeTo (file));
}

// A project on the Creator page with the test's plan and the offline source.
juce::File writeProject (const juce::File& file)
{
    CorvaneProjectDocument::Data data;
    data.projectName = "Autosampled";
    data.selectedTab = 1;
    data.creator.hasState = true;
    data.creator.hasExtendedState = true;
    data.creator.sourceModeId = 0;
    data.creator.planSettings = testPlan();
    data.creator.rootAnchorNote = 60;
    SampleMapLayerProjectState layer;
    data.sampleMap.layers.add (layer);
    data.sampleMap.selectedLayerId = 1;
    data.sampleMap.selectedLayerIds.add (1);
    juce::String error;
    EXPECT_TRUE (CorvaneProjectDocument::save (file, data, error)) << error;
    return file;
}

// The frequency of the sound from its first clearly sounding frame on (an independent
// measure: rising zero crossings over the first 100 ms).
double frequencyFrom (const std::vector<float>& left, double rate)
{
    size_t onset = 0;
    while (onset < left.size() && std::abs (left[onset]) < 1.0e-3f)
        ++onset;
    const auto end = std::min (left.size(), onset + (size_t) (rate / 10.0));
    return sf2_writer_test::measuredFrequency (std::vector<float> (left.begin() + (std::ptrdiff_t) onset, left.begin() + (std::ptrdiff_t) end), 0,
                                               rate);
}

std::vector<float> firstChannelOf (const juce::File& wav, double& rate)
{
    const auto read = sample_file_test_wav::readWithSndfile (wav);
    std::vector<float> left;
    rate = read.info.samplerate;
    if (! read.opened)
        return left;
    for (sf_count_t i = 0; i < read.info.frames; ++i)
        left.push_back (read.sample (i, 0));
    return left;
}

// The program with the test's project open.
class RunningProgram : public app_process_test::ProgramWithPluginPickers
{
public:
    RunningProgram (const ScratchHome& scratch, const juce::File& project, const std::string& display)
        : ProgramWithPluginPickers (scratch, { { project.getFullPathName() }, {}, display })
    {
    }

    // Holds a key of the Sample Map page's keyboard for about a second.
    bool playMapKey (int note)
    {
        const auto key = mapKey (note);
        return holdDown ({ key.getCentreX(), key.getBottom() - 1.0f });
    }

    // Whether the capture shows that page's tab selected (its text in the accent colour).
    bool showsTab (const juce::Image& shot, bool sampleMap) const
    {
        const juce::Rectangle<float> sampleMapTab { 8.0f, 8.0f, 150.0f, 34.0f }, creatorTabArea { 164.0f, 8.0f, 150.0f, 34.0f };
        const auto lit = [&] (juce::Rectangle<float> tab)
        { return countNear (shot, onCapture (tab), accent, 40); };
        return sampleMap ? lit (sampleMapTab) > lit (creatorTabArea) + 20 : lit (creatorTabArea) > lit (sampleMapTab) + 20;
    }

    static inline const juce::Colour accent { 0xffc88c46u };

    // The number in the last "sample-map regions: N" line the program printed.
    int reportedRegions() const
    {
        const auto output = app.getOutput();
        const auto at = output.lastIndexOf ("sample-map regions: ");
        return at < 0 ? -1 : output.substring (at + 20).getIntValue();
    }
};

// File > Export, then the export dialog's "Export" button; then waits for `done`.
template <typename Done>
bool pressExport (RunningProgram& program, const corvane::export_settings::Settings& stored, Done&& done)
{
    auto& app = program.app;
    const auto& window = *program.window;
    const auto scale = juce::jmin ((float) window.width / (float) CorvaneMainWindow::designWidth,
                                   (float) window.height / (float) CorvaneMainWindow::designHeight);
    const auto left = (float) window.x + ((float) window.width - (float) CorvaneMainWindow::designWidth * scale) / 2.0f;
    const auto title = menu_test::titleCentres().front();
    MainMenuLookAndFeel look;
    int width = 0, itemHeight = 0, quitHeight = 0, separatorHeight = 0;
    look.getIdealPopupMenuItemSize ("Export", false, 0, width, itemHeight);
    look.getIdealPopupMenuItemSize ("Quit", false, 0, width, quitHeight);
    look.getIdealPopupMenuItemSize ({}, true, 0, width, separatorHeight);
    const int border = look.getPopupMenuBorderSize();

    std::optional<x11_test::WindowInfo> popup;
    x11_test::raiseWindow (window.id);
    if (! app_process_test::waitUntilIdle (app, answerDeadline)
        || ! x11_test::clickAt ((int) std::lround (left + title.x * scale), window.y + (int) std::lround (title.y * scale)))
        return false;
    app_process_test::waitForEffect (
        window.id, [&]
        {
            const auto others = otherWindows (app.getPid(), window.id);
            if (! others.empty())
                popup = others.front();
            return popup.has_value(); },
        answerDeadline);
    if (! popup)
        return false;

    std::optional<x11_test::WindowInfo> dialog;
    const int y = popup->y + popup->height
                  - (int) std::lround (scale * ((float) (border + quitHeight + separatorHeight) + (float) itemHeight / 2.0f));
    x11_test::raiseWindow (popup->id);
    if (! app_process_test::waitUntilPainted (*popup, answerDeadline) || ! app_process_test::waitUntilIdle (app, answerDeadline)
        || ! x11_test::clickAt (popup->x + popup->width / 3, y, 400))
        return false;
    app_process_test::waitForEffect (
        window.id, [&]
        {
            for (const auto& w : otherWindows (app.getPid(), window.id))
                if (w.width >= 400 && w.height >= 250)
                    dialog = w;
            return dialog.has_value(); },
        answerDeadline);
    if (! dialog)
        return false;

    corvane::ui::CorvaneExportDialogContent layout (stored, false, nullptr, {});
    const auto button = layout.getExportButton().getBounds().getCentre().toFloat();
    const auto dialogScale = (float) dialog->width / (float) corvane::ui::CorvaneExportDialogContent::contentWidth;
    x11_test::raiseWindow (dialog->id);
    if (! app_process_test::waitUntilPainted (*dialog, answerDeadline) || ! app_process_test::waitUntilIdle (app, answerDeadline)
        || ! x11_test::clickAt (dialog->x + (int) std::lround (button.x * dialogScale),
                                dialog->y + (int) std::lround (button.y * dialogScale), 400))
        return false;
    return app_process_test::waitForEffect (window.id, done, 3 * answerDeadline);
}
} // namespace

TEST (CreatorAutosampleProcess, APlanCapturedFromTheTestInstrumentPlaysAndExportsAtEachCellsPitch)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";
    const auto jackd = jack_test::findJackd();
    if (! jackd.existsAsFile())
        GTEST_SKIP() << "jackd is not installed (Debian's jackd2, which scripts/install-deps.sh installs), "
                        "so the program has no audio path to play through here";

    juce::Desktop::getInstance().getDisplays();
    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    const auto jackName = "corvane-autosample-" + std::to_string (::getpid());
    ScopedEnvironment serverName ("JACK_DEFAULT_SERVER", jackName.c_str());
    ScopedEnvironment noAutostart ("JACK_NO_START_SERVER", "1");
    jack_test::PrivateJackServer jack (jackd, jackName);
    ASSERT_TRUE (jack.started());

    ScratchHome scratch ("corvane-autosample");
    corvane::export_settings::Settings exportOptions;
    exportOptions.exportSmp = false;
    exportOptions.exportSfz = false;
    exportOptions.exportSf2 = exportOptions.exportSamples = true;
    exportOptions.bitDepth = 16;
    writeSettings (scratch, exportOptions);
    writeJackAudioSettings (scratch);
    const auto project = writeProject (scratch.root().getChildFile ("Autosampled.smp"));

    // The export's chooser: a stand-in for the desktop's program, first on PATH.
    const auto target = scratch.root().getChildFile ("exports").getChildFile ("Autosampled");
    const auto bin = scratch.root().getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto zenity = bin.getChildFile ("zenity");
    ASSERT_TRUE (zenity.replaceWithText ("#!/bin/sh\nprintf '%s\\n' '" + target.getChildFile ("Autosampled.sf2").getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (zenity.setExecutePermission (true));
    const std::string path = bin.getFullPathName().toStdString() + ":" + (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin");
    const ScopedEnvironment pathVariable ("PATH", path.c_str());
    const ScopedEnvironment kde ("KDE_FULL_SESSION", nullptr);
    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");

    {
        NoteRecorder probe (scratch.root().getChildFile ("server-up.wav"), "^system:capture_");
        ASSERT_TRUE (probe.waitUntilRecording (answerDeadline)) << probe.output();
    }

    RunningProgram program (scratch, project, server.getName());
    ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                  << program.app.getOutput();

    // The project opens on the Creator page; the Creator tab makes sure of it.
    ASSERT_TRUE (program.clickWhenIdle (program.onScreen (creatorTab)));
    ASSERT_TRUE (program.choose (instrumentPicker(), 0, 1)) << program.app.getOutput();
    const auto editor = app_process_test::waitForWindowTitled (program.app, "CorvaneTestInstrument", answerDeadline);
    ASSERT_TRUE (editor.has_value()) << program.app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, answerDeadline) && x11_test::requestClose (editor->id));
    ASSERT_TRUE (app_process_test::waitForEffect (
        program.window->id, [&]
        {
            for (const auto& w : x11_test::findWindowsOfProcess (program.app.getPid()))
                if (w.viewable && w.id != program.window->id && w.width > 1 && w.height > 1)
                    return false;
            return true; },
        answerDeadline));

    // The plan: six cells drawn on the canvas before the run.
    juce::Image shot;
    ASSERT_TRUE (waitUntil ([&]
                            {
                                shot = program.captureMain();
                                return shot.isValid() && program.showsTab (shot, false); },
                            answerDeadline));
    app_process_test::writeScreenshot (shot, "creator", "autosample-1-plan.png");
    EXPECT_GT (meanColourDistance (shot, program.onCapture (planKeysArea (60, 71)), program.onCapture (planKeysArea (24, 35))), 8.0)
        << "the plan's cells are not drawn";

    // Create: the empty map is replaced at once; the run's progress window comes and goes.
    const auto cacheFolder = scratch.settingsFolder().getChildFile ("Sampled Audio Cache");
    ASSERT_TRUE (program.clickWhenIdle (program.onScreen (createButton().getCentre())));
    ASSERT_TRUE (waitUntil ([&]
                            { return program.reportedRegions() >= 6; },
                            3 * answerDeadline))
        << program.app.getOutput();
    ASSERT_TRUE (waitUntil ([&]
                            { return otherWindows (program.app.getPid(), program.window->id).empty(); },
                            answerDeadline));

    const auto runs = cacheFolder.findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (runs.size(), 1);
    EXPECT_EQ (runs[0].getFileName().length(), 32);
    auto noteOnFiles = runs[0].findChildFiles (juce::File::findFiles, false, "*.wav");
    noteOnFiles.removeIf ([] (const juce::File& f)
                          { return f.getFileName().endsWith ("-release.wav"); });
    ASSERT_EQ (noteOnFiles.size(), 6);

    // The Sample Map page with the captured regions on its canvas: filled cells over a
    // good part of the keys 60..71.
    // Keys 60..71 hold the regions, keys 24..35 (the same pattern of white and black
    // keys an octave apart) nothing: the two look alike until the regions are drawn.
    const auto withRegions = program.onCapture (mapKeysArea (60, 71));
    const auto withoutRegions = program.onCapture (mapKeysArea (24, 35));
    ASSERT_TRUE (waitUntil ([&]
                            {
                                shot = program.captureMain();
                                return shot.isValid() && program.showsTab (shot, true)
                                       && meanColourDistance (shot, withRegions, withoutRegions) > 8.0; },
                            answerDeadline))
        << "the Sample Map page with the captured regions did not show";
    app_process_test::writeScreenshot (shot, "creator", "autosample-2-sample-map.png");
    EXPECT_GT (meanColourDistance (shot, withRegions, withoutRegions), 8.0) << "the captured regions are not drawn";

    // Each captured file's pitch, measured from its sound, by root key.
    const auto plan = corvane::creator::buildPlanRegions (testPlan(), 60);
    ASSERT_EQ (plan.size(), 6);
    std::map<int, double> capturedPitch;
    for (const auto& file : noteOnFiles)
    {
        // The file's root key from its name ("C#3-127-TAG.wav": the root's note name first).
        int root = -1;
        for (const auto& cell : plan)
            if (file.getFileName().startsWith (corvane::creator::captureNoteName (cell.rootNote) + "-"))
                root = cell.rootNote;
        ASSERT_GE (root, 0) << file.getFileName();
        double rate = 0.0;
        const auto sound = firstChannelOf (file, rate);
        ASSERT_FALSE (sound.empty()) << file.getFileName();
        const double f = frequencyFrom (sound, rate);
        // The instrument is built to sound each key at its equal-tempered pitch.
        EXPECT_NEAR (f, 440.0 * std::pow (2.0, (root - 69) / 12.0), 0.5) << file.getFileName();
        capturedPitch[root] = f;
    }
    ASSERT_EQ (capturedPitch.size(), 3u);

    // A key of the Sample Map page's keyboard plays the captured region of that key.
    const int playedRoot = capturedPitch.begin()->first;
    {
        const auto wav = scratch.root().getChildFile ("played.wav");
        NoteRecorder recorder (wav, "^JUCEJack:out_");
        ASSERT_TRUE (recorder.waitUntilRecording (answerDeadline)) << recorder.output();
        ASSERT_TRUE (program.playMapKey (playedRoot));
        ASSERT_TRUE (recorder.waitUntilWritten (3 * answerDeadline)) << recorder.output();
        double rate = 0.0;
        const auto played = firstChannelOf (wav, rate);
        EXPECT_NEAR (frequencyFrom (played, rate), capturedPitch[playedRoot], 0.01 * capturedPitch[playedRoot]);
    }

    // File > Export writes the bank; FluidSynth plays every cell at its captured pitch.
    // Windows of the program that stand before the export (none of them the message).
    const auto before = app_process_test::otherWindowIds (program.app.getPid(), program.window->id);
    ASSERT_TRUE (pressExport (program, exportOptions, [&]
                              { return target.getChildFile ("Autosampled.sf2").existsAsFile(); }))
        << program.app.getOutput();
    // The plan captured a release layer, which SoundFont 2 cannot trigger at note-off:
    // the export's closing message says it left that layer out; a close request ends it.
    // The message is a window that came with the export and stays (a prompt is first
    // mapped in the screen's corner, and the export's progress window goes).
    const auto notice = app_process_test::waitForNewSettledWindow (program.app, program.window->id, before, answerDeadline);
    ASSERT_TRUE (notice.has_value()) << "the export did not say it left out the release layer\n"
                                     << program.app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilPainted (*notice, answerDeadline));
    ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, answerDeadline) && x11_test::requestClose (notice->id));
    ASSERT_TRUE (waitUntil ([&]
                            {
                                for (const auto& w : otherWindows (program.app.getPid(), program.window->id))
                                    if (w.id == notice->id)
                                        return false;
                                return true; },
                            answerDeadline));
    const auto bank = target.getChildFile ("Autosampled.sf2");
    juce::String complaints;
    EXPECT_TRUE (sf2_writer_test::fluidSynthLoads (bank, complaints)) << complaints;
    for (const auto& cell : plan)
    {
        SCOPED_TRACE (cell.rootNote);
        const auto sound = sf2_writer_test::renderWithFluidSynth (bank, { cell.rootNote, cell.highVelocity, 0, 22050 });
        ASSERT_TRUE (sound.loaded);
        EXPECT_NEAR (frequencyFrom (sound.left, 44100.0), capturedPitch[cell.rootNote], 0.01 * capturedPitch[cell.rootNote]);
    }

    EXPECT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (program.app, program.window->id, 3 * answerDeadline))
        << program.app.getOutput();
}
