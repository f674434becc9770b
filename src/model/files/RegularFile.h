#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace corvane
{
// True when the path names a regular file (after following symbolic links). A FIFO,
// a device, a socket or a folder is not one: opening it for reading can block
// forever or never end, so every reader of user files asks this first.
//
// The check and the later open are two steps; a file swapped in between is accepted
// as the small race it is. Any thread.
bool isRegularFile (const juce::File& file);

// The same, for a path given as the bytes the file system holds: a name in bytes that
// are not UTF-8 (written by another program), which no juce::File can name. Any thread.
bool isRegularFileAt (const std::string& pathBytes);

// What one look at a path tells (after following symbolic links): whether anything is
// there, whether it is a folder or a regular file, and its size in bytes (0 unless it
// is a regular file). Readers that need several of these ask once. Any thread.
struct FileStatus
{
    bool exists = false;
    bool isDirectory = false;
    bool isRegular = false;
    int64_t size = 0;

    // As juce::File::existsAsFile: something that is not a folder.
    bool existsAsFile() const noexcept { return exists && ! isDirectory; }
};

FileStatus statusOf (const juce::File& file);

enum class BoundedReadOutcome
{
    ok,
    notRegularFile,
    tooLarge,
    unreadable
};

// Reads the whole of a regular file of at most `maxBytes` bytes into `bytes`. The size
// is checked first, and at most maxBytes + 1 bytes are read whatever it said, so a file
// that grows while it is read, or reports less than it holds, can't make the read or
// its allocation unbounded. `bytes` is meaningful only for ok. Any thread.
BoundedReadOutcome readRegularFile (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& bytes);
} // namespace corvane
