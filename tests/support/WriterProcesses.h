#pragma once

// Writers in other processes, for the tests of temporary files left behind: the id of
// a writer that was killed mid-save (it has ended and been reaped) and a writer that is
// still busy (a process that runs while the object lives), and the name such a writer
// gives its temporary file (AtomicFileReplacement's form).

#include <juce_core/juce_core.h>

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test_support
{
inline pid_t spawnWriter (std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t pid = -1;
    if (::posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// The id of a process that has ended and been reaped; -1 when none could be started.
inline int idOfAnEndedProcess()
{
    const pid_t pid = spawnWriter ({ "/bin/true" });
    if (pid <= 0)
        return -1;
    int status = 0;
    ::waitpid (pid, &status, 0);
    return (int) pid;
}

// A process that runs while the object lives (pid -1 when it could not be started).
struct RunningProcess
{
    RunningProcess() : pid (spawnWriter ({ "/bin/sleep", "60" })) {}
    ~RunningProcess()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    RunningProcess (const RunningProcess&) = delete;
    RunningProcess& operator= (const RunningProcess&) = delete;

    pid_t pid;
};

// "." + the target's name + ".tmp-" + the writer's id + "-" + a number.
inline juce::String temporaryName (const juce::String& target, int pid, int number)
{
    return "." + target + ".tmp-" + juce::String (pid) + "-" + juce::String (number);
}
} // namespace test_support
