#include "plugins/PluginProcessGuard.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane::plugin_process
{
namespace
{
// A decimal number of digits only; -1 for anything else (empty, a sign, other text).
long parseDecimal (const char* text, const char* end)
{
    long value = 0;
    bool any = false;
    for (; text < end && *text >= '0' && *text <= '9'; ++text, any = true)
    {
        if (value > 1'000'000'000L)
            return -1;
        value = value * 10 + (*text - '0');
    }
    return any && text == end ? value : -1;
}

[[noreturn]] void exitWith (int status)
{
    ::_exit (status);
}

void report (int fd, int error)
{
    if (fd < 0)
        return;
    ssize_t written = -1;
    do
        written = ::write (fd, &error, sizeof (error));
    while (written < 0 && errno == EINTR);
}

// Every signal back to its default action; ignored signals would stay ignored in the
// command.
void resetDispositions()
{
    struct sigaction action
    {};
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction (signal, &action, nullptr);
}

// The report channel when descriptor 3 is a pipe (closed for the command), -1 otherwise;
// every descriptor above it closed.
int arrangeDescriptors()
{
    struct stat info
    {};
    int reportFd = -1;
    if (::fstat (guardReportDescriptor, &info) == 0 && S_ISFIFO (info.st_mode)
        && ::fcntl (guardReportDescriptor, F_SETFD, FD_CLOEXEC) == 0)
        reportFd = guardReportDescriptor;
    else
        ::close (guardReportDescriptor);

    if (::syscall (SYS_close_range, guardReportDescriptor + 1, ~0u, 0) != 0)
        for (int fd = guardReportDescriptor + 1; fd < 65536; ++fd)
            ::close (fd);
    return reportFd;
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

    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[512];
    const ssize_t length = ::read (fd, text, sizeof (text));
    ::close (fd);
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
    const char* start = close + 4;
    const char* stop = start;
    while (stop < end && *stop >= '0' && *stop <= '9')
        ++stop;
    return parseDecimal (start, stop);
}

// SIGKILL to every child of this process (found through /proc). False when /proc
// cannot be read.
bool killChildren (long self)
{
    DIR* folder = ::opendir ("/proc");
    if (folder == nullptr)
        return false;

    while (const dirent* entry = ::readdir (folder))
    {
        const char* name = entry->d_name;
        const int nameLength = (int) std::strlen (name);
        const long pid = parseDecimal (name, name + nameLength);
        if (pid > 0 && parentOf (name, nameLength) == self)
            ::kill ((pid_t) pid, SIGKILL);
    }
    ::closedir (folder);
    return true;
}

// Ends the process as the command ended: the same status, or the same signal.
[[noreturn]] void endLike (int waitStatus)
{
    if (WIFEXITED (waitStatus))
        exitWith (WEXITSTATUS (waitStatus));

    const int signal = WIFSIGNALED (waitStatus) ? WTERMSIG (waitStatus) : SIGKILL;
    // No core file of the guard.
    const struct rlimit none
    {};
    ::setrlimit (RLIMIT_CORE, &none);
    ::signal (signal, SIG_DFL);
    sigset_t only;
    sigemptyset (&only);
    sigaddset (&only, signal);
    ::sigprocmask (SIG_UNBLOCK, &only, nullptr);
    ::kill (::getpid(), signal);
    exitWith (128 + signal);
}

bool isAllowedMode (const char* mode, const char* const* commandModes)
{
    for (; commandModes != nullptr && *commandModes != nullptr; ++commandModes)
        if (std::strcmp (mode, *commandModes) == 0)
            return true;
    return false;
}

// One record on the guard channel.
void send (int fd, int kind, int value)
{
    if (fd < 0)
        return;
    const int record[2] = { kind, value };
    ssize_t written = -1;
    do
        written = ::write (fd, record, sizeof (record));
    while (written < 0 && errno == EINTR);
}

// Kills every child of this process, generation by generation (a killed child's own
// children come here, this process being a subreaper), and reaps them all. Without
// /proc only `known` is waited for: what else there was stays. The wait status of
// `known`, or a death by SIGKILL when it was reaped elsewhere.
int killAndReapChildren (pid_t self, pid_t known)
{
    int knownStatus = SIGKILL; // the wait status of a death by SIGKILL
    for (bool listed = true;;)
    {
        if (listed)
            listed = killChildren (self);
        int status = 0;
        const pid_t reaped = ::waitpid (listed ? -1 : known, &status, 0);
        if (reaped == known)
            knownStatus = status;
        if (reaped < 0 && errno != EINTR)
            break;
        if (! listed && reaped == known)
            break;
    }
    return knownStatus;
}

// The inner guard: runs the command, ends everything it started, tells the outer guard
// how the command ended (through `endFd`: the command's wait status, then SIGTERM when
// a SIGTERM from anyone but the outer guard asked for the end, else 0) and ends as it
// did.
[[noreturn]] void runInnerGuard (char** argv, int channel, int endFd, pid_t outer)
{
    // Asked first, then checked: an outer guard already gone starts nothing.
    if (::prctl (PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != outer)
        exitWith (guardNotStartedStatus);

    const auto giveUp = [&] (int error)
    {
        send (channel, guardRecordNotStarted, error);
        const int ended[2] = { guardNotStartedStatus << 8, 0 }; // the wait status of that exit
        [[maybe_unused]] const auto written = ::write (endFd, ended, sizeof (ended));
        exitWith (guardNotStartedStatus);
    };

    // Whatever the command starts and then leaves without a parent comes to this guard
    // instead of to init, however it left the command's process group.
    if (::prctl (PR_SET_CHILD_SUBREAPER, 1) != 0)
        giveUp (errno);

    // The command: this executable with the mode and its arguments (argv[3] onwards),
    // under the program name the guard was given.
    char** commandArgv = argv + 2;
    commandArgv[0] = argv[0];

    // Closed by the command's execve: a word on it is the errno of a failed one.
    int execPipe[2] = { -1, -1 };
    if (::pipe2 (execPipe, O_CLOEXEC) != 0)
        giveUp (errno);

    const pid_t self = ::getpid();
    const pid_t command = ::fork();
    if (command == 0)
    {
        // This guard killed from outside takes the command with it (a check of the
        // parent closes the gap before the request); the outer guard ends the rest.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != self)
            exitWith (guardNotStartedStatus);
        ::setpgid (0, 0);
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        ::execve ("/proc/self/exe", commandArgv, environ);
        report (execPipe[1], errno);
        exitWith (guardNotStartedStatus);
    }
    if (command < 0)
        giveUp (errno);

    ::close (execPipe[1]);
    int error = 0;
    ssize_t got = -1;
    do
        got = ::read (execPipe[0], &error, sizeof (error));
    while (got < 0 && errno == EINTR);
    ::close (execPipe[0]);
    if (got != 0)
    {
        int ignored = 0;
        while (::waitpid (command, &ignored, 0) < 0 && errno == EINTR)
        {
        }
        giveUp (got > 0 ? error : EIO);
    }

    send (channel, guardRecordStarted, (int) self);
    ::close (channel);

    // Until the command ends, or SIGTERM asks for the end: reap what else ends (orphans
    // that came to this guard).
    sigset_t wanted;
    sigemptyset (&wanted);
    sigaddset (&wanted, SIGCHLD);
    sigaddset (&wanted, SIGTERM);
    int outsideSignal = 0;
    for (;;)
    {
        siginfo_t ended {};
        if (::waitid (P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid != 0)
        {
            if (ended.si_pid == command)
                break;
            int ignored = 0;
            ::waitpid (ended.si_pid, &ignored, 0);
            continue;
        }
        siginfo_t signal {};
        if (::sigwaitinfo (&wanted, &signal) == SIGTERM)
        {
            // The death signal comes from the outer guard as it ends, as its requests do.
            if (signal.si_pid != outer)
                outsideSignal = SIGTERM;
            break;
        }
    }

    // The command's group goes at once; while the command is unreaped its id names no
    // other group. Then every child of this guard, generation by generation.
    ::kill (-command, SIGKILL);
    ::kill (command, SIGKILL);
    const int commandStatus = killAndReapChildren (self, command);

    const int ended[2] = { commandStatus, outsideSignal };
    ssize_t written = -1;
    do
        written = ::write (endFd, ended, sizeof (ended));
    while (written < 0 && errno == EINTR);
    endLike (commandStatus);
}
} // namespace

bool isGuardCommandLine (int argc, const char* const* argv) noexcept
{
    return argc >= 2 && argv != nullptr && argv[1] != nullptr && std::strcmp (argv[1], guardSwitch) == 0;
}

void runGuard (int argc, char** argv, const char* const* commandModes) noexcept
{
    // Every signal stays blocked (the parent started the guard so): SIGCHLD and SIGTERM
    // are taken only through sigtimedwait.
    sigset_t all;
    sigfillset (&all);
    ::sigprocmask (SIG_SETMASK, &all, nullptr);

    const int channel = arrangeDescriptors();

    const long parent = argc >= 4 ? parseDecimal (argv[2], argv[2] + std::strlen (argv[2])) : -1;
    if (! isGuardCommandLine (argc, argv) || parent <= 1 || ! isAllowedMode (argv[3], commandModes))
    {
        send (channel, guardRecordNotStarted, EINVAL);
        exitWith (guardRefusedStatus);
    }

    // The guard ends with the program that started it. Asked first, then checked: a
    // parent that ended before the request leaves the guard to init, and no command runs.
    if (::prctl (PR_SET_PDEATHSIG, SIGTERM) != 0 || (long) ::getppid() != parent)
    {
        send (channel, guardRecordNotStarted, ESRCH);
        exitWith (guardNotStartedStatus);
    }

    resetDispositions();
    ::setpgid (0, 0);

    // What the inner guard held comes here when it ends without having ended it.
    int endPipe[2] = { -1, -1 };
    if (::prctl (PR_SET_CHILD_SUBREAPER, 1) != 0 || ::pipe2 (endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        send (channel, guardRecordNotStarted, errno);
        exitWith (guardNotStartedStatus);
    }

    const pid_t self = ::getpid();
    const pid_t inner = ::fork();
    if (inner == 0)
    {
        ::close (endPipe[0]);
        runInnerGuard (argv, channel, endPipe[1], self);
    }
    if (inner < 0)
    {
        send (channel, guardRecordNotStarted, errno);
        exitWith (guardNotStartedStatus);
    }
    ::close (endPipe[1]);

    // Until the inner guard ends or stops; SIGTERM is passed on to it.
    sigset_t wanted;
    sigemptyset (&wanted);
    sigaddset (&wanted, SIGCHLD);
    sigaddset (&wanted, SIGTERM);
    siginfo_t innerEnd {};
    int outsideSignal = 0;
    for (;;)
    {
        siginfo_t seen {};
        if (::waitid (P_PID, (id_t) inner, &seen, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) == 0 && seen.si_pid == inner)
        {
            innerEnd = seen;
            break;
        }
        // Nothing comes here while the inner guard lives (it is the nearer subreaper);
        // reaped should anything come all the same.
        siginfo_t other {};
        if (::waitid (P_ALL, 0, &other, WEXITED | WNOHANG | WNOWAIT) == 0 && other.si_pid != 0 && other.si_pid != inner)
        {
            int ignored = 0;
            ::waitpid (other.si_pid, &ignored, 0);
            continue;
        }
        siginfo_t signal {};
        if (::sigwaitinfo (&wanted, &signal) == SIGTERM)
        {
            // The application's request and its death signal come from its process;
            // any other SIGTERM ends the guard from outside.
            if ((long) signal.si_pid != parent)
                outsideSignal = SIGTERM;
            ::kill (inner, SIGTERM);
        }
    }

    // The inner guard says how the command ended once it has ended everything the
    // command started. Without that word it was killed or stopped from outside: it is
    // killed, and what it held, which comes here, is ended.
    int ended[2] = { 0, 0 };
    ssize_t got = -1;
    do
        got = ::read (endPipe[0], ended, sizeof (ended));
    while (got < 0 && errno == EINTR);
    const bool told = got == (ssize_t) sizeof (ended);
    const bool stopped = innerEnd.si_code == CLD_STOPPED;
    if (! told)
        ::kill (inner, SIGKILL);
    killAndReapChildren (self, inner);

    if (told && ended[1] == 0 && outsideSignal == 0)
    {
        send (channel, guardRecordEnded, ended[0]);
        endLike (ended[0]);
    }
    if (told)
    {
        // Ended in order, but not at the application's word.
        send (channel, guardRecordLost, outsideSignal != 0 ? outsideSignal : ended[1]);
        endLike (SIGKILL);
    }

    const bool bySignal = stopped || innerEnd.si_code == CLD_KILLED || innerEnd.si_code == CLD_DUMPED;
    send (channel, stopped ? guardRecordStopped : guardRecordLost, bySignal ? innerEnd.si_status : 0);
    endLike (SIGKILL);
}
} // namespace corvane::plugin_process
