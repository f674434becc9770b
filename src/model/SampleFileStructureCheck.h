#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

// A look at a sample file's chunk structure before the audio-format library parses it.
//
// The library sizes buffers from the lengths and counts a file declares and zero-fills
// a data chunk that ends early. This check walks the chunks the same way the library's
// WAV and AIFF readers do and refuses, with one sentence, what would make them
// allocate beyond the file, read outside a chunk or deliver silence for missing audio.
// It also names chunks whose contents the system never consults but whose parsing
// is unbounded in the library (XML nesting, label lists, tag lists): the reader is
// handed the file with those chunks renamed to "JUNK", which every reader skips.
namespace sample_file_structure
{
enum class Container
{
    unknown, // not recognised here: left to the readers
    wav,
    aiff,
    flac,
    oggVorbis
};

// Four bytes at a file offset that the reader sees in place of the file's own.
struct ByteOverride
{
    int64_t offset = 0;
    std::array<char, 4> bytes {};
};

struct Result
{
    Container container = Container::unknown;
    juce::String error; // one sentence; empty when the structure is fine
    std::vector<ByteOverride> overrides;

    bool ok() const noexcept { return error.isEmpty(); }
};

// Reads the stream's headers from its start; the stream's position afterwards is
// unspecified. The stream must know its total length.
Result check (juce::InputStream& stream);
} // namespace sample_file_structure
