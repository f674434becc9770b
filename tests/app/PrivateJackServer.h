#pragma once

// A JACK server of a test's own on the dummy backend (no sound card needed): 48 kHz in
// blocks of 256, under a private name so that nothing else on the machine connects to
// it; stopped and reaped when the object goes. The tests' servers run one at a time
// (an exclusive lock on a file of the user's in the temporary folder, held while the
// server lives): side by side, JACK servers of one user share their registry of
// shared memory, and on a busy machine their clients then fail to open.

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace jack_test
{
// Debian's jackd2, or none.
inline juce::File findJackd()
{
    for (const auto* path : { "/usr/bin/jackd", "/usr/local/bin/jackd" })
        if (juce::File (path).existsAsFile())
            return juce::File (path);
    return {};
}

class PrivateJackServer
{
public:
    PrivateJackServer (const juce::File& jackd, const std::string& name)
    {
        if (! takeServerLock())
            return;

        // Synchronous, with a generous client time-out: a client slowed by a sanitizer
        // or a loaded machine slows the whole graph down instead of missing cycles, so
        // every client sees every frame in order.
        std::vector<std::string> arguments { jackd.getFullPathName().toStdString(), "--no-realtime", "--sync", "-t", "20000", "-n", name,
                                             "-d", "dummy", "-r", "48000", "-p", "256" };
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~PrivateJackServer()
    {
        stop();
        if (lockFile >= 0)
            ::close (lockFile);
    }

    PrivateJackServer (const PrivateJackServer&) = delete;
    PrivateJackServer& operator= (const PrivateJackServer&) = delete;

    bool started() const { return pid > 0; }

    // Whether the server has ended (it is then reaped).
    bool exited()
    {
        if (pid <= 0)
            return true;
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) != pid)
            return false;
        pid = -1;
        return true;
    }

private:
    pid_t pid = -1;
    int lockFile = -1;

    // Waits (up to four minutes: other tests' servers each live for seconds) until no
    // other test's server runs.
    bool takeServerLock()
    {
        const auto path = "/tmp/corvane-test-jack-" + std::to_string (::getuid()) + ".lock";
        lockFile = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFile < 0)
            return false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (4);
        while (::flock (lockFile, LOCK_EX | LOCK_NB) != 0)
        {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return true;
    }

    void stop()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        int status = 0;
        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > giveUp)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        pid = -1;
    }
};
} // namespace jack_test
