#pragma once

#include "import/CorvaneSf2ZoneWalk.h"

#include <juce_core/juce_core.h>

#include <array>

// Writes the audio of one SF2 sample (or linked pair) as a plain 16-bit or 24-bit WAV file.
namespace corvane::sf2_import::detail
{
// Writes the source's frames to `target` at `bitsPerSample` (16 or 24), each channel's
// 16-bit little-endian samples taken from `channelData` (at least the channel's own
// frames), whole or not at all (a temporary file beside it, renamed over it once
// complete; an existing file is replaced only then). The file is not synced: a cache
// file is derived data that an import makes again. A 16-bit file holds each value v as
// it is, a 24-bit one as v * 256; either reads back as exactly v / 32768. A channel
// shorter than the source is padded with silence. False with the user-facing error:
// "Couldn't create the imported audio file.", "Couldn't create the imported audio
// writer." or "Couldn't write the imported audio file.". Any thread; one writer per
// target.
bool writeSampleWav (const std::array<Bytes, 2>& channelData,
                     const SampleSource& source,
                     int bitsPerSample,
                     const juce::File& target,
                     juce::String& error);
} // namespace corvane::sf2_import::detail
