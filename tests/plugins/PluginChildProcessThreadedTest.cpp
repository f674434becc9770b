// The process layer of the plug-in children: the clean environment, signal deaths told
// from normal exits, output that can never block a child, and every child reaped.

#include "ScopedEnvironment.h"
#include "TestScratchFolder.h"
#include "plugins/PluginChildProcess.h"
#include "plugins/PluginScanTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace main_component_plugin_scan;
using corvane::plugin_process::ChildExit;
using corvane::plugin_process::PluginChildProcess;
using namespace std::chrono_literals;

namespace
{
bool processExists (pid_t pid)
{
    return juce::File ("/proc/" + juce::String (pid)).exists();
}
} // namespace

TEST (PluginChildProcessThreaded, TheCommandLineStartsThroughEnvWithoutTheLoaderAndSanitizerVariables)
{
    juce::StringArray commandLine { "/bin/prog", "--plugin-scan" };
    corvane::plugin_process::prefixWithCleanPluginProcessEnvironment (commandLine);

    ASSERT_GE (commandLine.size(), 3 + 2 * 24);
    EXPECT_EQ (commandLine[0], "/usr/bin/env");
    // The first 24 removals in their order, then this platform's.
    const char* first[] = { "DYLD_INSERT_LIBRARIES", "DYLD_LIBRARY_PATH" };
    EXPECT_EQ (commandLine[1], "-u");
    EXPECT_EQ (commandLine[2], first[0]);
    EXPECT_EQ (commandLine[4], first[1]);
    EXPECT_EQ (commandLine[2 * 24], "OS_ACTIVITY_DT_MODE");
    for (const auto* name : { "LD_PRELOAD", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS" })
        EXPECT_TRUE (commandLine.contains (name)) << name;
    EXPECT_EQ (commandLine[commandLine.size() - 2], "/bin/prog");
    EXPECT_EQ (commandLine[commandLine.size() - 1], "--plugin-scan");

    juce::StringArray empty;
    corvane::plugin_process::prefixWithCleanPluginProcessEnvironment (empty);
    EXPECT_TRUE (empty.isEmpty());
}

TEST (PluginChildProcessThreaded, AChildGetsNoneOfTheParentsPreloadOrSanitizerSettingsUnlessAsked)
{
    const auto folder = test_scratch::freshFolder ("environment");
    const auto seen = folder.getChildFile ("env.txt");

    ScopedEnvironment preload ("DYLD_INSERT_LIBRARIES", "/evil/inject.dylib");
    ScopedEnvironment asan ("ASAN_OPTIONS", "detect_leaks=1:test_marker=1");
    ScopedEnvironment malloc ("MALLOC_PERTURB_", "165");
    ScopedEnvironment ordinary ("CORVANE_TEST_ORDINARY", "kept");

    const auto runEnv = [&] (const juce::StringArray& kept)
    {
        seen.deleteFile();
        PluginChildProcess child;
        EXPECT_TRUE (child.start ({ "/bin/sh", "-c", "env > '" + seen.getFullPathName() + "'" }, kept));
        EXPECT_TRUE (child.waitForExit (30000));
        EXPECT_TRUE (child.getExit().succeeded()) << child.getExit().describe();
        return seen.loadFileAsString();
    };

    const auto clean = runEnv ({});
    EXPECT_FALSE (clean.contains ("DYLD_INSERT_LIBRARIES"));
    EXPECT_FALSE (clean.contains ("ASAN_OPTIONS"));
    EXPECT_FALSE (clean.contains ("MALLOC_PERTURB_"));
    EXPECT_TRUE (clean.contains ("CORVANE_TEST_ORDINARY=kept"));

    const auto asked = runEnv ({ "ASAN_OPTIONS" });
    EXPECT_TRUE (asked.contains ("ASAN_OPTIONS=detect_leaks=1:test_marker=1"));
    EXPECT_FALSE (asked.contains ("DYLD_INSERT_LIBRARIES"));
}

TEST (PluginChildProcessThreaded, ADeathBySignalIsNeverAnExitWithStatusZero)
{
    const struct
    {
        const char* script;
        ChildExit::Kind kind;
        int status;
        int signal;
    } cases[] = {
        { "exit 0", ChildExit::Kind::exited, 0, 0 },
        { "exit 3", ChildExit::Kind::exited, 3, 0 },
        { "kill -SEGV $$", ChildExit::Kind::signalled, 0, SIGSEGV },
        { "kill -ABRT $$", ChildExit::Kind::signalled, 0, SIGABRT },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        PluginChildProcess child;
        ASSERT_TRUE (child.start ({ "/bin/sh", "-c", c.script }));
        ASSERT_TRUE (child.waitForExit (30000));
        const auto exit = child.getExit();
        EXPECT_EQ (exit.kind, c.kind) << exit.describe();
        EXPECT_EQ (exit.status, c.status);
        EXPECT_EQ (exit.signal, c.signal);
        EXPECT_EQ (exit.succeeded(), c.kind == ChildExit::Kind::exited && c.status == 0);
    }
}

TEST (PluginChildProcessThreaded, TheCrashingPluginEndsItsScannerBySignal)
{
    const auto folder = test_scratch::freshFolder ("crash");
    const auto plugins = folder.getChildFile ("plugins");
    const auto bundle = plugin_scan_test::makeBundleCopy (plugins, test_plugins::crashOnLoadName, test_plugins::crashOnLoadName);
    const auto list = folder.getChildFile ("candidates.txt");
    ASSERT_TRUE (list.replaceWithText ("VST3\t" + bundle.getFullPathName() + "\tCrash"));
    ASSERT_TRUE (folder.getChildFile ("paths.txt").replaceWithText (plugins.getFullPathName()));

    PluginChildProcess child;
    ASSERT_TRUE (child.start ({ CORVANE_EXECUTABLE_PATH, "--plugin-scan", "--out", folder.getChildFile ("out.xml").getFullPathName(),
                                "--paths", folder.getChildFile ("paths.txt").getFullPathName(), "--filelist",
                                list.getFullPathName(), "--deadmans", folder.getChildFile ("pedal").getFullPathName() },
                              plugin_scan_test::sanitizerVariables()));
    ASSERT_TRUE (child.waitForExit (60000));

    const auto exit = child.getExit();
    EXPECT_FALSE (exit.succeeded()) << exit.describe();
    // Under a sanitizer the runtime may turn the signal into an error exit.
    EXPECT_TRUE (exit.kind == ChildExit::Kind::signalled || (exit.kind == ChildExit::Kind::exited && exit.status != 0))
        << exit.describe();
    EXPECT_EQ (readDeadMansPedalFile (folder.getChildFile ("pedal")), juce::StringArray { bundle.getFullPathName() })
        << "the plug-in it was loading stays in its pedal";
}

TEST (PluginChildProcessThreaded, AChildThatFloodsItsOutputIsNeverHeldUp)
{
    // Four megabytes on each stream: far more than any pipe holds.
    PluginChildProcess child;
    ASSERT_TRUE (child.start ({ "/bin/sh", "-c", "head -c 4194304 /dev/zero; head -c 4194304 /dev/zero >&2; exit 0" }));
    ASSERT_TRUE (child.waitForExit (60000)) << "the child blocked on its output";
    EXPECT_TRUE (child.getExit().succeeded()) << child.getExit().describe();
}

TEST (PluginChildProcessThreaded, AKilledChildAndWhatItStartedAreReaped)
{
    const auto folder = test_scratch::freshFolder ("kill");
    const auto grandchildPid = folder.getChildFile ("grandchild");

    PluginChildProcess child;
    ASSERT_TRUE (child.start ({ "/bin/sh", "-c", "sleep 300 & echo $! > '" + grandchildPid.getFullPathName() + "'; wait" }));
    const auto pid = child.getPid();
    ASSERT_GT (pid, 0);
    ASSERT_TRUE (plugin_scan_test::waitUntil ([&]
                                              { return grandchildPid.loadFileAsString().trim().getIntValue() > 0; },
                                              30s));
    const auto grandchild = (pid_t) grandchildPid.loadFileAsString().trim().getIntValue();

    EXPECT_TRUE (child.isRunning());
    child.kill();

    EXPECT_EQ (child.getExit().kind, ChildExit::Kind::signalled);
    EXPECT_EQ (child.getExit().signal, SIGKILL);
    EXPECT_FALSE (processExists (pid)) << "reaped, no zombie left";
    EXPECT_EQ (child.getPid(), -1);
    // The grandchild was killed with its group; its parent is gone, so init reaps it.
    EXPECT_TRUE (plugin_scan_test::waitUntil ([&]
                                              { return ! processExists (grandchild); },
                                              30s));

    // A child still running when its object goes is killed and reaped too.
    pid_t second = -1;
    {
        PluginChildProcess other;
        ASSERT_TRUE (other.start ({ "/bin/sleep", "300" }));
        second = other.getPid();
    }
    EXPECT_FALSE (processExists (second));

    PluginChildProcess never;
    EXPECT_EQ (never.getExit().kind, ChildExit::Kind::notStarted);
    never.kill();
    EXPECT_FALSE (never.start ({}));
}

TEST (PluginChildProcessThreaded, WhatLeftTheChildsGroupAndSessionEndsWithTheChild)
{
    const auto folder = test_scratch::freshFolder ("left");
    const auto pids = folder.getChildFile ("pids");
    const auto shell = [&pids] (const juce::String& tail)
    {
        // A sleeper in a session of its own, a second one started by a shell that then
        // ends (its sleeper loses its parent), and one more in the child's own group.
        const auto quoted = "'" + pids.getFullPathName() + "'";
        return juce::StringArray { "/bin/sh", "-c",
                                   "setsid /bin/sleep 600 & echo $! >> " + quoted
                                       + "; /bin/sh -c 'setsid /bin/sleep 600 & echo $!' >> " + quoted
                                       + "; /bin/sleep 600 & echo $! >> " + quoted + "; " + tail };
    };
    const auto started = [&pids]
    {
        juce::Array<pid_t> list;
        for (const auto& line : juce::StringArray::fromLines (pids.loadFileAsString()))
            if (line.trim().getIntValue() > 0)
                list.add ((pid_t) line.trim().getIntValue());
        return list;
    };

    const struct
    {
        const char* name;
        const char* tail;
        bool kill;
        ChildExit::Kind kind;
        int status;
        int signal;
    } cases[] = {
        { "the child ends by itself", "sleep 0.5; exit 4", false, ChildExit::Kind::exited, 4, 0 },
        { "the child crashes", "sleep 0.5; kill -SEGV $$", false, ChildExit::Kind::signalled, 0, SIGSEGV },
        { "the child is killed", "wait", true, ChildExit::Kind::signalled, 0, SIGKILL },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pids.deleteFile();
        PluginChildProcess child;
        ASSERT_TRUE (child.start (shell (c.tail)));
        ASSERT_TRUE (plugin_scan_test::waitUntil ([&]
                                                  { return started().size() == 3; },
                                                  30s));
        const auto sleepers = started();
        if (c.kill)
            child.kill();
        else
            ASSERT_TRUE (child.waitForExit (60000));

        const auto exit = child.getExit();
        EXPECT_EQ (exit.kind, c.kind) << exit.describe();
        EXPECT_EQ (exit.status, c.status);
        EXPECT_EQ (exit.signal, c.signal);
        // At once: the child is not over before all of them are gone and reaped.
        for (const auto pid : sleepers)
            EXPECT_FALSE (processExists (pid)) << "process " << pid << " outlived the child";
    }
    EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
}

TEST (PluginChildProcessThreaded, ACommandThatCannotBeStartedIsReportedAtOnce)
{
    // The guard runs "/usr/bin/env", which cannot find the program: status 127.
    PluginChildProcess missing;
    ASSERT_TRUE (missing.start ({ "/no/such/program" }));
    ASSERT_TRUE (missing.waitForExit (30000));
    EXPECT_EQ (missing.getExit().kind, ChildExit::Kind::exited);
    EXPECT_EQ (missing.getExit().status, 127);
    EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
}
