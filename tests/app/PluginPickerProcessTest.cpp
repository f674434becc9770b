// The Creator's plug-in pickers in the running program, with the project's test
// plug-ins in its known list, playing through a real audio path: a JACK server of the
// test's own on the dummy backend, whose device the program opens from the audio
// settings the test writes, and a recorder client of the test on its output ports.
// The test instrument chosen through the vendor menu is probed, loaded and its editor
// opens; a key of the page's keyboard plays it, and the recording holds the tone the
// instrument is built to make; the test effect in the first slot, turned down to its
// lowest gain in its editor, lowers that tone by exactly that much; the crashing
// plug-in chosen for the same slot is refused by the probe with the "Plugin Not
// Loaded" prompt while the program lives on and plays the instrument unprocessed
// again. Screenshots in test-output/plugins.
//
// Runs on an X server of its own, as the other process tests that click in the window.

#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/MainWindowOfProcess.h"
#include "app/PrivateJackServer.h"
#include "app/JackNoteRecorder.h"
#include "app/PrivateXServer.h"
#include "app/ProgramWithPluginPickers.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "creator/CreatorView.h"
#include "creator/CreatorProcessingSlotRow.h"
#include "plugins/LoadProbeTestSupport.h"
#include "ui/PanelComboBoxLookAndFeel.h"
#include "ScopedEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::NoteRecorder;
using app_process_test::writeJackAudioSettings;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::countNear;
using app_process_test::hasDisplay;
using app_process_test::otherWindows;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto answerDeadline = 60s;

// Places in the main component's design space (1500 by 1006, below the menu bar): the
// Creator tab, and on the Creator page (at y 42) the source panel's instrument picker,
// the first processing slot's picker and the plan canvas's keyboard strip, where a
// page of the same size built here lays them out.
const juce::Point<float> creatorTab { 8.0f + 156.0f + 75.0f, 8.0f + 17.0f };
const juce::Rectangle<int> creatorPage { 0, 42, 1500, 964 };

// The area of one of the page's children (found on a page laid out at its design size)
// in the main component's design space.
template <typename Find>
juce::Rectangle<float> onCreatorPage (Find&& find)
{
    CreatorView page;
    page.setBounds (creatorPage.withZeroOrigin());
    auto& child = find (page);
    return page.getLocalArea (&child, child.getLocalBounds()).toFloat().translated ((float) creatorPage.getX(), (float) creatorPage.getY());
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

juce::Rectangle<float> keyboardStrip()
{
    return onCreatorPage ([] (CreatorView& page) -> juce::Component&
                          { return page.getPlanCanvas().getContent().getKeyboardRenderer(); });
}

// The key the test plays on the strip: A4, whose tone the test instrument makes at
// 440 Hz.
constexpr int playedNote = 69;
constexpr double playedFrequency = 440.0;

juce::Rectangle<float> playedKey()
{
    CreatorView page;
    page.setBounds (creatorPage.withZeroOrigin());
    auto& keys = page.getPlanCanvas().getContent().getKeyboardRenderer();
    return page.getLocalArea (&keys, keys.getRectangleForKey (playedNote))
        .translated ((float) creatorPage.getX(), (float) creatorPage.getY());
}

// What a recording of one note shows: its frequency from the upward zero crossings of
// the first 100 ms (the envelope does not move them), its level as the largest
// magnitude of the first two periods (a note released at once has then faded by less
// than 2 %), and how far the two channels differ.
struct NoteMeasurement
{
    bool valid = false;
    juce::String problem;
    double frequency = 0.0;
    double peak = 0.0;
    double channelDifference = 0.0;
};

NoteMeasurement measureNote (const juce::File& wav)
{
    NoteMeasurement m;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels != 2 || reader->sampleRate != 48000.0)
    {
        m.problem = "the recording is not a two-channel 48 kHz WAV file";
        return m;
    }

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const auto* left = audio.getReadPointer (0);
    const auto* right = audio.getReadPointer (1);

    int onset = 0;
    while (onset < audio.getNumSamples() && left[onset] == 0.0f)
        ++onset;
    const int window = 4800;
    if (onset + window > audio.getNumSamples())
    {
        m.problem = "the recording holds less than 100 ms of sound (" + juce::String (audio.getNumSamples()) + " frames)";
        return m;
    }

    std::vector<double> crossings;
    for (int i = onset + 1; i < onset + window; ++i)
        if (left[i - 1] < 0.0f && left[i] >= 0.0f)
            crossings.push_back (i - 1 + (double) left[i - 1] / ((double) left[i - 1] - (double) left[i]));
    if (crossings.size() < 2)
    {
        m.problem = "no tone in the recording";
        return m;
    }
    m.frequency = 48000.0 * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());

    const int twoPeriods = (int) std::ceil (2.0 * 48000.0 / m.frequency);
    for (int i = onset; i < onset + twoPeriods; ++i)
        m.peak = std::max (m.peak, (double) std::abs (left[i]));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        m.channelDifference = std::max (m.channelDifference, (double) std::abs (left[i] - right[i]));
    m.valid = true;
    return m;
}

// The known list the program starts with: the instrument, the effect and the plug-in
// that crashes while it loads (an effect to the catalogue).
void writeKnownPlugins (const ScratchHome& scratch)
{
    juce::KnownPluginList known;
    known.addType (load_probe_test::instrument());
    known.addType (load_probe_test::effect());
    known.addType (load_probe_test::crashing());

    const auto file = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settings = juce::parseXML (file);
    ASSERT_NE (settings, nullptr);
    settings->addChildElement (known.createXml().release());
    ASSERT_TRUE (settings->writeTo (file));
}

// The program, started with no project.
class RunningProgram : public app_process_test::ProgramWithPluginPickers
{
public:
    RunningProgram (const ScratchHome& scratch, const std::string& display) : ProgramWithPluginPickers (scratch, { {}, {}, display }) {}

    // Holds the played key of the page's keyboard down for about a second, near the
    // key's lower end (below the black keys), where the strip plays at full velocity.
    bool playKey()
    {
        const auto key = playedKey();
        return holdDown ({ key.getCentreX(), key.getBottom() - 1.0f });
    }
};

// The screen area of the gain slider's track in the effect's editor window. The
// editor (300 by 200) sits at the top left of the window's content, which fills the
// window below its title bar; the slider's track runs from 12 to 288 across and from
// 90 to 130 down (its value box is below it).
juce::Rectangle<int> effectGainSlider (const RunningProgram& program, const x11_test::WindowInfo& window)
{
    const auto s = program.scale();
    const int contentTop = window.y + window.height - (int) std::lround (240.0f * s);
    return { window.x + (int) std::lround (12.0f * s), contentTop + (int) std::lround (90.0f * s),
             (int) std::lround (276.0f * s), (int) std::lround (40.0f * s) };
}

// Where the slider's thumb (the one bright blue shape on its dark track) stands, as a
// share of the track's width; negative when none shows.
double thumbShare (const juce::Image& track)
{
    if (! track.isValid() || track.getWidth() < 2)
        return -1.0;
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < track.getHeight(); ++y)
        for (int x = 0; x < track.getWidth(); ++x)
        {
            const auto c = track.getPixelAt (x, y);
            if (c.getBlue() > 150 && c.getBlue() - c.getRed() > 80)
            {
                sum += x;
                ++count;
            }
        }
    return count > 0 ? sum / count / (track.getWidth() - 1) : -1.0;
}

// The cog a picker draws at its right end in the accent red while a plug-in is chosen.
int cogPixels (const RunningProgram& program, const juce::Image& shot, juce::Rectangle<float> picker)
{
    const auto area = program.onCapture (picker.withLeft (picker.getRight() - 30.0f));
    return countNear (shot, area, juce::Colour (0xffaa4d62u), 40);
}
} // namespace

TEST (PluginPickerProcess, FocusTheTestInstrumentPlaysThroughJackAnEffectLowersItAndACrashingEffectIsRefused)
{
    if (! hasDisplay())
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

    // The JACK server; the program and the recorder inherit its name.
    const auto jackName = "corvane-plugplay-" + std::to_string (::getpid());
    ScopedEnvironment serverName ("JACK_DEFAULT_SERVER", jackName.c_str());
    ScopedEnvironment noAutostart ("JACK_NO_START_SERVER", "1");
    jack_test::PrivateJackServer jack (jackd, jackName);
    ASSERT_TRUE (jack.started());

    ScratchHome scratch ("corvane-plugin-pickers");
    writeKnownPlugins (scratch);
    writeJackAudioSettings (scratch);

    {
        // The server is up once a recorder finds its capture ports.
        NoteRecorder probe (scratch.root().getChildFile ("server-up.wav"), "^system:capture_");
        ASSERT_TRUE (probe.waitUntilRecording (answerDeadline)) << probe.output();
    }

    RunningProgram program (scratch, server.getName());
    ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                  << program.app.getOutput();
    // The program opened the JACK device of the test's server.
    ASSERT_TRUE (program.app.getOutput().contains ("[Audio] startup | type=JACK | output=\"system\""))
        << program.app.getOutput();
    EXPECT_TRUE (program.app.getOutput().contains ("openRate=48000")) << program.app.getOutput();

    // One note played on the keyboard, recorded from the program's outputs.
    const auto recordNote = [&] (const juce::String& name)
    {
        const auto wav = scratch.root().getChildFile (name + ".wav");
        NoteRecorder recorder (wav, "^JUCEJack:out_");
        NoteMeasurement m;
        if (! recorder.waitUntilRecording (answerDeadline))
            m.problem = "the recorder never connected: " + recorder.output();
        else if (! program.playKey())
            m.problem = "the key could not be pressed";
        else if (! recorder.waitUntilWritten (3 * answerDeadline))
            m.problem = "no sound was recorded: " + recorder.output();
        else
            m = measureNote (wav);
        return m;
    };

    // The Creator page, its pickers at "None".
    ASSERT_TRUE (program.clickWhenIdle (program.onScreen (creatorTab)));
    juce::Image shot;
    waitUntil ([&]
               {
        shot = program.captureMain();
        return shot.isValid() && program.onCapture (instrumentPicker()).getWidth() > 0
               && countNear (shot, program.onCapture (instrumentPicker()), juce::Colour (0xff181818u), 8) > 1000; },
               answerDeadline);
    app_process_test::writeScreenshot (shot, "plugins", "plugins-1-creator-pickers.png");
    EXPECT_EQ (cogPixels (program, shot, instrumentPicker()), 0) << "no plug-in is chosen yet";

    // The instrument: the vendor menu, then its one instrument. The program probes it
    // in a child, loads it and opens its editor.
    ASSERT_TRUE (program.choose (instrumentPicker(), 0, 1)) << program.app.getOutput();
    const auto editor = app_process_test::waitForWindowTitled (program.app, "CorvaneTestInstrument", answerDeadline);
    ASSERT_TRUE (editor.has_value()) << program.app.getOutput();
    EXPECT_TRUE (program.app.getOutput().contains ("Loaded instrument plugin: CorvaneTestInstrument"));
    // The editor sits in a holder of at least 420 by 240 units.
    EXPECT_GE (editor->width, (int) (420.0f * program.scale()) - 1);
    EXPECT_GE (editor->height, (int) (240.0f * program.scale()) - 1);
    x11_test::raiseWindow (editor->id);
    EXPECT_TRUE (app_process_test::waitUntilPainted (*editor, answerDeadline));
    app_process_test::writeScreenshot (x11_test::captureWindow (editor->id), "plugins", "plugins-2-instrument-editor.png");

    waitUntil ([&]
               {
        shot = program.captureMain();
        return shot.isValid() && cogPixels (program, shot, instrumentPicker()) > 3; },
               answerDeadline);
    app_process_test::writeScreenshot (shot, "plugins", "plugins-3-instrument-chosen.png");
    EXPECT_GT (cogPixels (program, shot, instrumentPicker()), 3) << "the picker shows a chosen plug-in";

    // A key of the page's keyboard plays the instrument through the JACK device: A4's
    // tone, 440 Hz, at the level the instrument gives a note of full velocity at its
    // default level of 0 dB (0.5 * 127 / 127), the same on both channels.
    const auto plain = recordNote ("instrument");
    ASSERT_TRUE (plain.valid) << plain.problem << "\n"
                              << program.app.getOutput();
    EXPECT_NEAR (plain.frequency, playedFrequency, 0.5);
    EXPECT_NEAR (plain.peak, 0.5, 0.005);
    EXPECT_LT (plain.channelDifference, 1.0e-6);

    shot = program.captureMain();
    app_process_test::writeScreenshot (shot, "plugins", "plugins-5-keyboard.png");
    // The plan canvas's keyboard strip: white keys over most of it, black ones (dark
    // grey, 0xff282828, with a lighter inset at their top) between.
    const auto keyboardArea = program.onCapture (keyboardStrip());
    const int keyboardPixels = keyboardArea.getWidth() * keyboardArea.getHeight();
    EXPECT_GT (countNear (shot, keyboardArea, juce::Colours::white, 40), keyboardPixels / 2);
    EXPECT_GT (countNear (shot, keyboardArea, juce::Colour (0xff282828u), 24), keyboardPixels / 20);

    // The effect for the first slot (effects by name: the crashing one first); the
    // program loads it and opens its editor. Its gain slider dragged past its left end
    // turns it down to its lowest gain, -60 dB.
    ASSERT_TRUE (program.choose (firstSlotPicker(), 1, 2)) << program.app.getOutput();
    const auto effectEditor = app_process_test::waitForWindowTitled (program.app, "CorvaneTestEffect", answerDeadline);
    ASSERT_TRUE (effectEditor.has_value()) << program.app.getOutput();
    x11_test::raiseWindow (effectEditor->id);
    EXPECT_TRUE (app_process_test::waitUntilPainted (*effectEditor, answerDeadline));
    const auto slider = effectGainSlider (program, *effectEditor);
    juce::Image beforeDrag;
    EXPECT_TRUE (waitUntil ([&]
                            {
        x11_test::raiseWindow (effectEditor->id);
        beforeDrag = x11_test::captureScreenArea (slider);
        return thumbShare (beforeDrag) > 0.0; },
                            answerDeadline));
    // The default gain, 0 dB, stands at 60 / 84 of the range.
    EXPECT_NEAR (thumbShare (beforeDrag), 60.0 / 84.0, 0.08);
    app_process_test::writeScreenshot (x11_test::captureWindow (effectEditor->id), "plugins", "plugins-6-effect-editor.png");
    ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, answerDeadline));
    ASSERT_TRUE (x11_test::dragButton (slider.getCentreX(), slider.getCentreY(), slider.getX() - slider.getWidth() / 2,
                                       slider.getCentreY(), 20, 25));
    juce::Image afterDrag;
    EXPECT_TRUE (app_process_test::waitForEffect (
        effectEditor->id, [&]
        {
        afterDrag = x11_test::captureScreenArea (slider);
        return thumbShare (afterDrag) >= 0.0 && thumbShare (afterDrag) < 0.08; },
        answerDeadline))
        << "the thumb stands at " << thumbShare (afterDrag) << " of the track, not at its left end";
    x11_test::raiseWindow (effectEditor->id);
    app_process_test::writeScreenshot (x11_test::captureWindow (effectEditor->id), "plugins", "plugins-7-effect-at-lowest-gain.png");

    const auto lowered = recordNote ("effect");
    ASSERT_TRUE (lowered.valid) << lowered.problem << "\n"
                                << program.app.getOutput();
    EXPECT_NEAR (lowered.frequency, playedFrequency, 0.5);
    EXPECT_NEAR (20.0 * std::log10 (lowered.peak / plain.peak), -60.0, 0.1);
    EXPECT_LT (lowered.channelDifference, 1.0e-6);

    // The crashing plug-in for the same slot.
    const std::vector<unsigned long> windowsBefore { editor->id, effectEditor->id };
    ASSERT_TRUE (program.choose (firstSlotPicker(), 0, 2)) << program.app.getOutput();
    // The prompt: 390 by 150 units at any scale (the menus and the editor have other shapes).
    const auto prompt = program.waitForNewWindow (windowsBefore, [] (const x11_test::WindowInfo& w)
                                                  { return std::abs ((double) w.width / (double) juce::jmax (1, w.height) - 390.0 / 150.0) < 0.15; });
    ASSERT_TRUE (prompt.has_value()) << program.app.getOutput();
    // The prompt's title is drawn in its accent, its text in white.
    juce::Image promptShot;
    waitUntil ([&]
               {
        promptShot = x11_test::captureWindow (prompt->id);
        return countNear (promptShot, promptShot.getBounds(), juce::Colours::white, 60) > 50; },
               answerDeadline);
    app_process_test::writeScreenshot (promptShot, "plugins", "plugins-4-plugin-not-loaded.png");
    EXPECT_GT (countNear (promptShot, promptShot.getBounds(), juce::Colours::white, 60), 50);

    EXPECT_TRUE (program.app.waitForOutput (
        "Plugin failed safe load check for Creator processing slot 1: CorvaneTestCrashOnLoad "
        "(Plug-in failed isolated load probe.)",
        answerDeadline))
        << program.app.getOutput();
    EXPECT_FALSE (program.app.hasExited()) << program.app.describe();

    // The slot shows "None": no cog.
    waitUntil ([&]
               {
        shot = program.captureMain();
        return shot.isValid() && cogPixels (program, shot, firstSlotPicker()) == 0; },
               answerDeadline);
    EXPECT_EQ (cogPixels (program, shot, firstSlotPicker()), 0);

    // The prompt's "OK" (centred, 122 of its 150 units down) closes it; then the program
    // closes on request.
    x11_test::raiseWindow (prompt->id);
    ASSERT_TRUE (program.clickWhenIdle ({ prompt->x + prompt->width / 2, prompt->y + prompt->height * 122 / 150 }));
    EXPECT_TRUE (app_process_test::waitForEffect (
        program.window->id, [&]
        {
        for (const auto& w : x11_test::findWindowsOfProcess (program.app.getPid()))
            if (w.id == prompt->id && w.viewable)
                return false;
        return true; },
        answerDeadline));
    // The program lives and plays on, the refused slot empty: the instrument unprocessed.
    const auto after = recordNote ("after-refusal");
    ASSERT_TRUE (after.valid) << after.problem << "\n"
                              << program.app.getOutput();
    EXPECT_NEAR (after.frequency, playedFrequency, 0.5);
    EXPECT_NEAR (after.peak, 0.5, 0.005);

    // The instrument's editor closes by its close button first (its untitled inner window
    // would otherwise stand where the "Unsaved Project" prompt opens).
    ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, answerDeadline) && x11_test::requestClose (editor->id));
    EXPECT_TRUE (app_process_test::waitForEffect (
        program.window->id, [&]
        {
        for (const auto& w : x11_test::findWindowsOfProcess (program.app.getPid()))
            if (w.viewable && w.id != program.window->id && w.width > 1 && w.height > 1)
                return false;
        return true; },
        answerDeadline));
    EXPECT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (program.app, program.window->id, 3 * answerDeadline))
        << program.app.getOutput();
}
