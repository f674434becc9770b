#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>

namespace audio_file_loop_info
{
// The loop stored in a sample file's metadata: (first frame, last frame), or (-1, -1)
// when there is none. Reads "Loop0Start" and "Loop0End" (the WAV sampler chunk), else
// the loop's marker identifiers of the AIFF instrument chunk looked up among the
// markers "Cue0" .. "Cue127". The values are returned as stored, unchecked; either
// side of a marker loop may stay -1. The file is not consulted.
std::pair<int64_t, int64_t> readFromMetadata (const juce::File& file, const juce::StringPairArray& metadata);
} // namespace audio_file_loop_info
