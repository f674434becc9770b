// The Sample Map page in the running program: twelve WAV files from a folder are
// dropped on the window, Ctrl+A selects them all, and a right-click on the canvas
// opens the Samples menu there (a screenshot of the page with the menu open goes to
// test-output/sample-map).
//
// The clicks and keys use a display's one pointer and keyboard focus, so the test runs
// the program on an X server of its own.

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

TEST (SampleMapEditingProcess, FocusTwelveDroppedSamplesSelectedByKeyAndTheCanvasMenuOpens)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    ScratchHome scratch ("corvane-canvas-menu");
    const auto folder = scratch.root().getChildFile ("Strings");
    ASSERT_TRUE (folder.createDirectory());
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i)
    {
        const auto file = sample_file_test::writeBytes (folder.getChildFile ("Strings " + juce::String (i + 1).paddedLeft ('0', 2) + ".wav"),
                                                        sample_file_test::simpleWav (1, 44100, 2000));
        ASSERT_TRUE (file.existsAsFile());
        paths.push_back (file.getFullPathName().toStdString());
    }

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { {}, {}, server.getName() });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();

    const auto window = waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 0", 30s)) << app.getOutput();

    // The folder's files, dragged onto the canvas of the Sample Map page.
    const juce::Point<int> canvas (window->width * 3 / 10, window->height * 3 / 10);
    ASSERT_TRUE (x11_test::dropFiles (window->id, paths, canvas.x, canvas.y, 60000));
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 12", 60s)) << app.getOutput();

    // A click on the canvas gives the window the keys; Ctrl+A, sent once, selects all.
    ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, *window, 60s)) << app.getOutput();
    const juce::Point<int> onScreen (window->x + canvas.x, window->y + canvas.y);
    ASSERT_TRUE (app_process_test::clickToFocus (app, window->id, onScreen, 60s)) << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
    ASSERT_TRUE (x11_test::pressKeys ({ "Control_L", "a" }));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return app.getOutput().contains ("sample-map selected: 12"); },
        60s))
        << "Ctrl+A did not select the regions\n"
        << app.getOutput();

    // A right-click on the canvas, sent once the program has handled the keys, opens
    // the Samples menu, a window of its own.
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
    ASSERT_TRUE (x11_test::clickButtonAt (onScreen.x, onScreen.y, 3));
    std::optional<x11_test::WindowInfo> popup;
    app_process_test::waitForEffect (
        window->id, [&]
        {
        const auto others = otherWindows (app.getPid(), window->id);
        if (! others.empty())
            popup = others.front();
        return popup.has_value(); },
        60s);
    ASSERT_TRUE (popup.has_value()) << "the canvas menu did not open\n"
                                    << app.getOutput();
    // It opens at the click; a menu taller than the room below moves up to fit the screen.
    EXPECT_NEAR (popup->x, onScreen.x, 40);
    EXPECT_LE (popup->y, onScreen.y + 40);
    EXPECT_GE (popup->y + popup->height, onScreen.y);
    // The whole Samples menu: 35 items of at least 24 pixels.
    EXPECT_GT (popup->height, 35 * 20);

    const juce::Rectangle<int> menuArea (popup->x, popup->y, popup->width, popup->height);
    EXPECT_TRUE (app_process_test::waitUntilPainted (*popup, 60s));
    const auto area = juce::Rectangle<int> (window->x, window->y, window->width, window->height)
                          .getUnion (menuArea)
                          .getIntersection (x11_test::screenBounds());
    const auto image = x11_test::captureScreenArea (area);
    ASSERT_TRUE (image.isValid());
    const auto shot = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("sample-map").getChildFile ("canvas-context-menu.png");
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    {
        juce::FileOutputStream stream (shot);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }

    // Escape closes the menu without a choice; the selection stays.
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
    ASSERT_TRUE (x11_test::pressKeys ({ "Escape" }));
    EXPECT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return otherWindows (app.getPid(), window->id).empty(); },
        60s))
        << "Escape did not close the menu";

    // The page with its regions, its sampler and its loader goes down cleanly.
    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
