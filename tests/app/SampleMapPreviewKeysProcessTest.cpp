// Space held down in the running program: the keyboard repeats its press with no
// release in between, and the preview starts or stops once for the whole hold. A
// program that finds no audio output says so once, in a prompt over its window, the
// first time something is played (screenshots go to test-output/page).
//
// The keys use the display's one keyboard focus, so the test runs the program on an X
// server of its own.

#include "MainWindowOfProcess.h"
#include "ScopedEnvironment.h"
#include "app/PrivateXServer.h"
#include "app/X11TestInput.h"
#include "model/SampleFileTestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using app_process_test::ApplicationProcess;
using app_process_test::otherWindows;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::waitForMainWindow;
using app_process_test::waitUntil;

namespace
{
int countLines (const juce::String& output, const juce::String& line)
{
    int count = 0;
    for (const auto& each : juce::StringArray::fromLines (output))
        count += each.startsWith (line) ? 1 : 0;
    return count;
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto shot = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("page").getChildFile (name);
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    juce::FileOutputStream stream (shot);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}

const juce::String started = "sample-map preview started";
const juce::String stopped = "sample-map preview stopped";
} // namespace

TEST (SampleMapPreviewKeysProcess, FocusAHeldSpaceStartsAndStopsThePreviewOnce)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    // Ten seconds of sound: a preview that plays on a device does not end by itself
    // while the test holds the key.
    ScratchHome scratch ("corvane-held-space");
    const auto wav = sample_file_test::writeBytes (scratch.root().getChildFile ("Long Tone.wav"),
                                                   sample_file_test::simpleWav (1, 44100, 441000));
    ASSERT_TRUE (wav.existsAsFile());

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { {}, {}, server.getName() });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();

    const auto window = waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 0", 30s)) << app.getOutput();

    const juce::Point<int> canvas (window->width * 3 / 10, window->height * 3 / 10);
    ASSERT_TRUE (x11_test::dropFiles (window->id, { wav.getFullPathName().toStdString() }, canvas.x, canvas.y, 60000));
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 1", 60s)) << app.getOutput();

    // A click on the canvas gives the window the keys; Ctrl+A selects the region, whose
    // sample the waveform view then loads; Space, once it is there, plays it. Each input
    // is sent once, in the state in which it must be taken, and must be taken.
    ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, *window, 60s)) << app.getOutput();
    const juce::Point<int> onScreen (window->x + canvas.x, window->y + canvas.y);
    const auto selectTheRegionAndPlay = [&]() -> juce::String
    {
        const auto output = app.getOutput();
        const int startsBefore = countLines (output, started);
        const int selectionsBefore = countLines (output, "sample-map selected: 1");
        if (! app_process_test::clickToFocus (app, window->id, onScreen, 60s))
            return "the window did not get the keys";
        if (! app_process_test::waitUntilIdle (app, 60s) || ! x11_test::pressKeys ({ "Control_L", "a" }))
            return "Ctrl+A could not be sent";
        if (! app_process_test::waitForEffect (
                window->id, [&]
                { return countLines (app.getOutput(), "sample-map selected: 1") > selectionsBefore; },
                60s))
            return "Ctrl+A did not select the region";
        // The one region's sample stays loaded while it is selected.
        if (! app_process_test::waitForEffect (
                window->id, [&]
                { return app.getOutput().contains ("sample-map waveform loaded"); },
                60s))
            return "the waveform view did not load the region's sample";
        if (! app_process_test::waitUntilIdle (app, 60s) || ! x11_test::pressKeys ({ "space" }))
            return "Space could not be sent";
        if (! app_process_test::waitForEffect (
                window->id, [&]
                { return countLines (app.getOutput(), started) > startsBefore; },
                60s))
            return "Space did not start the preview";
        return {};
    };
    {
        const auto failure = selectTheRegionAndPlay();
        ASSERT_TRUE (failure.isEmpty()) << failure << "\n"
                                        << app.getOutput();
    }

    // Without an audio output (as on a bare test display) the first sound played opens
    // the prompt that says so, once.
    if (app.getOutput().contains ("Audio device init failed"))
    {
        std::optional<x11_test::WindowInfo> prompt;
        waitUntil ([&]
                   {
            const auto others = otherWindows (app.getPid(), window->id);
            if (! others.empty())
                prompt = others.front();
            return prompt.has_value(); },
                   60s);
        ASSERT_TRUE (prompt.has_value()) << "no prompt says that nothing can be heard\n"
                                         << app.getOutput();
        const juce::Rectangle<int> promptArea (prompt->x, prompt->y, prompt->width, prompt->height);
        EXPECT_TRUE (juce::Rectangle<int> (window->x, window->y, window->width, window->height).contains (promptArea.getCentre()));
        ASSERT_TRUE (app_process_test::waitUntilPainted (*prompt, 60s));
        const auto image = x11_test::captureScreenArea (juce::Rectangle<int> (window->x, window->y, window->width, window->height)
                                                            .getIntersection (x11_test::screenBounds()));
        ASSERT_TRUE (image.isValid());
        writePng (image, "no-audio-output-prompt.png");

        // Return closes it, once a click on it has given it the keys.
        ASSERT_TRUE (app_process_test::clickToFocus (app, prompt->id, { promptArea.getCentreX(), promptArea.getY() + promptArea.getHeight() / 3 }, 60s))
            << app.getOutput();
        ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
        ASSERT_TRUE (x11_test::pressKeys ({ "Return" }));
        EXPECT_TRUE (app_process_test::waitForEffect (
            prompt->id, [&]
            { return otherWindows (app.getPid(), window->id).empty(); },
            60s))
            << "Return did not close the prompt\n"
            << app.getOutput();

        // Back on the canvas, with the preview playing again.
        const auto failure = selectTheRegionAndPlay();
        ASSERT_TRUE (failure.isEmpty()) << failure << "\n"
                                        << app.getOutput();
    }

    // Held down: the first press stops the playing preview and the repeats do nothing.
    // A Ctrl+A afterwards fences the repeats: once its line is out, every press before
    // it has been handled.
    const auto output = [&]
    { return app.getOutput(); };
    const int startsBefore = countLines (output(), started);
    const int stopsBefore = countLines (output(), stopped);
    const int fencesBefore = countLines (output(), "sample-map selected: 1");
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
    ASSERT_TRUE (x11_test::holdKey ("space", 40, 40));
    ASSERT_TRUE (x11_test::pressKeys ({ "Control_L", "a" }));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return countLines (output(), "sample-map selected: 1") > fencesBefore; },
        60s))
        << output();
    EXPECT_EQ (countLines (output(), started), startsBefore) << output();
    EXPECT_EQ (countLines (output(), stopped), stopsBefore + 1) << output();

    // Held again: it starts once, and plays on through the repeats.
    const int fencesAfterStop = countLines (output(), "sample-map selected: 1");
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
    ASSERT_TRUE (x11_test::holdKey ("space", 40, 40));
    ASSERT_TRUE (x11_test::pressKeys ({ "Control_L", "a" }));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return countLines (output(), "sample-map selected: 1") > fencesAfterStop; },
        60s))
        << output();
    EXPECT_EQ (countLines (output(), started), startsBefore + 1) << output();
    EXPECT_EQ (countLines (output(), stopped), stopsBefore + 1) << output();
    EXPECT_TRUE (otherWindows (app.getPid(), window->id).empty()) << "nothing more is said";

    const juce::Rectangle<int> windowArea (window->x, window->y, window->width, window->height);
    const auto image = x11_test::captureScreenArea (windowArea.getIntersection (x11_test::screenBounds()));
    ASSERT_TRUE (image.isValid());
    writePng (image, "held-space-preview.png");

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
