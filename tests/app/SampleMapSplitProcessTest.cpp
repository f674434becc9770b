// "Split at Transients" and "Map Splits" in the running program: a project whose one
// region plays a loop of four hits 500 ms apart opens with the region selected. The
// prompt opens from the Samples menu of the real menu bar (its picture kept in
// build/test-output/transforms/ and checked for its two sliders); "Split" stores the
// three onsets after the first hit; "Map Splits" from the same menu turns the region
// into four (the program prints its region count after every change), and one undo
// brings the single region back.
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
#include "ui/CorvaneSamplesMenu.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::countNear;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto answerDeadline = 60s;
const juce::Colour accent (0xffc88c46u);

// Two seconds of mono audio at 44.1 kHz: a 100 ms hit every 500 ms, silence between.
bool writeLoop (const juce::File& file)
{
    juce::AudioBuffer<float> buffer (1, 88200);
    buffer.clear();
    for (int hit = 0; hit < 4; ++hit)
        for (int i = hit * 22050; i < hit * 22050 + 4410; ++i)
            buffer.setSample (0, i, (i % 2 == 0) ? 0.5f : -0.5f);
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    // The writer owns the stream once it is made.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    [[maybe_unused]] auto* owned = stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
} // namespace

TEST (SampleMapSplitProcess, FocusSplitAtTransientsAndMapSplitsRunFromTheSamplesMenu)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    auto geometry = samples_menu_process::MenuGeometry::measure();

    samples_menu_process::Scene scene ("corvane-split-menu");
    ASSERT_TRUE (scene.problem().isEmpty()) << scene.problem();
    auto& server = scene.server;
    auto& scratch = scene.scratch;
    const auto& samples = scene.samples;
    const auto loop = samples.getChildFile ("Loop.wav");
    ASSERT_TRUE (writeLoop (loop));

    const auto project = scratch.root().getChildFile ("Loop.SMP");
    juce::String error;
    ASSERT_TRUE (samples_menu_process::saveOneRegionProject (project, loop, "Loop", 48, 72, 60, error)) << error;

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

    // The prompt: 420 by 140 units; sliders at (136, 16) and (136, 54), 186 by 28; "Split"
    // at (204, 92), 96 by 28.
    ASSERT_TRUE (chooseSamplesItem (corvane::samples_menu::splitAtTransients));
    const auto titled = app_process_test::waitForWindowTitled (app, "Split at Transients", answerDeadline);
    ASSERT_TRUE (titled.has_value()) << "the prompt did not open\n"
                                     << app.getOutput();
    // Its place and size once it has its designed shape and has drawn: a window is
    // seen first at the size it is made with, before its layout.
    const auto prompt = app_process_test::waitForTitledPromptShape (app, *titled, 420.0, 140.0, answerDeadline);
    ASSERT_TRUE (prompt.has_value()) << "the prompt never took its designed shape";
    const float promptScale = (float) prompt->width / 420.0f;
    EXPECT_NEAR ((float) prompt->height / promptScale, 140.0f, 2.0f);
    const auto designed = [&] (juce::Rectangle<float> r)
    { return (r * promptScale).getSmallestIntegerContainer(); };
    const auto thresholdRow = designed ({ 136.0f, 16.0f, 186.0f, 28.0f });
    const auto gateRow = designed ({ 136.0f, 54.0f, 186.0f, 28.0f });
    juce::Image shot;
    app_process_test::waitForEffect (
        prompt->id, [&]
        {
        shot = app_process_test::captureTitledPromptContent (*prompt);
        return shot.isValid() && countNear (shot, thresholdRow, accent) > 20 && countNear (shot, gateRow, accent) > 20; },
        answerDeadline);
    app_process_test::writeScreenshot (shot, "transforms", "split-at-transients-prompt.png");
    EXPECT_GT (countNear (shot, thresholdRow, accent), 20) << "the threshold slider shows its accent";
    EXPECT_GT (countNear (shot, gateRow, accent), 20) << "the gate-time slider shows its accent";

    const auto split = designed ({ 204.0f, 92.0f, 96.0f, 28.0f }).translated (prompt->x, prompt->y);
    x11_test::raiseWindow (prompt->id);
    ASSERT_TRUE (clickWhenIdle (split.getCentre(), 150));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        {
        for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
            if (w.id == prompt->id && w.viewable)
                return false;
        return true; },
        answerDeadline))
        << "the prompt did not close";

    // "Map Splits": the hits at 0.5, 1.0 and 1.5 s cut the region into four.
    const auto beforeMap = app.getOutput().length();
    ASSERT_TRUE (chooseSamplesItem (corvane::samples_menu::mapSplits));
    ASSERT_TRUE (waitUntil ([&]
                            { return app.getOutput().substring (beforeMap).contains ("sample-map regions: 4"); },
                            answerDeadline))
        << app.getOutput();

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
