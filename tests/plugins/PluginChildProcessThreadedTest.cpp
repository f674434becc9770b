// The process layer of the plug-in children: the clean environment, signal deaths told
// from normal exits, output that can never block a child, and every child reaped.

#include "ScopedEnvironment.h"
#include "TestScratchFolder.h"
#include "plugins/PluginChildProcess.h"
#include "plugins/LoadProbeTestSupport.h"
#include "plugins/PluginScanTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace main_component_plugin_scan;
using corvane::plugin_process::ChildExit;
using corvane::plugin_process::PluginChildProcess;
using namespace std::chrono_literals;

namespace
{
// A zombie keeps its /proc entry until its parent waits for it, so a false result means the
// process has been reaped as well as ended. Tests that check for reaping use this one;
// processHasEnded also accepts a zombie.
bool processExists (pid_t pid)
{
    return juce::File ("/proc/" + juce::String (pid)).exists();
}

// The parent of a process as /proc gives it; -1 when it has gone.
pid_t parentOf (pid_t pid)
{
    // The program name sits in parentheses and may itself hold spaces or ")", so the text is cut
    // after the last ")". From "12 (a b) S 7 12" there remains "S 7 12", whose second field, 7, is
    // the parent. A process that has gone gives an empty text, so no fields and -1.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    juce::StringArray fields;
    fields.addTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
    return fields.size() >= 2 ? (pid_t) fields[1].getIntValue() : -1;
}

// The only child of a process; -1 unless it has exactly one.
pid_t onlyChildOf (pid_t parent)
{
    pid_t found = -1;
    int count = 0;
    // /proc cannot be read as one snapshot. A process that ends between the listing and the read
    // of its stat file makes parentOf return -1, which matches no real parent, so it is passed
    // over. The digits test leaves out entries such as /proc/self and /proc/sys.
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        if (entry.getFileName().containsOnly ("0123456789") && parentOf ((pid_t) entry.getFileName().getIntValue()) == parent)
        {
            found = (pid_t) entry.getFileName().getIntValue();
            ++count;
        }
    return count == 1 ? found : -1;
}

// Ended, or a zombie waiting for a reaper that is not ours.
bool processHasEnded (pid_t pid)
{
    // For processes that lose their parent and pass to another reaper, which may collect them a
    // little later. An empty text means the entry has gone; otherwise the first letter after the
    // program name is the state, Z for a zombie and X for dead.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    if (stat.isEmpty())
        return true;
    const auto state = stat.fromLastOccurrenceOf (")", false, false).trim();
    return state.startsWithChar ('Z') || state.startsWithChar ('X');
}

// A shell script run as a guarded child (the test program's child mode runs it).
juce::StringArray shell (const juce::String& script)
{
    // The script is a single element of the list, with its spaces and quotes left for the shell to
    // read. Callers put paths into it between single quotes, so a path that itself held a single
    // quote would break the script.
    return { CORVANE_GUARDED_SHELL_CHILD_PATH, "--run-shell", script };
}
} // namespace

TEST (PluginChildProcessThreaded, TheCleanEnvironmentLeavesOutTheLoaderAndSanitizerVariables)
{
    const auto& unset = corvane::plugin_process::getUnsetVariables();
    // Stops the test before the fixed positions below are read. Index 23 is the last of the first
    // 24 names, so the three positions pin both the order and the size of that group.
    ASSERT_GE (unset.size(), 24);
    // The other platform's 24 first, in their order, then this platform's.
    EXPECT_EQ (unset[0], "DYLD_INSERT_LIBRARIES");
    EXPECT_EQ (unset[1], "DYLD_LIBRARY_PATH");
    EXPECT_EQ (unset[23], "OS_ACTIVITY_DT_MODE");
    for (const auto* name : { "LD_PRELOAD", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS" })
        EXPECT_TRUE (unset.contains (name)) << name;

    // The variables go into this test process's own environment, because makeCleanEnvironment is
    // given no environment to start from, just the names to keep.
    ScopedEnvironment preload ("LD_PRELOAD", "/evil/inject.so");
    ScopedEnvironment asan ("ASAN_OPTIONS", "detect_leaks=1");
    // A name that only begins like one of them, and values holding "=" and spaces,
    // pass as they are.
    ScopedEnvironment similar ("LD_PRELOAD_NOT", "kept");
    ScopedEnvironment ordinary ("CORVANE_TEST_ORDINARY", "/opt/a=b c/Corvane");

    const auto has = [] (const std::vector<std::string>& environment, const std::string& entry)
    { return std::find (environment.begin(), environment.end(), entry) != environment.end(); };
    // Finds a variable whatever its value. rfind with position 0 can match just at the start of
    // the entry, and the "=" closes the name: "LD_PRELOAD=" does not match "LD_PRELOAD_NOT=kept",
    // which has "_" where the "=" would be.
    const auto named = [] (const std::vector<std::string>& environment, const std::string& name)
    {
        return std::any_of (environment.begin(), environment.end(), [&] (const std::string& entry)
                            { return entry.rfind (name + "=", 0) == 0; });
    };

    const auto clean = corvane::plugin_process::makeCleanEnvironment();
    EXPECT_FALSE (named (clean, "LD_PRELOAD"));
    EXPECT_FALSE (named (clean, "ASAN_OPTIONS"));
    EXPECT_TRUE (has (clean, "LD_PRELOAD_NOT=kept"));
    EXPECT_TRUE (has (clean, "CORVANE_TEST_ORDINARY=/opt/a=b c/Corvane"));

    // The argument names exceptions to the unset list. Keeping ASAN_OPTIONS must bring it back
    // with its value unchanged and must not let LD_PRELOAD through with it.
    const auto asked = corvane::plugin_process::makeCleanEnvironment ({ "ASAN_OPTIONS" });
    EXPECT_TRUE (has (asked, "ASAN_OPTIONS=detect_leaks=1"));
    EXPECT_FALSE (named (asked, "LD_PRELOAD"));
}

TEST (PluginChildProcessThreaded, AProgramNamedWithoutAFullPathIsNotStarted)
{
    // A bare or relative name would be looked up in the working folder.
    for (const auto* program : { "corvane_guarded_shell_child", "./corvane_guarded_shell_child", "" })
    {
        SCOPED_TRACE (program);
        PluginChildProcess child;
        EXPECT_FALSE (child.start ({ program, "--run-shell", "exit 0" }));
        EXPECT_EQ (child.getExit().kind, ChildExit::Kind::notStarted);
    }
    // A false return alone would not show that no process was left behind, so the test also looks
    // for children of this process after all three attempts.
    EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
}

// Checks the environment as a real child sees it, not as the parent builds it: the child writes
// the output of env to a file, and the test reads that file.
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
        // Both runs write to the same file. Without the delete, a second run that wrote nothing
        // would be judged by the output of the first.
        seen.deleteFile();
        PluginChildProcess child;
        EXPECT_TRUE (child.start (shell ("env > '" + seen.getFullPathName() + "'"), kept));
        // The file is read after the child has ended, so env has written all of its output by
        // then.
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
    // A row that ends by a signal expects status 0, and a row that exits expects signal 0. Status
    // 0 by itself therefore does not mean success; the kind has to be read with it.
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
        // Each script ends the shell itself, "$$" being the shell's own process number. What
        // getExit reports must be that end, although a guard stands between this process and the
        // shell.
        ASSERT_TRUE (child.start (shell (c.script)));
        ASSERT_TRUE (child.waitForExit (30000));
        const auto exit = child.getExit();
        EXPECT_EQ (exit.kind, c.kind) << exit.describe();
        EXPECT_EQ (exit.status, c.status);
        EXPECT_EQ (exit.signal, c.signal);
        // Traced through the rows: "exit 0" is the one success; "exit 3" fails by its status; the
        // two kill rows have status 0 but fail by their kind.
        EXPECT_EQ (exit.succeeded(), c.kind == ChildExit::Kind::exited && c.status == 0);
    }
}

TEST (PluginChildProcessThreaded, TheCrashingPluginEndsItsScannerBySignal)
{
    const auto folder = test_scratch::freshFolder ("crash");
    const auto plugins = folder.getChildFile ("plugins");
    const auto bundle = plugin_scan_test::makeBundleCopy (plugins, test_plugins::crashOnLoadName, test_plugins::crashOnLoadName);
    const auto list = folder.getChildFile ("candidates.txt");
    // One candidate, with its three fields parted by tabs. The scanner gets it through --filelist,
    // while the folder that holds the bundle goes into the separate paths file.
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
    // A process ended by a signal cannot write anything afterwards, so the path must be in the
    // pedal file before the load begins. That is how the next scan can tell which plug-in ended
    // this one.
    EXPECT_EQ (readDeadMansPedalFile (folder.getChildFile ("pedal")), juce::StringArray { bundle.getFullPathName() })
        << "the plug-in it was loading stays in its pedal";
}

TEST (PluginChildProcessThreaded, AChildThatFloodsItsOutputIsNeverHeldUp)
{
    // Four megabytes on each stream: far more than any pipe holds.
    PluginChildProcess child;
    // A write to a full pipe that nobody reads blocks. If either stream were such a pipe, the
    // shell would stay in that head command, "exit 0" would not be reached, and the wait below
    // would run out. The streams are filled one after the other, so each is tested by itself.
    ASSERT_TRUE (child.start (shell ("head -c 4194304 /dev/zero; head -c 4194304 /dev/zero >&2; exit 0")));
    ASSERT_TRUE (child.waitForExit (60000)) << "the child blocked on its output";
    EXPECT_TRUE (child.getExit().succeeded()) << child.getExit().describe();
}

TEST (PluginChildProcessThreaded, AKilledChildAndWhatItStartedAreReaped)
{
    const auto folder = test_scratch::freshFolder ("kill");
    const auto grandchildPid = folder.getChildFile ("grandchild");

    PluginChildProcess child;
    // "$!" is the process number of the background sleep, and "wait" keeps the shell alive beside
    // it, so the kill has two generations to end.
    ASSERT_TRUE (child.start (shell ("sleep 300 & echo $! > '" + grandchildPid.getFullPathName() + "'; wait")));
    // Read before the kill, since getPid gives -1 once the child is over.
    const auto pid = child.getPid();
    ASSERT_GT (pid, 0);
    // start can return before the script has run, so the grandchild's number has to be waited for.
    ASSERT_TRUE (plugin_scan_test::waitUntil ([&]
                                              { return grandchildPid.loadFileAsString().trim().getIntValue() > 0; },
                                              30s));
    const auto grandchild = (pid_t) grandchildPid.loadFileAsString().trim().getIntValue();

    EXPECT_TRUE (child.isRunning());
    // kill returns after the child has ended and been reaped: the checks that follow read the exit
    // and /proc at once, without polling. The grandchild is polled instead, because another
    // process collects it.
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
        // exec puts sleep in the place of the shell under the same process number, so the command
        // remains one process.
        ASSERT_TRUE (other.start (shell ("exec /bin/sleep 300")));
        // Copied out of the block because the object is gone by the time the number is checked.
        second = other.getPid();
    }
    EXPECT_FALSE (processExists (second));

    PluginChildProcess never;
    EXPECT_EQ (never.getExit().kind, ChildExit::Kind::notStarted);
    // kill is allowed on an object that was never started, and an empty command line makes start
    // return false.
    never.kill();
    EXPECT_FALSE (never.start ({}));
}

TEST (PluginChildProcessThreaded, WhatLeftTheChildsGroupAndSessionEndsWithTheChild)
{
    const auto folder = test_scratch::freshFolder ("left");
    const auto pids = folder.getChildFile ("pids");
    const auto leaving = [&pids] (const juce::String& tail)
    {
        // A sleeper in a session of its own, a second one started by a shell that then
        // ends (its sleeper loses its parent), and one more in the child's own group.
        const auto quoted = "'" + pids.getFullPathName() + "'";
        // A shell without job control starts background jobs in its own process group, so setsid
        // need not fork and "$!" is the number of the sleeper itself. The second sleeper's number
        // is printed by the inner shell, whose output goes to the same file.
        return shell ("setsid /bin/sleep 600 & echo $! >> " + quoted
                      + "; /bin/sh -c 'setsid /bin/sleep 600 & echo $!' >> " + quoted + "; /bin/sleep 600 & echo $! >> "
                      + quoted + "; " + tail);
    };
    // Blank lines read as 0 and are skipped, and a deleted or not yet written file gives an empty
    // list, so this can be polled while the script is still writing.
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
        // The half second in the first two tails gives setsid time to move the sleepers into their
        // own sessions before the child ends. Otherwise they could still be in its group, and the
        // case would test less than it says.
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
        // The script appends to this file, so numbers left by the previous case would satisfy the
        // count of three before the new sleepers exist.
        pids.deleteFile();
        PluginChildProcess child;
        ASSERT_TRUE (child.start (leaving (c.tail)));
        ASSERT_TRUE (plugin_scan_test::waitUntil ([&]
                                                  { return started().size() == 3; },
                                                  30s));
        const auto sleepers = started();
        // With the tail "wait" the child would last as long as its sleepers, 600 seconds, so that
        // case has to be ended from here. The other two end by themselves.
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
    // The program is started by its path: a missing one fails the start itself.
    PluginChildProcess missing;
    // The path is a full one, so it passes the rule that refuses bare and relative names. What
    // fails here is the missing program.
    EXPECT_FALSE (missing.start ({ "/no/such/program", "--plugin-scan" }));
    EXPECT_EQ (missing.getExit().kind, ChildExit::Kind::notStarted);
    EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
}

TEST (PluginChildProcessThreaded, TheGuardRunsNothingButItsOwnProgramsChildModes)
{
    const auto folder = test_scratch::freshFolder ("refused");
    const auto marker = folder.getChildFile ("marker");
    // A command that ran in spite of the refusal would leave the marker behind. The rows that give
    // --out instead name the marker as their output file, so a scan that wrote its result would
    // show in the same way.
    const auto touch = "touch '" + marker.getFullPathName() + "'";

    // Through the layer: the program's guard mode refuses anything but a child mode,
    // which must be the whole argument right after the program.
    const juce::StringArray refused[] = {
        { CORVANE_EXECUTABLE_PATH, "/bin/sh", "-c", touch },
        { CORVANE_EXECUTABLE_PATH, "--run-shell", touch },
        { CORVANE_EXECUTABLE_PATH, "--PLUGIN-SCAN", "--out", marker.getFullPathName() },
        { CORVANE_EXECUTABLE_PATH, "--plugin-scan ", "--out", marker.getFullPathName() },
        { CORVANE_EXECUTABLE_PATH },
        { CORVANE_GUARDED_SHELL_CHILD_PATH, "/bin/sh", "-c", touch },
    };
    // The rows differ from an accepted call in one respect each: a foreign program, a mode this
    // program does not have, other letter case, a trailing space, or no mode at all. The last row
    // shows that the test program refuses a foreign program too.
    for (const auto& commandLine : refused)
    {
        SCOPED_TRACE (commandLine.joinIntoString (" | "));
        PluginChildProcess child;
        // The refusal comes out of start itself, not later as a failed exit, so a caller need not
        // wait to learn of it.
        EXPECT_FALSE (child.start (commandLine));
        EXPECT_EQ (child.getPid(), -1);
    }

    // Started directly: a parent that is not the one named, or a parent that is not a
    // number, starts nothing.
    const struct
    {
        juce::String parent;
        // The guard is started by this process, so this process's own parent is a well-formed
        // number but the wrong one, which ends with 127. The values refused for their form end
        // with 2, and "1" is treated like them.
        int status;
    } direct[] = { { juce::String ((int) ::getppid()), 127 }, { "1", 2 }, { "12x", 2 }, { "", 2 }, { "-5", 2 } };
    for (const auto& c : direct)
    {
        SCOPED_TRACE (c.parent.toStdString());
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { CORVANE_GUARDED_SHELL_CHILD_PATH, "--plugin-process-guard", c.parent,
                                                        "--run-shell", touch }));
        ASSERT_TRUE (process.waitForProcessToFinish (30000));
        EXPECT_EQ ((int) process.getExitCode(), c.status);
    }

    // Checked once for both loops, since every touch command and every --out above names this one
    // file.
    EXPECT_FALSE (marker.exists()) << "a refused guard ran a command";
    EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
}

TEST (PluginChildProcessThreaded, AChildAndWhatItStartedEndWithTheThreadThatStartedIt)
{
    // The guard's death signal comes with the end of the thread that started it, as it
    // comes with the end of the program: the guard then ends everything of its command.
    const auto folder = test_scratch::freshFolder ("orphaned");
    const auto pids = folder.getChildFile ("pids");
    const auto quoted = "'" + pids.getFullPathName() + "'";

    PluginChildProcess child;
    pid_t guard = -1;
    // On Linux a parent-death signal follows the thread that created the child, not the whole
    // process. The thread therefore stays until all three numbers are written; if it left earlier,
    // the guard could end before the script had started its sleepers.
    std::thread starter ([&]
                         {
        if (child.start (shell ("setsid /bin/sleep 600 & echo $! >> " + quoted + "; /bin/sleep 600 & echo $! >> " + quoted
                                + "; echo $$ >> " + quoted + "; wait")))
            guard = child.getPid();
        plugin_scan_test::waitUntil ([&]
                                     { return juce::StringArray::fromLines (pids.loadFileAsString().trim()).size() == 3; },
                                     30s); });
    // The join comes before the first ASSERT. A failed ASSERT returns from the test, and
    // destroying a std::thread that is still joinable ends the program. The join also makes the
    // thread's write to guard visible here.
    starter.join();
    ASSERT_GT (guard, 0);

    // Holds the sleeper in its own session, the sleeper in the command's group, and the command's
    // shell, in that order.
    juce::Array<pid_t> started;
    for (const auto& line : juce::StringArray::fromLines (pids.loadFileAsString()))
        if (line.trim().getIntValue() > 0)
            started.add ((pid_t) line.trim().getIntValue());
    ASSERT_EQ (started.size(), 3);

    ASSERT_TRUE (child.waitForExit (30000)) << "the guard outlived the thread that started it";
    // This end counts as signalled with SIGKILL, not as guardLost, which is the kind for a guard
    // ended or stopped from outside.
    EXPECT_EQ (child.getExit().kind, ChildExit::Kind::signalled) << child.getExit().describe();
    EXPECT_EQ (child.getExit().signal, SIGKILL);
    for (const auto pid : started)
        EXPECT_FALSE (processExists (pid)) << "process " << pid << " outlived the guard";
}

TEST (PluginChildProcessThreaded, AGuardKilledOrStoppedFromOutsideEndsWhatItHeldAtOnce)
{
    // The command leaves behind a sleeper in a session of its own, one whose shell ended
    // first, and one that ignores SIGTERM; the guard is two processes, and whichever of
    // them is killed or stopped, the child ends at once with everything it held.
    const auto folder = test_scratch::freshFolder ("lost-guard");
    const auto pids = folder.getChildFile ("pids");
    const auto go = folder.getChildFile ("go");
    const auto quoted = "'" + pids.getFullPathName() + "'";
    const auto script = [&quoted] (const juce::String& tail)
    {
        // An ignored signal stays ignored across exec, so the third sleeper cannot be ended with
        // SIGTERM. exec also keeps the subshell's number, which makes "$!" the sleeper's. "echo
        // $$" comes last, so the last of the four numbers is the command's shell.
        return shell ("setsid /bin/sleep 600 & echo $! >> " + quoted + "; /bin/sh -c 'setsid /bin/sleep 600 & echo $!' >> "
                      + quoted + "; (trap '' TERM; exec /bin/sleep 600) & echo $! >> " + quoted + "; echo $$ >> " + quoted
                      + "; " + tail);
    };
    // Keeps the order of the file, because the last entry is later taken for the command's shell.
    const auto recorded = [&pids]
    {
        juce::Array<pid_t> list;
        for (const auto& line : juce::StringArray::fromLines (pids.loadFileAsString()))
            if (line.trim().getIntValue() > 0)
                list.add ((pid_t) line.trim().getIntValue());
        return list;
    };

    // The chain is this process, the outer guard, the inner guard, then the command's shell.
    // getPid gives the outer guard, and the inner one is found as its only child. In the last case
    // "$PPID" is the shell's parent, so it is the inner guard that gets stopped.
    enum class Target
    {
        outer,
        inner,
        none // the command stops its own guard
    };
    const struct
    {
        const char* name;
        Target target;
        int signal;
        bool stopped;
        // The exact text of describe, with Linux's signal numbers and names. Here "ended" goes
        // with stopped false and "stopped" with stopped true.
        const char* described;
    } cases[] = {
        { "the outer guard is killed", Target::outer, SIGKILL, false,
          "lost its guard, which was ended from outside by signal 9 (Killed)" },
        { "the inner guard is killed", Target::inner, SIGKILL, false,
          "lost its guard, which was ended from outside by signal 9 (Killed)" },
        { "the outer guard is terminated", Target::outer, SIGTERM, false,
          "lost its guard, which was ended from outside by signal 15 (Terminated)" },
        { "the inner guard is terminated", Target::inner, SIGTERM, false,
          "lost its guard, which was ended from outside by signal 15 (Terminated)" },
        { "the outer guard is stopped", Target::outer, SIGSTOP, true,
          "lost its guard, which was stopped from outside by signal 19 (Stopped (signal))" },
        { "the inner guard is stopped", Target::inner, SIGSTOP, true,
          "lost its guard, which was stopped from outside by signal 19 (Stopped (signal))" },
        { "the command stops its guard", Target::none, SIGSTOP, true,
          "lost its guard, which was stopped from outside by signal 19 (Stopped (signal))" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pids.deleteFile();
        PluginChildProcess child;
        // Removed before the start, since the command of the last case stops its guard as soon as
        // this file exists. It has to hold back until the numbers are read and the inner guard has
        // been found.
        go.deleteFile();
        ASSERT_TRUE (child.start (script (c.target == Target::none
                                              ? "while [ ! -e '" + go.getFullPathName() + "' ]; do sleep 0.01; done; kill -STOP $PPID; wait"
                                              : juce::String ("wait"))));
        ASSERT_TRUE (plugin_scan_test::waitUntil ([&]
                                                  { return recorded().size() == 4; },
                                                  30s));
        // The numbers and both guards are taken while all of them are alive. Once the guard is
        // lost, getPid gives -1 and the inner guard can no longer be found through its parent.
        const auto held = recorded();
        const auto outer = child.getPid();
        const auto inner = onlyChildOf (outer);
        ASSERT_GT (inner, 0);
        ASSERT_EQ (parentOf (held.getLast()), inner) << "the command runs under the inner guard";

        // Taken before the sender is started, so the time measured includes starting a shell and
        // sending the signal. The one-second limit below covers that as well.
        const auto sent = std::chrono::steady_clock::now();
        if (c.target == Target::none)
        {
            ASSERT_TRUE (go.create());
        }
        else
        {
            // From another process: the program's own SIGTERM is its request for the end.
            juce::ChildProcess sender;
            ASSERT_TRUE (sender.start (juce::StringArray { "/bin/sh", "-c",
                                                           "kill -" + juce::String (c.signal) + " "
                                                               + juce::String (c.target == Target::outer ? outer : inner) }));
            ASSERT_TRUE (sender.waitForProcessToFinish (30000));
            // Exit code 0 means that kill found the process and sent the signal; without this
            // check a wrong number would show up just as a failed wait.
            ASSERT_EQ (sender.getExitCode(), 0u);
        }
        ASSERT_TRUE (child.waitForExit (30000));
        const auto took = std::chrono::steady_clock::now() - sent;

        const auto exit = child.getExit();
        EXPECT_EQ (exit.kind, ChildExit::Kind::guardLost) << exit.describe();
        EXPECT_EQ (exit.signal, c.signal);
        EXPECT_EQ (exit.guardStopped, c.stopped);
        EXPECT_FALSE (exit.succeeded());
        EXPECT_EQ (exit.describe(), c.described);
        // In the last case the command polls for the go file, and that polling is part of the
        // time, so the limit is not applied to it.
        if (c.target != Target::none)
        {
            EXPECT_LT (took, 1s) << "the guard's end was noticed late";
        }
        EXPECT_EQ (child.getPid(), -1);

        // Nothing it held runs on; the inner guard ended after ending it.
        EXPECT_TRUE (plugin_scan_test::waitUntil ([&]
                                                  { return processHasEnded (inner); },
                                                  1s));
        // A zombie is accepted here, unlike in the tests where the guard does the reaping: with
        // the guard lost, these processes are left to another reaper.
        for (const auto pid : held)
            EXPECT_TRUE (processHasEnded (pid)) << "process " << pid << " outlived its guard";
    }
    EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
}

TEST (PluginChildProcessThreaded, AKillAsksAStoppedGuardForNoGrace)
{
    // The stall limit's kill of a child whose guard was stopped ends it at once, not
    // after the grace a live guard is given.
    const auto folder = test_scratch::freshFolder ("stopped-guard");
    const auto pidFile = folder.getChildFile ("pid");
    PluginChildProcess child;
    // exec keeps the process number, so the number the shell wrote is that of the sleep, and it
    // can be checked after the kill.
    ASSERT_TRUE (child.start (shell ("echo $$ > '" + pidFile.getFullPathName() + "'; exec /bin/sleep 600")));
    ASSERT_TRUE (plugin_scan_test::waitUntil ([&]
                                              { return pidFile.loadFileAsString().trim().getIntValue() > 0; },
                                              30s));
    const auto command = (pid_t) pidFile.loadFileAsString().trim().getIntValue();

    // A stopped process handles no signal but SIGKILL until it is continued, so a grace period
    // given to this guard would pass without an answer.
    ASSERT_EQ (::kill (child.getPid(), SIGSTOP), 0);
    const auto asked = std::chrono::steady_clock::now();
    child.kill();
    // Half the grace leaves room for a slow machine and still fails if the full grace was waited
    // out.
    EXPECT_LT (std::chrono::steady_clock::now() - asked, std::chrono::milliseconds (PluginChildProcess::guardGraceMs / 2));
    // The stop from outside takes precedence over the kill asked for here: the exit is guardLost
    // with guardStopped set, not signalled.
    EXPECT_EQ (child.getExit().kind, ChildExit::Kind::guardLost) << child.getExit().describe();
    EXPECT_TRUE (child.getExit().guardStopped);
    EXPECT_TRUE (plugin_scan_test::waitUntil ([&]
                                              { return processHasEnded (command); },
                                              1s));
    EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
}

namespace
{
// Minor page faults of the calling thread while it writes `value` into every byte.
long faultsOfRewrite (char* memory, size_t bytes, char value)
{
    // RUSAGE_THREAD leaves out the faults of other threads, such as the one that runs the probe.
    // The rewrites have to be made by the thread that calls this.
    rusage before {}, after {};
    ::getrusage (RUSAGE_THREAD, &before);
    std::memset (memory, value, bytes);
    ::getrusage (RUSAGE_THREAD, &after);
    return after.ru_minflt - before.ru_minflt;
}
} // namespace

TEST (PluginChildProcessThreaded, ALiveProbeCostsTheParentNoCopyOnWriteFaults)
{
    // 64 MB of touched memory in small pages (a huge page would fault once for 512).
    constexpr size_t bytes = (size_t) 64 << 20;
    // With pages of 4096 bytes this is 67108864 / 4096 = 16384.
    const auto pages = (long) (bytes / (size_t)::sysconf (_SC_PAGESIZE));
    void* mapped = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (mapped, MAP_FAILED);
    ::madvise (mapped, bytes, MADV_NOHUGEPAGE);
    auto* memory = static_cast<char*> (mapped);
    // Anonymous memory gets its pages at the first write, so this pass faults about once per page
    // and its count is dropped. The second pass, over pages already present, gives the baseline.
    faultsOfRewrite (memory, bytes, 1);
    const auto alone = faultsOfRewrite (memory, bytes, 2);

    // A probe of the plug-in that hangs while it loads, on a thread of its own, until it
    // is cancelled.
    const auto folder = test_scratch::freshFolder ("cow");
    std::atomic<bool> cancel { false };
    auto options = load_probe_test::probeOptions (folder);
    // The options hold a pointer to the flag, and the thread writes to outcome by reference, so
    // both have to outlive the thread. outcome is read after the join.
    options.cancel = &cancel;
    CorvanePluginLoadProbe::Outcome outcome;
    std::thread probe ([&]
                       { outcome = CorvanePluginLoadProbe::runProbe (load_probe_test::hanging(), {}, options); });
    // The result is kept and asserted after the join. An ASSERT here would return with the thread
    // still joinable, which ends the program.
    const bool live = plugin_scan_test::waitUntil ([]
                                                   { return plugin_scan_test::childrenOfThisProcess().size() == 1; },
                                                   30s);
    const auto besideProbe = faultsOfRewrite (memory, bytes, 3);
    // Set before the join because the plug-in hangs while loading: the probe has to be told to
    // stop before its thread is waited for.
    cancel = true;
    probe.join();
    ASSERT_TRUE (live) << "the probe's child never ran";
    EXPECT_EQ (outcome.reason, CorvanePluginLoadProbe::cancelledReason);

    // The measure itself: beside a forked copy of this process every first write to a
    // page is a copy-on-write fault.
    const pid_t copy = ::fork();
    // The copy shares the parent's pages for as long as it lives, so it just sleeps until it is
    // killed. _exit keeps it from running the exit handlers and flushing the buffers it inherited
    // from the test program.
    if (copy == 0)
    {
        ::pause();
        ::_exit (0);
    }
    ASSERT_GT (copy, 0);
    const auto besideCopy = faultsOfRewrite (memory, bytes, 4);
    ::kill (copy, SIGKILL);
    ::waitpid (copy, nullptr, 0);
    ::munmap (mapped, bytes);

    std::cout << "minor faults rewriting " << pages << " pages: alone " << alone << ", beside a probe " << besideProbe
              << ", beside a forked copy " << besideCopy << std::endl;
    // With 16384 pages the forked copy must cause at least 14745 faults, while the probe may add
    // at most 163 to the baseline. The first check shows that the measure can see shared pages;
    // without it, a low count beside the probe would prove nothing.
    EXPECT_GE (besideCopy, pages * 9 / 10);
    EXPECT_LE (besideProbe, alone + pages / 100) << "the probe's guard shares the parent's pages";
}
