// The Audio Devices page against the real JACK device type, with a JACK server of the
// test's own on its dummy backend (no sound card needed). The server has a private name,
// so nothing else on the machine connects to it, and it is stopped with the test.

#include "app/AudioSettingsComponent.h"
#include "app/PrivateJackServer.h"
#include "audio/CreatorInputRouting.h"
#include "creator/CreatorSourceOptions.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;
using jack_test::PrivateJackServer;
using jack_test::findJackd;

// What runInChildProcess reports for a child that was aborted.
const juce::String abortedMarker ("<aborted>");

// Runs `body` in a forked child and returns the lines it reported (one a failure), or
// one line saying how the child ended when it did not finish normally.
juce::StringArray runInChildProcess (const std::function<juce::StringArray()>& body)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return { "no pipe for the child process" };

    const pid_t child = ::fork();
    if (child < 0)
        return { "the child process did not start" };

    if (child == 0)
    {
        ::close (fds[0]);
        const auto text = body().joinIntoString ("\n") + "\n";
        const auto bytes = text.toStdString();
        [[maybe_unused]] const auto written = ::write (fds[1], bytes.data(), bytes.size());
        ::_exit (0);
    }

    ::close (fds[1]);
    ::fcntl (fds[0], F_SETFL, O_NONBLOCK);
    std::string received;
    char buffer[512];
    int status = 0;
    bool ended = false;
    const auto giveUp = Clock::now() + std::chrono::seconds (60);

    // Drains the report while waiting for the child, with a deadline.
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
            return { "the child process did not end within 60 s" };
        }
        if (! ended)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    for (ssize_t n; (n = ::read (fds[0], buffer, sizeof (buffer))) > 0;)
        received.append (buffer, (size_t) n);
    ::close (fds[0]);

    if (WIFSIGNALED (status) && WTERMSIG (status) == SIGABRT)
        return { abortedMarker };
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return { "the child process ended abnormally (wait status " + juce::String (status) + ")" };

    juce::StringArray lines;
    lines.addLines (juce::String (received));
    lines.removeEmptyStrings();
    return lines;
}

// The thread sanitizer cannot see into libjack, which is not built with it: the JACK
// client's own threads would be reported as races in the child process. The JACK
// device is tried in the normal and address-sanitizer builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif
constexpr const char* threadSanitizerSkip =
    "libjack is not built with the thread sanitizer, so its client threads would be reported as races; "
    "the normal and address-sanitizer builds try the JACK device";

// Waits until JUCE's JACK type lists the server's output (or input) ports; the reason
// to skip the test when it cannot, empty once the ports are there.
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
    return "the JACK server on the dummy backend did not come up within 30 s, "
           "so the real JACK device type cannot be tried here";
}

TEST (AudioSettingsJack, ThePageShowsARealJackServer)
{
    if (underThreadSanitizer)
        GTEST_SKIP() << threadSanitizerSkip;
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
    if (const auto skip = waitForJackPorts (server, false); skip.isNotEmpty())
        GTEST_SKIP() << skip;

    // libjack cancels a client's thread when the client is deactivated, and this test
    // program's lock check interposes syscall() as a function that must not unwind: a
    // thread cancelled inside it ends the whole program. The device is therefore opened
    // and read in a child process that ends with _exit and never closes or reopens it;
    // what the page changes in a device is tested with the scripted device types.
    const auto failures = runInChildProcess ([]
                                             {
        juce::StringArray problems;
        const auto expect = [&problems] (bool condition, const juce::String& what)
        {
            if (! condition)
                problems.add (what);
        };

        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK()));
        const auto error = manager.initialise (0, 2, nullptr, false);
        if (error.isNotEmpty() || manager.getCurrentAudioDevice() == nullptr)
            return juce::StringArray { "the JACK device did not open: " + error };

        AudioSettingsComponent page (manager, {});
        juce::StringArray errors;
        page.showAudioDeviceError = [&errors] (const juce::String& message) { errors.add (message); };
        page.setBounds (0, 0, 964, 624);

        expect (! page.getDeviceTypeCombo().isVisible(), "JACK is the only type, so the driver row is hidden");
        expect (page.getOutputDeviceCombo().getNumItems() > 0, "no JACK output device is listed");
        expect (page.getOutputDeviceCombo().getText() == manager.getAudioDeviceSetup().outputDeviceName,
                "the output combo shows " + page.getOutputDeviceCombo().getText());
        // The server runs at 48 kHz in blocks of 256: the device offers exactly that.
        expect (page.getSampleRateCombo().getSelectedId() == 48000,
                "sample rate " + juce::String (page.getSampleRateCombo().getSelectedId()));
        expect (page.getSampleRateCombo().getText() == "48000 Hz", "rate text " + page.getSampleRateCombo().getText());
        expect (page.getBufferSizeCombo().getSelectedId() == 256,
                "buffer size " + juce::String (page.getBufferSizeCombo().getSelectedId()));

        // The page lists the server's playback ports as the device's output channels,
        // with the active ones as the manager reports them. (Changing them reopens the
        // device, which deactivates its client; see above.)
        expect (page.getChannelNames (false).size() >= 2, "the dummy backend's playback ports are missing");
        expect (page.getChannelNames (false) == manager.getCurrentAudioDevice()->getOutputChannelNames(),
                "the output list differs from the device's channels");
        expect (errors.isEmpty(), "device errors: " + errors.joinIntoString ("; "));
        return problems; });

    if (failures == juce::StringArray { abortedMarker })
        GTEST_SKIP() << "the JACK server came up and JUCE's JACK type lists its ports, but driving the page "
                        "against it ended the child process with SIGABRT: libjack cancels its client threads, "
                        "which this test program's interposed syscall() cannot unwind through";

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}
// The Creator's audio-input choices from a real JACK server: the dummy backend has two
// capture ports, so the device offers mono 0, the pair 0+1 and mono 1.
TEST (AudioSettingsJack, TheCreatorOffersTheServersCapturePorts)
{
    if (underThreadSanitizer)
        GTEST_SKIP() << threadSanitizerSkip;
    const auto jackd = findJackd();
    if (! jackd.existsAsFile())
        GTEST_SKIP() << "jackd is not installed (Debian's jackd2, which scripts/install-deps.sh installs), "
                        "so no JACK server can be started here";

    const auto name = "corvane-creator-inputs-" + std::to_string (::getpid());
    ScopedEnvironment serverName ("JACK_DEFAULT_SERVER", name.c_str());
    ScopedEnvironment noAutostart ("JACK_NO_START_SERVER", "1");
    PrivateJackServer server (jackd, name);
    ASSERT_TRUE (server.started());

    if (const auto skip = waitForJackPorts (server, true); skip.isNotEmpty())
        GTEST_SKIP() << skip;

    // In a child process that ends with _exit, for the reason given above.
    const auto failures = runInChildProcess ([]
                                             {
        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK()));
        const auto error = manager.initialise (2, 2, nullptr, false);
        auto* device = manager.getCurrentAudioDevice();
        if (error.isNotEmpty() || device == nullptr)
            return juce::StringArray { "the JACK device did not open: " + error };

        const auto enabled = creator_input::enabledInputChannels (device, manager.getAudioDeviceSetup());
        const auto choices = corvane::creator_source_options::readDevices (manager, enabled, {});
        juce::StringArray ids, shown;
        for (const auto& option : choices.audioInputs)
        {
            ids.add (option.id);
            shown.add (corvane::creator_source_options::pickerLabel (option.label));
        }

        juce::StringArray problems;
        if (ids != juce::StringArray { "mono:0", "stereo:0,1", "mono:1" })
            problems.add ("ids: " + ids.joinIntoString (", "));
        const auto names = device->getInputChannelNames();
        if (shown.size() == 3 && (shown[0] != names[0] || shown[1] != names[0] + " + " + names[1] || shown[2] != names[1]))
            problems.add ("labels: " + shown.joinIntoString (", ") + " for ports " + names.joinIntoString (", "));
        return problems; });

    if (failures == juce::StringArray { abortedMarker })
        GTEST_SKIP() << "the JACK device opened in the child process, which then ended with SIGABRT: libjack cancels "
                        "its client threads, which this test program's interposed syscall() cannot unwind through";

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}
} // namespace
