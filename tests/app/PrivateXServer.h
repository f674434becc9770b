#pragma once

// An X server of a test's own. Every test that starts the program (ApplicationProcess)
// starts one first: its clicks and keys then reach that program alone, with the
// display's one pointer and keyboard focus its own, however many tests run beside it.

#include "app/ApplicationProcess.h"
#include "app/X11TestWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace app_process_test
{
// An Xvfb server of the test's own, 1920 by 1080, started on a free display number
// and ended (and reaped) with the object. While it lives, DISPLAY names it, so the
// X11 helpers and the started program use it; the old value comes back after. The
// atoms of a window's close request are made on it before any program starts, and
// kept by a connection of its own (a server with no client left forgets its atoms).
class PrivateXServer
{
public:
    PrivateXServer()
    {
        int fds[2] = { -1, -1 };
        if (::pipe (fds) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        std::vector<std::string> args { "/usr/bin/Xvfb", "-displayfd", std::to_string (fds[1]), "-screen", "0",
                                        "1920x1080x24", "-nolisten", "tcp" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);

        // The server writes its display number and a line end once it accepts clients;
        // it closes the pipe if it ends first. On a loaded machine the start alone can
        // take most of a minute: only a server that never answers reaches the deadline.
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds (180);
        while (pid > 0 && Clock::now() < deadline && number.find ('\n') == std::string::npos)
        {
            pollfd p { fds[0], POLLIN, 0 };
            if (::poll (&p, 1, 100) > 0)
            {
                char buffer[32];
                const auto n = ::read (fds[0], buffer, sizeof (buffer));
                if (n <= 0)
                    break;
                number.append (buffer, (size_t) n);
            }
        }
        ::close (fds[0]);

        if (number.find ('\n') == std::string::npos)
            return;

        // This process's own connection to a display (JUCE's, for a component the test
        // lays out) is made now, to the display the process was started on, never to this
        // server, which ends before the process does.
        if (hasDisplay())
            juce::Desktop::getInstance().getDisplays();

        const auto started = ":" + juce::String (number).trim().toStdString();
        if (const char* old = std::getenv ("DISPLAY"))
            previousDisplay = old;
        ::setenv ("DISPLAY", started.c_str(), 1);
        closeRequests = x11_test::holdDisplayWithCloseRequests();
        if (closeRequests == nullptr)
        {
            restoreDisplay();
            return;
        }

        name = started;
        previousPrivateDisplay = privateDisplayName();
        privateDisplayName() = name;
    }

    ~PrivateXServer()
    {
        // DISPLAY changed only when the server started; a server that did not start
        // leaves the run's display to the tests after this one.
        if (running())
        {
            privateDisplayName() = previousPrivateDisplay;
            restoreDisplay();
        }
        closeRequests.reset();

        if (pid <= 0)
            return;

        ::kill (pid, SIGTERM);
        int status = 0;
        if (! waitUntil ([&]
                         { return ::waitpid (pid, &status, WNOHANG) == pid; },
                         std::chrono::seconds (10)))
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
    }

    bool running() const { return ! name.empty(); }
    const std::string& getName() const { return name; }

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

private:
    void restoreDisplay()
    {
        if (previousDisplay)
            ::setenv ("DISPLAY", previousDisplay->c_str(), 1);
        else
            ::unsetenv ("DISPLAY");
    }

    pid_t pid = -1;
    std::string name;
    std::optional<std::string> previousDisplay;
    std::string previousPrivateDisplay;
    std::shared_ptr<void> closeRequests;
};

} // namespace app_process_test
