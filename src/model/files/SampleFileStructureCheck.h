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
// allocate beyond the file, read outside a chunk, or report a file without usable
// audio as an empty sample. What it can mend, it mends through byte overrides that the
// reader sees in place of the file's own bytes:
// - a WAV or AIFF cut short: the audio length is lowered to the whole frames the file
//   holds (never zero-filled), with a warning;
// - an AIFF whose audio chunk comes before its format chunk: the frame count is limited
//   to the audio chunk, as the format's rule says;
// - a WAV with a second "data" chunk: the first is read;
// - lists of loops, cue points and markers: only the first few reach the library
//   (maxLoopsKept, maxCuePointsKept); the rest would only cost time and memory;
// - chunks the system never consults but whose parsing is unbounded or unsafe in the
//   library (XML nesting, label lists, tag lists, comments): renamed to "JUNK", which
//   every reader skips.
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

// Only the first loops of a sampler chunk and the first cue points or markers reach
// the library. The system reads one loop; an AIFF loop names its markers, which the
// metadata reader looks up among the first 128.
inline constexpr uint32_t maxLoopsKept = 8;
inline constexpr uint32_t maxCuePointsKept = 128;

struct Result
{
    Container container = Container::unknown;
    juce::String error;   // one sentence; empty when the structure is fine
    juce::String warning; // one sentence when the file reads but not whole (cut short)
    std::vector<ByteOverride> overrides;

    bool ok() const noexcept { return error.isEmpty(); }
};

// Reads the stream's headers from its start; the stream's position afterwards is
// unspecified. The stream must know its total length.
Result check (juce::InputStream& stream);
} // namespace sample_file_structure
