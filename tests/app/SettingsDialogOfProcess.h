#pragma once

// The Settings dialog of the program started by a process test: Options > Settings
// opened by clicks on the menu, clicks at points of the dialog's design space (980 by
// 680), its pictures once a click has shown its effect, and where the tabs and the
// Plugins page's parts are in that space.

#include "app/ApplicationProcess.h"
#include "app/CorvaneMenuBar.h"
#include "app/MainWindowOfProcess.h"
#include "app/MenuTestSupport.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace settings_process_test
{
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::countNear;
using app_process_test::otherWindows;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

inline constexpr auto answerDeadline = 60s;
inline const juce::Colour accent (0xffc88c46u);

// One run of the program on the private display, with the helpers that click in it.
class RunningProgram
{
public:
    RunningProgram (const ScratchHome& scratch, const std::string& display) : app (scratch, { {}, {}, display }) {}

    bool start()
    {
        if (! app.started())
            return false;
        window = app_process_test::waitForMainWindow (app, 3 * answerDeadline);
        if (! window)
            return false;
        return waitUntil ([&]
                          {
            const auto shot = x11_test::captureWindow (window->id);
            return shot.isValid() && shot.getPixelAt (3, 3) == juce::Colour (0xff1e1e1eu); },
                          answerDeadline)
               && app_process_test::waitUntilReadyForInput (app, *window, answerDeadline);
    }

    bool clickWhenIdle (juce::Point<int> where, int settleMs = 200)
    {
        return app_process_test::waitUntilIdle (app, answerDeadline) && x11_test::clickAt (where.x, where.y, settleMs);
    }

    // Options > Settings by two clicks: on the menu's title, then on its one item.
    std::optional<x11_test::WindowInfo> openSettings()
    {
        const auto centres = menu_test::titleCentres();
        const auto scale = juce::jmin ((float) window->width / (float) CorvaneMainWindow::designWidth,
                                       (float) window->height / (float) CorvaneMainWindow::designHeight);
        const auto left = (float) window->x + ((float) window->width - (float) CorvaneMainWindow::designWidth * scale) / 2.0f;
        const auto& title = centres[(size_t) corvane::menu_bar::optionsMenu];
        const juce::Point<int> titleOnScreen ((int) std::lround (left + title.x * scale),
                                              window->y + (int) std::lround (title.y * scale));

        // One click on the title, once the program waits for input; the menu is a window
        // of its own.
        x11_test::raiseWindow (window->id);
        if (! clickWhenIdle (titleOnScreen, 150))
            return std::nullopt;
        std::optional<x11_test::WindowInfo> popup;
        app_process_test::waitForEffect (
            window->id, [&]
            {
            const auto others = otherWindows (app.getPid(), window->id);
            if (! others.empty())
                popup = others.front();
            return popup.has_value(); },
            answerDeadline);
        if (! popup)
            return std::nullopt;

        // A popup menu takes a click as a choice only once it has been open for a quarter
        // of a second.
        const auto seen = app_process_test::Clock::now();
        waitUntil ([&]
                   { return x11_test::hasPainted ({ popup->x, popup->y, popup->width, popup->height }); },
                   answerDeadline);
        waitUntil ([&]
                   { return app_process_test::Clock::now() >= seen + 500ms; },
                   answerDeadline);
        x11_test::raiseWindow (popup->id);
        if (! clickWhenIdle ({ popup->x + popup->width / 2, popup->y + popup->height / 2 }, 300))
            return std::nullopt;
        const auto shown = app_process_test::waitForWindowTitled (app, "Settings", answerDeadline);
        if (! shown)
            return std::nullopt;

        // The dialog is sized to the main window after it first shows: its place and size
        // are read once it has its design shape and has drawn, so the clicks meet it.
        return app_process_test::waitForTitledPromptShape (app, *shown, 980.0, 680.0, answerDeadline);
    }

    // A click on the dialog at a point of its 980 by 680 design space, once the program
    // waits for input; false when it could not be sent. The dialog's place is read again
    // then: the program may have moved it since it first showed (from the screen's corner
    // to the middle of the main window), and its moves are done by then.
    [[nodiscard]] bool clickInDialog (const x11_test::WindowInfo& dialog, juce::Point<float> design)
    {
        x11_test::raiseWindow (dialog.id);
        if (! app_process_test::waitUntilIdle (app, answerDeadline))
            return false;
        const auto seen = app_process_test::viewableWindow (app.getPid(), dialog.id);
        if (! seen)
            return false;
        const auto now = app_process_test::titledPromptContent (*seen, 980.0);
        const float s = (float) now.width / 980.0f;
        return x11_test::clickAt (now.x + juce::roundToInt (design.x * s), now.y + juce::roundToInt (design.y * s), 200);
    }

    juce::Image capture (const x11_test::WindowInfo& dialog)
    {
        return app_process_test::captureTitledPromptContent (dialog);
    }

    // The dialog's picture once `shows` holds for it (the click's effect has painted).
    // The wait nudges the dialog's event loop: a click may sit in Xlib's queue until more
    // traffic comes.
    juce::Image captureWhen (const x11_test::WindowInfo& dialog, const std::function<bool (const juce::Image&)>& shows)
    {
        juce::Image shot;
        app_process_test::waitForEffect (
            dialog.id, [&]
            {
            shot = capture (dialog);
            return shot.isValid() && shows (shot); },
            answerDeadline);
        return shot;
    }

    // Asks the dialog once to close, once the program waits for input, and waits until
    // it has gone.
    bool closeDialog (const x11_test::WindowInfo& dialog)
    {
        if (! app_process_test::waitUntilIdle (app, answerDeadline) || ! x11_test::requestClose (dialog.id))
            return false;
        return app_process_test::waitForEffect (
            window->id, [&]
            {
            for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
                if (w.id == dialog.id && w.viewable)
                    return false;
            return true; },
            answerDeadline);
    }

    // Asks the window once to close; "No" answers the unsaved-project question if it comes.
    bool quit()
    {
        return app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * answerDeadline);
    }

    ApplicationProcess app;
    std::optional<x11_test::WindowInfo> window;
};

// Where things are in the dialog's design space (980 by 680).
inline juce::Rectangle<float> tabButton (int index)
{
    return { 8.0f + 156.0f * (float) index, 8.0f, 150.0f, 30.0f };
}

inline juce::Rectangle<int> onImage (const juce::Image& shot, juce::Rectangle<float> design)
{
    const float s = (float) shot.getWidth() / 980.0f;
    return (design * s).getSmallestIntegerContainer();
}

// The selected tab is framed in the accent; the others are not.
inline bool showsSelectedTab (const juce::Image& shot, int index)
{
    for (int i = 0; i < 4; ++i)
    {
        const int lit = countNear (shot, onImage (shot, tabButton (i)), accent);
        if ((i == index) != (lit > 20))
            return false;
    }
    return true;
}

// The Plugins page in the dialog's design space: the page at (8, 48), its tab control
// at (2, 32) of the page, 375 high with a tab bar 28 deep, tabs 132 wide overlapping by 10.
inline juce::Rectangle<float> pluginsInnerTab (int index)
{
    return { 8.0f + 2.0f + 122.0f * (float) index + 12.0f, 48.0f + 33.0f, 108.0f, 26.0f };
}
// "Add system paths", "Save Paths" and "Scan".
inline const juce::Point<float> addSystemPathsButton { 8.0f + 248.0f, 48.0f + 349.0f };
inline const juce::Point<float> savePathsButton { 8.0f + 93.0f, 48.0f + 387.0f };
inline const juce::Point<float> scanButton { 8.0f + 63.0f, 48.0f + 431.0f };

// Row `row` of the folder list (inside its panel at (8, 100) of the page, 28 high).
inline juce::Rectangle<float> pathRow (int row)
{
    return { 8.0f + 12.0f, 48.0f + 101.0f + 28.0f * (float) row + 3.0f, 900.0f, 22.0f };
}

// Row `row` of the plug-in table (at (8, 100) of the page, under its header 28 high).
inline juce::Rectangle<float> tableRow (int row)
{
    return { 8.0f + 12.0f, 48.0f + 129.0f + 28.0f * (float) row + 4.0f, 900.0f, 20.0f };
}

// The inner tab shown is filled with the accent; the other is not.
inline bool showsInnerTab (const juce::Image& shot, int index)
{
    for (int i = 0; i < 2; ++i)
    {
        const auto area = onImage (shot, pluginsInnerTab (i));
        const bool filled = countNear (shot, area, accent, 12) > area.getWidth() * area.getHeight() / 3;
        if ((i == index) != filled)
            return false;
    }
    return true;
}

// Pixels of light text (the table's and the list's text is near white).
inline int lightTextPixels (const juce::Image& shot, juce::Rectangle<float> design)
{
    return countNear (shot, onImage (shot, design), juce::Colour (0xffc8c8c8u), 40);
}
} // namespace settings_process_test
