// "Advanced Synthesis" in the running program: a project whose one region (a held
// string note that FluidSynth plays, root key 60, keys 58..63) opens with the region
// selected. The prompt, titled "Advanced Synthesis", opens from the Samples menu of
// the real menu bar (its picture kept in build/test-output/synthesis/ and checked for
// its title and its two sliders at the full
// room, 12 each); Up 2 and Down 1 typed into its editors and "Create" add three
// one-key regions (the program prints its region count after every change; the window
// afterwards is kept in the same folder for a look), written into the cache, not beside
// the user's sample; one undo brings the single region back.
//
// The clicks move a display's one pointer, so the test runs the program on an X
// server of its own.

#include "ScopedEnvironment.h"
#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/MainWindowOfProcess.h"
#include "app/MenuTestSupport.h"
#include "app/SamplesMenuProcess.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "project/CorvaneProjectDocument.h"
#include "support/HeldNotePitch.h"
#include "ui/CorvaneSamplesMenu.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::countNear;
using app_process_test::otherWindows;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto answerDeadline = 60s;
const juce::Colour accent (0xffc88c46u);

bool writeNote (const juce::File& file)
{
    const auto note = held_note_pitch::render (held_note_pitch::timGm6mbBank, 48, 60, 1.0, 0.2);
    if (note.left.empty())
        return false;
    juce::AudioBuffer<float> buffer (2, (int) note.left.size());
    buffer.copyFrom (0, 0, note.left.data(), buffer.getNumSamples());
    buffer.copyFrom (1, 0, note.right.data(), buffer.getNumSamples());
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    // The writer owns the stream once it is made.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    [[maybe_unused]] auto* owned = stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
} // namespace

TEST (AdvancedSynthesisProcess, FocusNeighboursAreMadeFromTheSamplesMenuAndUndoneInOneStep)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    auto geometry = samples_menu_process::MenuGeometry::measure();

    if (! juce::File (held_note_pitch::timGm6mbBank).existsAsFile())
        GTEST_SKIP() << "TimGM6mb is not installed (timgm6mb-soundfont)";

    samples_menu_process::Scene scene ("corvane-synthesis-menu");
    ASSERT_TRUE (scene.problem().isEmpty()) << scene.problem();
    auto& server = scene.server;
    auto& scratch = scene.scratch;
    const auto& samples = scene.samples;
    const auto loop = samples.getChildFile ("Strings C4.wav");
    ASSERT_TRUE (writeNote (loop));

    const auto project = scratch.root().getChildFile ("Strings.SMP");
    juce::String error;
    ASSERT_TRUE (samples_menu_process::saveOneRegionProject (project, loop, "Strings C4", 58, 63, 60, error)) << error;

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { project.getFullPathName() }, {}, server.getName() });
    const auto window = app_process_test::waitForMapReady (app, 1, answerDeadline);
    ASSERT_TRUE (window.has_value()) << app.spawnErrorText() << app.describe() << "\n"
                                     << app.getOutput();

    samples_menu_process::SamplesMenuDriver menus (app, *window, std::move (geometry), answerDeadline);
    const auto clickWhenIdle = [&] (juce::Point<int> where, int settleMs)
    { return menus.clickWhenIdle (where, settleMs); };
    const auto chooseSamplesItem = [&] (int itemId)
    { return menus.chooseSamplesItem (itemId); };

    // The prompt: titled "Advanced Synthesis", its content 420 by 140 units; sliders at
    // (136, 16) and (136, 54), 186 by 28, full at the room of 12; editors at x 332, 72
    // wide; "Create" at (204, 92).
    ASSERT_TRUE (chooseSamplesItem (corvane::samples_menu::advancedSynthesis));
    const auto titled = app_process_test::waitForWindowTitled (app, "Advanced Synthesis", answerDeadline);
    ASSERT_TRUE (titled.has_value()) << "the prompt did not open under its title\n"
                                     << app.getOutput();
    const auto content = app_process_test::waitForTitledPromptShape (app, *titled, 420.0, 140.0, answerDeadline);
    ASSERT_TRUE (content.has_value()) << "the prompt does not have its shape";
    const auto* prompt = &*content;
    const float promptScale = (float) prompt->width / 420.0f;
    const auto designed = [&] (juce::Rectangle<float> r)
    { return (r * promptScale).getSmallestIntegerContainer(); };
    // The title bar above the content shows the title in light text.
    {
        x11_test::raiseWindow (titled->id);
        const auto whole = x11_test::captureWindow (titled->id);
        const int border = (whole.getWidth() - prompt->width) / 2;
        const int top = whole.getHeight() - prompt->height - border;
        int light = 0;
        for (int y = 0; y < top; ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                light += whole.getPixelAt (x, y).getPerceivedBrightness() > 0.6f ? 1 : 0;
        EXPECT_GT (light, 20) << "the prompt's title bar shows no title";
    }
    // The right half of each slider's track: lit only when the slider stands at the top.
    const auto upTrackEnd = designed ({ 240.0f, 16.0f, 80.0f, 28.0f });
    const auto downTrackEnd = designed ({ 240.0f, 54.0f, 80.0f, 28.0f });
    juce::Image shot;
    app_process_test::waitForEffect (
        prompt->id, [&]
        {
        shot = app_process_test::captureTitledPromptContent (*prompt);
        return shot.isValid() && countNear (shot, upTrackEnd, accent) > 20 && countNear (shot, downTrackEnd, accent) > 20; },
        answerDeadline);
    app_process_test::writeScreenshot (shot, "synthesis", "advanced-synthesis-prompt.png");
    EXPECT_GT (countNear (shot, upTrackEnd, accent), 20) << "the Up slider stands at the room's 12";
    EXPECT_GT (countNear (shot, downTrackEnd, accent), 20) << "the Down slider stands at the room's 12";

    // Up 2, Down 1: typed into the editors, each replacing the whole text.
    const auto typeInto = [&] (juce::Rectangle<float> editor, const char* key)
    {
        const auto at = designed (editor).translated (prompt->x, prompt->y).getCentre();
        x11_test::raiseWindow (prompt->id);
        return clickWhenIdle (at, 150) && app_process_test::waitUntilIdle (app, answerDeadline)
               && x11_test::pressKeys ({ "Control_L", "a" }) && app_process_test::waitUntilIdle (app, answerDeadline)
               && x11_test::pressKeys ({ key });
    };
    ASSERT_TRUE (typeInto ({ 332.0f, 16.0f, 72.0f, 28.0f }, "2"));
    ASSERT_TRUE (typeInto ({ 332.0f, 54.0f, 72.0f, 28.0f }, "1"));
    juce::Image typed;
    app_process_test::waitForEffect (
        prompt->id, [&]
        {
        typed = app_process_test::captureTitledPromptContent (*prompt);
        return typed.isValid() && countNear (typed, upTrackEnd, accent) < 5 && countNear (typed, downTrackEnd, accent) < 5; },
        answerDeadline);
    app_process_test::writeScreenshot (typed, "synthesis", "advanced-synthesis-prompt-up2-down1.png");
    EXPECT_LT (countNear (typed, upTrackEnd, accent), 5) << "the Up slider followed its editor down to 2";
    EXPECT_LT (countNear (typed, downTrackEnd, accent), 5) << "the Down slider followed its editor down to 1";

    const auto beforeCreate = app.getOutput().length();
    const auto create = designed ({ 204.0f, 92.0f, 96.0f, 28.0f }).translated (prompt->x, prompt->y);
    x11_test::raiseWindow (prompt->id);
    ASSERT_TRUE (clickWhenIdle (create.getCentre(), 150));
    // The source narrowed to key 60 and three neighbours at 59, 61 and 62.
    ASSERT_TRUE (waitUntil ([&]
                            { return app.getOutput().substring (beforeCreate).contains ("sample-map regions: 4"); },
                            answerDeadline))
        << app.getOutput();
    const auto cacheFiles = scratch.root().findChildFiles (juce::File::findFiles, true, "*_advanced_synthesis_*.wav");
    EXPECT_EQ (cacheFiles.size(), 3) << "three neighbours written into the cache";
    for (const auto& f : cacheFiles)
        EXPECT_FALSE (f.isAChildOf (samples)) << "nothing is written beside the user's samples";

    juce::Image after;
    app_process_test::waitForEffect (
        window->id, [&]
        {
        x11_test::raiseWindow (window->id);
        after = x11_test::captureWindow (window->id);
        return after.isValid(); },
        answerDeadline);
    app_process_test::writeScreenshot (after, "synthesis", "advanced-synthesis-map.png");
    EXPECT_TRUE (after.isValid());

    // One undo step: the single region again.
    const auto beforeUndo = app.getOutput().length();
    x11_test::raiseWindow (window->id);
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, answerDeadline));
    ASSERT_TRUE (x11_test::pressKeys ({ "Control_L", "z" }));
    ASSERT_TRUE (waitUntil ([&]
                            { return app.getOutput().substring (beforeUndo).contains ("sample-map regions: 1"); },
                            answerDeadline))
        << app.getOutput();

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * answerDeadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
