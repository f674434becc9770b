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
} // namespace app_process_test
