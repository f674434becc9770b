#pragma once

#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/X11TestWindows.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace app_process_test
{
// The viewable window of a started process with this title, once it is shown; none
// when the process ends first or the time runs out.
inline std::optional<x11_test::WindowInfo> waitForWindowTitled (ApplicationProcess& app, const std::string& title,
                                                                std::chrono::milliseconds timeout)
{
    std::optional<x11_test::WindowInfo> window;
    waitUntil ([&]
               {
        if (app.hasExited())
            return true;
        for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
            if (w.title == title && w.viewable && w.width > 0)
                window = w;
        return window.has_value(); },
               timeout);
    return window;
}

// The process's window `id` as it is now, while it is viewable.
inline std::optional<x11_test::WindowInfo> viewableWindow (pid_t pid, unsigned long id)
{
    for (const auto& w : x11_test::findWindowsOfProcess (pid))
        if (w.id == id && w.viewable)
            return w;
    return std::nullopt;
}

// Whether the program's message thread (its main thread) sleeps in poll waiting for
// its next event, that is has handled what it was sent so far: input sent now is taken
// on what it shows, not on what it showed before. Read from /proc.
inline bool isWaitingForEvents (pid_t pid)
{
    const auto task = juce::File ("/proc/" + juce::String (pid) + "/task/" + juce::String (pid));
    const auto stat = task.getChildFile ("stat").loadFileAsString();
    return stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWith ("S")
           && task.getChildFile ("wchan").loadFileAsString().contains ("poll");
}

// The window `shown` once it has the shape of its design (width over height), has
// drawn, and keeps its place and size from one reading to the next, read while the
// program waits for input (its moves done): a dialog may first show at another size (a
// title bar of its own, say) or in the screen's corner before it is laid out and placed,
// so its place and size are read again until then. None when the time runs out or the
// window goes.
inline std::optional<x11_test::WindowInfo> waitForWindowShape (ApplicationProcess& app, const x11_test::WindowInfo& shown,
                                                               double designWidth, double designHeight,
                                                               std::chrono::milliseconds timeout)
{
    std::optional<x11_test::WindowInfo> settled, previous;
    const auto hasShape = [&] (const x11_test::WindowInfo& w)
    {
        // Within 1.5 %: the window's sides are whole pixels of a scaled design.
        return w.height > 0 && std::abs (((double) w.width / (double) w.height) / (designWidth / designHeight) - 1.0) < 0.015;
    };
    const auto samePlace = [] (const x11_test::WindowInfo& a, const x11_test::WindowInfo& b)
    { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; };
    const bool shaped = waitUntil ([&]
                                   {
        previous = settled;
        settled.reset();
        if (! isWaitingForEvents (app.getPid()))
            return app.hasExited();
        settled = viewableWindow (app.getPid(), shown.id);
        return app.hasExited()
               || (settled && previous && samePlace (*settled, *previous) && hasShape (*settled)
                   && x11_test::hasPainted ({ settled->x, settled->y, settled->width, settled->height })); },
                                   timeout);
    return shaped && settled && hasShape (*settled) ? settled : std::nullopt;
}

// Whether a title is the main window's: the project's name, "*" before it while it
// holds unsaved edits, then " - Corvane".
inline bool isMainWindowTitle (const std::string& title)
{
    const std::string suffix = " - Corvane";
    return title.size() > suffix.size() && title.compare (title.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The main window of a started process, once it is shown.
inline std::optional<x11_test::WindowInfo> waitForMainWindow (ApplicationProcess& app, std::chrono::milliseconds timeout)
{
    std::optional<x11_test::WindowInfo> window;
    waitUntil ([&]
               {
        if (app.hasExited())
            return true;
        for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
            if (isMainWindowTitle (w.title) && w.viewable && w.width > 0)
                window = w;
        return window.has_value(); },
               timeout);
    return window;
}

// The process's viewable windows other than the main window (menus, prompts), without
// the 1-pixel windows JUCE keeps for itself.
inline std::vector<x11_test::WindowInfo> otherWindows (pid_t pid, unsigned long mainWindow)
{
    std::vector<x11_test::WindowInfo> found;
    for (const auto& w : x11_test::findWindowsOfProcess (pid))
        if (w.viewable && w.id != mainWindow && w.width > 1 && w.height > 1)
            found.push_back (w);
    return found;
}

// Waits until the program's message thread waits for events (or the program has ended).
inline bool waitUntilIdle (ApplicationProcess& app, std::chrono::milliseconds timeout)
{
    if (waitUntil ([&]
                   { return app.hasExited() || isWaitingForEvents (app.getPid()); },
                   timeout))
        return true;

    const auto task = juce::File ("/proc/" + juce::String (app.getPid()) + "/task/" + juce::String (app.getPid()));
    std::cerr << "the program's message thread never waited for events; last seen: "
              << task.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim().upToFirstOccurrenceOf (" ", false, false)
              << " in " << task.getChildFile ("wchan").loadFileAsString() << "\n";
    return false;
}

// Waits until the window has drawn something other than black in its middle row.
inline bool waitUntilPainted (const x11_test::WindowInfo& window, std::chrono::milliseconds timeout)
{
    return waitUntil ([&]
                      { return x11_test::hasPainted ({ window.x, window.y, window.width, window.height }); },
                      timeout);
}

// Waits up to `timeout` for what an input sent to the window does. JUCE 7 may hold an
// X event in Xlib's queue until more traffic arrives: the wait nudges the window's
// event loop (an ignored client message), never sends the input again.
template <typename Condition>
bool waitForEffect (unsigned long window, Condition&& condition, std::chrono::milliseconds timeout)
{
    return waitUntil ([&]
                      {
        if (condition())
            return true;
        x11_test::wakeEventLoop (window);
        return false; },
                      timeout);
}

// The title of the process's main window now; empty when it has none.
inline std::string mainWindowTitle (ApplicationProcess& app)
{
    for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
        if (w.viewable && isMainWindowTitle (w.title))
            return w.title;
    return {};
}

// Waits up to `timeout` for the main window's title to read `title`.
inline bool waitForMainWindowTitle (ApplicationProcess& app, unsigned long window, const std::string& title,
                                    std::chrono::milliseconds timeout)
{
    return waitForEffect (
        window, [&]
        { return mainWindowTitle (app) == title; },
        timeout);
}

// Waits until the started program is ready for input in its main window: the audio
// start-up posted after the window opened has run, the window has drawn, and the
// message thread waits for events.
inline bool waitUntilReadyForInput (ApplicationProcess& app, const x11_test::WindowInfo& window,
                                    std::chrono::milliseconds timeout)
{
    return app.waitForOutput ("[Audio] startup", timeout) && waitUntilPainted (window, timeout)
           && waitUntilIdle (app, timeout);
}

// The main window of a program started with a project, once it has read the project's
// map of `regions` regions (the page reports it with CORVANE_REPORT_SAMPLE_MAP set) and
// is ready for input; nothing when it did not start or any of that did not come in time.
inline std::optional<x11_test::WindowInfo> waitForMapReady (ApplicationProcess& app, int regions,
                                                            std::chrono::milliseconds timeout)
{
    if (! app.started())
        return std::nullopt;
    auto window = waitForMainWindow (app, 3 * timeout);
    if (! window || ! app.waitForOutput ("sample-map regions: " + juce::String (regions), timeout)
        || ! waitUntilReadyForInput (app, *window, timeout))
        return std::nullopt;
    return window;
}

// Clicks once at the screen point (over the window), once the program waits for input,
// and waits until the window has the keyboard focus: keys sent after this go to it, in
// order after the click. False when the click could not be sent or the focus did not
// come.
inline bool clickToFocus (ApplicationProcess& app, unsigned long window, juce::Point<int> where,
                          std::chrono::milliseconds timeout)
{
    x11_test::raiseWindow (window);
    return waitUntilIdle (app, timeout) && x11_test::clickAt (where.x, where.y)
           && waitForEffect (
               window, [&]
               { return x11_test::hasInputFocus (window); },
               timeout);
}

// The "Unsaved Project" prompt of the process, once it is open: an untitled window
// beside the main one, of the prompt's shape (460 by 132 units; not, say, a menu left
// open).
inline std::optional<x11_test::WindowInfo> findUnsavedProjectPrompt (ApplicationProcess& app, unsigned long mainWindow)
{
    for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
        if (w.id != mainWindow && w.viewable && w.title.empty() && w.width > 1 && w.height > 1
            && std::abs ((double) w.width / (double) w.height / (460.0 / 132.0) - 1.0) < 0.015)
            return w;
    return std::nullopt;
}

// Clicks "No" on the "Unsaved Project" prompt (its middle button, at 102 of its 132
// units of height) once, when it has its shape (460 by 132 units) and has drawn, and
// the program waits for input.
inline bool answerUnsavedProjectPromptNo (ApplicationProcess& app, const x11_test::WindowInfo& prompt,
                                          std::chrono::milliseconds timeout)
{
    const auto shown = waitForWindowShape (app, prompt, 460.0, 132.0, timeout);
    return shown && waitUntilIdle (app, timeout)
           && x11_test::clickAt (shown->x + shown->width / 2, shown->y + shown->height * 102 / 132);
}

// Asks the main window once to close and waits up to `timeout` for the process to
// end; when the "Unsaved Project" prompt comes instead, clicks "No" on it once (see
// answerUnsavedProjectPromptNo) and waits again. The waits nudge the window's event
// loop (JUCE may hold a request in Xlib's queue) but never send an input again: a
// prompt that stays open after its click is lost input, and fails. False when the
// request or the click could not be sent or the process still runs.
inline bool closeAnsweringNoAndWaitForExit (ApplicationProcess& app, unsigned long mainWindow,
                                            std::chrono::milliseconds timeout)
{
    if (! waitUntilIdle (app, timeout) || ! x11_test::requestClose (mainWindow))
        return false;

    std::optional<x11_test::WindowInfo> prompt;
    const auto exited = [&]
    { return app.hasExited(); };
    const auto exitedOrAsked = [&]
    {
        prompt = findUnsavedProjectPrompt (app, mainWindow);
        return exited() || prompt.has_value();
    };
    const bool answered = waitForEffect (mainWindow, exitedOrAsked, timeout);
    if (exited())
        return true;
    if (! answered)
    {
        std::cerr << "the close request neither ended the program nor brought the \"Unsaved Project\" prompt\n";
        return false;
    }

    if (! answerUnsavedProjectPromptNo (app, *prompt, timeout))
    {
        std::cerr << "\"No\" on the \"Unsaved Project\" prompt could not be clicked\n";
        return false;
    }
    if (waitForEffect (mainWindow, exited, timeout))
        return true;
    std::cerr << (findUnsavedProjectPrompt (app, mainWindow) ? "the \"Unsaved Project\" prompt stayed open after one click on \"No\"\n"
                                                             : "the program did not end after \"No\"\n");
    return false;
}

// The main window's design space on the screen: the window draws its design
// (CorvaneMainWindow::designWidth by designHeight, the menu bar on top) centred, at one
// scale.
struct MainWindowDesignSpace
{
    x11_test::WindowInfo window;

    float scale() const
    {
        return juce::jmin ((float) window.width / (float) CorvaneMainWindow::designWidth,
                           (float) window.height / (float) CorvaneMainWindow::designHeight);
    }

    // A point of the window's design space (the menu bar's top at y 0) on the screen.
    juce::Point<int> windowPoint (juce::Point<float> design) const
    {
        const auto s = scale();
        const auto left = (float) window.x + ((float) window.width - (float) CorvaneMainWindow::designWidth * s) / 2.0f;
        return { (int) std::lround (left + design.x * s), window.y + (int) std::lround (design.y * s) };
    }

    // A point of the main component's design space (below the menu bar) on the screen.
    juce::Point<int> componentPoint (juce::Point<float> design) const
    {
        return windowPoint ({ design.x, (float) CorvaneMainWindow::menuBarHeight + design.y });
    }
};
// The window of the process that came after `before` was read (the ids of its other
// windows then) and stays: read while the program waits for input, and the same window
// at the same place and size in two readings in a row. A prompt is first mapped in the
// screen's corner and moved over its window after, and a progress window may come and
// go first; `accepts` (when given) tells the window looked for from others that come
// and stay a while. None when the time runs out or the program ends.
inline std::optional<x11_test::WindowInfo> waitForNewSettledWindow (
    ApplicationProcess& app, unsigned long mainWindow, const std::vector<unsigned long>& before,
    std::chrono::milliseconds timeout, const std::function<bool (const x11_test::WindowInfo&)>& accepts = {})
{
    std::optional<x11_test::WindowInfo> settledWindow, previous;
    waitUntil ([&]
               {
                   if (! waitUntilIdle (app, timeout))
                       return true;
                   std::optional<x11_test::WindowInfo> now;
                   for (const auto& w : otherWindows (app.getPid(), mainWindow))
                       if (std::find (before.begin(), before.end(), w.id) == before.end())
                           now = w;
                   const bool settled = now.has_value() && previous.has_value() && now->id == previous->id
                                        && now->x == previous->x && now->y == previous->y
                                        && now->width == previous->width && now->height == previous->height
                                        && (! accepts || accepts (*now));
                   previous = now;
                   if (settled)
                       settledWindow = now;
                   return settled || app.hasExited(); },
               timeout);
    return settledWindow;
}

// The ids of the process's viewable windows other than the main window, as they stand.
inline std::vector<unsigned long> otherWindowIds (pid_t pid, unsigned long mainWindow)
{
    std::vector<unsigned long> ids;
    for (const auto& w : otherWindows (pid, mainWindow))
        ids.push_back (w.id);
    return ids;
}
// A titled prompt of the program (the Samples menu's prompts, Settings) draws its own
// title bar, titledPromptTitleBarHeight units high, above its content, and a border of
// one unit around both. The content's area on the screen of such a prompt's window
// whose content is designWidth units wide (the same window id).
constexpr int titledPromptTitleBarHeight = 28;

inline x11_test::WindowInfo titledPromptContent (const x11_test::WindowInfo& window, double designWidth)
{
    const double scale = (double) (window.width - 2) / designWidth;
    const int border = juce::jmax (1, (int) std::lround (scale));
    const int top = border + (int) std::lround (titledPromptTitleBarHeight * scale);
    auto content = window;
    content.x += border;
    content.y += top;
    content.width -= 2 * border;
    content.height -= top + border;
    return content;
}

// The titled prompt `shown` once it has the shape of its design (its content designWidth
// by designHeight units, with its title bar and border) and has settled (see
// waitForWindowShape): its content's area on the screen.
inline std::optional<x11_test::WindowInfo> waitForTitledPromptShape (ApplicationProcess& app, const x11_test::WindowInfo& shown,
                                                                     double designWidth, double designHeight,
                                                                     std::chrono::milliseconds timeout)
{
    const auto window = waitForWindowShape (app, shown, designWidth + 2.0, designHeight + titledPromptTitleBarHeight + 2.0, timeout);
    if (! window)
        return std::nullopt;
    return titledPromptContent (*window, designWidth);
}

// The picture of a titled prompt's content (its area from titledPromptContent: the
// window's picture less its title bar and border), the prompt raised above the other
// windows first; invalid when the window cannot be read.
inline juce::Image captureTitledPromptContent (const x11_test::WindowInfo& content)
{
    x11_test::raiseWindow (content.id);
    const auto whole = x11_test::captureWindow (content.id);
    const int border = (whole.getWidth() - content.width) / 2;
    const int top = whole.getHeight() - content.height - border;
    if (! whole.isValid() || border < 0 || top < 0)
        return {};
    return whole.getClippedImage ({ border, top, content.width, content.height }).createCopy();
}
} // namespace app_process_test
