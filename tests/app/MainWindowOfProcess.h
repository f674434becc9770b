#pragma once

#include "app/ApplicationProcess.h"
#include "app/X11TestWindows.h"

#include <chrono>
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
    waitUntil ([&] {
        if (app.hasExited())
            return true;
        for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
            if (w.title == title && w.viewable && w.width > 0)
                window = w;
        return window.has_value();
    }, timeout);
    return window;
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
    waitUntil ([&] {
        if (app.hasExited())
            return true;
        for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
            if (isMainWindowTitle (w.title) && w.viewable && w.width > 0)
                window = w;
        return window.has_value();
    }, timeout);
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

// Answers "No" on an open "Unsaved Project" prompt of the process (an untitled window
// beside the main one; "No" is its middle button, at 102 of its 132 units of height),
// so a close of a window with unsaved changes goes on without saving.
inline void answerUnsavedProjectPromptNo (ApplicationProcess& app, unsigned long mainWindow)
{
    for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
        if (w.id != mainWindow && w.viewable && w.title.empty() && w.width > 0)
            x11_test::clickAt (w.x + w.width / 2, w.y + w.height * 102 / 132);
}

// Asks the main window to close and waits up to `timeout` for the process to end,
// meanwhile answering "No" on an "Unsaved Project" prompt and nudging the window's
// event loop (JUCE may hold the request in Xlib's queue). False when the request could
// not be sent or the process still runs.
inline bool closeAnsweringNoAndWaitForExit (ApplicationProcess& app, unsigned long mainWindow,
                                            std::chrono::milliseconds timeout)
{
    if (! x11_test::requestClose (mainWindow))
        return false;

    return waitUntil ([&] {
        if (app.waitForExit (std::chrono::milliseconds (200)))
            return true;
        answerUnsavedProjectPromptNo (app, mainWindow);
        x11_test::wakeEventLoop (mainWindow);
        return false;
    }, timeout);
}
} // namespace app_process_test
