// The Audio Devices page and the Creator's input choices against the real JACK device
// type, with a JACK server of the test's own on its dummy backend (no sound card
// needed). The server has a private name, so nothing else on the machine connects to
// it, and it is stopped with the test. The device is opened, checked and closed by a
// program of its own (tests/tools/JackDeviceCheck.cpp): this test program interposes
// syscall() for its lock check, and libjack's cancellation of its client threads when
// a device closes cannot unwind through it.

#include "app/PrivateJackServer.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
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
using jack_test::PrivateJackServer;
using jack_test::findJackd;

// Runs the device check in `mode` on the server the environment names and returns the
// lines it printed, or one line saying how it ended when it did not end normally with
// its last line "checked". Empty when the check found nothing.
juce::StringArray runDeviceCheck (const char* mode)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return { "no pipe for the check program" };

    std::vector<std::string> arguments { CORVANE_JACK_DEVICE_CHECK_PATH, mode };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    posix_spawn_file_actions_addclose (&actions, fds[1]);
    // The check judges what the device shows; in the address sanitizer's suite the
    // allocations libjack keeps until the process ends are not this check's to judge.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        environment.emplace_back (*entry);
        if (environment.back().rfind ("ASAN_OPTIONS=", 0) == 0)
            environment.back() += ":detect_leaks=0";
    }
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    pid_t child = -1;
    const int spawned = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    if (spawned != 0)
    {
        ::close (fds[0]);
        return { "the check program did not start" };
    }

    ::fcntl (fds[0], F_SETFL, O_NONBLOCK);
    std::string received;
    char buffer[512];
    int status = 0;
    bool ended = false;
    const auto giveUp = Clock::now() + std::chrono::seconds (60);

    // Drains the report while waiting for the program, with a deadline.
    while (! ended)
    {
        for (ssize_t n; (n = ::read (fds[0], buffer, sizeof (buffer))) > 0;)
            received.append (buffer, (size_t) n);

        ended = ::waitpid (child, &status, WNOHANG) == child;
        if (! ended && Clock::now() > giveUp)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            ::close (fds[0]);
            return { "the check program did not end within 60 s" };
        }
        if (! ended)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    for (ssize_t n; (n = ::read (fds[0], buffer, sizeof (buffer))) > 0;)
        received.append (buffer, (size_t) n);
    ::close (fds[0]);

    juce::StringArray lines;
    lines.addLines (juce::String (received));
    lines.removeEmptyStrings();
    if (WIFSIGNALED (status))
        lines.add ("the check program ended with signal " + juce::String (WTERMSIG (status)));
    else if (lines.isEmpty() || lines[lines.size() - 1] != "checked")
        lines.add ("the check program ended before its report (exit status " + juce::String (WEXITSTATUS (status)) + ")");
    else
    {
        lines.remove (lines.size() - 1);
        if (lines.isEmpty() && WEXITSTATUS (status) != 0)
            lines.add ("the check program failed without saying why (exit status " + juce::String (WEXITSTATUS (status)) + ")");
    }
    return lines;
}

// Waits until JUCE's JACK type lists the server's output (or input) ports; what went
// wrong when it does not, empty once the ports are there.
juce::String waitForJackPorts (PrivateJackServer& server, bool inputs)
{
    std::unique_ptr<juce::AudioIODeviceType> probe (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (probe == nullptr)
        return "this build has no JACK device type";

    const auto giveUp = Clock::now() + std::chrono::seconds (30);
    while (Clock::now() < giveUp && ! server.exited())
    {
        probe->scanForDevices();
        if (! probe->getDeviceNames (inputs).isEmpty())
            return {};
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return "the JACK server on the dummy backend did not come up within 30 s";
}

TEST (AudioSettingsJack, ThePageShowsARealJackServer)
{
    const auto jackd = findJackd();
    if (! jackd.existsAsFile())
        GTEST_SKIP() << "jackd is not installed (Debian's jackd2, which scripts/install-deps.sh installs), "
                        "so no JACK server can be started here";

    const auto name = "corvane-settings-" + std::to_string (::getpid());
    ScopedEnvironment serverName ("JACK_DEFAULT_SERVER", name.c_str());
    ScopedEnvironment noAutostart ("JACK_NO_START_SERVER", "1");
    PrivateJackServer server (jackd, name);
    ASSERT_TRUE (server.started());

    // The server is up once the JACK type finds its ports.
    const auto notUp = waitForJackPorts (server, false);
    ASSERT_TRUE (notUp.isEmpty()) << notUp;

    // The device is opened, read and closed by the check program.
    const auto failures = runDeviceCheck ("settings-page");
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

// The Creator's audio-input choices from a real JACK server: the dummy backend has two
// capture ports, so the device offers mono 0, the pair 0+1 and mono 1.
TEST (AudioSettingsJack, TheCreatorOffersTheServersCapturePorts)
{
    const auto jackd = findJackd();
    if (! jackd.existsAsFile())
        GTEST_SKIP() << "jackd is not installed (Debian's jackd2, which scripts/install-deps.sh installs), "
                        "so no JACK server can be started here";

    const auto name = "corvane-creator-inputs-" + std::to_string (::getpid());
    ScopedEnvironment serverName ("JACK_DEFAULT_SERVER", name.c_str());
    ScopedEnvironment noAutostart ("JACK_NO_START_SERVER", "1");
    PrivateJackServer server (jackd, name);
    ASSERT_TRUE (server.started());

    const auto notUp = waitForJackPorts (server, true);
    ASSERT_TRUE (notUp.isEmpty()) << notUp;

    const auto failures = runDeviceCheck ("creator-inputs");
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}
} // namespace
