#include "model/files/RegularFile.h"

#include <sys/stat.h>

#include <limits>

namespace corvane
{
bool isRegularFile (const juce::File& file)
{
    return statusOf (file).isRegular;
}

bool isRegularFileAt (const std::string& pathBytes)
{
    struct stat info
    {};
    return ! pathBytes.empty() && ::stat (pathBytes.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

FileStatus statusOf (const juce::File& file)
{
    FileStatus status;
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return status;

    struct stat info
    {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return status;

    status.exists = true;
    status.isDirectory = S_ISDIR (info.st_mode);
    status.isRegular = S_ISREG (info.st_mode);
    status.size = status.isRegular ? (int64_t) info.st_size : 0;
    return status;
}

BoundedReadOutcome readRegularFile (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& bytes)
{
    // A FIFO or a device would block the read or never end.
    if (! isRegularFile (file))
        return BoundedReadOutcome::notRegularFile;

    maxBytes = juce::jlimit ((int64_t) 0, std::numeric_limits<int64_t>::max() - 1, maxBytes);
    const auto sizeAtStart = file.getSize();

    if (sizeAtStart > maxBytes)
        return BoundedReadOutcome::tooLarge;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return BoundedReadOutcome::unreadable;

    bytes.reset();
    const auto read = in.readIntoMemoryBlock (bytes, (ssize_t) (maxBytes + 1));

    if ((int64_t) read > maxBytes)
        return BoundedReadOutcome::tooLarge;

    // A file cut short or rewritten while it was read gives part of one version: callers
    // back it up or rewrite from it, so only a whole read counts.
    if ((int64_t) read != sizeAtStart)
        return BoundedReadOutcome::unreadable;

    return in.getStatus().wasOk() ? BoundedReadOutcome::ok : BoundedReadOutcome::unreadable;
}
} // namespace corvane
