#include "plugins/PluginChildProcess.h"

#include "plugins/PluginProcessGuard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane::plugin_process
{
juce::String ChildExit::describe() const
{
    switch (kind)
    {
        case Kind::running:
            return "is still running";
        case Kind::notStarted:
            return "was not started";
        case Kind::exited:
            return "exited with status " + juce::String (status);
        case Kind::signalled:
            return "was ended by signal " + juce::String (signal) + " (" + juce::String (::strsignal (signal)) + ")";
    }
    return {};
}

const juce::StringArray& getUnsetVariables()
{
    static const juce::StringArray names {
        // The other platform's loader, debugging, malloc-debugging and GPU capture.
        "DYLD_INSERT_LIBRARIES", "DYLD_LIBRARY_PATH", "DYLD_FRAMEWORK_PATH", "DYLD_FALLBACK_LIBRARY_PATH",
        "DYLD_FALLBACK_FRAMEWORK_PATH", "DYLD_VERSIONED_LIBRARY_PATH", "DYLD_VERSIONED_FRAMEWORK_PATH",
        "DYLD_ROOT_PATH", "DYLD_SHARED_CACHE_DIR", "DYLD_IMAGE_SUFFIX", "__XPC_DYLD_INSERT_LIBRARIES",
        "__XPC_DYLD_LIBRARY_PATH", "__XPC_DYLD_FRAMEWORK_PATH", "__XCODE_BUILT_PRODUCTS_DIR_PATHS",
        "__XCODE_DEVELOPER_LIBRARY_PATHS", "MallocStackLogging", "MallocStackLoggingNoCompact", "NSZombieEnabled",
        "NSUnbufferedIO", "MTL_CAPTURE_ENABLED", "MTL_HUD_ENABLED", "METAL_DEVICE_WRAPPER_TYPE", "GPU_FRAME_CAPTURE",
        "OS_ACTIVITY_DT_MODE",
        // This platform's loader and malloc debugging.
        "LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT", "LD_DEBUG", "LD_DEBUG_OUTPUT", "LD_PROFILE", "LD_PROFILE_OUTPUT",
        "MALLOC_CHECK_", "MALLOC_PERTURB_",
        // Sanitizer settings of a sanitizer build.
        "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "MSAN_OPTIONS", "ASAN_SYMBOLIZER_PATH"
    };
    return names;
}

std::vector<std::string> makeCleanEnvironment (const juce::StringArray& kept)
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto name = juce::String::fromUTF8 (text.c_str(), (int) std::min (text.find ('='), text.size()));
        if (getUnsetVariables().contains (name) && ! kept.contains (name))
            continue;
        environment.push_back (text);
    }
    return environment;
}

PluginChildProcess::~PluginChildProcess()
{
    kill();
}

bool PluginChildProcess::start (const juce::StringArray& commandLine, const juce::StringArray& keptVariables)
{
    if (pid > 0 && ! reaped)
        return false;
    // Only a full path names the program: a bare name would be looked for in the
    // working folder.
    if (commandLine.isEmpty() || ! commandLine[0].startsWithChar ('/'))
        return false;

    // The program in its guard mode, told who its parent is, then the command's mode and
    // arguments. The program is started by its path as given, never looked up in PATH,
    // and no argument is read as anything but itself (a path holding "=" included).
    juce::StringArray full { commandLine[0], guardSwitch, juce::String ((int) ::getpid()) };
    for (int i = 1; i < commandLine.size(); ++i)
        full.add (commandLine[i]);

    std::vector<std::string> arguments;
    for (const auto& item : full)
        arguments.push_back (item.toStdString());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    auto environment = makeCleanEnvironment (keptVariables);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    // The guard says through the pipe why the command could not be started; the pipe
    // closes without a word once the command runs. The guard gets its end on descriptor
    // 3, which must not be the descriptor it is copied from (a copy onto itself would
    // keep its close-on-exec flag).
    int reportPipe[2] = { -1, -1 };
    if (::pipe2 (reportPipe, O_CLOEXEC) != 0)
        return false;
    if (reportPipe[1] == guardReportDescriptor)
    {
        const int moved = ::fcntl (reportPipe[1], F_DUPFD_CLOEXEC, guardReportDescriptor + 1);
        ::close (reportPipe[1]);
        reportPipe[1] = moved;
    }

    pid_t child = -1;
    int spawnError = reportPipe[1] < 0 ? EMFILE : 0;
    if (spawnError == 0)
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);

        // Standard input, output and error on /dev/null (a child that logs a lot never
        // blocks on a full pipe), the report pipe on 3, nothing else.
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        posix_spawn_file_actions_adddup2 (&actions, reportPipe[1], guardReportDescriptor);
        posix_spawn_file_actions_addclosefrom_np (&actions, guardReportDescriptor + 1);

        // Every signal blocked (the guard takes them only when it waits for them), every
        // disposition the default, and a process group of its own.
        sigset_t all;
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attributes, &all);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setpgroup (&attributes, 0);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

        spawnError = ::posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), envp.data());

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        ::close (reportPipe[1]);
    }

    int error = 0;
    ssize_t got = -1;
    if (spawnError == 0)
        do
            got = ::read (reportPipe[0], &error, sizeof (error));
        while (got < 0 && errno == EINTR);
    ::close (reportPipe[0]);

    pid = -1;
    reaped = false;
    exit = {};
    if (spawnError != 0)
        return false;

    if (got != 0)
    {
        // The guard has ended or is ending: reap it.
        int waitStatus = 0;
        while (::waitpid (child, &waitStatus, 0) < 0 && errno == EINTR)
        {
        }
        return false;
    }

    pid = child;
    exit.kind = ChildExit::Kind::running;
    return true;
}

void PluginChildProcess::reap (int waitStatus)
{
    // The guard has ended everything the command started before it ended itself.
    reaped = true;
    if (WIFEXITED (waitStatus))
    {
        exit.kind = ChildExit::Kind::exited;
        exit.status = WEXITSTATUS (waitStatus);
    }
    else if (WIFSIGNALED (waitStatus))
    {
        exit.kind = ChildExit::Kind::signalled;
        exit.signal = WTERMSIG (waitStatus);
    }
    else
    {
        exit.kind = ChildExit::Kind::signalled;
        exit.signal = 0;
    }
}

ChildExit PluginChildProcess::poll()
{
    if (pid <= 0 || reaped)
        return exit;

    for (;;)
    {
        int waitStatus = 0;
        const pid_t result = ::waitpid (pid, &waitStatus, WNOHANG);
        if (result == pid)
        {
            reap (waitStatus);
            break;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
        {
            // Not our child any more (reaped elsewhere): nothing tells how it ended.
            reaped = true;
            exit.kind = ChildExit::Kind::signalled;
            exit.signal = 0;
        }
        break;
    }
    return exit;
}

bool PluginChildProcess::waitForExit (int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, milliseconds));
    auto pause = std::chrono::microseconds (500);

    for (;;)
    {
        if (poll().kind != ChildExit::Kind::running)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, std::chrono::microseconds (5000));
    }
}

void PluginChildProcess::kill()
{
    if (pid <= 0 || reaped)
        return;

    if (poll().kind != ChildExit::Kind::running)
        return;

    // The guard kills the command and everything it started, then ends as the command
    // did. Should it not end in time, it is killed itself (what the command started may
    // then outlive it).
    ::kill (pid, SIGTERM);
    if (waitForExit (guardGraceMs))
        return;

    ::kill (pid, SIGKILL);
    for (;;)
    {
        int waitStatus = 0;
        const pid_t result = ::waitpid (pid, &waitStatus, 0);
        if (result == pid)
        {
            reap (waitStatus);
            return;
        }
        if (result < 0 && errno == EINTR)
            continue;
        reaped = true;
        exit.kind = ChildExit::Kind::signalled;
        exit.signal = SIGKILL;
        return;
    }
}
} // namespace corvane::plugin_process
