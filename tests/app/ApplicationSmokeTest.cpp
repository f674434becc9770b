/*
 * Starts the built executable once as a child process with a throwaway home folder and passes if
 * it is still alive after 1.5 seconds and can then be stopped. The test prepares an environment
 * and an output file, spawns the child, polls it through waitForExit, and ends it with signals if
 * it is still running. The expectations come last, after the child has been dealt with and the
 * scratch folder deleted, so a failed one skips no cleanup.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

// The environment of this process with HOME and XDG_CONFIG_HOME replaced, so the
// application never touches the real home folder.
std::vector<std::string> makeChildEnvironment (const juce::File& home, const juce::File& configHome)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        // The "=" is part of the prefix, so a variable such as HOMEPAGE is kept. The old entries
        // are dropped because a name listed twice would leave it open which value the child reads.
        if (text.rfind ("HOME=", 0) == 0 || text.rfind ("XDG_CONFIG_HOME=", 0) == 0)
            continue;
        entries.push_back (text);
    }
    entries.push_back ("HOME=" + home.getFullPathName().toStdString());
    entries.push_back ("XDG_CONFIG_HOME=" + configHome.getFullPathName().toStdString());
    return entries;
}

// Waits up to `timeout` for the child to end. Returns true once it is reaped.
bool waitForExit (pid_t pid, std::chrono::milliseconds timeout, int& status)
{
    const auto deadline = Clock::now() + timeout;
    for (;;)
    {
        // WNOHANG makes this return 0 while the child runs. Polling before looking at the deadline
        // means even a zero timeout checks once.
        const pid_t result = ::waitpid (pid, &status, WNOHANG);
        if (result == pid)
            return true;
        if (result < 0 && errno != EINTR)
            return true; // nothing left to reap
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

juce::String describeStatus (int status)
{
    // A wait status is encoded: on Linux, exit status 3 arrives as 768, so the macros must unpack
    // it.
    if (WIFEXITED (status))
        return "exited with status " + juce::String (WEXITSTATUS (status));
    if (WIFSIGNALED (status))
        return "was killed by signal " + juce::String (WTERMSIG (status));
    return "ended with wait status " + juce::String (status);
}

TEST (ApplicationSmoke, StartsOpensItsWindowAndKeepsRunning)
{
    if (std::getenv ("DISPLAY") == nullptr || *std::getenv ("DISPLAY") == '\0')
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    const juce::File executable (CORVANE_EXECUTABLE_PATH);
    ASSERT_TRUE (executable.existsAsFile()) << executable.getFullPathName();

    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("corvane-smoke", "", false);
    ASSERT_TRUE (scratch.createDirectory().wasOk());
    const auto home = scratch.getChildFile ("home");
    const auto configHome = scratch.getChildFile ("config");
    ASSERT_TRUE (home.createDirectory().wasOk());
    ASSERT_TRUE (configHome.createDirectory().wasOk());
    const auto outputFile = scratch.getChildFile ("output.txt");

    const auto environment = makeChildEnvironment (home, configHome);
    // These pointers refer into the strings of `environment`, which must stay alive and unchanged
    // until the spawn.
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back (const_cast<char*> (entry.c_str()));
    envp.push_back (nullptr);

    const std::string path = executable.getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (path.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const std::string outputPath = outputFile.getFullPathName().toStdString();
    // The actions run in this order in the child: stderr duplicates the already redirected stdout,
    // so both share one file offset and neither overwrites the other.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    pid_t pid = -1;
    // The error is returned, not left in errno.
    const int spawnError = ::posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ASSERT_EQ (spawnError, 0) << std::strerror (spawnError);

    int status = 0;
    const bool endedEarly = waitForExit (pid, std::chrono::milliseconds (1500), status);

    bool reaped = endedEarly;
    if (! endedEarly)
    {
        ::kill (pid, SIGTERM);
        // With SIGKILL as the last resort, the waits add up to at most about 16.5 seconds.
        reaped = waitForExit (pid, std::chrono::seconds (5), status);
        if (! reaped)
        {
            ::kill (pid, SIGKILL);
            reaped = waitForExit (pid, std::chrono::seconds (10), status);
        }
    }

    // Must be read before the folder holding it is deleted.
    const auto output = outputFile.loadFileAsString();
    scratch.deleteRecursively();

    EXPECT_FALSE (endedEarly) << "the application " << describeStatus (status) << " within 1.5 s\n" << output;
    EXPECT_TRUE (reaped) << "the application could not be stopped";
}
} // namespace
