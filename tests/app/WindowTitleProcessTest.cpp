#include "MainWindowOfProcess.h"
#include "app/OneRegionProject.h"
#include "app/CorvaneMainWindow.h"
#include "creator/CreatorView.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "ScopedEnvironment.h"
#include "X11TestInput.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapLayerState.h"
#include "project/CorvaneProjectDocument.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::mainWindowTitle;
using app_process_test::writeStringsProject;
using app_process_test::waitForMainWindowTitle;

// The window's title and File > Quit in the running application: a project opened
// from the command line is named in the title without the unsaved mark, a click on a
// region and Select All leave it so and Ctrl+Q quits at once; after an edit the title
// carries the mark and Ctrl+Q asks about the unsaved work first. Every key and click
// is sent once; what it does is waited for with a deadline.
namespace
{
const std::string cleanTitle = "Strings - Corvane";
const std::string unsavedTitle = "*Strings - Corvane";

// Waits up to 60 s for what an input sent to the window does. JUCE 7 may hold an X
// event in Xlib's queue until more traffic arrives: the wait nudges the window's event
// loop (an ignored client message), never sends the input again.
template <typename Condition>
bool waitForEffect (unsigned long window, Condition&& condition)
{
    return app_process_test::waitForEffect (window, condition, 60s);
}

// Sends the keys once the program has handled everything before them.
bool pressKeysWhenIdle (ApplicationProcess& app, const std::vector<std::string>& keys)
{
    return app_process_test::waitUntilIdle (app, 60s) && x11_test::pressKeys (keys);
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto shot = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("page").getChildFile (name);
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    if (juce::FileOutputStream stream (shot); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

// Opens the project, clicks on its region and selects all: the map's selection
// changes, nothing else.
void openAndSelect (ApplicationProcess& app, x11_test::WindowInfo& window)
{
    const auto shown = app_process_test::waitForMainWindow (app, 30s);
    ASSERT_TRUE (shown.has_value()) << app.describe() << "\n"
                                    << app.getOutput();
    window = *shown;
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 1", 30s)) << app.getOutput();
    ASSERT_TRUE (waitForMainWindowTitle (app, window.id, cleanTitle, 60s)) << mainWindowTitle (app);
    // Started up: the audio start-up posted after the window opened has run, and the
    // window has painted.
    ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, window, 60s)) << app.getOutput();

    // The click lands on the canvas (the region covers the whole map) and gives the
    // window the keys.
    ASSERT_TRUE (app_process_test::clickToFocus (app, window.id, { window.x + window.width * 3 / 10, window.y + window.height * 3 / 10 }, 60s))
        << app.getOutput();
    ASSERT_TRUE (pressKeysWhenIdle (app, { "Control_L", "a" }));
    ASSERT_TRUE (waitForEffect (window.id, [&]
                                { return app.getOutput().contains ("sample-map selected: 1"); }))
        << app.getOutput();
}
} // namespace

TEST (WindowTitleProcess, TheTitleNamesTheProjectAndCtrlQAsksOnlyAfterAnEditOnADisplayOfItsOwn)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-window-title");
    const auto project = writeStringsProject (scratch, 0, 127);
    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    const ApplicationProcess::Options withProject { { project.getFullPathName() }, {}, {} };

    // 1. Opened and clicked: no mark, and Ctrl+Q quits without a question.
    {
        ApplicationProcess app (scratch, withProject);
        ASSERT_TRUE (app.started()) << app.spawnErrorText();
        x11_test::WindowInfo window;
        openAndSelect (app, window);
        if (HasFatalFailure())
            return;
        // The selection changed, the title did not.
        EXPECT_EQ (mainWindowTitle (app), cleanTitle);

        ASSERT_TRUE (pressKeysWhenIdle (app, { "Control_L", "q" }));
        ASSERT_TRUE (waitForEffect (window.id, [&]
                                    { return app.waitForExit (100ms); }))
            << "Ctrl+Q on a clean project did not quit\n"
            << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                        << app.getOutput();
    }

    // 2. An edit (Delete) marks the title; Ctrl+Q then asks, and "No" quits.
    {
        ApplicationProcess app (scratch, withProject);
        ASSERT_TRUE (app.started()) << app.spawnErrorText();
        x11_test::WindowInfo window;
        openAndSelect (app, window);
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (pressKeysWhenIdle (app, { "Delete" }));
        ASSERT_TRUE (waitForEffect (window.id, [&]
                                    { return app.getOutput().contains ("sample-map regions: 0"); }))
            << app.getOutput();
        ASSERT_TRUE (waitForMainWindowTitle (app, window.id, unsavedTitle, 60s)) << mainWindowTitle (app);

        ASSERT_TRUE (pressKeysWhenIdle (app, { "Control_L", "q" }));
        std::optional<x11_test::WindowInfo> prompt;
        ASSERT_TRUE (waitForEffect (window.id, [&]
                                    {
            const auto others = app_process_test::otherWindows (app.getPid(), window.id);
            if (others.size() == 1 && others.front().title.empty())
                prompt = others.front();
            return prompt.has_value(); }))
            << "Ctrl+Q on an unsaved project asked nothing\n"
            << app.getOutput();
        EXPECT_FALSE (app.hasExited());

        // The question as drawn: the title and the message in light text on the
        // prompt's face, the message as wide as its text in the prompt's font.
        ASSERT_TRUE (app_process_test::waitUntilPainted (*prompt, 60s));
        const double scale = prompt->height / 132.0;
        const auto fitsText = [&] (const juce::Image& shot)
        {
            const auto title = app_process_test::lightColumns (shot, (int) (10 * scale), (int) (30 * scale));
            const auto message = app_process_test::lightColumns (shot, (int) (36 * scale), (int) (80 * scale));
            const float messageWidth = juce::Font (14.0f).getStringWidthFloat ("Do you want to save the existing project?");
            const float titleWidth = juce::Font (18.0f, juce::Font::bold).getStringWidthFloat ("Unsaved Project");
            const auto near = [] (int measured, double expected)
            { return std::abs (measured - expected) <= expected * 0.2 + 4; };
            return title.first >= 0 && message.first >= 0 && title.first < 25 * scale && message.first < 25 * scale
                   && near (message.second - message.first + 1, messageWidth * scale)
                   && near (title.second - title.first + 1, titleWidth * scale);
        };
        juce::Image shot;
        const bool drawn = app_process_test::waitUntil ([&]
                                                        {
            shot = x11_test::captureWindow (prompt->id);
            return shot.isValid() && fitsText (shot); },
                                                        60s);
        if (shot.isValid())
            writePng (shot, "unsaved-project-on-quit.png");
        EXPECT_TRUE (drawn) << "the question's text is not drawn as expected (see page/unsaved-project-on-quit.png)";

        // "No": the application quits without saving.
        ASSERT_TRUE (app_process_test::answerUnsavedProjectPromptNo (app, *prompt, 60s));
        ASSERT_TRUE (waitForEffect (window.id, [&]
                                    { return app.waitForExit (100ms); }))
            << "\"No\" did not quit\n"
            << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                        << app.getOutput();
    }

    // Nothing was saved: the project still holds its region.
    CorvaneProjectDocument::Data data;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (project, data, error)) << error;
    EXPECT_EQ (data.sampleMap.regions.size(), 1);
}

namespace
{
// The page tabs in the main component's design space.
const juce::Point<float> sampleMapTabCentre { 8.0f + 75.0f, 8.0f + 17.0f };
const juce::Point<float> creatorTabCentre { 8.0f + 156.0f + 75.0f, 8.0f + 17.0f };

// A point of the Creator page's plan canvas at a (fractional) note and a velocity, in
// the main component's design space (the page is laid out at 1500 by 964 below the
// 42-unit header), where a page of the same size built here lays it out.
juce::Point<float> creatorCanvasPoint (float note, float velocity)
{
    CreatorView page;
    page.setBounds (0, 0, 1500, 964);
    auto& content = page.getPlanCanvas().getContent();
    const auto map = content.getMapArea();
    const float y = (float) map.getY() + (float) map.getHeight() * (1.0f - velocity / 128.0f);
    return page.getLocalPoint (&content, juce::Point<float> (note * content.getKeyWidth(), y)).translated (0.0f, 42.0f);
}

// Starts the program on the project and waits until it shows it unmarked and takes input.
void startOnProject (ApplicationProcess& app, x11_test::WindowInfo& window)
{
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto shown = app_process_test::waitForMainWindow (app, 30s);
    ASSERT_TRUE (shown.has_value()) << app.describe() << "\n"
                                    << app.getOutput();
    window = *shown;
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 1", 30s)) << app.getOutput();
    ASSERT_TRUE (waitForMainWindowTitle (app, window.id, cleanTitle, 60s)) << mainWindowTitle (app);
    ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, window, 60s)) << app.getOutput();
}

bool clickDesign (ApplicationProcess& app, const x11_test::WindowInfo& window, juce::Point<float> design)
{
    return app_process_test::clickToFocus (app, window.id, app_process_test::MainWindowDesignSpace { window }.componentPoint (design), 60s);
}

// Ctrl+Q once: the program must end without asking.
void expectCtrlQQuitsAtOnce (ApplicationProcess& app, const x11_test::WindowInfo& window, const char* after)
{
    ASSERT_TRUE (pressKeysWhenIdle (app, { "Control_L", "q" }));
    ASSERT_TRUE (waitForEffect (window.id, [&]
                                { return app.waitForExit (100ms) || app_process_test::findUnsavedProjectPrompt (app, window.id).has_value(); }))
        << after << ": Ctrl+Q did nothing\n"
        << app.getOutput();
    EXPECT_FALSE (app_process_test::findUnsavedProjectPrompt (app, window.id).has_value()) << after << ": Ctrl+Q asked about unsaved work";
    if (! app.hasExited())
    {
        EXPECT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window.id, 60s));
    }
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
} // namespace

// One notion of unsaved: clicking each page and zooming change only the view, so the
// title stays unmarked and Ctrl+Q quits at once; a plan edit (a Creator cell deleted)
// marks the title and Ctrl+Q asks.
TEST (WindowTitleProcess, PagesAndZoomLeaveTheProjectCleanAndAPlanEditMarksItAndAsks)
{
    // The Creator page laid out here (to find its canvas) needs a display of this
    // process's own, made now on the display it was started on, never on the server
    // below, which ends before the process does.
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";
    juce::Desktop::getInstance().getDisplays();

    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-window-title-view");
    const auto project = writeStringsProject (scratch, 0, 127);
    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    const ApplicationProcess::Options withProject { { project.getFullPathName() }, {}, {} };

    // 1. Each page clicked, then Ctrl+Q.
    {
        ApplicationProcess app (scratch, withProject);
        x11_test::WindowInfo window;
        startOnProject (app, window);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (clickDesign (app, window, creatorTabCentre)) << app.getOutput();
        ASSERT_TRUE (clickDesign (app, window, sampleMapTabCentre)) << app.getOutput();
        ASSERT_TRUE (clickDesign (app, window, creatorTabCentre)) << app.getOutput();
        ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
        EXPECT_EQ (mainWindowTitle (app), cleanTitle);
        expectCtrlQQuitsAtOnce (app, window, "pages clicked");
    }

    // 2. Zoomed with T, Shift+T and Ctrl+Shift+T, then Ctrl+Q.
    {
        ApplicationProcess app (scratch, withProject);
        x11_test::WindowInfo window;
        startOnProject (app, window);
        if (HasFatalFailure())
            return;
        // A click on the canvas (on the region; selecting marks nothing) gives the window the keys.
        ASSERT_TRUE (clickDesign (app, window, { 450.0f, 300.0f })) << app.getOutput();
        ASSERT_TRUE (pressKeysWhenIdle (app, { "t" }));
        ASSERT_TRUE (pressKeysWhenIdle (app, { "Shift_L", "t" }));
        ASSERT_TRUE (pressKeysWhenIdle (app, { "Control_L", "Shift_L", "t" }));
        ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
        EXPECT_EQ (mainWindowTitle (app), cleanTitle);
        expectCtrlQQuitsAtOnce (app, window, "zoomed");
    }

    // 3. A plan edit: a Creator cell selected and deleted marks the title; Ctrl+Q asks.
    {
        ApplicationProcess app (scratch, withProject);
        x11_test::WindowInfo window;
        startOnProject (app, window);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (clickDesign (app, window, creatorTabCentre)) << app.getOutput();
        ASSERT_TRUE (clickDesign (app, window, creatorCanvasPoint (42.5f, 25.0f))) << app.getOutput();
        ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
        EXPECT_EQ (mainWindowTitle (app), cleanTitle) << "selecting a cell marked the project";
        ASSERT_TRUE (pressKeysWhenIdle (app, { "Delete" }));
        ASSERT_TRUE (waitForMainWindowTitle (app, window.id, unsavedTitle, 60s)) << mainWindowTitle (app);

        ASSERT_TRUE (pressKeysWhenIdle (app, { "Control_L", "q" }));
        std::optional<x11_test::WindowInfo> prompt;
        ASSERT_TRUE (waitForEffect (window.id, [&]
                                    {
            prompt = app_process_test::findUnsavedProjectPrompt (app, window.id);
            return prompt.has_value() || app.hasExited(); }))
            << app.getOutput();
        ASSERT_TRUE (prompt.has_value()) << "Ctrl+Q after a plan edit did not ask\n"
                                         << app.getOutput();
        ASSERT_TRUE (app_process_test::answerUnsavedProjectPromptNo (app, *prompt, 60s));
        ASSERT_TRUE (waitForEffect (window.id, [&]
                                    { return app.waitForExit (100ms); }))
            << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                        << app.getOutput();
    }
}
