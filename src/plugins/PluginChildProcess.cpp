#include "plugins/PluginChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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
namespace
{
// The guard between the parent and the command: a forked copy of the parent that makes
// only raw system calls (the parent may have had other threads, whose locks the copy
// inherits), never returns and never runs the parent's exit handlers.
namespace guard
{
long call (long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0)
{
    return ::syscall (number, a, b, c, d, e);
}

[[noreturn]] void exitWith (int status)
{
    for (;;)
        call (SYS_exit_group, status);
}

// The kernel's signal set: one bit a signal, as rt_sigprocmask and rt_sigtimedwait take it.
constexpr long kernelSetSize = 8;
unsigned long long bitOf (int signal)
{
    return 1ull << (signal - 1);
}

// Every signal back to its default action. A zeroed kernel sigaction is SIG_DFL with no
// flags and an empty mask, whatever the architecture's field order.
void resetDispositions()
{
    for (int signal = 1; signal <= 64; ++signal)
    {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        unsigned long long action[4] = {};
        call (SYS_rt_sigaction, signal, (long) action, 0, kernelSetSize);
    }
}

void report (int fd, int error)
{
    call (SYS_write, fd, (long) &error, sizeof (error));
}

// Standard input, output and error on /dev/null, the report pipe on descriptor 3 (closed
// when the command is executed), every other descriptor closed.
bool arrangeDescriptors (int& reportFd)
{
    const int moved = (int) call (SYS_fcntl, reportFd, F_DUPFD_CLOEXEC, 10);
    if (moved < 0)
        return false;
    const int null = (int) call (SYS_openat, AT_FDCWD, (long) "/dev/null", O_RDWR);
    if (null < 0)
        return false;
    for (int fd = 0; fd <= 2; ++fd)
        if (null != fd && call (SYS_dup3, null, fd, 0) < 0)
            return false;
    if (call (SYS_dup3, moved, 3, O_CLOEXEC) < 0)
        return false;
    reportFd = 3;
    if (call (SYS_close_range, 4, ~0u, 0) != 0)
        for (int fd = 4; fd < 65536; ++fd)
            call (SYS_close, fd);
    return true;
}

long parseDecimal (const char* text, const char* end)
{
    long value = 0;
    bool any = false;
    for (; text < end && *text >= '0' && *text <= '9'; ++text, any = true)
        value = value * 10 + (*text - '0');
    return any ? value : -1;
}

// The parent of process `pid` as /proc gives it; -1 when it cannot be read.
long parentOf (const char* pidText, int pidLength)
{
    char path[64] = "/proc/";
    int at = 6;
    for (int i = 0; i < pidLength && at < 50; ++i)
        path[at++] = pidText[i];
    for (const char* tail = "/stat"; *tail != 0;)
        path[at++] = *tail++;
    path[at] = 0;

    const int fd = (int) call (SYS_openat, AT_FDCWD, (long) path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[512];
    const long length = call (SYS_read, fd, (long) text, sizeof (text));
    call (SYS_close, fd);
    if (length <= 0)
        return -1;

    // "pid (name) state ppid ...": the name may hold anything, so look after its last ')'.
    const char* end = text + length;
    const char* close = nullptr;
    for (const char* p = text; p < end; ++p)
        if (*p == ')')
            close = p;
    if (close == nullptr || close + 4 >= end)
        return -1;
    return parseDecimal (close + 4, end);
}

// SIGKILL to every child of this process (found through /proc). False when /proc
// cannot be read.
bool killChildren (long self)
{
    const int dir = (int) call (SYS_openat, AT_FDCWD, (long) "/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;

    alignas (8) char buffer[8192];
    for (;;)
    {
        const long length = call (SYS_getdents64, dir, (long) buffer, sizeof (buffer));
        if (length <= 0)
            break;
        for (long offset = 0; offset < length;)
        {
            // linux_dirent64: inode (8 bytes), offset (8), record length (2), type (1), name.
            unsigned short recordLength = 0;
            __builtin_memcpy (&recordLength, buffer + offset + 16, sizeof (recordLength));
            const char* name = buffer + offset + 19;
            offset += recordLength;

            int nameLength = 0;
            while (name[nameLength] >= '0' && name[nameLength] <= '9')
                ++nameLength;
            if (nameLength == 0 || name[nameLength] != 0)
                continue;
            if (parentOf (name, nameLength) == self)
                call (SYS_kill, parseDecimal (name, name + nameLength), SIGKILL);
        }
    }
    call (SYS_close, dir);
    return true;
}

// Ends the process as the command ended: the same status, or the same signal.
[[noreturn]] void endLike (int waitStatus)
{
    if (WIFEXITED (waitStatus))
        exitWith (WEXITSTATUS (waitStatus));

    const int signal = WIFSIGNALED (waitStatus) ? WTERMSIG (waitStatus) : SIGKILL;
    // No core file of this copy of the parent.
    const struct rlimit none
    {};
    call (SYS_prlimit64, 0, RLIMIT_CORE, (long) &none, 0);
    unsigned long long action[4] = {};
    call (SYS_rt_sigaction, signal, (long) action, 0, kernelSetSize);
    const auto unblock = bitOf (signal);
    call (SYS_rt_sigprocmask, SIG_UNBLOCK, (long) &unblock, 0, kernelSetSize);
    call (SYS_kill, call (SYS_getpid), signal);
    exitWith (128 + signal);
}

[[noreturn]] void run (char* const* argv, char* const* envp, int reportFd)
{
    // Every signal is blocked (the parent forked with all blocked) and stays so: the guard
    // takes SIGCHLD and SIGTERM only through rt_sigtimedwait.
    resetDispositions();
    if (! arrangeDescriptors (reportFd))
        exitWith (127);
    call (SYS_setpgid, 0, 0);

    // Whatever the command starts and then leaves without a parent comes to the guard
    // instead of to init, however it left the command's process group.
    if (call (SYS_prctl, PR_SET_CHILD_SUBREAPER, 1) != 0)
    {
        report (reportFd, errno);
        exitWith (127);
    }

    const long self = call (SYS_getpid);
    // Flags and null stack, thread ids and TLS: a fork on every architecture.
    const long command = call (SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (command == 0)
    {
        // A guard killed from outside takes the command with it (a check of the parent
        // closes the gap before the request), so no second copy of the command can
        // run beside the one the parent starts next.
        call (SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
        if (call (SYS_getppid) != self)
            exitWith (127);
        call (SYS_setpgid, 0, 0);
        const unsigned long long none = 0;
        call (SYS_rt_sigprocmask, SIG_SETMASK, (long) &none, 0, kernelSetSize);
        call (SYS_execve, (long) argv[0], (long) argv, (long) envp);
        report (reportFd, errno);
        exitWith (127);
    }
    if (command < 0)
    {
        report (reportFd, errno);
        exitWith (127);
    }
    call (SYS_close, reportFd);

    // Until the command ends, or the parent asks for the end with SIGTERM: reap what else
    // ends (orphans that came to the guard).
    const auto wanted = bitOf (SIGCHLD) | bitOf (SIGTERM);
    for (;;)
    {
        siginfo_t ended {};
        if (call (SYS_waitid, P_ALL, 0, (long) &ended, WEXITED | WNOHANG | WNOWAIT, 0) == 0 && ended.si_pid != 0)
        {
            if (ended.si_pid == command)
                break;
            int ignored = 0;
            call (SYS_wait4, ended.si_pid, (long) &ignored, 0, 0);
            continue;
        }
        siginfo_t signal {};
        if (call (SYS_rt_sigtimedwait, (long) &wanted, (long) &signal, 0, kernelSetSize) == SIGTERM)
            break;
    }

    // The command's group goes at once; while the command is unreaped its id names no
    // other group. Then every child of the guard, generation by generation: a killed
    // child's own children come to the guard and are killed in the next round.
    call (SYS_kill, -command, SIGKILL);
    call (SYS_kill, command, SIGKILL);
    int commandStatus = SIGKILL; // the wait status of a death by SIGKILL
    for (bool listed = true;;)
    {
        if (listed)
            listed = killChildren (self);
        int status = 0;
        // Without /proc only the command is waited for: what left its group stays.
        const long reaped = call (SYS_wait4, listed ? -1 : command, (long) &status, 0, 0);
        if (reaped == command)
            commandStatus = status;
        if (reaped < 0 && errno != EINTR)
            break;
        if (! listed && reaped == command)
            break;
    }
    endLike (commandStatus);
}
} // namespace guard
} // namespace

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

    // Everything the guard needs is made here: after the fork it may not allocate.
    std::vector<std::string> arguments;
    for (const auto& item : full)
        arguments.push_back (item.toStdString());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    char* const* envp = environ;

    // The guard says through the pipe why the command could not be started; the pipe
    // closes without a word once the command runs.
    int reportPipe[2] = { -1, -1 };
    if (::pipe2 (reportPipe, O_CLOEXEC) != 0)
        return false;

    // The guard starts with every signal blocked, so none reaches it before it is ready.
    sigset_t all, previous;
    sigfillset (&all);
    ::pthread_sigmask (SIG_SETMASK, &all, &previous);
    const pid_t child = ::fork();
    if (child == 0)
        guard::run (argv.data(), envp, reportPipe[1]);
    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    ::close (reportPipe[1]);

    int error = 0;
    ssize_t got = -1;
    if (child > 0)
        do
            got = ::read (reportPipe[0], &error, sizeof (error));
        while (got < 0 && errno == EINTR);
    ::close (reportPipe[0]);

    pid = -1;
    reaped = false;
    exit = {};
    if (child < 0)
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
