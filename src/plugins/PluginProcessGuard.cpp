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

    const int reportFd = arrangeDescriptors();

    const long parent = argc >= 4 ? parseDecimal (argv[2], argv[2] + std::strlen (argv[2])) : -1;
    if (! isGuardCommandLine (argc, argv) || parent <= 1 || ! isAllowedMode (argv[3], commandModes))
    {
        report (reportFd, EINVAL);
        exitWith (guardRefusedStatus);
    }

    // The guard ends with the program that started it. Asked first, then checked: a
    // parent that ended before the request leaves the guard to init, and no command runs.
    if (::prctl (PR_SET_PDEATHSIG, SIGTERM) != 0 || (long) ::getppid() != parent)
    {
        report (reportFd, ESRCH);
        exitWith (guardNotStartedStatus);
    }

    resetDispositions();
    ::setpgid (0, 0);

    // Whatever the command starts and then leaves without a parent comes to the guard
    // instead of to init, however it left the command's process group.
    if (::prctl (PR_SET_CHILD_SUBREAPER, 1) != 0)
    {
        report (reportFd, errno);
        exitWith (guardNotStartedStatus);
    }

    // The command: this executable with the mode and its arguments (argv[3] onwards),
    // under the program name the guard was given.
    char** commandArgv = argv + 2;
    commandArgv[0] = argv[0];

    const pid_t self = ::getpid();
    const pid_t command = ::fork();
    if (command == 0)
    {
        // A guard killed from outside takes the command with it (a check of the parent
        // closes the gap before the request), so no second copy of the command can run
        // beside the one the program starts next.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != self)
            exitWith (guardNotStartedStatus);
        ::setpgid (0, 0);
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        ::execve ("/proc/self/exe", commandArgv, environ);
        report (reportFd, errno);
        exitWith (guardNotStartedStatus);
    }
    if (command < 0)
    {
        report (reportFd, errno);
        exitWith (guardNotStartedStatus);
    }
    if (reportFd >= 0)
        ::close (reportFd);

    // Until the command ends, or SIGTERM asks for the end: reap what else ends (orphans
    // that came to the guard).
    sigset_t wanted;
    sigemptyset (&wanted);
    sigaddset (&wanted, SIGCHLD);
    sigaddset (&wanted, SIGTERM);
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
            break;
    }

    // The command's group goes at once; while the command is unreaped its id names no
    // other group. Then every child of the guard, generation by generation: a killed
    // child's own children come to the guard and are killed in the next round.
    ::kill (-command, SIGKILL);
    ::kill (command, SIGKILL);
    int commandStatus = SIGKILL; // the wait status of a death by SIGKILL
    for (bool listed = true;;)
    {
        if (listed)
            listed = killChildren (self);
        int status = 0;
        // Without /proc only the command is waited for: what left its group stays.
        const pid_t reaped = ::waitpid (listed ? -1 : command, &status, 0);
        if (reaped == command)
            commandStatus = status;
        if (reaped < 0 && errno != EINTR)
            break;
        if (! listed && reaped == command)
            break;
    }
    endLike (commandStatus);
}
} // namespace corvane::plugin_process
