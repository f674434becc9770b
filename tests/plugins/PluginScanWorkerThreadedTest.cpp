// The scan worker as the scan thread starts it: the real executable with
// "--plugin-scan", scanning the project's test plug-ins.

#include "TestScratchFolder.h"
#include "plugins/PluginChildProcess.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "plugins/PluginScanTestSupport.h"

#include <gtest/gtest.h>

using namespace main_component_plugin_scan;
using corvane::plugin_process::ChildExit;
using corvane::plugin_process::PluginChildProcess;

namespace
{
// The files of one worker in a folder of the running test.
struct WorkerFiles
{
    // The name keeps the workers of one test apart: "share", "resume" and "past" each get a
    // folder, so no worker reads another's pedal, progress or out-list.
    explicit WorkerFiles (const juce::String& name)
        : folder (test_scratch::freshFolder (name))
    {
    }

    // Has to stay the first member: members are initialised in declaration order, and the default
    // initialisers below call getChildFile on it.
    juce::File folder;
    juce::File in = folder.getChildFile ("knownPluginList_in.xml");
    juce::File out = folder.getChildFile ("knownPluginList_out.xml");
    juce::File paths = folder.getChildFile ("pluginSearchPaths.txt");
    juce::File list = folder.getChildFile ("pluginCandidates.txt");
    juce::File pedal = folder.getChildFile ("deadmanspedal");
    juce::File progress = folder.getChildFile ("progress.txt");

    // Builds the full command line of a worker; resume is how many candidates of its share the
    // worker passes over. With withList false the "--filelist" option is left off altogether,
    // which is not the same as naming an empty file: without the option the worker searches the
    // folders itself.
    juce::StringArray arguments (int index, int count, int resume, bool withList = true) const
    {
        juce::StringArray a { "--plugin-scan", "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                              "--paths", paths.getFullPathName(), "--deadmans", pedal.getFullPathName(),
                              "--progress", progress.getFullPathName(), "--worker-index", juce::String (index),
                              "--worker-count", juce::String (count), "--resume", juce::String (resume) };
        if (withList)
            a.addArray (juce::StringArray { "--filelist", list.getFullPathName() });
        return a;
    }

    // Runs the executable with the arguments and returns how it ended.
    ChildExit run (const juce::StringArray& arguments) const
    {
        juce::StringArray commandLine { CORVANE_EXECUTABLE_PATH };
        commandLine.addArray (arguments);
        PluginChildProcess child;
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        // After a failed start or wait the code still goes on to getExit, and the caller's own
        // checks add to the failure.
        EXPECT_TRUE (child.start (commandLine, plugin_scan_test::sanitizerVariables()));
        EXPECT_TRUE (child.waitForExit (120000));
        return child.getExit();
    }

    // Writes one tab-separated line per bundle, so "/p/Gain.vst3" becomes "VST3", "/p/Gain.vst3"
    // and "Gain". The order of the bundles matters, since a line's position decides which worker
    // gets it. A failed ASSERT here leaves only this function, not the test that called it.
    void writeCandidates (const juce::StringArray& bundles) const
    {
        juce::StringArray lines;
        for (const auto& b : bundles)
            lines.add ("VST3\t" + b + "\t" + juce::File (b).getFileNameWithoutExtension());
        ASSERT_TRUE (list.replaceWithText (lines.joinIntoString ("\n")));
    }
};
} // namespace

TEST (PluginScanWorkerThreaded, InvalidArgumentsEndWithStatusTwoAndWriteNothing)
{
    WorkerFiles files ("bad");
    // The search paths file is there for every row, so a row that names it can't fail merely
    // because the file is missing.
    ASSERT_TRUE (files.paths.replaceWithText (files.folder.getFullPathName()));

    // The first three rows break the rule that an index lies in 0..count-1: 1 of 1, 5 of 5 and -1
    // of 2. The other three each leave out one of pedal, out-list and search paths while giving
    // the other two, so each option is shown to be required by itself.
    const struct
    {
        const char* what;
        juce::StringArray arguments;
    } cases[] = {
        { "index beyond one worker", files.arguments (1, 1, 0) },
        { "index beyond the count", files.arguments (5, 5, 0) },
        { "negative index", files.arguments (-1, 2, 0) },
        { "no pedal", { "--plugin-scan", "--out", files.out.getFullPathName(), "--paths", files.paths.getFullPathName() } },
        { "no out-list", { "--plugin-scan", "--deadmans", files.pedal.getFullPathName(), "--paths", files.paths.getFullPathName() } },
        { "no search paths", { "--plugin-scan", "--deadmans", files.pedal.getFullPathName(), "--out", files.out.getFullPathName() } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto exit = files.run (c.arguments);
        EXPECT_EQ (exit.kind, ChildExit::Kind::exited) << exit.describe();
        EXPECT_EQ (exit.status, 2);
        // All rows share one folder and nothing is deleted between them, so a file written by one
        // row fails the rows after it as well.
        EXPECT_FALSE (files.out.exists());
        EXPECT_FALSE (files.progress.exists());
        EXPECT_FALSE (files.pedal.exists());
    }

    // A worker count of 0 means one worker, so index 0 is valid.
    ASSERT_TRUE (files.list.replaceWithText (""));
    EXPECT_TRUE (files.run (files.arguments (0, 0, 0)).succeeded());
}

TEST (PluginScanWorkerThreaded, EachWorkerScansItsShareAndSkipsWhatItsPedalAndResumeSay)
{
    const auto plugins = plugin_scan_test::makePluginFolder (test_scratch::testFolder().getChildFile ("plugins"), 2, false);
    // Checked before the indexing below, because a juce::StringArray gives an empty string for an
    // index out of range and the comparisons would then fail in a confusing way.
    ASSERT_EQ (plugins.good.size(), 6);

    // Positions 0..5 of the candidate file; the worker with index 1 of 2 has 1, 3 and 5.
    WorkerFiles one ("share");
    one.writeCandidates (plugins.good);
    ASSERT_TRUE (one.paths.replaceWithText (plugins.folder.getFullPathName()));
    const auto exit = one.run (one.arguments (1, 2, 0));
    EXPECT_TRUE (exit.succeeded()) << exit.describe();

    auto found = plugin_scan_test::identifiersIn (one.out.loadFileAsString());
    // Both sides are sorted the same way, so the test doesn't depend on the order of the types in
    // the out-list.
    found.sort (false);
    juce::StringArray expected { plugins.good[1], plugins.good[3], plugins.good[5] };
    expected.sort (false);
    EXPECT_EQ (found, expected);
    EXPECT_EQ (test_scratch::bytesOf (one.progress), "") << "emptied at the end";
    EXPECT_EQ (readDeadMansPedalFile (one.pedal), juce::StringArray()) << "nothing was left hanging";

    // Worker 0 of 2 with the second of its share in its pedal and its first done by an
    // earlier run: only the third is scanned.
    WorkerFiles zero ("resume");
    zero.writeCandidates (plugins.good);
    ASSERT_TRUE (zero.paths.replaceWithText (plugins.folder.getFullPathName()));
    ASSERT_TRUE (zero.pedal.replaceWithText (plugins.good[2]));
    // The share of worker 0 of 2 is positions 0, 2 and 4. Resume 1 passes over position 0, the
    // pedal names position 2, and so position 4 is the only one left.
    EXPECT_TRUE (zero.run (zero.arguments (0, 2, 1)).succeeded());
    EXPECT_EQ (plugin_scan_test::identifiersIn (zero.out.loadFileAsString()), juce::StringArray { plugins.good[4] });
    EXPECT_EQ (readDeadMansPedalFile (zero.pedal), juce::StringArray { plugins.good[2] }) << "the pedal keeps its entry";

    // A resume beyond the share passes over everything.
    WorkerFiles past ("past");
    past.writeCandidates (plugins.good);
    ASSERT_TRUE (past.paths.replaceWithText (plugins.folder.getFullPathName()));
    EXPECT_TRUE (past.run (past.arguments (0, 1, 100)).succeeded());
    EXPECT_TRUE (plugin_scan_test::identifiersIn (past.out.loadFileAsString()).isEmpty());
    // A missing file also loads as an empty string and would hold no identifiers, so this shows
    // that the out-list was really written, just without types.
    EXPECT_TRUE (past.out.loadFileAsString().contains ("KNOWNPLUGINS"));
    EXPECT_EQ (test_scratch::bytesOf (past.progress), "");
}

TEST (PluginScanWorkerThreaded, AnEmptyCandidateFileIsNothingToDoWhileNoFileMeansSearchingTheFolders)
{
    const auto plugins = plugin_scan_test::makePluginFolder (test_scratch::testFolder().getChildFile ("plugins"), 1, false);

    WorkerFiles empty ("empty");
    ASSERT_TRUE (empty.paths.replaceWithText (plugins.folder.getFullPathName()));
    ASSERT_TRUE (empty.list.replaceWithText (""));
    EXPECT_TRUE (empty.run (empty.arguments (0, 1, 0)).succeeded());
    EXPECT_TRUE (plugin_scan_test::identifiersIn (empty.out.loadFileAsString()).isEmpty())
        << "the folders are not searched when the candidate file is there";

    WorkerFiles none ("none");
    ASSERT_TRUE (none.paths.replaceWithText (plugins.folder.getFullPathName()));
    EXPECT_TRUE (none.run (none.arguments (0, 1, 0, false)).succeeded());
    auto found = plugin_scan_test::identifiersIn (none.out.loadFileAsString());
    found.sort (false);
    // A copy, since sort works in place and plugins is const. The same sorted list is compared
    // again at the end of the test.
    auto expected = plugins.good;
    expected.sort (false);
    EXPECT_EQ (found, expected);

    // The in-list's types are kept and not scanned again.
    WorkerFiles again ("again");
    ASSERT_TRUE (again.paths.replaceWithText (plugins.folder.getFullPathName()));
    ASSERT_TRUE (again.in.replaceWithText (none.out.loadFileAsString()));
    again.writeCandidates (plugins.good);
    // With each bundle in the pedal none of them would be scanned, so types found in this out-list
    // can only have come from the in-list.
    ASSERT_TRUE (again.pedal.replaceWithText (plugins.good.joinIntoString ("\n")));
    EXPECT_TRUE (again.run (again.arguments (0, 1, 0)).succeeded());
    found = plugin_scan_test::identifiersIn (again.out.loadFileAsString());
    found.sort (false);
    EXPECT_EQ (found, expected);
}
