// The unsaved mark of the window's title and the prompts' keys in the running program,
// on an X server of the test's own: a fresh start is no unsaved project, also after the
// Creator tab is clicked, and quits without a question; Return presses a message's only
// button and Escape closes it; the header's File Info names the selected cell's keys
// after the middle-C setting at once; on a saved project every plan setting the project
// stores marks the title when it is edited (typed, clicked or chosen from a menu) and
// Ctrl+Q then asks, while a change of page or zoom does neither. Screenshots in
// test-output/window.

#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/CorvaneMenuBar.h"
#include "app/MainComponentLayout.h"
#include "app/MainWindowOfProcess.h"
#include "app/OneRegionProject.h"
#include "app/MenuTestSupport.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/SettingsDialogOfProcess.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "creator/CreatorView.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapLayerState.h"
#include "project/CorvaneProjectDocument.h"
#include "ui/LookTestImages.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::mainWindowTitle;
using app_process_test::waitForMainWindowTitle;
using app_process_test::writeStringsProject;
using app_process_test::otherWindows;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto deadline = 60s;
constexpr int pageTop = 42;
const juce::Point<float> sampleMapTab { 8.0f + 75.0f, 8.0f + 17.0f };
const juce::Point<float> creatorTab { 8.0f + 156.0f + 75.0f, 8.0f + 17.0f };

bool pressKeysWhenIdle (ApplicationProcess& app, const std::vector<std::string>& keys)
{
    return app_process_test::waitUntilIdle (app, deadline) && x11_test::pressKeys (keys);
}

// The area of a child of the Creator page, in the main component's design space, where
// a page of the design size built here lays it out.
template <typename Find>
juce::Rectangle<float> onCreatorPage (Find&& find)
{
    CreatorView page;
    page.setBounds (0, 0, main_component_layout::designWidth, main_component_layout::designHeight - pageTop);
    auto& child = find (page);
    return page.getLocalArea (&child, child.getLocalBounds()).toFloat().translated (0.0f, (float) pageTop);
}

juce::Rectangle<float> numberValue (CreatorAutosamplingPanel::NumberControl control)
{
    return onCreatorPage ([control] (CreatorView& page) -> juce::Component&
                          { return page.getAutosamplingPanel().getNumberEditor (control).getValueLabel(); });
}

// A point of the plan canvas at a (fractional) note and a velocity.
juce::Point<float> planPoint (float note, float velocity)
{
    CreatorView page;
    page.setBounds (0, 0, main_component_layout::designWidth, main_component_layout::designHeight - pageTop);
    auto& content = page.getPlanCanvas().getContent();
    const auto map = content.getMapArea();
    const float y = (float) map.getY() + (float) map.getHeight() * (1.0f - velocity / 128.0f);
    return page.getLocalPoint (&content, juce::Point<float> (note * content.getKeyWidth(), y)).translated (0.0f, (float) pageTop);
}

juce::Rectangle<int> onCapture (const x11_test::WindowInfo& window, juce::Rectangle<float> design)
{
    const app_process_test::MainWindowDesignSpace space { window };
    const auto topLeft = space.componentPoint (design.getTopLeft()) - juce::Point<int> (window.x, window.y);
    const auto s = space.scale();
    return { topLeft.x, topLeft.y, (int) std::lround (design.getWidth() * s), (int) std::lround (design.getHeight() * s) };
}

// One run of the program, on the test's display.
struct Program
{
    Program (const ScratchHome& scratch, juce::StringArray arguments, const std::string& display)
        : app (scratch, { std::move (arguments), {}, display })
    {
    }

    bool start (const std::string& title)
    {
        if (! app.started())
            return false;
        window = app_process_test::waitForMainWindow (app, 3 * deadline);
        return window.has_value() && waitForMainWindowTitle (app, window->id, title, deadline)
               && app_process_test::waitUntilReadyForInput (app, *window, deadline);
    }

    juce::Point<int> onScreen (juce::Point<float> design) const
    {
        return app_process_test::MainWindowDesignSpace { *window }.componentPoint (design);
    }

    bool click (juce::Point<float> design)
    {
        return app_process_test::clickToFocus (app, window->id, onScreen (design), deadline);
    }

    juce::Image captureMain()
    {
        x11_test::raiseWindow (window->id);
        return x11_test::captureWindow (window->id);
    }

    // The picture of a design-space area of the main window.
    juce::Image captureArea (juce::Rectangle<float> design)
    {
        const auto shot = captureMain();
        return shot.isValid() ? shot.getClippedImage (onCapture (*window, design)).createCopy() : juce::Image();
    }

    // A new window of the program that settles, and that `accepts` takes.
    std::optional<x11_test::WindowInfo> waitForNewWindow (const std::vector<unsigned long>& before,
                                                          const std::function<bool (const x11_test::WindowInfo&)>& accepts)
    {
        return app_process_test::waitForNewSettledWindow (app, window->id, before, deadline, accepts);
    }

    bool waitUntilGone (unsigned long id)
    {
        return app_process_test::waitForEffect (
            window->id, [&]
            {
                for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
                    if (w.id == id && w.viewable)
                        return false;
                return true; },
            deadline);
    }

    // The keys to the main window again (after a prompt or a menu closed): a click on
    // the header's logo, which nothing takes.
    bool focusMain()
    {
        return click ({ 1440.0f, 25.0f });
    }

    // Ctrl+Q: the "Unsaved Project" question when it came (and is open); none when the
    // program ended without one or nothing happened in time.
    std::optional<x11_test::WindowInfo> ctrlQ()
    {
        std::optional<x11_test::WindowInfo> prompt;
        if (! focusMain() || ! pressKeysWhenIdle (app, { "Control_L", "q" }))
            return std::nullopt;
        app_process_test::waitForEffect (
            window->id, [&]
            {
                prompt = app_process_test::findUnsavedProjectPrompt (app, window->id);
                return prompt.has_value() || app.hasExited(); },
            deadline);
        return prompt;
    }

    // "Cancel" on the "Unsaved Project" question (its right button, at 334 by 102 of
    // 460 by 132 units), and the question gone.
    bool cancelQuestion (const x11_test::WindowInfo& prompt)
    {
        const auto shown = app_process_test::waitForWindowShape (app, prompt, 460.0, 132.0, deadline);
        return shown && app_process_test::waitUntilIdle (app, deadline)
               && x11_test::clickAt (shown->x + shown->width * 334 / 460, shown->y + shown->height * 102 / 132)
               && waitUntilGone (prompt.id);
    }

    ApplicationProcess app;
    std::optional<x11_test::WindowInfo> window;
};

// A message prompt of the program: untitled, 390 by 150 units.
bool isMessagePrompt (const x11_test::WindowInfo& w)
{
    return w.title.empty() && w.height > 1 && std::abs ((double) w.width / (double) w.height / (390.0 / 150.0) - 1.0) < 0.02;
}

} // namespace

TEST (UnsavedMarkProcess, AFreshStartIsNoUnsavedProjectReturnAndEscapeCloseAMessageAndFileInfoFollowsMiddleC)
{
    // The pages built here (to find their controls) need a display of this process's own.
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";
    juce::Desktop::getInstance().getDisplays();

    const PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-unsaved-fresh");
    Program program (scratch, {}, server.getName());
    const std::string freshTitle = "New Project - Corvane";
    ASSERT_TRUE (program.start (freshTitle)) << program.app.describe() << "\n"
                                             << mainWindowTitle (program.app) << "\n"
                                             << program.app.getOutput();
    auto& app = program.app;

    // The Creator tab shows another page of the same project: nothing to save.
    ASSERT_TRUE (program.click (creatorTab)) << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline));
    EXPECT_EQ (mainWindowTitle (app), freshTitle) << "showing the Creator marked a new project";

    // The File Info of the first cell (keys 36 to 39) in the header, before and after
    // the middle-C setting changes from C4 to C3: the names change at once, and show
    // what selecting the cell again shows.
    const auto fileInfo = main_component_layout::computeDesignBounds().projectInfoDisplay.toFloat();
    const auto before = program.captureArea (fileInfo);
    ASSERT_TRUE (before.isValid());
    app_process_test::writeScreenshot (before, "window", "file-info-middle-c4.png");
    const auto openSettingsAndChooseC3 = [&]
    {
        const auto centres = menu_test::titleCentres();
        const app_process_test::MainWindowDesignSpace space { *program.window };
        const auto& title = centres[(size_t) corvane::menu_bar::optionsMenu];
        const auto scale = space.scale();
        const auto left = (float) program.window->x
                          + ((float) program.window->width - (float) CorvaneMainWindow::designWidth * scale) / 2.0f;
        auto others = app_process_test::otherWindowIds (app.getPid(), program.window->id);
        x11_test::raiseWindow (program.window->id);
        if (! app_process_test::waitUntilIdle (app, deadline)
            || ! x11_test::clickAt ((int) std::lround (left + title.x * scale), program.window->y + (int) std::lround (title.y * scale)))
            return false;
        const auto menu = program.waitForNewWindow (others, {});
        if (! menu)
            return false;
        x11_test::raiseWindow (menu->id);
        if (! app_process_test::waitUntilIdle (app, deadline) || ! x11_test::clickAt (menu->x + menu->width / 2, menu->y + menu->height / 2, 300))
            return false;
        const auto shown = app_process_test::waitForWindowTitled (app, "Settings", deadline);
        if (! shown)
            return false;
        const auto dialog = app_process_test::waitForTitledPromptShape (app, *shown, 980.0, 680.0, deadline);
        if (! dialog)
            return false;
        const auto clickInDialog = [&] (juce::Point<float> design)
        {
            x11_test::raiseWindow (dialog->id);
            const auto seen = app_process_test::viewableWindow (app.getPid(), dialog->id);
            if (! seen || ! app_process_test::waitUntilIdle (app, deadline))
                return false;
            const auto now = app_process_test::titledPromptContent (*seen, 980.0);
            const float s = (float) now.width / 980.0f;
            return x11_test::clickAt (now.x + juce::roundToInt (design.x * s), now.y + juce::roundToInt (design.y * s), 200);
        };
        // The Interface tab, then its "Note 60" combo box (page at (8, 48), the box at
        // (156, 16) of the page) and the menu's second item, "Yamaha C3".
        if (! clickInDialog (settings_process_test::tabButton (2).getCentre()))
            return false;
        if (! app_process_test::waitUntilIdle (app, deadline))
            return false;
        others = app_process_test::otherWindowIds (app.getPid(), program.window->id);
        if (! clickInDialog ({ 8.0f + 156.0f + 60.0f, 48.0f + 30.0f }))
            return false;
        const auto choices = program.waitForNewWindow (others, [&] (const x11_test::WindowInfo& w)
                                                       { return w.id != dialog->id; });
        if (! choices)
            return false;
        x11_test::raiseWindow (choices->id);
        if (! app_process_test::waitUntilIdle (app, deadline)
            || ! x11_test::clickAt (choices->x + choices->width / 2, choices->y + choices->height * 3 / 4, 300))
            return false;
        if (! app_process_test::waitUntilIdle (app, deadline) || ! x11_test::requestClose (dialog->id))
            return false;
        return program.waitUntilGone (dialog->id);
    };
    // The choice is made through a pop-up menu of the dialog, whose click can be lost on
    // a loaded machine (the menu is read as it opens): the gesture is made again, at
    // most twice more, while the File Info still shows C4. Once C3 is chosen the names
    // must change; choosing C3 again changes nothing more, so a display that does not
    // follow the setting still fails.
    juce::Image after;
    bool followed = false;
    for (int attempt = 0; attempt < 3 && ! followed; ++attempt)
    {
        ASSERT_TRUE (openSettingsAndChooseC3()) << app.getOutput();
        followed = app_process_test::waitForEffect (
            program.window->id, [&]
            {
                after = program.captureArea (fileInfo);
                return after.isValid() && ! look_test::imagesEqual (after, before); },
            attempt < 2 ? 20s : deadline);
    }
    ASSERT_TRUE (followed) << "the File Info kept the old note names after the middle-C setting changed";
    app_process_test::writeScreenshot (after, "window", "file-info-middle-c3.png");
    // Another cell and the first one again: the display shows what it showed at once.
    ASSERT_TRUE (program.click (planPoint (42.0f, 25.0f)));
    ASSERT_TRUE (program.click (planPoint (38.0f, 25.0f)));
    juce::Image reselected;
    EXPECT_TRUE (app_process_test::waitForEffect (
        program.window->id, [&]
        {
            reselected = program.captureArea (fileInfo);
            return look_test::imagesEqual (reselected, after); },
        deadline))
        << "the File Info right after the change differs from the one the cell shows when selected again";
    EXPECT_EQ (mainWindowTitle (app), freshTitle) << "a setting of the program marked the project";

    // "Create" without an instrument: the message "Load an instrument first." with its
    // one button, "OK". Return presses it; the second time Escape closes it.
    const auto create = onCreatorPage ([] (CreatorView& page) -> juce::Component&
                                       { return page.getCreateButtonPanel().getCreateButton(); })
                            .getCentre();
    for (const auto* key : { "Return", "Escape" })
    {
        const auto others = app_process_test::otherWindowIds (app.getPid(), program.window->id);
        ASSERT_TRUE (program.click (create)) << app.getOutput();
        const auto prompt = program.waitForNewWindow (others, isMessagePrompt);
        ASSERT_TRUE (prompt.has_value()) << "Create without an instrument showed no message\n"
                                         << app.getOutput();
        ASSERT_TRUE (app_process_test::waitUntilPainted (*prompt, deadline));

        // The message as drawn: its title and its sentence in light text, the button's
        // text below them.
        const double scale = prompt->height / 150.0;
        juce::Image shot;
        const bool drawn = waitUntil ([&]
                                      {
            x11_test::raiseWindow (prompt->id);
            shot = x11_test::captureWindow (prompt->id);
            return shot.isValid() && app_process_test::lightColumns (shot, (int) (14 * scale), (int) (36 * scale)).first >= 0
                   && app_process_test::lightColumns (shot, (int) (44 * scale), (int) (98 * scale)).first >= 0
                   && app_process_test::lightColumns (shot, (int) (106 * scale), (int) (134 * scale)).first >= 0; },
                                      deadline);
        app_process_test::writeScreenshot (shot, "window", juce::String ("create-samples-message-before-") + key + ".png");
        EXPECT_TRUE (drawn) << "the message's title, sentence and button are not drawn";

        ASSERT_TRUE (pressKeysWhenIdle (app, { key }));
        EXPECT_TRUE (program.waitUntilGone (prompt->id)) << key << " did not close the message";
        EXPECT_FALSE (app.hasExited());
    }

    // Nothing was edited: Ctrl+Q ends the program without a question.
    EXPECT_EQ (mainWindowTitle (app), freshTitle);
    const auto question = program.ctrlQ();
    EXPECT_FALSE (question.has_value()) << "Ctrl+Q asked about a new project nobody edited";
    if (question)
    {
        ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, program.window->id, deadline));
    }
    ASSERT_TRUE (app.waitForExit (deadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}

TEST (UnsavedMarkProcess, EveryStoredPlanSettingMarksASavedProjectAndQuitAsksWhileViewChangesDoNeither)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";
    juce::Desktop::getInstance().getDisplays();

    const PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-unsaved-plan");
    const auto project = writeStringsProject (scratch, 48, 72);
    Program program (scratch, { project.getFullPathName() }, server.getName());
    const std::string clean = "Strings - Corvane", marked = "*Strings - Corvane";
    ASSERT_TRUE (program.start (clean)) << program.app.describe() << "\n"
                                        << mainWindowTitle (program.app) << "\n"
                                        << program.app.getOutput();
    auto& app = program.app;

    // The view: the Creator page shown, zoomed in and out. No mark, and Ctrl+Q would
    // not ask (the mark and the question come from one comparison, made now).
    ASSERT_TRUE (program.click (creatorTab));
    ASSERT_TRUE (program.click (sampleMapTab));
    ASSERT_TRUE (program.click (creatorTab));
    for (const auto& keys : std::vector<std::vector<std::string>> { { "t" }, { "Shift_L", "t" } })
        ASSERT_TRUE (pressKeysWhenIdle (app, keys));
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline));
    EXPECT_EQ (mainWindowTitle (app), clean) << "a change of page or zoom marked the project";

    // One edit of a stored plan setting: it marks the title, Ctrl+Q asks ("Cancel"
    // keeps the program), and Ctrl+S saves it in place, which clears the mark.
    const auto expectMarksAndAsks = [&] (const std::string& what, const std::function<bool()>& edit)
    {
        ASSERT_TRUE (edit()) << what << ": the edit could not be made\n"
                             << app.getOutput();
        EXPECT_TRUE (waitForMainWindowTitle (app, program.window->id, marked, deadline)) << what << " left the title unmarked: " << mainWindowTitle (app);
        const auto question = program.ctrlQ();
        ASSERT_TRUE (question.has_value()) << what << ": Ctrl+Q did not ask\n"
                                           << app.getOutput();
        ASSERT_TRUE (program.cancelQuestion (*question)) << what;
        ASSERT_TRUE (program.focusMain() && pressKeysWhenIdle (app, { "Control_L", "s" }));
        ASSERT_TRUE (waitForMainWindowTitle (app, program.window->id, clean, deadline)) << what << ": Ctrl+S left " << mainWindowTitle (app);
    };

    // A number typed into its editor: a click opens it, Return takes the text.
    using Control = CreatorAutosamplingPanel::NumberControl;
    const auto typeNumber = [&] (Control control, const std::string& text)
    {
        return [&, control, text]
        {
            if (! program.click (numberValue (control).getCentre()) || ! pressKeysWhenIdle (app, { "Control_L", "a" }))
                return false;
            for (const auto c : text)
                if (! pressKeysWhenIdle (app, { c == '.' ? std::string ("period") : c == '-' ? std::string ("minus")
                                                                                             : std::string (1, c) }))
                    return false;
            return pressKeysWhenIdle (app, { "Return" });
        };
    };
    // A combo box of the panel: its menu opens, and the item below the one chosen is
    // taken (the menus list two or three items, the first chosen).
    const auto chooseNext = [&] (std::function<juce::ComboBox&(CreatorAutosamplingPanel&)> combo, int items)
    {
        return [&, combo, items]
        {
            const auto area = onCreatorPage ([&] (CreatorView& page) -> juce::Component&
                                             { return combo (page.getAutosamplingPanel()); });
            const auto others = app_process_test::otherWindowIds (app.getPid(), program.window->id);
            if (! program.click (area.getCentre()))
                return false;
            const auto menu = program.waitForNewWindow (others, {});
            if (! menu)
                return false;
            x11_test::raiseWindow (menu->id);
            return app_process_test::waitUntilIdle (app, deadline)
                   && x11_test::clickAt (menu->x + menu->width / 2, menu->y + menu->height * 3 / (2 * items), 300)
                   && program.waitUntilGone (menu->id);
        };
    };

    expectMarksAndAsks ("From 36 to 48", typeNumber (Control::from, "48"));
    expectMarksAndAsks ("To 95 to 84", typeNumber (Control::to, "84"));
    expectMarksAndAsks ("Layers 4 to 3", typeNumber (Control::layers, "3"));
    expectMarksAndAsks ("Round Robin Count 1 to 3", typeNumber (Control::count, "3"));
    expectMarksAndAsks ("Note Step 4 to 6", typeNumber (Control::noteStep, "6"));
    expectMarksAndAsks ("Curve 25 to 40", typeNumber (Control::curve, "40"));
    expectMarksAndAsks ("Length 7.0 to 3.0", typeNumber (Control::length, "3.0"));
    expectMarksAndAsks ("Capture Release on", [&]
                        {
        const auto toggle = onCreatorPage ([] (CreatorView& page) -> juce::Component&
                                           { return page.getAutosamplingPanel().getReleaseToggle(); });
        return program.click ({ toggle.getX() + 10.0f, toggle.getCentreY() }); });
    expectMarksAndAsks ("Threshold -80 to -60", typeNumber (Control::threshold, "-60"));
    expectMarksAndAsks ("Bit depth 16 to 24", chooseNext ([] (CreatorAutosamplingPanel& p) -> juce::ComboBox&
                                                          { return p.getBitDepthCombo(); },
                                                          3));
    expectMarksAndAsks ("Note order", chooseNext ([] (CreatorAutosamplingPanel& p) -> juce::ComboBox&
                                                  { return p.getNoteOrderCombo(); },
                                                  2));
    expectMarksAndAsks ("Velocity order", chooseNext ([] (CreatorAutosamplingPanel& p) -> juce::ComboBox&
                                                      { return p.getVelocityOrderCombo(); },
                                                      2));
    app_process_test::writeScreenshot (program.captureMain(), "window", "plan-settings-edited-and-saved.png");

    // The file holds every edit.
    CorvaneProjectDocument::Data saved;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (project, saved, error)) << error;
    const auto& plan = saved.creator.planSettings;
    EXPECT_EQ (plan.startMidiNote, 48);
    EXPECT_EQ (plan.endMidiNote, 84);
    EXPECT_EQ (plan.velocityLayers, 3);
    EXPECT_EQ (plan.roundRobinCount, 3);
    EXPECT_EQ (plan.noteStep, 6);
    EXPECT_EQ (plan.velocityCurveAmount, 40);
    EXPECT_DOUBLE_EQ (plan.noteLengthSeconds, 3.0);
    EXPECT_TRUE (plan.captureRelease);
    EXPECT_EQ (plan.releaseThresholdDb, -60);
    EXPECT_EQ (plan.fileBitRate, 24);
    EXPECT_EQ (plan.noteCaptureDirection, 1);
    EXPECT_EQ (plan.velocityCaptureDirection, 1);

    // Saved: Ctrl+Q ends the program without a question.
    EXPECT_FALSE (program.ctrlQ().has_value()) << "Ctrl+Q asked about a saved project";
    ASSERT_TRUE (app.waitForExit (deadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}

namespace
{
// Options > Settings by clicks on the menu: the dialog once it has its design shape.
std::optional<x11_test::WindowInfo> openSettings (Program& program)
{
    auto& app = program.app;
    const auto centres = menu_test::titleCentres();
    const app_process_test::MainWindowDesignSpace space { *program.window };
    const auto& title = centres[(size_t) corvane::menu_bar::optionsMenu];
    const auto scale = space.scale();
    const auto left = (float) program.window->x + ((float) program.window->width - (float) CorvaneMainWindow::designWidth * scale) / 2.0f;
    const auto others = app_process_test::otherWindowIds (app.getPid(), program.window->id);
    x11_test::raiseWindow (program.window->id);
    if (! app_process_test::waitUntilIdle (app, deadline)
        || ! x11_test::clickAt ((int) std::lround (left + title.x * scale), program.window->y + (int) std::lround (title.y * scale)))
        return std::nullopt;
    const auto menu = program.waitForNewWindow (others, {});
    if (! menu)
        return std::nullopt;
    x11_test::raiseWindow (menu->id);
    if (! app_process_test::waitUntilIdle (app, deadline) || ! x11_test::clickAt (menu->x + menu->width / 2, menu->y + menu->height / 2, 300))
        return std::nullopt;
    const auto shown = app_process_test::waitForWindowTitled (app, "Settings", deadline);
    if (! shown)
        return std::nullopt;
    return app_process_test::waitForTitledPromptShape (app, *shown, 980.0, 680.0, deadline);
}

// A click at a point of the Settings dialog's 980 by 680 design space.
bool clickInSettings (Program& program, const x11_test::WindowInfo& dialog, juce::Point<float> design)
{
    x11_test::raiseWindow (dialog.id);
    const auto seen = app_process_test::viewableWindow (program.app.getPid(), dialog.id);
    if (! seen || ! app_process_test::waitUntilIdle (program.app, deadline))
        return false;
    const auto now = app_process_test::titledPromptContent (*seen, 980.0);
    const float s = (float) now.width / 980.0f;
    return x11_test::clickAt (now.x + juce::roundToInt (design.x * s), now.y + juce::roundToInt (design.y * s), 200);
}
} // namespace

// What the user did not change does not change the project: every tab of the Settings
// dialog opened and the dialog closed leaves a new project unmarked, and Ctrl+Q ends
// the program without a question; on a saved project whose plan starts a whole number
// of steps away from its anchor, Note Step 4 -> 6 marks the title and 6 -> 4 clears it.
TEST (UnsavedMarkProcess, SettingsTabsAndANoteStepSetBackLeaveTheProjectUnmarked)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";
    juce::Desktop::getInstance().getDisplays();

    const PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-unsaved-settings");
    {
        Program program (scratch, {}, server.getName());
        const std::string freshTitle = "New Project - Corvane";
        ASSERT_TRUE (program.start (freshTitle)) << program.app.describe() << "\n"
                                                 << mainWindowTitle (program.app) << "\n"
                                                 << program.app.getOutput();
        auto& app = program.app;

        const auto dialog = openSettings (program);
        ASSERT_TRUE (dialog.has_value()) << "Options > Settings showed no dialog\n"
                                         << app.getOutput();
        for (int tab = 0; tab < 4; ++tab)
        {
            ASSERT_TRUE (clickInSettings (program, *dialog, settings_process_test::tabButton (tab).getCentre())) << tab;
            ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline));
            EXPECT_EQ (mainWindowTitle (app), freshTitle) << "Settings tab " << tab << " marked a new project";
        }
        ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline) && x11_test::requestClose (dialog->id));
        ASSERT_TRUE (program.waitUntilGone (dialog->id));
        ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline));
        EXPECT_EQ (mainWindowTitle (app), freshTitle) << "the Settings dialog marked a new project";

        const auto question = program.ctrlQ();
        EXPECT_FALSE (question.has_value()) << "Ctrl+Q asked after the Settings dialog on a new project";
        if (question)
        {
            ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, program.window->id, deadline));
        }
        ASSERT_TRUE (app.waitForExit (deadline)) << app.getOutput();
    }

    const auto project = writeStringsProject (scratch, 48, 72);
    Program program (scratch, { project.getFullPathName() }, server.getName());
    const std::string clean = "Strings - Corvane", marked = "*Strings - Corvane";
    ASSERT_TRUE (program.start (clean)) << program.app.describe() << "\n"
                                        << mainWindowTitle (program.app) << "\n"
                                        << program.app.getOutput();
    auto& app = program.app;
    ASSERT_TRUE (program.click (creatorTab));

    using Control = CreatorAutosamplingPanel::NumberControl;
    const auto typeNumber = [&] (Control control, const std::string& text)
    {
        if (! program.click (numberValue (control).getCentre()) || ! pressKeysWhenIdle (app, { "Control_L", "a" }))
            return false;
        for (const auto c : text)
            if (! pressKeysWhenIdle (app, { std::string (1, c) }))
                return false;
        return pressKeysWhenIdle (app, { "Return" });
    };

    // The plan starts at 48, three steps of 4 and two of 6 above its anchor 36; saved so.
    ASSERT_TRUE (typeNumber (Control::from, "48"));
    ASSERT_TRUE (waitForMainWindowTitle (app, program.window->id, marked, deadline)) << mainWindowTitle (app);
    ASSERT_TRUE (program.focusMain() && pressKeysWhenIdle (app, { "Control_L", "s" }));
    ASSERT_TRUE (waitForMainWindowTitle (app, program.window->id, clean, deadline)) << mainWindowTitle (app);

    ASSERT_TRUE (typeNumber (Control::noteStep, "6"));
    EXPECT_TRUE (waitForMainWindowTitle (app, program.window->id, marked, deadline)) << "Note Step 6: " << mainWindowTitle (app);
    ASSERT_TRUE (typeNumber (Control::noteStep, "4"));
    EXPECT_TRUE (waitForMainWindowTitle (app, program.window->id, clean, deadline)) << "Note Step back to 4: " << mainWindowTitle (app);
    app_process_test::writeScreenshot (program.captureMain(), "window", "note-step-set-back.png");

    const auto question = program.ctrlQ();
    EXPECT_FALSE (question.has_value()) << "Ctrl+Q asked after Note Step was set back";
    if (question)
    {
        ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, program.window->id, deadline));
    }
    ASSERT_TRUE (app.waitForExit (deadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
