#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace corvane
{
// One regular file opened for reading piece by piece, for readers of user files that
// may be large. Opening never blocks: the path is opened non-blocking (after its
// symbolic links) and kept only when what it names is a regular file, so a FIFO, a
// device such as /dev/zero, a socket or a folder is refused before a byte is read.
// Every read is bounded by the caller and takes the file in pieces of at most
// `pieceBytes`, asking `keepGoing` before each one, so a cancel is heard within one
// piece however large the file.
//
// One object per read, used on one thread. The size is the one seen at opening; reads
// past it fail.
class RegularFileReader
{
public:
    enum class Status
    {
        ok,
        notRegularFile,
        unreadable
    };

    enum class Outcome
    {
        ok,
        cancelled,
        failed
    };

    // Who the opened file is on disk and the version of it, as its descriptor tells:
    // two paths name the same file when device and inode agree.
    struct Identity
    {
        uint64_t device = 0, inode = 0;
        int64_t size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
    };

    static constexpr size_t pieceBytes = 1 << 20;

    explicit RegularFileReader (const juce::File& file);
    ~RegularFileReader();

    RegularFileReader (const RegularFileReader&) = delete;
    RegularFileReader& operator= (const RegularFileReader&) = delete;

    Status getStatus() const noexcept { return status; }
    uint64_t getSize() const noexcept { return size; }

    // Whether the path opened and what it names is known (ok, or notRegularFile); the
    // identity and whether it is a folder are meaningful only then.
    bool wasOpened() const noexcept { return status != Status::unreadable; }
    bool isFolder() const noexcept { return folder; }
    const Identity& getIdentity() const noexcept { return identity; }

    // Up to `count` bytes at `offset` into `destination`, fewer at the end of the file
    // as it is now (it may have changed since it was opened); the count read, 0 at the
    // end or on a failure.
    size_t readUpTo (uint64_t offset, void* destination, size_t count);

    // Exactly `count` bytes at `offset` into `destination`; false when any of them
    // can't be read (past the size seen at opening included).
    bool readAt (uint64_t offset, void* destination, size_t count);

    // The bytes [offset, offset + count) handed to `sink` in order, in pieces of at
    // most pieceBytes; `keepGoing` (may be empty) is asked before each piece. Failed
    // when a piece can't be read or the sink returns false.
    Outcome readPieces (uint64_t offset, uint64_t count, const std::function<bool (const void*, size_t)>& sink,
                        const std::function<bool()>& keepGoing);

    // The whole file into `bytes` by readPieces.
    Outcome readWhole (juce::MemoryBlock& bytes, const std::function<bool()>& keepGoing);

private:
    int descriptor = -1;
    Status status = Status::unreadable;
    uint64_t size = 0;
    bool folder = false;
    Identity identity;
};
} // namespace corvane
