// Temporary files of writes that never finished, made by real processes: a writer
// killed with SIGKILL in the middle of its write leaves its temporary file, which the
// next start removes from the settings folder and the cache folders inside it (and
// only there, and only once its writer is gone); a SIGTERM or SIGHUP during a save
// leaves nothing behind once the program's termination cleanup is installed.

#include "app/CorvaneSettingsPaths.h"
#include "app/SettingsTestFolder.h"
#include "model/AtomicFileReplacement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// The write helper (tests/tools/AtomicWriteChild.cpp), stopped in the middle of its
// write, with the path of its temporary file. Killed and reaped when destroyed.
class WriterInTheMiddle
{
public:
    WriterInTheMiddle (const juce::File& target, const char* mode)
    {
        int ends[2] { -1, -1 };
        if (::pipe (ends) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, ends[0]);

        std::string program = CORVANE_ATOMIC_WRITE_CHILD_PATH, path = target.getFullPathName().toStdString(), how = mode;
        char* argv[] { program.data(), path.data(), how.data(), nullptr };

        if (::posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
        ::close (ends[1]);

        // Its line says the bytes are on the disk; ten seconds at most.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (pid > 0 && line.find ('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        {
            pollfd p { ends[0], POLLIN, 0 };
            if (::poll (&p, 1, 100) <= 0)
                continue;
            char buffer[512];
            const auto n = ::read (ends[0], buffer, sizeof (buffer));
            if (n <= 0)
                break;
            line.append (buffer, (size_t) n);
        }

        ::close (ends[0]);

        if (const auto end = line.find ('\n'); end != std::string::npos)
            temporary = juce::File (juce::String::fromUTF8 (line.substr (0, end).c_str()));
    }

    ~WriterInTheMiddle() { killWith (SIGKILL); }

    // Sends the signal and reaps the process; its wait status.
    int killWith (int signalNumber)
    {
        if (pid <= 0)
            return status;

        ::kill (pid, signalNumber);
        ::waitpid (pid, &status, 0);
        pid = -1;
        return status;
    }

    pid_t pid = -1;
    int status = 0;
    juce::File temporary;
};

juce::File fileWithText (const juce::File& file, const juce::String& text)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}
} // namespace

TEST (LeftoverTemporaryFiles, TheNextStartRemovesKilledWritersFilesFromItsOwnFoldersOnly)
{
    corvane::test::SettingsTestFolder settings;
    const auto ours = settings.settingsFolder();
    const auto music = fileWithText (settings.getBase().getChildFile ("Music/notes.txt"), "notes").getParentDirectory();

    // A folder of the user's reached through a link inside the settings folder is
    // still the user's.
    ASSERT_TRUE (ours.createDirectory().wasOk());
    ASSERT_EQ (::symlink (music.getFullPathName().toRawUTF8(), ours.getChildFile ("linked music").getFullPathName().toRawUTF8()), 0);

    const struct
    {
        const char* what;
        juce::File target;
        bool ownFolder;
    } killed[] = {
        { "the settings file", fileWithText (ours.getChildFile ("app-settings.xml"), "<settings/>"), true },
        { "a slice in the imported-audio cache",
          fileWithText (ours.getChildFile ("Imported Audio Cache/1f2e/Mapped Splits/Piano_0_100.wav"), "slice"), true },
        { "a take in the sampled-audio cache", fileWithText (ours.getChildFile ("Sampled Audio Cache/Run/C4.wav"), "take"), true },
        { "an SFZ in the user's folder", fileWithText (music.getChildFile ("Song.sfz"), "the user's sfz"), false },
        { "another file in the user's folder", fileWithText (music.getChildFile ("Other.sfz"), "the user's other sfz"), false },
    };

    std::vector<juce::File> leftovers;

    for (const auto& k : killed)
    {
        SCOPED_TRACE (k.what);
        WriterInTheMiddle writer (k.target, "plain");
        ASSERT_TRUE (writer.temporary.existsAsFile()) << "the writer didn't get to the middle of its write";
        const auto status = writer.killWith (SIGKILL);
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);
        EXPECT_EQ (writer.temporary.getSize(), 100000) << "a real leftover of the killed write";
        leftovers.push_back (writer.temporary);
    }

    // A writer that is still busy keeps its file.
    WriterInTheMiddle busy (fileWithText (ours.getChildFile ("audio-settings.xml"), "<audio/>"), "plain");
    ASSERT_TRUE (busy.temporary.existsAsFile());

    // The next start (the settings folder found anew).
    {
        const corvane::settings_paths::ScopedBaseDirectoryOverride nextStart (settings.getBase());
        EXPECT_EQ (corvane::settings_paths::getSettingsDirectory(), ours);
    }

    for (size_t i = 0; i < leftovers.size(); ++i)
    {
        SCOPED_TRACE (killed[i].what);
        EXPECT_EQ (leftovers[i].exists(), ! killed[i].ownFolder);
    }

    EXPECT_TRUE (busy.temporary.existsAsFile());
    EXPECT_EQ (ours.getChildFile ("app-settings.xml").loadFileAsString(), "<settings/>");
    EXPECT_EQ (ours.getChildFile ("Sampled Audio Cache/Run/C4.wav").loadFileAsString(), "take");
    EXPECT_EQ (music.getChildFile ("Song.sfz").loadFileAsString(), "the user's sfz");

    // In the user's folder, writing Song.sfz again removes the leftover of Song.sfz,
    // and only that one.
    const juce::String newText ("the new sfz");
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (music.getChildFile ("Song.sfz"), newText.toRawUTF8(), (size_t) newText.length()));
    EXPECT_FALSE (leftovers[3].exists());
    EXPECT_TRUE (leftovers[4].existsAsFile());
    EXPECT_EQ (music.getChildFile ("Other.sfz").loadFileAsString(), "the user's other sfz");

    // Once the busy writer is gone, the next start takes its file too.
    busy.killWith (SIGKILL);
    {
        const corvane::settings_paths::ScopedBaseDirectoryOverride nextStart (settings.getBase());
        corvane::settings_paths::getSettingsDirectory();
    }
    EXPECT_FALSE (busy.temporary.exists());
    EXPECT_EQ (ours.getChildFile ("audio-settings.xml").loadFileAsString(), "<audio/>");
}

TEST (LeftoverTemporaryFiles, ATerminationDuringASettingsSaveLeavesTheFileAsItWasAndNothingBeside)
{
    const struct
    {
        const char* what;
        const char* mode;
        int signalNumber;
        bool temporaryStays;
    } cases[] = {
        { "SIGTERM, with the cleanup", "cleanup", SIGTERM, false },
        { "SIGHUP, with the cleanup", "cleanup", SIGHUP, false },
        { "SIGTERM, without it", "plain", SIGTERM, true },
        { "SIGKILL, which nothing can catch", "cleanup", SIGKILL, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        corvane::test::SettingsTestFolder settings;
        const auto file = fileWithText (settings.settingsFile(), "<settings volume=\"1\"/>");

        WriterInTheMiddle writer (file, c.mode);
        ASSERT_TRUE (writer.temporary.existsAsFile());

        const auto status = writer.killWith (c.signalNumber);
        // The process still ends by the signal, as it would have without the cleanup.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == c.signalNumber) << "status " << status;
        EXPECT_EQ (writer.temporary.exists(), c.temporaryStays);
        EXPECT_EQ (file.loadFileAsString(), "<settings volume=\"1\"/>");
        EXPECT_EQ (settings.settingsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), c.temporaryStays ? 2 : 1);
    }
}
