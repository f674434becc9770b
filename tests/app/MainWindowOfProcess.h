#pragma once

#include "app/ApplicationProcess.h"
#include "app/X11TestWindows.h"

#include <chrono>
#include <optional>

namespace app_process_test
{
// The main window of a started process, once it is shown; none when the process ends
// first or the time runs out.
inline std::optional<x11_test::WindowInfo> waitForMainWindow (ApplicationProcess& app, std::chrono::milliseconds timeout)
{
    std::optional<x11_test::WindowInfo> window;
    waitUntil ([&] {
        if (app.hasExited())
            return true;
        for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
            if (w.title == "Corvane" && w.viewable && w.width > 0)
                window = w;
        return window.has_value();
    }, timeout);
    return window;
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
} // namespace app_process_test
