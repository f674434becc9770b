#pragma once

// Starting the executable from a test: one child process with its own HOME and
// XDG_CONFIG_HOME (never the real home), on an X server of the test's own (see
// PrivateXServer.h), its standard output and error in a file, waited for with waitpid
// and always reaped: a child still running when the object goes is sent SIGTERM, then
// SIGKILL after a grace period.

#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace app_process_test
{
using Clock = std::chrono::steady_clock;

// The display of the X server of the test's own while one runs (PrivateXServer sets
// it), else empty.
inline std::string& privateDisplayName()
{
    static std::string name;
    return name;
}

// A private scratch folder with a home and a configuration folder for the child.
class ScratchHome
{
public:
    explicit ScratchHome (const juce::String& name = "corvane-process")
        : folder (test_scratch::uniqueTemporaryFolder (name))
    {
        test_scratch::expectFolder (home());
        test_scratch::expectFolder (config());

        // The start-up update check of a started instance asks this machine, never the
        // network: nothing listens on the discard port, so the request fails at once.
        // A test that wants an answer writes its own address over this one.
        test_scratch::expectFolder (settingsFolder());
        juce::XmlElement settings ("CorvaneSettings");
        settings.setAttribute ("version", "1");
        settings.createNewChildElement ("UpdateCheckSettings")
            ->setAttribute ("versionFileUrl", "http://127.0.0.1:9/corvane/latest-version.txt");
        settings.writeTo (settingsFolder().getChildFile ("app-settings.xml"));
    }

    ~ScratchHome()
    {
        // A killed instance leaves its socket behind, which JUCE 7 takes for a folder
        // (its test of the mode's folder bit also matches sockets) and cannot delete.
        ::unlink (settingsFolder().getChildFile ("instance.socket").getFullPathName().toRawUTF8());
        folder.deleteRecursively();
    }

    juce::File root() const { return folder; }
    juce::File home() const { return folder.getChildFile ("home"); }
    juce::File config() const { return folder.getChildFile ("config"); }
    juce::File settingsFolder() const { return config().getChildFile ("Vostrel Audio").getChildFile ("Corvane"); }

    juce::File makeFile (const juce::String& relativePath, const juce::String& text = "x") const
    {
        auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

private:
    juce::File folder;
};

inline juce::String describeStatus (int status)
{
    if (WIFEXITED (status))
        return "exited with status " + juce::String (WEXITSTATUS (status));
    if (WIFSIGNALED (status))
        return "was killed by signal " + juce::String (WTERMSIG (status));
    return "ended with wait status " + juce::String (status);
}

class ApplicationProcess
{
public:
    struct Options
    {
        juce::StringArray arguments;
        juce::File workingFolder;
        // Replaces DISPLAY when set.
        std::optional<std::string> display;
    };

    // The program is started only on a display of the test's own: the DISPLAY the
    // test inherits is the one the whole run shares, where a click or a key meant for
    // this program can land on another test's window (prompts open at the same place,
    // the screen's centre). A test starts a PrivateXServer (PrivateXServer.h) first,
    // or names a display in the options. Without a display at all, nothing is refused.
    static bool mayStartOn (const Options& options)
    {
        const char* inherited = std::getenv ("DISPLAY");
        return options.display.has_value() || inherited == nullptr || *inherited == '\0'
               || privateDisplayName() == inherited;
    }

    // How the program is started, when not as the built executable by its full path.
    struct Launch
    {
        // The file run; the built executable when empty.
        std::string program;
        // The program's name as the process is given it (argv[0]); the path run when
        // empty. A shell that finds the program through PATH gives the bare name.
        std::string name;
        // "NAME=value" entries that replace the test's own of those names (PATH, say).
        std::vector<std::string> environment;
    };

    // `rawArguments` follow the options' arguments as they are, in any encoding.
    ApplicationProcess (const ScratchHome& scratch, Options options, const std::vector<std::string>& rawArguments = {},
                        const Launch& launch = {})
        : output (scratch.root().getNonexistentChildFile ("output", ".txt", false))
    {
        if (! mayStartOn (options))
        {
            ADD_FAILURE() << "the program was not started on the run's shared display " << std::getenv ("DISPLAY")
                          << ": a process test starts an app_process_test::PrivateXServer (PrivateXServer.h) first";
            spawnError = EPERM;
            return;
        }

        std::vector<std::string> environment;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            if (text.rfind ("HOME=", 0) == 0 || text.rfind ("XDG_CONFIG_HOME=", 0) == 0
                || (options.display && text.rfind ("DISPLAY=", 0) == 0))
                continue;
            bool replaced = false;
            for (const auto& given : launch.environment)
                replaced = replaced || text.rfind (given.substr (0, given.find ('=') + 1), 0) == 0;
            if (replaced)
                continue;
            environment.push_back (text);
        }
        environment.push_back ("HOME=" + scratch.home().getFullPathName().toStdString());
        environment.push_back ("XDG_CONFIG_HOME=" + scratch.config().getFullPathName().toStdString());
        if (options.display)
            environment.push_back ("DISPLAY=" + *options.display);
        for (const auto& entry : launch.environment)
            environment.push_back (entry);

        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back (entry.data());
        envp.push_back (nullptr);

        const std::string path = launch.program.empty() ? juce::File (CORVANE_EXECUTABLE_PATH).getFullPathName().toStdString()
                                                        : launch.program;
        std::vector<std::string> argumentStrings { launch.name.empty() ? path : launch.name };
        for (const auto& argument : options.arguments)
            argumentStrings.push_back (argument.toStdString());
        for (const auto& argument : rawArguments)
            argumentStrings.push_back (argument);
        std::vector<char*> argv;
        for (auto& argument : argumentStrings)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const std::string outputPath = output.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const std::string workingFolder = options.workingFolder.getFullPathName().toStdString();
        if (! workingFolder.empty())
            posix_spawn_file_actions_addchdir_np (&actions, workingFolder.c_str());

        spawnError = ::posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        if (spawnError != 0)
            pid = -1;
    }

    ~ApplicationProcess() { stop(); }

    ApplicationProcess (const ApplicationProcess&) = delete;
    ApplicationProcess& operator= (const ApplicationProcess&) = delete;

    bool started() const { return pid > 0; }
    pid_t getPid() const { return pid; }
    juce::String spawnErrorText() const { return std::strerror (spawnError); }

    // Waits up to `timeout` for the child to end; true once it has been reaped.
    bool waitForExit (std::chrono::milliseconds timeout)
    {
        if (reaped || pid <= 0)
            return true;

        const auto deadline = Clock::now() + timeout;
        for (;;)
        {
            const pid_t result = ::waitpid (pid, &status, WNOHANG);
            if (result == pid || (result < 0 && errno != EINTR))
            {
                reaped = true;
                return true;
            }
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    bool hasExited() { return waitForExit (std::chrono::milliseconds (0)); }

    // The exit status, or -1 while running or after a signal.
    int exitStatus() const { return reaped && WIFEXITED (status) ? WEXITSTATUS (status) : -1; }
    juce::String describe() const { return reaped ? describeStatus (status) : juce::String ("is still running"); }

    juce::String getOutput() const { return output.loadFileAsString(); }

    // Waits until the output holds the text.
    bool waitForOutput (const juce::String& text, std::chrono::milliseconds timeout) const
    {
        const auto deadline = Clock::now() + timeout;
        while (! getOutput().contains (text))
        {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return true;
    }

    // SIGTERM, then SIGKILL after a grace period; always reaps.
    void stop()
    {
        if (pid <= 0 || reaped)
            return;

        ::kill (pid, SIGTERM);
        if (waitForExit (std::chrono::seconds (5)))
            return;

        ::kill (pid, SIGKILL);
        waitForExit (std::chrono::seconds (30));
    }

private:
    juce::File output;
    pid_t pid = -1;
    int spawnError = 0;
    int status = 0;
    bool reaped = false;
};

// Waits until the condition holds; false after the timeout.
template <typename Condition>
bool waitUntil (Condition condition, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (! condition())
    {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

inline bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
}
} // namespace app_process_test
