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

    static constexpr size_t pieceBytes = 1 << 20;

    explicit RegularFileReader (const juce::File& file);
    ~RegularFileReader();

    RegularFileReader (const RegularFileReader&) = delete;
    RegularFileReader& operator= (const RegularFileReader&) = delete;

    Status getStatus() const noexcept { return status; }
    uint64_t getSize() const noexcept { return size; }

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
};
} // namespace corvane
