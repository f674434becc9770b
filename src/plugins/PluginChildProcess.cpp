#include "plugins/PluginChildProcess.h"

#include "plugins/PluginProcessGuard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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
        case Kind::guardLost:
            return juce::String ("lost its guard, which was ") + (guardStopped ? "stopped" : "ended")
                   + " from outside"
                   + (signal > 0 ? " by signal " + juce::String (signal) + " (" + juce::String (::strsignal (signal)) + ")"
                                 : juce::String());
    }
    return {};
}

namespace
{
// A pidfd of the process, -1 where the system has none.
int openPidfd (pid_t pid)
{
#ifdef SYS_pidfd_open
    return (int) ::syscall (SYS_pidfd_open, pid, 0);
#else
    juce::ignoreUnused (pid);
    return -1;
#endif
}

// Waits up to `milliseconds` for the pidfd's process to end; false on a time-out.
bool waitOnPidfd (int pidfd, int milliseconds)
{
    pollfd entry { pidfd, POLLIN, 0 };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        const int result = ::poll (&entry, 1, (int) juce::jmax ((juce::int64) 0, (juce::int64) left.count()));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

// Reads one whole record (two ints) from a blocking descriptor; false at its end.
bool readRecord (int fd, int (&record)[2])
{
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*> (record);
    while (got < sizeof (record))
    {
        const ssize_t n = ::read (fd, bytes + got, sizeof (record) - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += (size_t) n;
    }
    return true;
}
} // namespace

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
    closeDescriptors();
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

    // The guard channel: the guard says on it whether the command runs and, at its
    // end, how it ended; it closes with the outer guard. The guard gets its end on
    // descriptor 3, which must not be the descriptor it is copied from (a copy onto itself would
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

    // The first record says whether the command runs; the channel's end without one
    // means the guard ended first.
    int record[2] = { 0, 0 };
    bool told = false;
    bool stoppedBeforeTelling = false;
    // The guard's end when the wait below has already reaped it.
    std::optional<int> reapedStatus;
    if (spawnError == 0)
        for (pollfd entry { reportPipe[0], POLLIN, 0 };;)
        {
            const int ready = ::poll (&entry, 1, 20);
            if (ready > 0)
            {
                told = readRecord (reportPipe[0], record);
                break;
            }
            if (ready < 0 && errno != EINTR)
                break;
            // A guard stopped before it could say anything is ended (and reaped below).
            int waitStatus = 0;
            if (::waitpid (child, &waitStatus, WNOHANG | WUNTRACED) == child)
            {
                if (WIFSTOPPED (waitStatus))
                {
                    stoppedBeforeTelling = true;
                    ::kill (child, SIGKILL);
                }
                else
                {
                    reapedStatus = waitStatus;
                }
                break;
            }
        }

    closeDescriptors();
    pid = -1;
    reaped = false;
    exit = {};
    lastEndKind = lastEndValue = 0;
    if (spawnError != 0)
    {
        ::close (reportPipe[0]);
        return false;
    }

    if (! told || record[0] != guardRecordStarted)
    {
        ::close (reportPipe[0]);
        // The guard has ended or is ending: reap it. One stopped or killed from outside
        // before it could tell reads as a lost guard, so the caller can say so.
        int waitStatus = reapedStatus.value_or (0);
        while (! reapedStatus.has_value() && ::waitpid (child, &waitStatus, 0) < 0 && errno == EINTR)
        {
        }
        if (stoppedBeforeTelling || (! told && WIFSIGNALED (waitStatus)))
        {
            exit.kind = ChildExit::Kind::guardLost;
            exit.signal = stoppedBeforeTelling ? SIGSTOP : WTERMSIG (waitStatus);
            exit.guardStopped = stoppedBeforeTelling;
        }
        return false;
    }

    pid = child;
    channel = reportPipe[0];
    ::fcntl (channel, F_SETFL, O_NONBLOCK);
    guardPidfd = openPidfd (child);
    // The inner guard is the outer one's child and unreaped while the outer one runs,
    // so its id names it here.
    innerPidfd = openPidfd ((pid_t) record[1]);
    exit.kind = ChildExit::Kind::running;
    return true;
}

void PluginChildProcess::closeDescriptors()
{
    for (int* fd : { &channel, &guardPidfd, &innerPidfd })
        if (*fd >= 0)
        {
            ::close (*fd);
            *fd = -1;
        }
}

void PluginChildProcess::readChannel()
{
    for (int record[2] = { 0, 0 }; channel >= 0;)
    {
        const ssize_t n = ::read (channel, record, sizeof (record));
        if (n < 0 && errno == EINTR)
            continue;
        if (n != (ssize_t) sizeof (record))
            break;
        if (record[0] == guardRecordEnded || record[0] == guardRecordLost || record[0] == guardRecordStopped)
        {
            lastEndKind = record[0];
            lastEndValue = record[1];
        }
    }
}

void PluginChildProcess::waitForInnerGuard()
{
    if (innerPidfd < 0)
        return;
#ifdef SYS_pidfd_send_signal
    // A stopped inner guard takes its death signal once it goes on.
    ::syscall (SYS_pidfd_send_signal, innerPidfd, SIGCONT, nullptr, 0);
#endif
    if (! waitOnPidfd (innerPidfd, lostGuardWaitMs))
        std::fprintf (stderr, "[PluginChild] the inner guard of process %d did not end in time\n", (int) pid);
}

void PluginChildProcess::reap (int waitStatus)
{
    reaped = true;
    readChannel();

    if (lastEndKind == guardRecordLost || lastEndKind == guardRecordStopped)
    {
        // The outer guard has ended what the lost inner one held.
        exit.kind = ChildExit::Kind::guardLost;
        exit.guardStopped = lastEndKind == guardRecordStopped;
        exit.signal = lastEndValue;
    }
    else if (lastEndKind != guardRecordEnded)
    {
        // The outer guard itself was ended from outside: the inner one ends the rest.
        exit.kind = ChildExit::Kind::guardLost;
        exit.signal = WIFSIGNALED (waitStatus) ? WTERMSIG (waitStatus) : 0;
        waitForInnerGuard();
    }
    else if (WIFEXITED (waitStatus))
    {
        // The guard has ended everything the command started before it ended itself.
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
    closeDescriptors();
}

ChildExit PluginChildProcess::poll()
{
    if (pid <= 0 || reaped)
        return exit;

    for (;;)
    {
        int waitStatus = 0;
        const pid_t result = ::waitpid (pid, &waitStatus, WNOHANG | WUNTRACED);
        if (result == pid && WIFSTOPPED (waitStatus))
        {
            // A stopped guard ends nothing: it is killed, and the inner guard, on its
            // death signal, ends what the command started.
            const int stopSignal = WSTOPSIG (waitStatus);
            ::kill (pid, SIGKILL);
            while (::waitpid (pid, &waitStatus, 0) < 0 && errno == EINTR)
            {
            }
            reaped = true;
            readChannel();
            exit.kind = ChildExit::Kind::guardLost;
            exit.guardStopped = true;
            exit.signal = stopSignal;
            waitForInnerGuard();
            closeDescriptors();
            break;
        }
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
            closeDescriptors();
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
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;

        // The guard's end wakes the wait at once; a stop is looked for between slices.
        if (guardPidfd >= 0)
        {
            pollfd entry { guardPidfd, POLLIN, 0 };
            ::poll (&entry, 1, (int) juce::jmin ((juce::int64) 20, (juce::int64) left.count()));
        }
        else
        {
            std::this_thread::sleep_for (pause);
            pause = std::min (pause * 2, std::chrono::microseconds (5000));
        }
    }
}

void PluginChildProcess::kill()
{
    if (pid <= 0 || reaped)
        return;

    if (poll().kind != ChildExit::Kind::running)
        return;

    // The guard kills the command and everything it started, then ends as the command
    // did. A stopped guard is seen by the wait and dealt with at once; one that has not
    // ended in time is killed itself (what the command started may then outlive it).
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
        closeDescriptors();
        return;
    }
}
} // namespace corvane::plugin_process
