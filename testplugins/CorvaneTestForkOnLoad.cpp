// CorvaneTestForkOnLoad: a gain-less VST3 effect whose processor, each time it is
// created, starts a process of its own that lives on (a fork that waits for ever), as
// plug-ins with helper processes do. Only for tests of scans that run it in a child
// process and must end everything that child started: never load it in a test process.
//
// Two variables steer it for those tests:
//   CORVANE_TEST_FORK_RECORD  a file to which each creation appends one line, the id
//                             of the process it runs in and the id of the process it
//                             started, separated by a space;
//   CORVANE_TEST_FORK_HOLD    a file: while it exists (for at most 60 s) the creation
//                             waits, after it has recorded itself;
//   CORVANE_TEST_FORK_SETSID  when set, the started process leaves the worker's process
//                             group and session (setsid()) and starts a copy of itself
//                             that lives on too, as a daemonising helper does.

#include "TestPluginParts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool fileExists (const char* path)
{
    struct stat info
    {};
    return ::stat (path, &info) == 0;
}

class CorvaneTestForkOnLoad final : public corvane_test_plugin::ProcessorBase
{
public:
    CorvaneTestForkOnLoad()
    {
        const bool leaveSession = std::getenv ("CORVANE_TEST_FORK_SETSID") != nullptr;
        const pid_t child = ::fork();
        if (child == 0)
        {
            // Only async-signal-safe calls in the forked copy of a threaded process.
            if (leaveSession)
            {
                ::setsid();
                ::fork();
            }
            for (;;)
                ::pause();
        }

        if (const char* record = std::getenv ("CORVANE_TEST_FORK_RECORD"); record != nullptr && child > 0)
        {
            char line[64];
            const int length = std::snprintf (line, sizeof (line), "%d %d\n", (int) ::getpid(), (int) child);
            const int fd = ::open (record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0)
            {
                [[maybe_unused]] const auto written = ::write (fd, line, (size_t) length);
                ::close (fd);
            }
        }

        if (const char* hold = std::getenv ("CORVANE_TEST_FORK_HOLD"); hold != nullptr)
            for (int i = 0; i < 600 && fileExists (hold); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneTestForkOnLoad();
}
