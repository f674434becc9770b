#include "plugins/PluginChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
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

void prefixWithCleanPluginProcessEnvironment (juce::StringArray& commandLine, const juce::StringArray& kept)
{
    if (commandLine.isEmpty())
        return;

    juce::StringArray prefixed { "/usr/bin/env" };
    for (const auto& name : getUnsetVariables())
        if (! kept.contains (name))
            prefixed.addArray (juce::StringArray { "-u", name });

    prefixed.addArray (commandLine);
    commandLine = prefixed;
}

//==============================================================================
PluginChildProcess::~PluginChildProcess()
{
    kill();
}

bool PluginChildProcess::start (const juce::StringArray& commandLine, const juce::StringArray& keptVariables)
{
    if (pid > 0 && ! reaped)
        return false;
    if (commandLine.isEmpty())
        return false;

    auto full = commandLine;
    prefixWithCleanPluginProcessEnvironment (full, keptVariables);

    std::vector<std::string> arguments;
    for (const auto& item : full)
        arguments.push_back (item.toStdString());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t child = -1;
    const int error = ::posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
    {
        pid = -1;
        reaped = false;
        exit = {};
        return false;
    }

    pid = child;
    reaped = false;
    exit = {};
    exit.kind = ChildExit::Kind::running;
    return true;
}

void PluginChildProcess::reap (int waitStatus)
{
    reaped = true;
    // Whatever the child started in its group (a plug-in that forked) ends with it. The
    // group's id stays taken while any member lives, so this reaches no other process.
    ::kill (-pid, SIGKILL);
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

    ::kill (-pid, SIGKILL);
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
