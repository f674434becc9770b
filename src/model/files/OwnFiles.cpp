#include "model/files/OwnFiles.h"

#include "model/AtomicFileReplacement.h"

#include <cstdio>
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

// Where a link points, as written in it.
juce::String linkText (const juce::File& file)
{
    char buffer[4096];
    const auto length = ::readlink (file.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);
    return length > 0 ? juce::String::fromUTF8 (buffer, (int) length) : juce::String();
}
} // namespace

Entry entryAt (const juce::File& file)
{
    struct stat info
    {};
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
        const auto candidate = folder.getChildFile (number == 1 ? stem + extension
                                                                : stem + "(" + juce::String (number) + ")" + extension);
        if (entryAt (candidate) == Entry::missing)
            return candidate;
    }
}

bool clearName (const juce::File& file, juce::String& notice)
{
    notice = {};
    const auto entry = entryAt (file);
    if (entry == Entry::missing || entry == Entry::file)
        return true;

    auto what = describe (entry);
    if (entry == Entry::link)
        what += " to \"" + linkText (file) + "\"";

    // A rename moves the entry itself: nothing a link names, and no device or pipe, is
    // opened or changed.
    const auto aside = asideNameFor (file);
    if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
    {
        notice = quoted (file) + " is " + what + " rather than a file of Corvane's own, and it could not be moved aside, so Corvane did not write it.";
        return false;
    }

    notice = quoted (file) + " was " + what + " rather than a file of Corvane's own, so Corvane moved it aside as "
             + quoted (aside) + ".";
    return true;
}

bool writeWhole (const juce::File& file, const void* data, size_t size, juce::String& notice)
{
    if (! clearName (file, notice))
        return false;

    AtomicFileReplacement::Options options;
    options.kind = AtomicFileReplacement::Kind::ownFile;
    const bool written = AtomicFileReplacement::writeWhole (file, data, size, options);
    if (! written && notice.isNotEmpty())
        notice = notice.dropLastCharacters (1) + ", but no new file could be written in its place.";
    return written;
}
} // namespace corvane::own_files
