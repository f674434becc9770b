// The scan thread and its real workers where the exchange folder or the workers are
// troubled from outside: a worker folder replaced by a link, a full disk, two scans at
// once, a plug-in that starts processes of its own, a worker killed by SIGKILL.

#include "TestScratchFolder.h"
#include "ScopedEnvironment.h"
#include "plugins/CorvanePluginScanThread.h"
#include "plugins/PluginChildProcess.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "plugins/PluginScanTestSupport.h"
#include "plugins/PluginScanWorker.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace main_component_plugin_scan;
using namespace plugin_scan_test;
using namespace std::chrono_literals;

namespace
{
// Long enough for a loaded machine (and the sanitizers, which slow every step of the
// scan many times over) and far below the stall limit the tests set (120 s): a
// sentence within it comes from the guard's end, not from a stall.
constexpr auto sayItWithin = 10s;

// A list holding one plug-in that no folder of the tests has.
void addKeptPlugin (juce::KnownPluginList& list)
{
    juce::PluginDescription kept;
    kept.name = "Kept";
    kept.pluginFormatName = "VST3";
    kept.fileOrIdentifier = "/kept/Kept.vst3";
    kept.uniqueId = 1234;
    kept.deprecatedUid = 1234;
    list.addType (kept);
}

// The processes a forking plug-in recorded: "<worker> <forked>" lines.
struct ForkRecord
{
    juce::Array<int> workers, forked;
};

ForkRecord readForkRecord (const juce::File& file)
{
    ForkRecord record;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
    {
        juce::StringArray fields;
        fields.addTokens (line, " ", "");
        if (fields.size() == 2)
        {
            record.workers.add (fields[0].getIntValue());
            record.forked.add (fields[1].getIntValue());
        }
    }
    return record;
}

// A process that has ended (a zombie waiting for a reaper that is not ours counts too).
bool processHasEnded (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    if (stat.isEmpty())
        return true;
    const auto state = stat.fromLastOccurrenceOf (")", false, false).trim();
    return state.startsWithChar ('Z') || state.startsWithChar ('X');
}

// The processes of a session, zombies left out.
juce::Array<int> livingMembersOfSession (int session)
{
    juce::Array<int> members;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = entry.getFileName();
        if (! name.containsOnly ("0123456789"))
            continue;
        // "pid (name) state ppid pgrp session ...": the name may hold anything.
        const auto fields = juce::StringArray::fromTokens (
            entry.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim(), true);
        if (fields.size() > 3 && fields[3].getIntValue() == session && ! fields[0].startsWithChar ('Z'))
            members.add (name.getIntValue());
    }
    return members;
}

// The parent of a process; -1 when it has gone.
int parentOf (int pid)
{
    const auto fields = juce::StringArray::fromTokens (
        juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim(),
        true);
    return fields.size() > 1 ? fields[1].getIntValue() : -1;
}

// Every living descendant of this process (its children, theirs, and so on).
juce::Array<int> livingDescendants()
{
    std::map<int, juce::Array<int>> children;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        if (entry.getFileName().containsOnly ("0123456789") && ! processHasEnded (entry.getFileName().getIntValue()))
            children[parentOf (entry.getFileName().getIntValue())].add (entry.getFileName().getIntValue());

    juce::Array<int> found;
    juce::Array<int> next { (int) ::getpid() };
    while (! next.isEmpty())
    {
        const auto pid = next.removeAndReturn (next.size() - 1);
        for (const auto child : children[pid])
        {
            found.add (child);
            next.add (child);
        }
    }
    return found;
}

PluginScanResult runScan (RecordingOwner& owner, const CorvanePluginScanThread::Settings& settings)
{
    CorvanePluginScanThread scan (owner, settings);
    scan.startThread();
    EXPECT_TRUE (owner.waitForEnd (240s)) << owner.lastStatus();
    return owner.result.value_or (PluginScanResult {});
}

// A tmpfs of `kilobytes` mounted on a fresh folder for the scope; not mounted where
// this process may not mount (the test is skipped then).
class SmallDisk
{
public:
    SmallDisk (const juce::File& folder, int kilobytes) : mountPoint (folder)
    {
        test_scratch::expectFolder (folder);
        const auto options = "size=" + juce::String (kilobytes) + "k,mode=0700";
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0;
    }

    ~SmallDisk()
    {
        if (mounted)
            ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    // Writes a filler file until the disk refuses more.
    void fill() const
    {
        const int fd = ::open (mountPoint.getChildFile ("filler").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE (fd, 0);
        char block[4096] = {};
        while (::write (fd, block, sizeof (block)) > 0)
        {
        }
        ::close (fd);
    }

    const juce::File mountPoint;
    bool mounted = false;
};
} // namespace

TEST (PluginScanThreaded, AWorkerFolderReplacedByALinkIsRefusedAndTheFolderItNamesIsUntouched)
{
    const auto test = test_scratch::freshFolder ("planted-worker");
    const auto standIn = makeStandInExecutable (test_scratch::freshFolder ("planted-bin"), "exit 0");

    RecordingOwner owner;
    addKeptPlugin (owner.list);
    auto settings = makeSettings (test, test.getChildFile ("no-plugins"));
    settings.executable = standIn;
    settings.clearCache = true;

    const auto exchange = CorvanePluginScanThread::getExchangeFolder (settings);
    ASSERT_EQ (preparePrivateFolder (settings.privateBase), juce::String());
    ASSERT_EQ (preparePrivateFolder (exchange), juce::String());

    // The user's folder, with a file of the name a worker writes, behind "w3".
    const auto users = test_scratch::freshFolder ("users-folder");
    ASSERT_TRUE (users.getChildFile ("knownPluginList_in.xml").replaceWithText ("the user's own text"));
    ASSERT_TRUE (users.createSymbolicLink (exchange.getChildFile ("w3"), true));

    {
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        ASSERT_TRUE (owner.waitForEnd (60s));
    }
    EXPECT_FALSE (owner.result.has_value());
    EXPECT_TRUE (owner.couldNotStart.startsWith ("Plugin scan failed: ")) << owner.couldNotStart;
    EXPECT_EQ (owner.list.getNumTypes(), 1) << "refused before the cache was cleared";
    EXPECT_EQ (users.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (users.getChildFile ("knownPluginList_in.xml").loadFileAsString(), "the user's own text");
    EXPECT_TRUE (exchange.getChildFile ("w3").isSymbolicLink()) << "left as it was";
}

TEST (PluginScanThreaded, ExchangeFilesThatCannotBeWrittenFailTheScanAndKeepTheKnownList)
{
    const auto test = test_scratch::freshFolder ("full-disk");
    const auto plugins = makePluginFolder (test.getChildFile ("plugins"), 1, false);

    // A full disk under the exchange folder: the thread's own first writes fail.
    {
        SmallDisk disk (test.getChildFile ("disk"), 256);
        if (! disk.mounted)
            GTEST_SKIP() << "this process may not mount a tmpfs";

        RecordingOwner owner;
        addKeptPlugin (owner.list);
        auto settings = makeSettings (test, plugins.folder);
        settings.privateBase = disk.mountPoint.getChildFile ("private");
        settings.clearCache = true;
        const auto exchange = CorvanePluginScanThread::getExchangeFolder (settings);
        ASSERT_EQ (preparePrivateFolder (settings.privateBase), juce::String());
        ASSERT_EQ (preparePrivateFolder (exchange), juce::String());
        for (int k = 0; k < 5; ++k)
            ASSERT_EQ (preparePrivateFolder (exchange.getChildFile ("w" + juce::String (k))), juce::String());
        disk.fill();

        const auto result = runScan (owner, settings);
        EXPECT_EQ (result.message, CorvanePluginScanThread::cannotWriteMessage (exchange));
        EXPECT_TRUE (result.message.contains ("could not be written")) << result.message;
        EXPECT_EQ (identifiersIn (result.knownListXml), juce::StringArray ("/kept/Kept.vst3"))
            << "the list as it was before the cache was cleared";
        EXPECT_TRUE (result.skipped.isEmpty());

        // The worker itself, on the full disk and with "--out" in a missing folder.
        for (const auto& out : { exchange.getChildFile ("w0").getChildFile ("knownPluginList_out.xml"),
                                 test.getChildFile ("missing").getChildFile ("out.xml") })
        {
            SCOPED_TRACE (out.getFullPathName());
            corvane::plugin_process::PluginChildProcess worker;
            ASSERT_TRUE (worker.start ({ CORVANE_EXECUTABLE_PATH, "--plugin-scan", "--out", out.getFullPathName(), "--paths",
                                         test.getChildFile ("paths.txt").getFullPathName(), "--deadmans",
                                         test.getChildFile ("pedal").getFullPathName() },
                                       sanitizerVariables()));
            ASSERT_TRUE (worker.waitForExit (60000));
            EXPECT_EQ (worker.getExit().kind, corvane::plugin_process::ChildExit::Kind::exited);
            EXPECT_EQ (worker.getExit().status, corvane::plugin_scan_worker::statusCannotWrite);
        }
    }

    // Workers that say they could not write: no plug-in is blamed, the list is kept.
    RecordingOwner owner;
    addKeptPlugin (owner.list);
    auto settings = makeSettings (test, plugins.folder);
    settings.executable = makeStandInExecutable (test_scratch::freshFolder ("full-bin"), "exit 3");
    settings.clearCache = true;
    const auto result = runScan (owner, settings);
    EXPECT_EQ (result.message, CorvanePluginScanThread::cannotWriteMessage (CorvanePluginScanThread::getExchangeFolder (settings)));
    EXPECT_EQ (identifiersIn (result.knownListXml), juce::StringArray ("/kept/Kept.vst3"));
    EXPECT_EQ (result.restarts, 0);
    EXPECT_TRUE (result.skipped.isEmpty());
    EXPECT_TRUE (childrenOfThisProcess().empty());
}

TEST (PluginScanThreaded, TwoScansAtOnceInOneExchangeFolderEachReportTheirOwnPlugins)
{
    const auto test = test_scratch::freshFolder ("two-scans");
    juce::StringArray wanted[2];
    juce::File folders[2];
    for (int s = 0; s < 2; ++s)
    {
        folders[s] = test.getChildFile ("plugins" + juce::String (s));
        const auto* original = s == 0 ? test_plugins::instrumentName : test_plugins::effectName;
        for (int i = 0; i < 6; ++i)
            wanted[s].add (makeBundleCopy (folders[s], original, juce::String (original) + "Set" + juce::String (s) + "_" + juce::String (i))
                               .getFullPathName());
    }

    RecordingOwner owners[2];
    std::unique_ptr<CorvanePluginScanThread> scans[2];
    for (int s = 0; s < 2; ++s)
    {
        // One private folder for both, as two settings folders of one user have.
        auto settings = makeSettings (test, folders[s]);
        scans[s] = std::make_unique<CorvanePluginScanThread> (owners[s], settings);
    }
    for (auto& scan : scans)
        scan->startThread();
    for (int s = 0; s < 2; ++s)
        ASSERT_TRUE (owners[s].waitForEnd (300s)) << owners[s].lastStatus();
    for (auto& scan : scans)
        scan.reset();

    bool oneWaited = false;
    for (int s = 0; s < 2; ++s)
    {
        SCOPED_TRACE (s);
        ASSERT_TRUE (owners[s].result.has_value()) << owners[s].couldNotStart;
        EXPECT_EQ (owners[s].result->message, "Scan complete: 6 plugins");
        EXPECT_EQ (sorted (identifiersIn (owners[s].result->knownListXml)), sorted (wanted[s]));
        EXPECT_TRUE (owners[s].result->skipped.isEmpty());
        oneWaited = oneWaited || owners[s].waitForStatus ("Waiting for another plugin scan to finish...", 0s);
    }
    EXPECT_TRUE (oneWaited) << "the second scan waited for the first";
}

TEST (PluginScanThreaded, AForkingPluginLeavesNoProcessBehindAndAWorkerKilledFromOutsideIsRetried)
{
    const auto test = test_scratch::freshFolder ("forking");
    const auto folder = test.getChildFile ("plugins");
    const auto forking = makeBundleCopy (folder, test_plugins::forkOnLoadName, test_plugins::forkOnLoadName).getFullPathName();
    const auto instrument = makeBundleCopy (folder, test_plugins::instrumentName, test_plugins::instrumentName).getFullPathName();

    const auto record = test.getChildFile ("forks.txt");
    const auto hold = test.getChildFile ("hold");
    ScopedEnvironment recordVariable ("CORVANE_TEST_FORK_RECORD", record.getFullPathName().toRawUTF8());
    ScopedEnvironment holdVariable ("CORVANE_TEST_FORK_HOLD", hold.getFullPathName().toRawUTF8());

    auto settings = makeSettings (test, folder);
    settings.useSingleWorker = true;

    // A plain scan: the plug-in is found, and what it started ends with its worker.
    {
        RecordingOwner owner;
        const auto result = runScan (owner, settings);
        EXPECT_EQ (result.message, "Scan complete: 2 plugins");
        EXPECT_EQ (sorted (identifiersIn (result.knownListXml)), sorted ({ forking, instrument }));
        const auto forks = readForkRecord (record);
        ASSERT_FALSE (forks.forked.isEmpty()) << "the plug-in was loaded and forked";
        for (const auto pid : forks.forked)
            EXPECT_TRUE (waitUntil ([pid]
                                    { return processHasEnded (pid); },
                                    10s))
                << "process " << pid << " of the plug-in outlived the scan";
    }

    // The worker is killed from outside while it loads the plug-in: the plug-in is not
    // taken for a crashing one but scanned again and found.
    ASSERT_TRUE (record.deleteFile());
    ASSERT_TRUE (hold.replaceWithText ("hold"));
    RecordingOwner owner;
    settings.clearCache = true;
    CorvanePluginScanThread scan (owner, settings);
    scan.startThread();
    ASSERT_TRUE (waitUntil ([&]
                            { return ! readForkRecord (record).workers.isEmpty(); },
                            120s));
    const auto victim = readForkRecord (record).workers[0];
    ASSERT_EQ (::kill (victim, SIGKILL), 0);
    ASSERT_TRUE (waitUntil ([victim]
                            { return processHasEnded (victim); },
                            10s));
    ASSERT_TRUE (hold.deleteFile());
    ASSERT_TRUE (owner.waitForEnd (240s)) << owner.lastStatus();
    ASSERT_TRUE (owner.result.has_value()) << owner.couldNotStart;

    EXPECT_EQ (owner.result->message, "Scan complete: 2 plugins");
    EXPECT_EQ (sorted (identifiersIn (owner.result->knownListXml)), sorted ({ forking, instrument }));
    EXPECT_TRUE (owner.result->skipped.isEmpty()) << owner.result->skipped[0].reason;
    EXPECT_EQ (owner.result->restarts, 1);
    const auto forks = readForkRecord (record);
    EXPECT_GE (forks.workers.size(), 2) << "loaded again by the restarted worker";
    for (const auto pid : forks.forked)
        EXPECT_TRUE (waitUntil ([pid]
                                { return processHasEnded (pid); },
                                10s))
            << "process " << pid << " of the plug-in outlived the scan";
    EXPECT_TRUE (childrenOfThisProcess().empty());
}

TEST (PluginScanThreaded, WhatAPluginStartsEndsWithTheScanEvenAfterLeavingTheWorkersSession)
{
    const auto test = test_scratch::freshFolder ("leaving");
    const auto folder = test.getChildFile ("plugins");
    const auto forking = makeBundleCopy (folder, test_plugins::forkOnLoadName, test_plugins::forkOnLoadName).getFullPathName();

    // The plug-in's process calls setsid() and starts a copy of itself: neither is in the
    // worker's process group or session.
    const auto record = test.getChildFile ("forks.txt");
    const auto hold = test.getChildFile ("hold");
    ScopedEnvironment recordVariable ("CORVANE_TEST_FORK_RECORD", record.getFullPathName().toRawUTF8());
    ScopedEnvironment holdVariable ("CORVANE_TEST_FORK_HOLD", hold.getFullPathName().toRawUTF8());
    ScopedEnvironment leaveVariable ("CORVANE_TEST_FORK_SETSID", "1");

    // Whatever a case left running would be listed here.
    const auto leftRunning = [&record]
    {
        juce::StringArray left;
        const auto forks = readForkRecord (record);
        EXPECT_FALSE (forks.forked.isEmpty()) << "the plug-in was loaded and forked";
        for (const auto session : forks.forked)
            for (const auto pid : livingMembersOfSession (session))
                left.add (juce::String (pid) + " of session " + juce::String (session));
        return left.joinIntoString (", ");
    };

    const struct
    {
        const char* name;
        bool holds; // the plug-in keeps its worker waiting: killed for a stall
        bool singleWorker;
    } cases[] = {
        { "the worker ends normally", false, true },
        { "five workers", false, false },
        { "the worker is killed for a stall", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        record.deleteFile();
        if (c.holds)
            ASSERT_TRUE (hold.replaceWithText ("hold"));
        else
            hold.deleteFile();

        auto settings = makeSettings (test, folder);
        settings.clearCache = true;
        settings.useSingleWorker = c.singleWorker;
        if (c.holds)
            settings.limits.stallMs = 6000;
        RecordingOwner owner;
        const auto result = runScan (owner, settings);
        hold.deleteFile();

        if (c.holds)
        {
            EXPECT_EQ (result.message, "Scan complete: 0 plugins, 1 skipped");
            ASSERT_EQ (result.skipped.size(), 1);
            EXPECT_EQ (result.skipped[0].identifier, forking);
        }
        else
        {
            EXPECT_EQ (result.message, "Scan complete: 1 plugin");
            EXPECT_EQ (identifiersIn (result.knownListXml), juce::StringArray { forking });
        }
        // At once: the scan ends only after every process of its workers has been reaped.
        EXPECT_EQ (leftRunning(), juce::String()) << "outlived the scan";
    }
    EXPECT_TRUE (childrenOfThisProcess().empty());
}

TEST (PluginScanThreaded, AGuardKilledOrStoppedFromOutsideStopsTheScanAtOnce)
{
    const auto test = test_scratch::freshFolder ("lost-guard");
    const auto folder = test.getChildFile ("plugins");
    makeBundleCopy (folder, test_plugins::hangOnLoadName, test_plugins::hangOnLoadName);
    makeBundleCopy (folder, test_plugins::forkOnLoadName, test_plugins::forkOnLoadName);

    // One worker hangs in the hanging plug-in; another holds in the forking one, whose
    // process left the worker's session and started a copy of itself.
    const auto record = test.getChildFile ("forks.txt");
    const auto hold = test.getChildFile ("hold");
    ScopedEnvironment recordVariable ("CORVANE_TEST_FORK_RECORD", record.getFullPathName().toRawUTF8());
    ScopedEnvironment holdVariable ("CORVANE_TEST_FORK_HOLD", hold.getFullPathName().toRawUTF8());
    ScopedEnvironment leaveVariable ("CORVANE_TEST_FORK_SETSID", "1");

    const auto killed = juce::String ("Plugin scan stopped: a scanner process lost its guard, which was ended from outside by "
                                      "signal 9 (Killed), so everything the scan ran was ended.");
    const auto stopped = juce::String ("Plugin scan stopped: a scanner process lost its guard, which was stopped from outside "
                                       "by signal 19 (Stopped (signal)), so everything the scan ran was ended.");
    const struct
    {
        const char* name;
        bool outer; // the process the program started, else the one between it and the worker
        int signal;
        const juce::String& message;
    } cases[] = {
        { "the guard is killed", true, SIGKILL, killed },
        { "the guard's inner process is killed", false, SIGKILL, killed },
        { "the guard is stopped", true, SIGSTOP, stopped },
        { "the guard's inner process is stopped", false, SIGSTOP, stopped },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        record.deleteFile();
        ASSERT_TRUE (hold.replaceWithText ("hold"));

        auto settings = makeSettings (test, folder);
        settings.clearCache = true;
        // Far beyond the test: only the guard's end may stop the workers.
        settings.limits.stallMs = 120000;
        RecordingOwner owner;
        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        ASSERT_TRUE (waitUntil ([&]
                                { return ! readForkRecord (record).workers.isEmpty(); },
                                120s));
        const auto forks = readForkRecord (record);
        // Both workers run (each under its guard's two processes), and so do the
        // plug-in's process and its copy.
        const auto workersRunning = []
        {
            int count = 0;
            for (const auto pid : livingDescendants())
                count += parentOf (parentOf (parentOf (pid))) == (int) ::getpid() ? 1 : 0;
            return count;
        };
        ASSERT_TRUE (waitUntil ([&]
                                { return workersRunning() >= 2 && livingMembersOfSession (forks.forked[0]).size() == 2; },
                                60s));
        // The scan's processes: guards, workers and what the plug-in started.
        auto scanProcesses = livingDescendants();
        for (const auto session : forks.forked)
            for (const auto pid : livingMembersOfSession (session))
                scanProcesses.addIfNotAlreadyThere (pid);
        ASSERT_GE (scanProcesses.size(), 2 * 3 + 2);

        const auto inner = parentOf (forks.workers[0]);
        const auto outer = parentOf (inner);
        ASSERT_EQ (parentOf (outer), (int) ::getpid());
        const auto statusesBefore = owner.statusCount();
        ASSERT_EQ (::kill (c.outer ? outer : inner, c.signal), 0);

        // Said at once (within the bound above, not at the stall limit), and the scan ends
        // with that sentence.
        EXPECT_TRUE (owner.waitForStatus (c.message, sayItWithin)) << owner.lastStatus();
        EXPECT_GT (owner.statusCount(), statusesBefore);
        ASSERT_TRUE (owner.waitForEnd (30s)) << owner.lastStatus();
        ASSERT_TRUE (owner.result.has_value()) << owner.couldNotStart;
        EXPECT_EQ (owner.result->message, c.message);
        EXPECT_TRUE (owner.result->skipped.isEmpty()) << "neither plug-in is to blame";

        // A second later nothing of the scan runs.
        EXPECT_TRUE (waitUntil ([&]
                                {
            for (const auto pid : scanProcesses)
                if (! processHasEnded (pid))
                    return false;
            return true; },
                                1s));
        for (const auto pid : scanProcesses)
            EXPECT_TRUE (processHasEnded (pid)) << "process " << pid << " of the scan outlived it";
        hold.deleteFile();
        scan.stopThread (-1);
    }
    EXPECT_TRUE (childrenOfThisProcess().empty());
}
