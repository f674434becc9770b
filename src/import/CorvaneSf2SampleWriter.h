#pragma once

#include "import/CorvaneSf2ZoneWalk.h"

#include <juce_core/juce_core.h>

#include <array>

// Writes the audio of one SF2 sample (or linked pair) as a plain 24-bit WAV file.
namespace corvane::sf2_import::detail
{
// Writes the source's frames to `target`, each channel's 16-bit little-endian samples
// taken from `channelData` (at least the channel's own frames), whole or not at all (a
// temporary file beside it, renamed over it once complete; an existing file is
// replaced only then). The file is not synced: a cache file is derived data that an
// import makes again. Each 16-bit value v becomes the 24-bit value v * 256, so the file
// reads back as exactly v / 32768; a channel shorter than the source is padded with
// silence. False with the user-facing error: "Couldn't create the imported audio
// file.", "Couldn't create the imported audio writer." or "Couldn't write the imported
// audio file.". Any thread; one writer per target.
bool writeSampleWav (const std::array<Bytes, 2>& channelData, const SampleSource& source, const juce::File& target, juce::String& error);
} // namespace corvane::sf2_import::detail
