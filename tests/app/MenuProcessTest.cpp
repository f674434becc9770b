// The menus in the running program: each of the seven menus opened with a click
// on its title in the real window (a screenshot of each in test-output/menus), and
// the About dialog opened through its Help item and closed with its button.
//
// The clicks move a display's one pointer, which every program on that display
// follows (JUCE closes an open menu when the button goes down outside it), so the
// test runs the program on an X server of its own.

#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/CorvaneMenuBar.h"
#include "app/MainMenuLookAndFeel.h"
#include "app/MainWindowOfProcess.h"
#include "app/MenuTestSupport.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestWindows.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <poll.h>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::hasDisplay;
using app_process_test::otherWindows;
using app_process_test::waitUntil;
using app_process_test::PrivateXServer;
using namespace std::chrono_literals;

void writePng (const juce::Image& image, const juce::String& name)
{
    app_process_test::writeScreenshot (image, "menus", name);
}

// Each wait ends as soon as what it waits for is seen; the deadlines are long enough
// that only a program that has stopped answering reaches them, also when a loaded
// machine (or a sanitizer build) makes every step many times slower.
constexpr auto answerDeadline = 60s;

// Waits until the window shows something other than black in its middle row, that
// is until it has painted.
bool waitUntilPainted (const x11_test::WindowInfo& window)
{
    return waitUntil ([&]
                      { return x11_test::hasPainted ({ window.x, window.y, window.width, window.height }); },
                      answerDeadline);
}

using MenuProcess = testing::Test;

TEST_F (MenuProcess, FocusEveryMenuOpensInTheWindowAndHelpOpensAbout)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    // This process's own windowing connects to the display DISPLAY names when it is
    // first used, which must be the display the test run started on, not the
    // private one that ends with the test.
    juce::Desktop::getInstance().getDisplays();
    const auto centres = menu_test::titleCentres();

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    ScratchHome scratch ("corvane-menus");
    ApplicationProcess app (scratch, { {}, {}, server.getName() });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();

    const auto window = app_process_test::waitForMainWindow (app, 3 * answerDeadline);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();

    // Once the menu bar has painted.
    ASSERT_TRUE (waitUntil ([&]
                            {
        const auto shot = x11_test::captureWindow (window->id);
        return shot.isValid() && shot.getPixelAt (3, 3) == juce::Colour (0xff1e1e1eu); },
                            answerDeadline));
    ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, *window, answerDeadline)) << app.getOutput();

    // The content is scaled as a whole and centred horizontally.
    const auto scale = juce::jmin ((float) window->width / (float) CorvaneMainWindow::designWidth,
                                   (float) window->height / (float) CorvaneMainWindow::designHeight);
    const auto left = (float) window->x + ((float) window->width - (float) CorvaneMainWindow::designWidth * scale) / 2.0f;
    const auto titleOnScreen = [&] (int index)
    {
        return juce::Point<int> ((int) std::lround (left + centres[(size_t) index].x * scale),
                                 window->y + (int) std::lround (centres[(size_t) index].y * scale));
    };
    // A spot in the main component well away from the menus, where a click closes them.
    const juce::Point<int> away (window->x + window->width - 40, window->y + window->height - 40);

    // Each click waits until the program has handled what came before it: a click on a
    // title while the menu bar still closes the last menu is ignored, and a second
    // click on a title whose menu is still opening closes it again.
    const auto clickWhenIdle = [&] (juce::Point<int> where, int settleMs)
    {
        return app_process_test::waitUntilIdle (app, answerDeadline) && x11_test::clickAt (where.x, where.y, settleMs);
    };

    // Opens a menu with one click on its title; the menu is a window of its own.
    const auto openMenu = [&] (int index) -> std::optional<x11_test::WindowInfo>
    {
        std::optional<x11_test::WindowInfo> popup;
        x11_test::raiseWindow (window->id);
        if (! clickWhenIdle (titleOnScreen (index), 150))
            return popup;
        app_process_test::waitForEffect (
            window->id, [&]
            {
            const auto others = otherWindows (app.getPid(), window->id);
            if (! others.empty())
                popup = others.front();
            return popup.has_value(); },
            answerDeadline);
        return popup;
    };

    const auto closeMenus = [&]
    {
        x11_test::raiseWindow (window->id);
        return clickWhenIdle (away, 150)
               && app_process_test::waitForEffect (
                   window->id, [&]
                   { return otherWindows (app.getPid(), window->id).empty(); },
                   answerDeadline);
    };

    const auto names = corvane::menu_bar::getMenuBarNames();
    for (int index = 0; index < names.size(); ++index)
    {
        SCOPED_TRACE (names[index]);
        const auto popup = openMenu (index);
        ASSERT_TRUE (popup.has_value()) << "the menu did not open\n"
                                        << app.getOutput();

        // The menu drops from its title.
        EXPECT_NEAR (popup->x, titleOnScreen (index).x, 120);
        EXPECT_GE (popup->y, window->y + (int) (CorvaneMainWindow::menuBarHeight * scale) - 4);

        EXPECT_TRUE (waitUntilPainted (*popup));
        const auto area = juce::Rectangle<int> (window->x, window->y, window->width, window->height)
                              .getUnion ({ popup->x, popup->y, popup->width, popup->height })
                              .withTrimmedBottom (juce::jmax (0, window->height - (popup->y + popup->height - window->y) - 20))
                              .getIntersection (x11_test::screenBounds());
        writePng (x11_test::captureScreenArea (area), "menu-" + juce::String (index + 1) + "-" + names[index].toLowerCase() + ".png");

        ASSERT_TRUE (closeMenus()) << "the menu did not close";
    }

    // Help > "About Corvane", the first of the Help menu's three items.
    std::optional<x11_test::WindowInfo> about;
    const auto findAbout = [&]
    {
        for (const auto& w : otherWindows (app.getPid(), window->id))
            if (w.width >= 700 && w.height >= 500)
                about = w;
        return about.has_value();
    };
    const auto help = openMenu (corvane::menu_bar::helpMenu);
    ASSERT_TRUE (help.has_value()) << "the Help menu did not open\n"
                                   << app.getOutput();
    ASSERT_TRUE (waitUntilPainted (*help));
    x11_test::raiseWindow (help->id);
    ASSERT_TRUE (clickWhenIdle ({ help->x + help->width / 2, help->y + help->height / 6 }, 400));
    app_process_test::waitForEffect (window->id, findAbout, answerDeadline);
    ASSERT_TRUE (about.has_value()) << "no About dialog\n"
                                    << app.getOutput();
    EXPECT_EQ (about->width, 760);
    EXPECT_EQ (about->height, 560);

    EXPECT_TRUE (waitUntilPainted (*about));
    writePng (x11_test::captureScreenArea (juce::Rectangle<int> (about->x, about->y, about->width, about->height)
                                               .getIntersection (x11_test::screenBounds())),
              "about-from-help-menu.png");

    // Its "Close" button, 96 by 28, centred 18 units above the bottom edge.
    x11_test::raiseWindow (about->id);
    ASSERT_TRUE (clickWhenIdle ({ about->x + about->width / 2, about->y + about->height - 18 - 14 }, 300));
    EXPECT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        {
        for (const auto& w : otherWindows (app.getPid(), window->id))
            if (w.id == about->id)
                return false;
        return true; },
        answerDeadline))
        << "the About dialog did not close";

    // Closed once the program has handled the About dialog's end; the clicks that
    // closed the menus landed on the page and may have changed it, so "No" answers the
    // unsaved-project question if it comes. A sanitizer build takes seconds to check its
    // memory at exit.
    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * answerDeadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
} // namespace
