#include "model/AtomicFileReplacement.h"
#include "TestScratchFolder.h"
#include "support/FullDiskTestSupport.h"
#include "support/NonRegularFiles.h"
#include "support/WriterProcesses.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A scratch folder deleted with everything in it.
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File folder = test_scratch::uniqueTemporaryFolder ("corvane-atomic");
};

using test_support::idOfAnEndedProcess;
using test_support::RunningProcess;
using test_support::temporaryName;

juce::File makeFile (const juce::File& folder, const juce::String& name, const juce::String& text = "partial")
{
    const auto file = folder.getChildFile (name);
    EXPECT_TRUE (file.replaceWithText (text)) << name;
    return file;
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

// A job writing many files into one folder lists it once: the sweep at its start
// removes what ended writers left for any target, the job's own replacements skip
// theirs, and once the job is over each replacement sweeps for its target again.
TEST (AtomicFileReplacement, AJobsFolderSweepListsTheFolderOnceAndStillRemovesLeftovers)
{
    ScratchFolder scratch;
    const auto& folder = scratch.folder;
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const int ended = idOfAnEndedProcess();
    RunningProcess running;
    ASSERT_GT (ended, 0);
    ASSERT_GT (running.pid, 0);

    const auto leftOfWritten = makeFile (folder, temporaryName ("take 3.wav", ended, 1));
    const auto leftOfOther = makeFile (folder, temporaryName ("never written.wav", ended, 2));
    const auto live = makeFile (folder, temporaryName ("take 4.wav", (int) running.pid, 3));
    const auto users = makeFile (folder, "take 5.wav.tmp-notes.txt", "the user's");
    constexpr int files = 40;
    juce::File leftDuringTheJob;

    const int before = AtomicFileReplacement::getFolderListingCountForTesting();
    {
        const AtomicFileReplacement::FolderSweep sweep (folder);
        const AtomicFileReplacement::FolderSweep sameFolderAgain (folder); // a nested step of the job
        EXPECT_EQ (AtomicFileReplacement::getFolderListingCountForTesting() - before, 1);
        EXPECT_FALSE (leftOfWritten.exists());
        EXPECT_FALSE (leftOfOther.exists());

        // A writer that dies during the job: its file stays until the folder's next sweep.
        leftDuringTheJob = makeFile (folder, temporaryName ("take 7.wav", ended, 4));

        for (int i = 0; i < files; ++i)
        {
            const auto text = "take " + juce::String (i);
            ASSERT_TRUE (AtomicFileReplacement::writeWhole (folder.getChildFile (text + ".wav"), text.toRawUTF8(), (size_t) text.length()));
        }

        EXPECT_EQ (AtomicFileReplacement::getFolderListingCountForTesting() - before, 1) << "one listing for " << files << " files";
        EXPECT_TRUE (leftDuringTheJob.existsAsFile());

        // A folder the job did not sweep is swept by its writes as always.
        ASSERT_TRUE (AtomicFileReplacement::writeWhole (elsewhere.getChildFile ("a.wav"), "a", 1));
        EXPECT_EQ (AtomicFileReplacement::getFolderListingCountForTesting() - before, 2);
    }

    for (int i = 0; i < files; ++i)
        EXPECT_EQ (folder.getChildFile ("take " + juce::String (i) + ".wav").loadFileAsString(), "take " + juce::String (i));

    EXPECT_TRUE (live.existsAsFile()) << "its writer still runs";
    EXPECT_EQ (users.loadFileAsString(), "the user's");

    // The job is over: the next replacement of the target sweeps for it again.
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (folder.getChildFile ("take 7.wav"), "7", 1));
    EXPECT_EQ (AtomicFileReplacement::getFolderListingCountForTesting() - before, 3);
    EXPECT_FALSE (leftDuringTheJob.exists());

    // And the next job's sweep removes what the one before it left.
    const auto leftByTheLastJob = makeFile (folder, temporaryName ("take 8.wav", ended, 5));
    {
        const AtomicFileReplacement::FolderSweep nextJob (folder);
        EXPECT_FALSE (leftByTheLastJob.exists());
    }
    EXPECT_TRUE (live.existsAsFile());
    EXPECT_EQ (AtomicFileReplacement::getFolderListingCountForTesting() - before, 4);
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

//==============================================================================
namespace
{
using test_support::ScopedFileSizeLimit;
using test_support::temporaryFilesIn;

std::string pattern (size_t size)
{
    std::string bytes (size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) ('a' + (i * 7) % 26);
    return bytes;
}

unsigned int modeOf (const juce::File& file)
{
    struct stat info
    {};
    EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info.st_mode & 07777;
}

bool isLink (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

void makeLink (const juce::String& pointsTo, const juce::File& link)
{
    ASSERT_EQ (::symlink (pointsTo.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << file.getFullPathName();
}
} // namespace

// A disk that fills up part way: the file system takes part of a write and then
// refuses the rest. Every way of writing leaves the old file byte for byte, no
// temporary file, and says it failed; with room for every byte the same write works.
TEST (AtomicFileReplacement, AFullDiskLeavesTheOldFileAndNoTemporaryFile)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("Song.smp");
    const auto old = pattern (20000);
    const auto fresh = pattern (6113).replace (0, 5, "fresh");

    struct Case
    {
        const char* what;
        size_t room; // bytes a file may grow to
        std::function<bool()> write;
        bool fits;
    };

    const auto whole = [&]
    { return AtomicFileReplacement::writeWhole (target, fresh.data(), fresh.size()); };
    // Small writes into a large buffer: the short write happens when the buffer goes out.
    const auto buffered = [&]
    {
        AtomicFileReplacement replacement (target);
        auto stream = replacement.createOutputStream (1 << 16);
        if (stream == nullptr)
            return false;
        for (size_t i = 0; i < fresh.size(); i += 100)
            stream->write (fresh.data() + i, std::min<size_t> (100, fresh.size() - i));
        stream.reset();
        return replacement.commit();
    };
    // A header written last, at the start, as the audio writers do: the size to check
    // is the furthest byte, not the final position.
    const auto headerLast = [&]
    {
        AtomicFileReplacement replacement (target);
        auto stream = replacement.createOutputStream (512);
        if (stream == nullptr)
            return false;
        stream->write (fresh.data(), fresh.size());
        stream->setPosition (0);
        stream->write ("HEAD", 4);
        return replacement.commit(); // the stream is still open: the commit writes it out
    };

    const Case cases[] = {
        { "whole: 4 kB of room", 4096, whole, false },
        { "whole: one byte short", fresh.size() - 1, whole, false },
        { "whole: room for all", fresh.size(), whole, true },
        { "buffered: 4 kB of room, all of it in the buffer", 4096, buffered, false },
        { "buffered: room for all", fresh.size(), buffered, true },
        { "header last: one byte short", fresh.size() - 1, headerLast, false },
        { "header last: room for all", fresh.size(), headerLast, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (target, old);

        bool written = false;
        {
            ScopedFileSizeLimit full ((rlim_t) c.room);
            ASSERT_TRUE (full.isActive());
            written = c.write();
        }

        EXPECT_EQ (written, c.fits);
        EXPECT_EQ (temporaryFilesIn (scratch.folder), juce::StringArray());

        if (c.fits)
            EXPECT_EQ (test_scratch::bytesOf (target).substr (4), fresh.substr (4));
        else
            EXPECT_EQ (test_scratch::bytesOf (target), old);
    }
}

// A link is followed to the file it names, through a chain and through a relative
// path with "..": that file gets the bytes and every link stays a link. A dangling
// link is written where it points; links that loop are refused.
TEST (AtomicFileReplacement, LinksAreFollowedToTheFileTheyName)
{
    ScratchFolder scratch;
    const auto& folder = scratch.folder;
    const auto real = folder.getChildFile ("real").getChildFile ("Song.sfz");
    ASSERT_TRUE (real.getParentDirectory().createDirectory().wasOk());
    writeBytes (real, "old");

    const auto links = folder.getChildFile ("links");
    ASSERT_TRUE (links.createDirectory().wasOk());
    const auto second = links.getChildFile ("second.sfz");
    const auto first = folder.getChildFile ("first.sfz");
    makeLink ("../real/Song.sfz", second);      // relative, through ".."
    makeLink (second.getFullPathName(), first); // absolute, to another link

    EXPECT_EQ (AtomicFileReplacement::resolveLinks (first), real);
    EXPECT_EQ (AtomicFileReplacement::resolveLinks (real), real);
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (first, "new", 3));
    EXPECT_EQ (test_scratch::bytesOf (real), "new");
    EXPECT_TRUE (isLink (first));
    EXPECT_TRUE (isLink (second));
    EXPECT_EQ (test_scratch::bytesOf (first), "new");

    {
        AtomicFileReplacement replacement (first);
        EXPECT_EQ (replacement.getTarget(), real);
        EXPECT_EQ (replacement.getTemporaryFile().getParentDirectory(), real.getParentDirectory());
    }

    // Dangling: the file it names is made, the link stays.
    const auto dangling = folder.getChildFile ("dangling.smp");
    const auto missing = folder.getChildFile ("real").getChildFile ("Later.smp");
    makeLink ("real/Later.smp", dangling);
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (dangling, "made", 4));
    EXPECT_TRUE (isLink (dangling));
    EXPECT_EQ (test_scratch::bytesOf (missing), "made");

    // A loop: nothing written, the links as they were.
    const auto loopA = folder.getChildFile ("a.sfz");
    const auto loopB = folder.getChildFile ("b.sfz");
    makeLink ("b.sfz", loopA);
    makeLink ("a.sfz", loopB);
    EXPECT_EQ (AtomicFileReplacement::resolveLinks (loopA), juce::File());
    EXPECT_FALSE (AtomicFileReplacement::writeWhole (loopA, "x", 1));
    EXPECT_TRUE (isLink (loopA));
    EXPECT_TRUE (isLink (loopB));

    for (const auto& f : { folder, links, real.getParentDirectory() })
        EXPECT_EQ (temporaryFilesIn (f), juce::StringArray());
}

// The rename gives the name a new file: another hard link keeps the old content.
TEST (AtomicFileReplacement, AnotherHardLinkKeepsThePreviousContent)
{
    ScratchFolder scratch;
    const auto name = scratch.folder.getChildFile ("Song.smp");
    const auto other = scratch.folder.getChildFile ("Song copy.smp");
    writeBytes (name, "old");
    ASSERT_EQ (::link (name.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (AtomicFileReplacement::writeWhole (name, "new", 3));
    EXPECT_EQ (test_scratch::bytesOf (name), "new");
    EXPECT_EQ (test_scratch::bytesOf (other), "old");
}

// The new file has the permission bits of the file it replaces (or of the file named
// to give them); a new name gets the usual bits.
TEST (AtomicFileReplacement, ThePermissionBitsOfTheReplacedFileAreKept)
{
    ScratchFolder scratch;
    const auto& folder = scratch.folder;

    for (const unsigned int mode : { 0600u, 0640u, 0444u, 0755u, 0604u })
    {
        SCOPED_TRACE (mode);
        const auto file = folder.getChildFile ("file " + juce::String (mode));
        writeBytes (file, "old");
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);

        AtomicFileReplacement::Options options;
        options.replaceReadOnly = true;
        ASSERT_TRUE (AtomicFileReplacement::writeWhole (file, "new", 3, options));
        EXPECT_EQ (test_scratch::bytesOf (file), "new");
        EXPECT_EQ (modeOf (file), mode);
    }

    // A backup takes the bits of the file it backs up, whatever the older backup had.
    const auto original = folder.getChildFile ("Private.sfz");
    const auto backup = folder.getChildFile ("Private.sfz.bak");
    writeBytes (original, "text");
    writeBytes (backup, "older");
    ASSERT_EQ (::chmod (original.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::chmod (backup.getFullPathName().toRawUTF8(), 0644), 0);
    AtomicFileReplacement::Options fromOriginal;
    fromOriginal.permissionsFrom = original;
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (backup, "text", 4, fromOriginal));
    EXPECT_EQ (modeOf (backup), 0600u);

    // A new file: what the process's mask leaves of 0666.
    const auto mask = ::umask (022);
    ::umask (mask);
    const auto fresh = folder.getChildFile ("new.smp");
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (fresh, "x", 1));
    EXPECT_EQ (modeOf (fresh), 0666u & ~(unsigned int) mask);

    // Through a link: the bits of the file it names, which keeps them.
    const auto link = folder.getChildFile ("link.sfz");
    makeLink ("Private.sfz", link);
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (link, "linked", 6));
    EXPECT_EQ (modeOf (original), 0600u);
    EXPECT_TRUE (isLink (link));
}

// Read-only by the mode bits that apply to the user; the superuser, whom no bit stops,
// counts a file without any write bit as read-only.
TEST (AtomicFileReplacement, ReadOnlyFollowsTheBitsOfTheUsersClass)
{
    constexpr unsigned int owner = 1000, other = 1001;

    const struct
    {
        const char* what;
        unsigned int mode, user;
        bool inGroup, readOnly;
    } cases[] = {
        { "owner, 0644", 0644, owner, true, false },
        { "owner, 0444", 0444, owner, true, true },
        { "owner, 0464: the group may, the owner may not", 0464, owner, true, true },
        { "group member, 0664", 0664, other, true, false },
        { "group member, 0644", 0644, other, true, true },
        { "someone else, 0646", 0646, other, false, false },
        { "someone else, 0664", 0664, other, false, true },
        { "superuser, 0444", 0444, 0, false, true },
        { "superuser, 0400", 0400, 0, false, true },
        { "superuser, 0604: someone may write", 0604, 0, false, false },
        { "superuser, 0644", 0644, 0, false, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AtomicFileReplacement::isReadOnlyFor (c.mode, owner, c.user, c.inGroup), c.readOnly) << c.what;
}

// A read-only file is replaced only when the replacement was told to; refused, it
// writes nothing at all.
TEST (AtomicFileReplacement, AReadOnlyTargetIsReplacedOnlyWhenAllowed)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("Locked.sfz");
    writeBytes (target, "old");
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_TRUE (AtomicFileReplacement::isReadOnly (target));

    {
        AtomicFileReplacement refused (target);
        EXPECT_TRUE (refused.isRefusedAsReadOnly());
        EXPECT_EQ (refused.createOutputStream(), nullptr);
        EXPECT_FALSE (refused.commit());
    }
    EXPECT_FALSE (AtomicFileReplacement::writeWhole (target, "new", 3));
    EXPECT_EQ (test_scratch::bytesOf (target), "old");
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    AtomicFileReplacement::Options allowed;
    allowed.replaceReadOnly = true;
    EXPECT_TRUE (AtomicFileReplacement::writeWhole (target, "new", 3, allowed));
    EXPECT_EQ (test_scratch::bytesOf (target), "new");
    EXPECT_EQ (modeOf (target), 0444u);

    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_FALSE (AtomicFileReplacement::isReadOnly (target));
    EXPECT_FALSE (AtomicFileReplacement::isReadOnly (scratch.folder.getChildFile ("missing")));
}

// A user's file is synced once, a cache file never. A cache name that is a link is
// replaced itself: the file it pointed to, outside the cache, is not written.
TEST (AtomicFileReplacement, AUsersFileIsSyncedOnceAndACacheFileStaysInItsFolder)
{
    ScratchFolder scratch;
    const auto& folder = scratch.folder;

    const int before = AtomicFileReplacement::getSyncCountForTesting();
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (folder.getChildFile ("user.smp"), "u", 1));
    EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - before, 1);

    {
        AtomicFileReplacement replacement (folder.getChildFile ("user2.smp"));
        auto stream = replacement.createOutputStream();
        ASSERT_NE (stream, nullptr);
        stream->writeText ("text", false, false, nullptr);
        stream->flush(); // writes out, no sync
        ASSERT_TRUE (replacement.finishWriting());
        ASSERT_TRUE (replacement.finishWriting());
        ASSERT_TRUE (replacement.commit());
    }
    EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - before, 2);

    const auto outside = folder.getChildFile ("user's.wav");
    writeBytes (outside, "user's audio");
    const auto cache = folder.getChildFile ("cache");
    ASSERT_TRUE (cache.createDirectory().wasOk());
    const auto cached = cache.getChildFile ("slice.wav");
    makeLink (outside.getFullPathName(), cached);

    AtomicFileReplacement::Options cacheFile;
    cacheFile.kind = AtomicFileReplacement::Kind::cacheFile;
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (cached, "cache", 5, cacheFile));
    EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - before, 2);
    EXPECT_FALSE (isLink (cached));
    EXPECT_EQ (test_scratch::bytesOf (cached), "cache");
    EXPECT_EQ (test_scratch::bytesOf (outside), "user's audio");
}

// A user's file is replaced only where its name, after the links, holds a regular file
// or nothing. A device, a FIFO or a socket there (or a link to one) is refused with a
// sentence and left as it was: the same kind of thing, the same device numbers, the
// same inode, and no temporary file beside it. The check never opens the name: a
// FIFO with no reader or writer would hold the test here.
TEST (AtomicFileReplacement, AUsersFileThatIsNoFileIsRefusedAndLeftAsItWas)
{
    using test_support::NonRegularFile;
    ScratchFolder scratch;
    const auto& folder = scratch.folder;

    struct Row
    {
        NonRegularFile kind;
        bool throughLink;
        const char* said; // what the sentence calls it
    };
    const Row rows[] = {
        { NonRegularFile::device, false, "is a device" },
        { NonRegularFile::device, true, "leads to a device" },
        { NonRegularFile::fifo, false, "is a named pipe" },
        { NonRegularFile::fifo, true, "leads to a named pipe" },
        { NonRegularFile::socket, false, "is a socket" },
        { NonRegularFile::socket, true, "leads to a socket" },
    };

    int index = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (test_support::nameOf (row.kind)) + (row.throughLink ? " through a link" : ""));
        const auto thing = folder.getChildFile ("s" + juce::String (index++));
        if (const auto why = test_support::makeNonRegularFile (row.kind, thing); ! why.empty())
        {
            ASSERT_EQ (row.kind, NonRegularFile::device) << why;
            std::printf ("[  SKIPPED ] a %s row: %s\n", test_support::nameOf (row.kind), why.c_str());
            continue;
        }

        auto name = thing;
        if (row.throughLink)
        {
            name = folder.getChildFile ("link" + juce::String (index) + ".smp");
            makeLink (thing.getFileName(), name);
        }

        const auto thingBefore = test_support::identityOf (thing);
        const auto nameBefore = test_support::identityOf (name);

        {
            AtomicFileReplacement replacement (name);
            EXPECT_TRUE (replacement.isRefusedAsNotAFile());
            EXPECT_FALSE (replacement.isRefusedAsReadOnly());
            EXPECT_EQ (replacement.createOutputStream(), nullptr);
            EXPECT_FALSE (replacement.finishWriting());
            EXPECT_FALSE (replacement.commit());
        }
        EXPECT_FALSE (AtomicFileReplacement::writeWhole (name, "new", 3));

        const auto sentence = AtomicFileReplacement::describeNotAFile (name);
        EXPECT_EQ (sentence, name.getFullPathName().quoted() + " " + row.said + ", not a file, so nothing was written there.");

        EXPECT_EQ (test_support::identityOf (thing), thingBefore);
        EXPECT_EQ (test_support::identityOf (name), nameBefore);
        if (row.throughLink)
        {
            EXPECT_EQ (std::filesystem::read_symlink (name.getFullPathName().toStdString()).string(), thing.getFileName().toStdString());
        }
        EXPECT_EQ (temporaryFilesIn (folder), juce::StringArray());
    }

    // A regular file, a link to one, a missing name and a dangling link are written
    // as before, and have no sentence.
    const auto plain = makeFile (folder, "plain.smp", "old");
    const auto linked = folder.getChildFile ("linked.smp");
    makeLink ("plain.smp", linked);
    const auto missing = folder.getChildFile ("new.smp");
    const auto dangling = folder.getChildFile ("dangling.smp");
    makeLink ("later.smp", dangling);
    for (const auto& name : { plain, linked, missing, dangling })
    {
        SCOPED_TRACE (name.getFileName());
        EXPECT_EQ (AtomicFileReplacement::describeNotAFile (name), juce::String());
        AtomicFileReplacement replacement (name);
        EXPECT_FALSE (replacement.isRefusedAsNotAFile());
    }
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (linked, "new", 3));
    EXPECT_TRUE (isLink (linked));
    EXPECT_EQ (test_scratch::bytesOf (plain), "new");
    ASSERT_TRUE (AtomicFileReplacement::writeWhole (dangling, "made", 4));
    EXPECT_EQ (test_scratch::bytesOf (folder.getChildFile ("later.smp")), "made");
}

// Something other than a file put at the name while the new file is written is not
// renamed over either: the commit fails and leaves it.
TEST (AtomicFileReplacement, AFifoMadeAtTheNameDuringTheWriteIsLeftAsItIs)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("Song.sfz");

    AtomicFileReplacement replacement (target);
    auto stream = replacement.createOutputStream();
    ASSERT_NE (stream, nullptr);
    ASSERT_TRUE (stream->write ("new", 3));
    stream.reset();

    ASSERT_EQ (test_support::makeNonRegularFile (test_support::NonRegularFile::fifo, target), "");
    const auto before = test_support::identityOf (target);
    EXPECT_FALSE (replacement.commit());
    EXPECT_EQ (test_support::identityOf (target), before);
    EXPECT_TRUE (S_ISFIFO (test_support::identityOf (target).mode));
    EXPECT_EQ (temporaryFilesIn (scratch.folder), juce::StringArray());
}
