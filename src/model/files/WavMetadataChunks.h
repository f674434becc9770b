#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// The sampler metadata of a WAV file ("smpl", "inst", "cue ", "LIST" and the other
// chunks the audio library makes from a file's key/value metadata), placed after the
// audio data. The library's own writer puts them between the format chunk and the
// data; valid RIFF, but samplers expect them after the data, as most writers put them,
// and a reader that does not skip the pad byte of an odd chunk (the instrument chunk
// is 7 bytes long) loses its way before it finds the audio. Readers take the chunks
// in any order.
//
// Any thread; the functions touch only their arguments.
namespace wav_metadata_chunks
{
// The chunks the library makes from `metadata` for a WAV file, each with its 8-byte
// header and its pad byte when the body is odd, in the library's order. Empty when it
// makes none. Nothing when the library lays a chunk out in a way this cannot follow
// (an odd body without its pad byte), so that no malformed file is written.
std::optional<juce::MemoryBlock> encode (const juce::StringPairArray& metadata);

// Completes a WAV file the library's writer has finished on `stream` (a plain RIFF
// file, whose data chunk with its pad byte ends at `dataEnd` and is the last chunk):
// appends `chunks` after the data and sets the RIFF size to the file's new length
// less 8. Nothing is written when `chunks` is empty. False when a seek or a write is
// refused, or when the file would pass the 4 GiB that a RIFF size can describe.
bool appendAfterData (juce::OutputStream& stream, int64_t dataEnd, const juce::MemoryBlock& chunks);
} // namespace wav_metadata_chunks
