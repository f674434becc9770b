/*
 * Checks where the settings folder lies and how it is filled from two legacy folders, using real
 * files. Each test that touches the disk makes a SettingsTestFolder, whose base the path functions
 * then report, plants files, calls getSettingsDirectory() or getSettingsFile() and looks at what
 * moved, was copied or stayed. Order matters: the first getSettingsDirectory() call merges the
 * legacy folders, so files planted before it test the merge and files planted after it test the
 * copying of a single file. Problems collect in a list that outlives a test until
 * takeMigrationProblems() empties it.
 */
#include "app/CorvaneSettingsPaths.h"
#include "app/SettingsTestFolder.h"

#include "ScopedEnvironment.h"

#include "support/FullDiskTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program; spawnProcess() passes it on so that children get
// the test's own environment.
extern char** environ;

namespace paths = corvane::settings_paths;
using corvane::test::SettingsTestFolder;
using corvane::test::writeText;

namespace
{

void setModified (const juce::File& file, juce::int64 millis)
{
    // A fatal assertion returns only from this helper: the failure is recorded, but the calling
    // test goes on.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (millis)));
}

TEST (SettingsPaths, BaseIsXdgConfigHomeWhenAbsoluteElseHomeConfig)
{
    // Only names folders; nothing is created or read.
    const auto homeConfig = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    {
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", "/some/where/config");
        EXPECT_EQ (paths::getConfigurationBaseDirectory(), juce::File ("/some/where/config"));
        EXPECT_EQ (paths::getLegacySettingsDirectory(), juce::File ("/some/where/config/Corvane"));
        EXPECT_EQ (paths::getIncorrectCompanySettingsDirectory(), juce::File ("/some/where/config/Brannoch/Corvane"));
    }
    {
        // A relative path must count as if the variable weren't set, or the settings would depend
        // on the folder the program was started in.
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ (paths::getConfigurationBaseDirectory(), homeConfig);
    }
    {
        ScopedEnvironment xdg ("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ (paths::getConfigurationBaseDirectory(), homeConfig);
    }
}

TEST (SettingsPaths, TheSettingsFolderIsBuiltFromTheBaseAndCreatedWithItsParents)
{
    SettingsTestFolder folder;
    EXPECT_EQ (paths::getConfigurationBaseDirectory(), folder.getBase());
    const auto settings = paths::getSettingsDirectory();
    EXPECT_EQ (settings, folder.getBase().getChildFile ("Vostrel Audio/Corvane"));
    EXPECT_TRUE (settings.isDirectory());
    // Nothing was written under this name, so the path is given for a missing file too.
    EXPECT_EQ (paths::getSettingsFile ("audio-settings.xml"), settings.getChildFile ("audio-settings.xml"));
}

TEST (SettingsPaths, LegacyFolderIsMovedEntryByEntryAndThenDeleted)
{
    SettingsTestFolder folder;
    ASSERT_TRUE (writeText (folder.legacyFolderA().getChildFile ("window-settings.xml"), "<WindowSettings/>"));
    ASSERT_TRUE (writeText (folder.legacyFolderA().getChildFile ("Imported Audio Cache/a.wav"), "wave"));
    // A listing that skips dot files would miss this one, and it would be lost with the folder or
    // keep the folder from being deleted.
    ASSERT_TRUE (writeText (folder.legacyFolderA().getChildFile (".hidden"), "dot"));
    ASSERT_TRUE (writeText (folder.legacyFolderB().getChildFile ("plugin-search-paths.txt"), "/opt/vst3"));

    // This call does the merge, so everything above had to be planted first.
    const auto settings = paths::getSettingsDirectory();

    EXPECT_EQ (settings.getChildFile ("window-settings.xml").loadFileAsString(), "<WindowSettings/>");
    EXPECT_EQ (settings.getChildFile ("Imported Audio Cache/a.wav").loadFileAsString(), "wave");
    EXPECT_EQ (settings.getChildFile (".hidden").loadFileAsString(), "dot");
    EXPECT_EQ (settings.getChildFile ("plugin-search-paths.txt").loadFileAsString(), "/opt/vst3");
    EXPECT_FALSE (folder.legacyFolderA().exists());
    EXPECT_FALSE (folder.legacyFolderB().exists());
    // The company folder above legacy folder B is not ours to remove.
    EXPECT_TRUE (folder.getBase().getChildFile ("Brannoch").isDirectory());
}

// A legacy cache folder that is a link to the user's folder moves as the link: the
// user's files stay in their folder, none is moved or deleted.
TEST (SettingsPaths, ALinkedLegacyCacheFolderMovesAsALinkAndItsFilesStay)
{
    SettingsTestFolder folder;
    const auto userFolder = folder.getBase().getChildFile ("Old Takes");
    ASSERT_TRUE (writeText (userFolder.getChildFile ("take 1.wav"), "one"));
    ASSERT_TRUE (writeText (userFolder.getChildFile ("Session/take 2.wav"), "two"));
    ASSERT_TRUE (writeText (folder.legacyFolderA().getChildFile ("window-settings.xml"), "<WindowSettings/>"));
    const auto link = folder.legacyFolderA().getChildFile ("Imported Audio Cache");
    // Made after the file above, whose writing creates the legacy folder the link goes in. The
    // false means that an existing entry isn't overwritten.
    ASSERT_TRUE (userFolder.createSymbolicLink (link, false));

    const auto settings = paths::getSettingsDirectory();

    // Read through the user's folder, not the link, so a merge that walked into the link and moved
    // the takes out would show here.
    EXPECT_EQ (userFolder.getChildFile ("take 1.wav").loadFileAsString(), "one");
    EXPECT_EQ (userFolder.getChildFile ("Session/take 2.wav").loadFileAsString(), "two");
    EXPECT_TRUE (settings.getChildFile ("Imported Audio Cache").isSymbolicLink());
    EXPECT_EQ (settings.getChildFile ("window-settings.xml").loadFileAsString(), "<WindowSettings/>");
}

TEST (SettingsPaths, OfTwoCopiesOfAFileTheNewerWins)
{
    struct Case
    {
        const char* name;
        juce::int64 legacyTime;
        juce::int64 existingTime;
        const char* expected;
    };

    // Milliseconds since 1970, on a whole second, so equal times stay equal on a file system that
    // keeps only seconds. Adding 60'000 makes one copy a minute newer.
    const juce::int64 t0 = 1'600'000'000'000;
    const Case cases[] = {
        { "existing newer: legacy dropped", t0, t0 + 60'000, "existing" },
        { "legacy newer: replaces existing", t0 + 60'000, t0, "legacy" },
        { "same time: legacy replaces existing", t0, t0, "legacy" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new folder for each case: the loop relies on the merge running again for it.
        SettingsTestFolder folder;
        const auto legacy = folder.legacyFolderA().getChildFile ("window-settings.xml");
        const auto existing = folder.settingsFolder().getChildFile ("window-settings.xml");
        ASSERT_TRUE (writeText (legacy, "legacy"));
        ASSERT_TRUE (writeText (existing, "existing"));
        // Set after both texts are written, since writing would bring the times back to now.
        setModified (legacy, c.legacyTime);
        setModified (existing, c.existingTime);

        paths::getSettingsDirectory();

        EXPECT_EQ (existing.loadFileAsString(), c.expected);
        // The legacy copy goes whichever one wins, so its emptied folder can go too.
        EXPECT_FALSE (legacy.exists());
        EXPECT_FALSE (folder.legacyFolderA().exists());
    }
}

TEST (SettingsPaths, LegacyFoldersAreMergedOncePerProcess)
{
    SettingsTestFolder folder;
    // Uses up the merge while there is nothing to move.
    paths::getSettingsDirectory();

    // Reappearing after the merge, the legacy folders stay untouched by later calls.
    ASSERT_TRUE (writeText (folder.legacyFolderA().getChildFile ("late.txt"), "late"));
    paths::getSettingsDirectory();
    EXPECT_TRUE (folder.legacyFolderA().getChildFile ("late.txt").existsAsFile());
    EXPECT_FALSE (folder.settingsFolder().getChildFile ("late.txt").exists());
}

// A process started with these arguments, or -1.
pid_t spawnProcess (std::vector<std::string> arguments)
{
    // Holds pointers into the strings of `arguments`, which live until the function returns. The
    // list needs at least one entry, a full path, because posix_spawn doesn't search PATH. The
    // caller must reap the child with waitpid().
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    // The list has no length of its own; the null pointer marks its end.
    argv.push_back (nullptr);
    pid_t pid = -1;
    return ::posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

TEST (SettingsPaths, TheFirstCallRemovesTemporaryFilesThatKilledSavesLeftInTheSettingsFolder)
{
    SettingsTestFolder folder;
    // Taken from the test folder and not from getSettingsDirectory(), since that would be the
    // first call and would clean up before the files below exist.
    const auto settings = folder.settingsFolder();

    // A writer that was killed (ended and reaped) and one still writing.
    const pid_t ended = spawnProcess ({ "/bin/true" });
    ASSERT_GT (ended, 0);
    // Reaping matters: until waitpid() collects it, an ended child keeps its process id and would
    // still seem to exist.
    int status = 0;
    ::waitpid (ended, &status, 0);
    // Ends the child in a destructor, so it also goes when a failed ASSERT leaves the test early.
    struct Running
    {
        pid_t pid = spawnProcess ({ "/bin/sleep", "60" });
        ~Running()
        {
            // After a failed spawn the id is -1, and kill() with -1 would signal every process the
            // user may signal.
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                int ended = 0;
                ::waitpid (pid, &ended, 0);
            }
        }
    } runningProcess;
    const pid_t running = runningProcess.pid;
    ASSERT_GT (running, 0);

    // One minute past the hour, so the backdated files are clearly over that age.
    const auto hourAndMinuteAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (61.0);
    // `removed` is the expected outcome and `old` backdates the file. Names ending in a process id
    // go by whether that process lives: both files of the ended one are fresh and still go. The
    // `_temp` names with hex digits go by age. The last two are old and stay, so age alone must
    // not be enough.
    const struct
    {
        const char* what;
        juce::String name;
        bool removed;
        bool old;
    } files[] = {
        { "settings save of an ended process", ".app-settings.xml.tmp-" + juce::String (ended) + "-3", true, false },
        { "audio settings save of an ended process", ".audio-settings.xml.tmp-" + juce::String (ended) + "-9", true, false },
        { "settings save still being written", ".app-settings.xml.tmp-" + juce::String (running) + "-1", false, false },
        { "an earlier build's unnamed temporary file, an hour old", "app-settings_temp1a2b3c4d.xml", true, true },
        { "an earlier build's unnamed temporary file, fresh", "app-settings_tempdeadbeef.xml", false, false },
        { "a user's file of a similar name", "app-settings_temp-notes.xml", false, true },
        { "the settings file", "app-settings.xml", false, true },
    };

    for (const auto& f : files)
    {
        const auto file = settings.getChildFile (f.name);
        ASSERT_TRUE (writeText (file, "partial")) << f.what;
        // The others keep the time of their writing, a moment ago.
        if (f.old)
        {
            ASSERT_TRUE (file.setLastModificationTime (hourAndMinuteAgo)) << f.what;
        }
    }

    paths::getSettingsDirectory();

    for (const auto& f : files)
        EXPECT_EQ (settings.getChildFile (f.name).existsAsFile(), ! f.removed) << f.what;
}

TEST (SettingsPaths, AMissingSettingsFileIsCopiedFromALegacyFolderWhichKeepsIt)
{
    struct Case
    {
        const char* name;
        bool inA;
        bool inB;
        const char* expected;
    };

    const Case cases[] = {
        { "only in B", false, true, "from B" },
        { "only in A", true, false, "from A" },
        { "in both: A first", true, true, "from A" },
        { "in neither", false, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsTestFolder folder;
        paths::getSettingsDirectory(); // the once-per-process merge is done

        // Planted after the merge, which would otherwise have moved the files and left
        // getSettingsFile() nothing to copy.
        const auto inA = folder.legacyFolderA().getChildFile ("audio-settings.xml");
        const auto inB = folder.legacyFolderB().getChildFile ("audio-settings.xml");
        if (c.inA)
        {
            ASSERT_TRUE (writeText (inA, "from A"));
        }
        if (c.inB)
        {
            ASSERT_TRUE (writeText (inB, "from B"));
        }

        const auto file = paths::getSettingsFile ("audio-settings.xml");
        EXPECT_EQ (file, folder.settingsFolder().getChildFile ("audio-settings.xml"));
        EXPECT_EQ (file.existsAsFile() ? file.loadFileAsString() : juce::String(), juce::String (c.expected));
        // Unlike the merge, this copies: a planted original must still be there, and a folder
        // without one must not gain one.
        EXPECT_EQ (inA.existsAsFile(), c.inA);
        EXPECT_EQ (inB.existsAsFile(), c.inB);
    }
}

TEST (SettingsPaths, AnExistingSettingsFileIsNotReplacedFromALegacyFolder)
{
    SettingsTestFolder folder;
    // Done first because the merge lets the newer copy win: "legacy", written last below, could
    // then replace "current".
    paths::getSettingsDirectory();
    ASSERT_TRUE (writeText (folder.settingsFolder().getChildFile ("audio-settings.xml"), "current"));
    ASSERT_TRUE (writeText (folder.legacyFolderB().getChildFile ("audio-settings.xml"), "legacy"));

    EXPECT_EQ (paths::getSettingsFile ("audio-settings.xml").loadFileAsString(), "current");
}
} // namespace

// Settings of an earlier version that can't be moved or copied where they belong now
// stay where they were, byte for byte, and the user is told in one full sentence that
// names where they are.
TEST (SettingsPaths, WhatIsInTheWayIsMovedAsideAndSettingsThatCantBeMigratedStayAndAreReportedOnce)
{
    SettingsTestFolder folder;
    paths::takeMigrationProblems(); // what earlier tests left

    // A folder where the legacy file goes: it is moved aside whole, and said, and the
    // legacy file takes its place.
    const auto legacyWindow = folder.legacyFolderA().getChildFile ("window-settings.xml");
    ASSERT_TRUE (writeText (legacyWindow, "old window"));
    // Writing keep.txt makes window-settings.xml a folder, which blocks the name the legacy file
    // needs.
    ASSERT_TRUE (writeText (folder.settingsFolder().getChildFile ("window-settings.xml/keep.txt"), "keep"));

    paths::getSettingsDirectory();

    EXPECT_EQ (folder.settingsFolder().getChildFile ("window-settings.xml").loadFileAsString(), "old window");
    EXPECT_TRUE (folder.settingsFolder().getChildFile ("window-settings.not-a-file.xml/keep.txt").existsAsFile());
    auto problems = paths::takeMigrationProblems();
    ASSERT_EQ (problems.size(), 1) << problems.joinIntoString ("\n");
    EXPECT_TRUE (problems[0].contains ("was a folder rather than a file of Corvane's own")) << problems[0];
    // Taking the list empties it, so the same problem isn't told twice.
    EXPECT_TRUE (paths::takeMigrationProblems().isEmpty());

    // A legacy file that can't be copied in when it is asked for (a full disk).
    const auto legacyAudio = folder.legacyFolderB().getChildFile ("audio-settings.xml");
    // The merge has already run in this test, so only the copy made by getSettingsFile() can bring
    // this file in.
    ASSERT_TRUE (writeText (legacyAudio, "old audio"));
    {
        // The limit holds for this block only. No empty or partial file may be left behind,
        // because an existing settings file is not replaced from a legacy folder and would hide
        // the old settings from then on.
        const test_support::ScopedFileSizeLimit full (0);
        EXPECT_FALSE (paths::getSettingsFile ("audio-settings.xml").existsAsFile());
    }
    EXPECT_EQ (legacyAudio.loadFileAsString(), "old audio");

    // One entry again: the earlier problem was taken above and must not come back with this one.
    problems = paths::takeMigrationProblems();
    ASSERT_EQ (problems.size(), 1) << problems.joinIntoString ("\n");
    // The path named is the legacy one, where the user can still find the settings.
    EXPECT_TRUE (problems[0].startsWith ("The settings file \"" + legacyAudio.getFullPathName() + "\" of an earlier version couldn't be copied"))
        << problems[0];
    EXPECT_TRUE (problems[0].endsWith (".")) << problems[0];
}
