#include "model/files/RegularFile.h"

#include <sys/stat.h>

namespace corvane
{
bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;

    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return false;

    return S_ISREG (info.st_mode);
}

BoundedReadOutcome readRegularFile (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& bytes)
{
    // A FIFO or a device would block the read or never end.
    if (! isRegularFile (file))
        return BoundedReadOutcome::notRegularFile;

    if (file.getSize() > maxBytes)
        return BoundedReadOutcome::tooLarge;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return BoundedReadOutcome::unreadable;

    bytes.reset();
    const auto read = in.readIntoMemoryBlock (bytes, (ssize_t) (maxBytes + 1));

    if ((int64_t) read > maxBytes)
        return BoundedReadOutcome::tooLarge;

    return in.getStatus().wasOk() ? BoundedReadOutcome::ok : BoundedReadOutcome::unreadable;
}
} // namespace corvane
