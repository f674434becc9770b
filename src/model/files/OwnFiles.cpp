/*
 * Writes the application's own files without writing through or replacing a link, folder, pipe or
 * device that stands at the target name. A write first clears the name, which renames anything but
 * a regular file to a free name in the same folder, and only then sends the content through an
 * atomic replacement. One notice text passes through both steps, so the caller learns what was
 * moved and whether a new file took its place.
 */
#include "model/files/OwnFiles.h"

#include "model/AtomicFileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::own_files
{
namespace
{
juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

constexpr int maximumMoveAttempts = 100;

// Renames `from` to `to` unless something stands at `to`: 0 once moved, EEXIST when
// the name is taken, another errno value otherwise. A file system that cannot refuse
// to replace in the rename itself gets a plain rename of a name found free.
int moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName().toStdString();
    const auto target = to.getFullPathName().toStdString();
    if (::renameat2 (AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // These two errors say that the flag is not supported here, so the fallback below is tried.
    // Any other error is the answer itself, EEXIST included, which the caller takes as a reason to
    // choose another name.
    if (error != EINVAL && error != ENOSYS)
        return error;

    if (entryAt (to) != Entry::missing)
        return EEXIST;
    return std::rename (source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// Where a link points, as written in it.
juce::String linkText (const juce::File& file)
{
    char buffer[4096];
    // readlink writes no terminating zero, so the text is bounded by the length it returns. A
    // failure gives an empty text.
    const auto length = ::readlink (file.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);
    return length > 0 ? juce::String::fromUTF8 (buffer, (int) length) : juce::String();
}
} // namespace

Entry entryAt (const juce::File& file)
{
    struct stat info
    {};
    // lstat looks at the entry itself, so a link whose target is gone still counts as a link. An
    // empty path and any lstat failure read as missing.
    if (file.getFullPathName().isEmpty() || ::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return Entry::missing;

    if (S_ISREG (info.st_mode))
        return Entry::file;
    if (S_ISLNK (info.st_mode))
        return Entry::link;
    if (S_ISDIR (info.st_mode))
        return Entry::folder;
    if (S_ISFIFO (info.st_mode))
        return Entry::fifo;
    if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
        return Entry::device;
    if (S_ISSOCK (info.st_mode))
        return Entry::socket;
    return Entry::other;
}

juce::String describe (Entry entry)
{
    switch (entry)
    {
        case Entry::link:
            return "a symbolic link";
        case Entry::folder:
            return "a folder";
        case Entry::fifo:
            return "a named pipe (FIFO)";
        case Entry::device:
            return "a device";
        case Entry::socket:
            return "a socket";
        // clearName returns before it would ask for a missing entry or a regular file, so these
        // need no wording of their own.
        case Entry::missing:
        case Entry::file:
        case Entry::other:
            break;
    }
    return "something other than a file";
}

juce::File asideNameFor (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    const auto stem = file.getFileNameWithoutExtension() + ".not-a-file";
    const auto extension = file.getFileExtension();

    for (int number = 1;; ++number)
    {
        // For "settings.xml" the names tried are "settings.not-a-file.xml",
        // "settings.not-a-file(2).xml", "settings.not-a-file(3).xml" and so on.
        const auto candidate = folder.getChildFile (number == 1 ? stem + extension
                                                                : stem + "(" + juce::String (number) + ")" + extension);
        if (entryAt (candidate) == Entry::missing)
            return candidate;
    }
}

bool clearName (const juce::File& file, juce::String& notice,
                const std::function<void (const juce::File& aside)>& beforeMove)
{
    // Cleared first, so that a true result with an empty notice means nothing had to be moved.
    notice = {};
    const auto entry = entryAt (file);
    if (entry == Entry::missing || entry == Entry::file)
        return true;

    // The description, with the link's target, is put together before the move, because afterwards
    // the name no longer leads to the entry.
    auto what = describe (entry);
    if (entry == Entry::link)
        what += " to \"" + linkText (file) + "\"";

    // A rename moves the entry itself: nothing a link names, and no device or pipe, is
    // opened or changed. It never replaces what stands at the aside name: a name taken
    // since it was chosen gives way to the next.
    juce::File aside;
    bool moved = false;
    for (int attempt = 0; attempt < maximumMoveAttempts && ! moved; ++attempt)
    {
        aside = asideNameFor (file);
        // Runs before every attempt, so it may be told of a name that is then not used. After a
        // successful move, the last name it was given is the one in use.
        if (beforeMove != nullptr)
            beforeMove (aside);
        const auto outcome = moveWithoutReplacing (file, aside);
        moved = outcome == 0;
        // Only a taken name is worth another attempt; success and every other error end the loop.
        if (outcome != EEXIST)
            break;
    }

    if (! moved)
    {
        notice = quoted (file) + " is " + what + " rather than a file of Corvane's own, and it could not be moved aside, so Corvane did not write it.";
        return false;
    }

    notice = quoted (file) + " was " + what + " rather than a file of Corvane's own, so Corvane moved it aside as "
             + quoted (aside) + ".";
    return true;
}

bool write (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writeContent, juce::String& notice)
{
    const bool nameClear = clearName (file, notice);
    bool written = false;
    if (nameClear)
    {
        AtomicFileReplacement::Options options;
        options.kind = AtomicFileReplacement::Kind::ownFile;
        AtomicFileReplacement replacement (file, options);
        if (auto stream = replacement.createOutputStream())
        {
            const bool complete = writeContent (*stream);
            // The stream is destroyed before the commit, so that anything it still holds back is
            // written out by then. If writeContent returned false, commit is not called at all.
            stream.reset();
            // The commit checks that every byte arrived.
            written = complete && replacement.commit();
        }
    }

    // The notice here can only be the one for a completed move, so the character dropped is its
    // full stop. When nothing was moved it stays empty, and the false result alone reports the
    // failure.
    if (nameClear && ! written && notice.isNotEmpty())
        notice = notice.dropLastCharacters (1) + ", but no new file could be written in its place.";
    return written;
}

bool writeWhole (const juce::File& file, const void* data, size_t size, juce::String& notice)
{
    // With a size of 0 the data pointer is never used, and the result is an empty file.
    return write (
        file, [&] (juce::OutputStream& stream)
        { return size == 0 || stream.write (data, size); },
        notice);
}
} // namespace corvane::own_files
