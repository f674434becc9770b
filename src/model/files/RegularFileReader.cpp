/*
 * Opens a path once, checks what the open descriptor names, and reads through that descriptor with
 * pread, which needs no shared file position. The constructor settles the status, and with any
 * status but ok the reads refuse at once. readWhole runs on readPieces and that on readAt, all
 * held to the size seen at opening, while readUpTo goes by the file's present end.
 */
#include "model/files/RegularFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace corvane
{
RegularFileReader::RegularFileReader (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return;

    // Non-blocking, so that opening a FIFO with no writer returns at once, and never
    // taking a terminal as the process's own; the mode is checked on the opened
    // descriptor, so what is read is what was checked.
    descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (descriptor < 0)
        return;

    struct stat info
    {};

    // The status is still unreadable here, so nothing reads from the descriptor; the destructor
    // closes it.
    if (::fstat (descriptor, &info) != 0)
        return;

    // Filled before the type check, so a refused folder or device has an identity too.
    identity = { (uint64_t) info.st_dev, (uint64_t) info.st_ino, (int64_t) info.st_size,
                 (int64_t) info.st_mtim.tv_sec, (int64_t) info.st_mtim.tv_nsec };

    if (! S_ISREG (info.st_mode))
    {
        folder = S_ISDIR (info.st_mode);
        status = Status::notRegularFile;
        return;
    }

    size = info.st_size > 0 ? (uint64_t) info.st_size : 0;
    status = Status::ok;
}

RegularFileReader::~RegularFileReader()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool RegularFileReader::readAt (uint64_t offset, void* destination, size_t count)
{
    // Subtracting from size can't wrap once offset is within it, as offset + count could: size
    // 100, offset 90, count 20 fails because 20 > 10.
    if (status != Status::ok || offset > size || count > size - offset)
        return false;

    auto* out = static_cast<char*> (destination);

    while (count > 0)
    {
        const auto got = ::pread (descriptor, out, count, (off_t) offset);

        if (got < 0 && errno == EINTR)
            continue;

        // Zero means the file now ends earlier than at opening; the destination may already be
        // partly filled.
        if (got <= 0)
            return false;

        out += got;
        offset += (uint64_t) got;
        count -= (size_t) got;
    }

    return true;
}

size_t RegularFileReader::readUpTo (uint64_t offset, void* destination, size_t count)
{
    if (status != Status::ok)
        return 0;

    auto* out = static_cast<char*> (destination);
    size_t filled = 0;

    while (filled < count)
    {
        const auto got = ::pread (descriptor, out + filled, count - filled, (off_t) (offset + filled));

        if (got < 0 && errno == EINTR)
            continue;

        // An error after some bytes also ends here, so a short count doesn't tell the end from a
        // failure.
        if (got <= 0)
            break;

        filled += (size_t) got;
    }

    return filled;
}

RegularFileReader::Outcome RegularFileReader::readPieces (uint64_t offset, uint64_t count,
                                                          const std::function<bool (const void*, size_t)>& sink,
                                                          const std::function<bool()>& keepGoing)
{
    if (status != Status::ok || offset > size || count > size - offset)
        return Outcome::failed;

    // 2.5 MiB goes out as 1, 1 and 0.5 MiB; a count of 0 calls neither function and gives ok.
    std::vector<char> piece ((size_t) std::min<uint64_t> (count, pieceBytes));

    while (count > 0)
    {
        if (keepGoing && ! keepGoing())
            return Outcome::cancelled;

        const auto n = (size_t) std::min<uint64_t> (count, piece.size());

        if (! readAt (offset, piece.data(), n) || ! sink (piece.data(), n))
            return Outcome::failed;

        offset += n;
        count -= n;
    }

    return Outcome::ok;
}

RegularFileReader::Outcome RegularFileReader::readWhole (juce::MemoryBlock& bytes, const std::function<bool()>& keepGoing)
{
    bytes.reset();

    if (status != Status::ok)
        return Outcome::failed;

    // Sized up front, since copyFrom doesn't grow the block.
    bytes.setSize ((size_t) size);
    size_t filled = 0;

    const auto outcome = readPieces (
        0, size,
        [&bytes, &filled] (const void* data, size_t n)
        {
            bytes.copyFrom (data, (int) filled, n);
            filled += n;
            return true;
        },
        keepGoing);

    if (outcome != Outcome::ok)
        bytes.reset();

    return outcome;
}
} // namespace corvane
