// The bounded read of user files: only regular files, and never more than the bound.

#include "model/files/RegularFile.h"
#include "model/files/RegularFileReader.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using corvane::BoundedReadOutcome;

std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// A fresh folder holding what a path can name: "ten.wav" (ten bytes), a FIFO
// "pipe.wav", "link.wav" naming ten.wav and "dangling.wav" naming the missing "gone.wav".
struct PathKinds
{
    explicit PathKinds (const char* name) : folder (test_scratch::freshFolder (name))
    {
        made = ten.replaceWithText ("0123456789") && ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0
               && ten.createSymbolicLink (link, true) && folder.getChildFile ("gone.wav").createSymbolicLink (dangling, true);
    }

    juce::File folder;
    juce::File ten = folder.getChildFile ("ten.wav");
    juce::File fifo = folder.getChildFile ("pipe.wav");
    juce::File link = folder.getChildFile ("link.wav");
    juce::File dangling = folder.getChildFile ("dangling.wav");
    bool made = false;
};
} // namespace

TEST (RegularFile, TheBoundedReadTakesRegularFilesUpToTheBound)
{
    const auto folder = test_scratch::freshFolder ("regular-file-read");
    const auto ten = folder.getChildFile ("ten.txt");
    const auto empty = folder.getChildFile ("empty.txt");
    const auto fifo = folder.getChildFile ("pipe.sfz");
    ASSERT_TRUE (ten.replaceWithText ("0123456789"));
    ASSERT_TRUE (empty.create().wasOk());
    // Opening a FIFO for reading would block until a writer came: it must be refused
    // before it is opened.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* what;
        juce::File file;
        int64_t maxBytes;
        BoundedReadOutcome outcome;
        std::string bytes;
    };

    const Case cases[] = {
        { "exactly the bound", ten, 10, BoundedReadOutcome::ok, "0123456789" },
        { "well within", ten, 1000, BoundedReadOutcome::ok, "0123456789" },
        { "one byte over", ten, 9, BoundedReadOutcome::tooLarge, "" },
        { "empty file, no bytes allowed", empty, 0, BoundedReadOutcome::ok, "" },
        { "a folder", folder, 1000, BoundedReadOutcome::notRegularFile, "" },
        { "missing", folder.getChildFile ("gone.txt"), 1000, BoundedReadOutcome::notRegularFile, "" },
        { "a FIFO", fifo, 1000, BoundedReadOutcome::notRegularFile, "" },
        { "no practical bound", ten, std::numeric_limits<int64_t>::max(), BoundedReadOutcome::ok, "0123456789" },
        // A regular file whose listed size (0) is not what a read gives, as a file cut
        // short or rewritten between the size check and the read: only part of one
        // version would be read.
        { "the read differs from the listed size", juce::File ("/proc/self/status"), 1 << 20,
          BoundedReadOutcome::unreadable, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock bytes;
        EXPECT_EQ (corvane::readRegularFile (c.file, c.maxBytes, bytes), c.outcome);

        if (c.outcome == BoundedReadOutcome::ok)
        {
            EXPECT_EQ (textOf (bytes), c.bytes);
        }
    }
}

TEST (RegularFile, OneLookTellsWhatIsAtAPath)
{
    const PathKinds paths ("regular-file-status");
    ASSERT_TRUE (paths.made);
    const auto& [folder, ten, fifo, link, dangling, made] = paths;

    struct Case
    {
        const char* what;
        juce::File file;
        bool exists, isDirectory, isRegular, existsAsFile;
        int64_t size;
    };

    // existsAsFile answers as juce::File::existsAsFile does: a FIFO counts, a folder not.
    const Case cases[] = {
        { "a regular file", ten, true, false, true, true, 10 },
        { "a link to it", link, true, false, true, true, 10 },
        { "a folder", folder, true, true, false, false, 0 },
        { "a FIFO", fifo, true, false, false, true, 0 },
        { "missing", folder.getChildFile ("gone.wav"), false, false, false, false, 0 },
        { "a dangling link", dangling, false, false, false, false, 0 },
        { "no path", juce::File(), false, false, false, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto status = corvane::statusOf (c.file);
        EXPECT_EQ (status.exists, c.exists);
        EXPECT_EQ (status.isDirectory, c.isDirectory);
        EXPECT_EQ (status.isRegular, c.isRegular);
        EXPECT_EQ (status.existsAsFile(), c.existsAsFile);
        EXPECT_EQ (status.existsAsFile(), c.file.existsAsFile());
        EXPECT_EQ (status.size, c.size);
        EXPECT_EQ (corvane::isRegularFile (c.file), c.isRegular);
        const auto& path = c.file.getFullPathName();
        EXPECT_EQ (corvane::isRegularFileAt (std::string (path.toRawUTF8(), path.getNumBytesAsUTF8())), c.isRegular);
    }

    // A name in bytes that are not UTF-8 (Latin-1 "caf\xe9"), which only its bytes name.
    const auto latin1 = folder.getFullPathName().toStdString() + "/caf\xe9.wav";
    EXPECT_FALSE (corvane::isRegularFileAt (latin1));
    const int fd = ::open (latin1.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE (fd, 0);
    ::close (fd);
    EXPECT_TRUE (corvane::isRegularFileAt (latin1));
    EXPECT_FALSE (corvane::isRegularFileAt (latin1 + "/"));
    ::unlink (latin1.c_str());
}

// Opening tells what is at a path from the opened descriptor: a FIFO opens at once
// (and is no regular file), a folder is told apart, a link is the file it names; who
// the file is agrees with what a look at the path finds.
TEST (RegularFile, TheOpenedFileTellsWhatItIs)
{
    using Status = corvane::RegularFileReader::Status;
    const PathKinds paths ("regular-file-opened");
    ASSERT_TRUE (paths.made);
    const auto& [folder, ten, fifo, link, dangling, made] = paths;

    struct Case
    {
        const char* what;
        juce::File file;
        Status status;
        bool opened, isFolder;
        uint64_t size;
    };

    const Case cases[] = {
        { "a regular file", ten, Status::ok, true, false, 10 },
        { "a link to it", link, Status::ok, true, false, 10 },
        { "a folder", folder, Status::notRegularFile, true, true, 0 },
        { "a FIFO", fifo, Status::notRegularFile, true, false, 0 },
        { "missing", folder.getChildFile ("gone.wav"), Status::unreadable, false, false, 0 },
        { "a dangling link", dangling, Status::unreadable, false, false, 0 },
        { "no path", juce::File(), Status::unreadable, false, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Opening a FIFO that blocked would never come back: it is timed out.
        auto opening = std::async (std::launch::async, [file = c.file]
                                   { return std::make_unique<corvane::RegularFileReader> (file); });
        ASSERT_EQ (opening.wait_for (std::chrono::seconds (10)), std::future_status::ready);
        const auto opened = opening.get();

        EXPECT_EQ (opened->getStatus(), c.status);
        EXPECT_EQ (opened->wasOpened(), c.opened);
        EXPECT_EQ (opened->isFolder(), c.isFolder);
        EXPECT_EQ (opened->getSize(), c.size);

        if (c.opened)
        {
            struct stat looked
            {};
            ASSERT_EQ (::stat (c.file.getFullPathName().toRawUTF8(), &looked), 0);
            const auto& identity = opened->getIdentity();
            EXPECT_EQ (identity.device, (uint64_t) looked.st_dev);
            EXPECT_EQ (identity.inode, (uint64_t) looked.st_ino);
            EXPECT_EQ (identity.size, (int64_t) looked.st_size);
            EXPECT_EQ (identity.modifiedSeconds, (int64_t) looked.st_mtim.tv_sec);
            EXPECT_EQ (identity.modifiedNanoseconds, (int64_t) looked.st_mtim.tv_nsec);
        }
    }

    // A read near the end takes what is there; past it, nothing.
    corvane::RegularFileReader opened (link);
    char bytes[8] = {};
    EXPECT_EQ (opened.readUpTo (6, bytes, sizeof (bytes)), 4u);
    EXPECT_EQ (std::string (bytes, 4), "6789");
    EXPECT_EQ (opened.readUpTo (10, bytes, sizeof (bytes)), 0u);
    EXPECT_EQ (opened.readUpTo (0, bytes, 3), 3u);
    EXPECT_EQ (std::string (bytes, 3), "012");
}
