#pragma once

// The program's main window in a process test, with what the tests that choose
// plug-ins through the pickers share: points of the design space on the screen and on
// a capture, clicks once the program is idle, and a picker's vendor and plug-in menus.

#include "app/ApplicationProcess.h"
#include "app/MainWindowOfProcess.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "ui/PanelComboBoxLookAndFeel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app_process_test
{
class ProgramWithPluginPickers
{
public:
    static constexpr std::chrono::seconds answerDeadline { 60 };

    ProgramWithPluginPickers (const ScratchHome& scratch, ApplicationProcess::Options options) : app (scratch, std::move (options)) {}

    bool start()
    {
        if (! app.started())
            return false;
        window = waitForMainWindow (app, 3 * answerDeadline);
        return window.has_value() && waitUntilReadyForInput (app, *window, answerDeadline);
    }

    float scale() const { return MainWindowDesignSpace { *window }.scale(); }

    // A point of the main component's design space on the screen.
    juce::Point<int> onScreen (juce::Point<float> design) const { return MainWindowDesignSpace { *window }.componentPoint (design); }

    // The same area on a capture of the main window.
    juce::Rectangle<int> onCapture (juce::Rectangle<float> design) const
    {
        const auto topLeft = onScreen (design.getTopLeft()) - juce::Point<int> (window->x, window->y);
        const auto s = scale();
        return { topLeft.x, topLeft.y, (int) std::lround (design.getWidth() * s), (int) std::lround (design.getHeight() * s) };
    }

    bool clickWhenIdle (juce::Point<int> where, int settleMs = 200)
    {
        return waitUntilIdle (app, answerDeadline) && x11_test::clickAt (where.x, where.y, settleMs);
    }

    // A window of the program that is not among `known` (and that `fits`), once it has drawn.
    std::optional<x11_test::WindowInfo> waitForNewWindow (const std::vector<unsigned long>& known,
                                                          const std::function<bool (const x11_test::WindowInfo&)>& fits = {})
    {
        std::optional<x11_test::WindowInfo> found;
        waitForEffect (
            window->id, [&]
            {
            for (const auto& w : otherWindows (app.getPid(), window->id))
                if (std::find (known.begin(), known.end(), w.id) == known.end()
                    && std::find (menusSeen.begin(), menusSeen.end(), w.id) == menusSeen.end() && (fits == nullptr || fits (w)))
                    found = w;
            return found.has_value() && x11_test::hasPainted ({ found->x, found->y, found->width, found->height }); },
            answerDeadline);
        return found;
    }

    // The middle of item `index` of a picker's menu of `count` items, as a share of its
    // window's height.
    static double itemCentreShare (int index, int count)
    {
        constexpr int menuItemHeight = 26;
        PanelComboBoxLookAndFeel look;
        const double border = look.getPopupMenuBorderSize();
        return (border + menuItemHeight * (index + 0.5)) / (2.0 * border + menuItemHeight * count);
    }

    // Clicks item `index` of `count` in an open menu window, once it has been open long
    // enough to take a click as a choice.
    bool clickMenuItem (const x11_test::WindowInfo& menu, int index, int count)
    {
        const auto seen = Clock::now();
        waitUntil ([&]
                   { return Clock::now() >= seen + std::chrono::milliseconds (500); },
                   answerDeadline);
        x11_test::raiseWindow (menu.id);
        const int y = menu.y + (int) std::lround (itemCentreShare (index, count) * menu.height);
        return clickWhenIdle ({ menu.x + menu.width / 2, y }, 300);
    }

    // Opens a picker's vendor menu, the vendor "Vostrel Audio" (the second item, after
    // "None") and chooses item `index` of its `count` plug-ins.
    bool choose (juce::Rectangle<float> picker, int index, int count)
    {
        std::vector<unsigned long> before;
        for (const auto& w : otherWindows (app.getPid(), window->id))
            before.push_back (w.id);

        x11_test::raiseWindow (window->id);
        // Left of the cog in the picker's right-most 30 units, which asks for the editor.
        if (! clickWhenIdle (onScreen ({ picker.getX() + (picker.getWidth() - 30.0f) / 2.0f, picker.getCentreY() })))
            return false;
        const auto vendors = waitForNewWindow (before);
        if (! vendors)
            return false;
        menusSeen.push_back (vendors->id);
        if (! clickMenuItem (*vendors, 1, 2))
            return false;

        const auto plugins = waitForNewWindow (before);
        if (! plugins)
            return false;
        menusSeen.push_back (plugins->id);
        return clickMenuItem (*plugins, index, count);
    }

    // Holds a point of the design space down for about a second (the pointer moves a
    // little, as a hand's would), then lets go: a key of a keyboard strip played.
    bool holdDown (juce::Point<float> design)
    {
        const auto where = onScreen (design);
        x11_test::raiseWindow (window->id);
        return waitUntilIdle (app, answerDeadline) && x11_test::dragButton (where.x, where.y, where.x + 2, where.y, 40, 25);
    }

    juce::Image captureMain()
    {
        x11_test::raiseWindow (window->id);
        return x11_test::captureWindow (window->id);
    }

    ApplicationProcess app;
    std::optional<x11_test::WindowInfo> window;
    // The menu windows the clicks have opened so far.
    std::vector<unsigned long> menusSeen;
};
} // namespace app_process_test
