#include "model/AtomicFileReplacement.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// A scratch folder deleted with everything in it.
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File folder = test_scratch::uniqueTemporaryFolder ("corvane-atomic");
};

pid_t spawn (std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t pid = -1;
    if (::posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// The id of a process that has ended and been reaped: a writer killed mid-save.
int idOfAnEndedProcess()
{
    const pid_t pid = spawn ({ "/bin/true" });
    if (pid <= 0)
        return -1;
    int status = 0;
    ::waitpid (pid, &status, 0);
    return (int) pid;
}

// A process that runs while the object lives: a writer still busy in another process.
struct RunningProcess
{
    RunningProcess() : pid (spawn ({ "/bin/sleep", "60" })) {}
    ~RunningProcess()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }
    pid_t pid;
};

juce::File makeFile (const juce::File& folder, const juce::String& name, const juce::String& text = "partial")
{
    const auto file = folder.getChildFile (name);
    EXPECT_TRUE (file.replaceWithText (text)) << name;
    return file;
}

juce::String temporaryName (const juce::String& target, int pid, int number)
{
    return "." + target + ".tmp-" + juce::String (pid) + "-" + juce::String (number);
}

TEST (AtomicFileReplacement, TheTemporaryFileNamesTheWritingProcessAndIsGoneAfterCommitOrAbandon)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("take 1.wav");

    {
        AtomicFileReplacement replacement (target);
        const auto name = replacement.getTemporaryFile().getFileName();
        EXPECT_TRUE (name.startsWith (".take 1.wav.tmp-" + juce::String ((int) ::getpid()) + "-")) << name;
        EXPECT_EQ (replacement.getTemporaryFile().getParentDirectory(), scratch.folder);

        auto stream = replacement.createOutputStream();
        ASSERT_NE (stream, nullptr);
        stream->writeText ("new", false, false, nullptr);
        stream.reset();
        ASSERT_TRUE (replacement.commit());
    }
    EXPECT_EQ (target.loadFileAsString(), "new");

    {
        AtomicFileReplacement abandoned (target);
        auto stream = abandoned.createOutputStream();
        ASSERT_NE (stream, nullptr);
        stream->writeText ("half", false, false, nullptr);
    }
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (AtomicFileReplacement, TheNextSaveOfATargetRemovesItsTemporaryFilesWhoseWriterIsGone)
{
    ScratchFolder scratch;
    const auto& folder = scratch.folder;
    const int ended = idOfAnEndedProcess();
    ASSERT_GT (ended, 0);
    RunningProcess running;
    ASSERT_GT (running.pid, 0);
    ASSERT_FALSE (AtomicFileReplacement::isProcessRunning (ended));
    ASSERT_TRUE (AtomicFileReplacement::isProcessRunning (running.pid));

    const juce::String target ("take.wav");
    const struct
    {
        const char* what;
        juce::String name;
        bool removed;
    } files[] = {
        { "the target itself", target, false },
        { "left by an ended writer", temporaryName (target, ended, 1), true },
        { "another left by it", temporaryName (target, ended, 17), true },
        { "being written by a running process", temporaryName (target, (int) running.pid, 2), false },
        { "being written by this process", temporaryName (target, (int) ::getpid(), 3), false },
        { "of another target", temporaryName ("take2.wav", ended, 1), false },
        { "of a target whose name ends like this one", temporaryName ("old take.wav", ended, 1), false },
        { "not hidden", temporaryName (target, ended, 4).substring (1), false },
        { "no number", ".take.wav.tmp-" + juce::String (ended), false },
        { "not a process id", ".take.wav.tmp-x" + juce::String (ended) + "-1", false },
        { "leading zero", ".take.wav.tmp-0" + juce::String (ended) + "-1", false },
        { "something after the number", temporaryName (target, ended, 5) + ".bak", false },
    };

    for (const auto& f : files)
        makeFile (folder, f.name);

    // A folder that happens to carry the name is not ours to delete.
    const auto folderWithTheName = folder.getChildFile (temporaryName (target, ended, 6));
    ASSERT_TRUE (folderWithTheName.createDirectory());

    {
        AtomicFileReplacement replacement (folder.getChildFile (target));
        auto stream = replacement.createOutputStream();
        ASSERT_NE (stream, nullptr);
        stream->writeText ("whole", false, false, nullptr);
        stream.reset();
        ASSERT_TRUE (replacement.commit());
    }

    for (const auto& f : files)
        EXPECT_EQ (folder.getChildFile (f.name).existsAsFile(), ! f.removed) << f.what << ": " << f.name;

    EXPECT_TRUE (folderWithTheName.isDirectory());
    EXPECT_EQ (folder.getChildFile (target).loadFileAsString(), "whole");
}

TEST (AtomicFileReplacement, AFolderSweepRemovesStaleFilesOfEveryTargetAndKeepsLiveOnes)
{
    ScratchFolder scratch;
    const auto& folder = scratch.folder;
    const int ended = idOfAnEndedProcess();
    RunningProcess running;
    ASSERT_GT (ended, 0);
    ASSERT_GT (running.pid, 0);

    const auto staleA = makeFile (folder, temporaryName ("app-settings.xml", ended, 1));
    const auto staleB = makeFile (folder, temporaryName ("audio-settings.xml", ended, 2));
    // A target whose own name looks like a temporary file.
    const auto staleC = makeFile (folder, temporaryName (".x.tmp-1-1", ended, 3));
    const auto live = makeFile (folder, temporaryName ("app-settings.xml", (int) running.pid, 4));
    const auto own = makeFile (folder, temporaryName ("app-settings.xml", (int) ::getpid(), 5));
    const auto unrelated = makeFile (folder, "app-settings.xml");

    // A symbolic link with the name is left alone, and so is what it points to.
    const auto pointedTo = makeFile (folder, "kept.txt");
    const auto link = folder.getChildFile (temporaryName ("link", ended, 1));
    ASSERT_EQ (::symlink (pointedTo.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (AtomicFileReplacement::removeStaleTemporaryFiles (folder), 3);

    EXPECT_FALSE (staleA.exists());
    EXPECT_FALSE (staleB.exists());
    EXPECT_FALSE (staleC.exists());
    EXPECT_TRUE (live.existsAsFile());
    EXPECT_TRUE (own.existsAsFile());
    EXPECT_TRUE (unrelated.existsAsFile());
    EXPECT_TRUE (pointedTo.existsAsFile());
    EXPECT_TRUE (link.isSymbolicLink());

    // A missing folder is nothing to sweep.
    EXPECT_EQ (AtomicFileReplacement::removeStaleTemporaryFiles (folder.getChildFile ("missing")), 0);

    // Once the running writer has ended too, its file goes as well.
    const int livePid = (int) running.pid;
    ::kill (running.pid, SIGKILL);
    int status = 0;
    ::waitpid (running.pid, &status, 0);
    running.pid = -1;
    ASSERT_FALSE (AtomicFileReplacement::isProcessRunning (livePid));
    EXPECT_EQ (AtomicFileReplacement::removeStaleTemporaryFiles (folder, "app-settings.xml"), 1);
    EXPECT_FALSE (live.exists());
    EXPECT_TRUE (own.existsAsFile());
}
} // namespace

TEST (AtomicFileReplacement, WriteWholeReplacesTheTargetOrLeavesItAsItWas)
{
    ScratchFolder scratch;
    const auto target = makeFile (scratch.folder, "a.sfz", "old");

    // Written whole: the bytes, and nothing beside them.
    EXPECT_TRUE (AtomicFileReplacement::writeWhole (target, "new text", 8));
    EXPECT_EQ (target.loadFileAsString(), "new text");
    EXPECT_TRUE (AtomicFileReplacement::writeWhole (target, nullptr, 0));
    EXPECT_EQ (target.getSize(), 0);
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A refused rename, a missing folder, a folder in the target's place: the target
    // stays as it was and no temporary file is left.
    ASSERT_TRUE (target.replaceWithText ("old"));
    {
        AtomicFileReplacement::ScopedCommitFailureForTesting refuse;
        EXPECT_FALSE (AtomicFileReplacement::writeWhole (target, "new", 3));
    }
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_FALSE (AtomicFileReplacement::writeWhole (scratch.folder.getChildFile ("gone").getChildFile ("b.sfz"), "new", 3));
    const auto folderInPlace = scratch.folder.getChildFile ("c.sfz");
    ASSERT_TRUE (folderInPlace.createDirectory().wasOk());
    EXPECT_FALSE (AtomicFileReplacement::writeWhole (folderInPlace, "new", 3));
    EXPECT_TRUE (folderInPlace.isDirectory());
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}
