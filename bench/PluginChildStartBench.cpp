// What starting a plug-in child costs the program, with the program holding 16 MB, 1 GB
// and 3 GB of memory it has written to: a scan worker started through the child-process
// layer (until the worker runs), a whole load probe of the test effect, and beside them
// a bare posix_spawn of the same worker command line (until posix_spawn returns), the
// least any start of a separate process costs.
//
// CORVANE_BENCH_CHILD_START_MAX_MB limits the memory held (the brief run with the tests
// holds 16 MB only).

#include "plugins/CorvanePluginLoadProbe.h"
#include "plugins/PluginChildProcess.h"
#include "support/TestPlugins.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using corvane::plugin_process::PluginChildProcess;

// The memory the program holds: every page written once, so it is resident.
class HeldMemory
{
public:
    void hold (size_t megabytes)
    {
        if (megabytes == heldMegabytes)
            return;
        release();
        const size_t bytes = megabytes << 20;
        void* mapped = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        std::memset (mapped, 0x5a, bytes);
        memory = mapped;
        heldMegabytes = megabytes;
    }

    void release()
    {
        if (memory != nullptr)
            ::munmap (memory, heldMegabytes << 20);
        memory = nullptr;
        heldMegabytes = 0;
    }

    bool holds (size_t megabytes) const { return memory != nullptr && heldMegabytes == megabytes; }

private:
    void* memory = nullptr;
    size_t heldMegabytes = 0;
};

HeldMemory& heldMemory()
{
    static HeldMemory held;
    return held;
}

bool holdFor (benchmark::State& state)
{
    const auto megabytes = (size_t) state.range (0);
    heldMemory().hold (megabytes);
    if (! heldMemory().holds (megabytes))
    {
        state.SkipWithError ("could not hold the memory");
        return false;
    }
    state.counters["held_MB"] = (double) megabytes;
    return true;
}

// A folder of this run's own for the worker's files and the probe's, removed at the end.
juce::File benchFolder()
{
    struct Folder
    {
        Folder() { folder.createDirectory(); }
        ~Folder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("corvane-child-start-bench-" + juce::String ((int) ::getpid()));
    };
    static Folder made;
    return made.folder;
}

// A scan worker with nothing to scan: it starts, writes its empty out-list and ends.
juce::StringArray workerCommandLine (const juce::File& folder)
{
    folder.getChildFile ("paths.txt").replaceWithText ({});
    return { CORVANE_EXECUTABLE_PATH, "--plugin-scan", "--out", folder.getChildFile ("out.xml").getFullPathName(),
             "--paths", folder.getChildFile ("paths.txt").getFullPathName(), "--deadmans",
             folder.getChildFile ("pedal").getFullPathName() };
}

void BM_ChildStart_PosixSpawn (benchmark::State& state)
{
    if (! holdFor (state))
        return;

    const auto commandLine = workerCommandLine (benchFolder());
    std::vector<std::string> arguments;
    for (const auto& item : commandLine)
        arguments.push_back (item.toStdString());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    auto environment = corvane::plugin_process::makeCleanEnvironment();
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    for (auto _ : state)
    {
        pid_t child = -1;
        if (::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        {
            state.SkipWithError ("posix_spawn failed");
            break;
        }
        state.PauseTiming();
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }
        state.ResumeTiming();
    }
    posix_spawn_file_actions_destroy (&actions);
}

void BM_ChildStart_ScanWorker (benchmark::State& state)
{
    if (! holdFor (state))
        return;

    const auto commandLine = workerCommandLine (benchFolder());
    for (auto _ : state)
    {
        PluginChildProcess child;
        if (! child.start (commandLine))
        {
            state.SkipWithError ("the worker did not start");
            break;
        }
        state.PauseTiming();
        child.waitForExit (60000);
        state.ResumeTiming();
    }
}

void BM_ChildStart_LoadProbe (benchmark::State& state)
{
    if (! holdFor (state))
        return;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, test_plugins::effectBundle().getFullPathName());
    if (found.isEmpty())
    {
        state.SkipWithError ("the test effect could not be described");
        return;
    }

    CorvanePluginLoadProbe::Options options;
    options.executable = juce::File (CORVANE_EXECUTABLE_PATH);
    options.privateBase = benchFolder().getChildFile ("private");
    for (auto _ : state)
        if (! CorvanePluginLoadProbe::runProbe (*found[0], {}, options).passed)
        {
            state.SkipWithError ("the probe failed");
            break;
        }
}

void heldSizes (benchmark::internal::Benchmark* benchmark)
{
    const char* limit = std::getenv ("CORVANE_BENCH_CHILD_START_MAX_MB");
    const long maximum = limit != nullptr ? std::atol (limit) : 3072;
    for (const long megabytes : { 16L, 1024L, 3072L })
        if (megabytes <= maximum)
            benchmark->Arg (megabytes);
    benchmark->Unit (benchmark::kMillisecond)->UseRealTime();
}
} // namespace

BENCHMARK (BM_ChildStart_PosixSpawn)->Apply (heldSizes);
BENCHMARK (BM_ChildStart_ScanWorker)->Apply (heldSizes);
BENCHMARK (BM_ChildStart_LoadProbe)->Apply (heldSizes);
