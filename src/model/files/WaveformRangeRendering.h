#pragma once

#include "model/files/WaveformFileSave.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// What the sample-file writer makes of a save request before it writes anything,
// made in memory, for a job that wants the audio rather than a file.
//
// Any thread; the request's sample vectors must not change during a call.
namespace waveform_file_io
{
// The audio saveRangeToFile writes: the range at the output rate with the loop
// crossfade and the fades baked in, still as floats (the writer rounds them to
// `bitDepth`), and the loop and fade lengths in frames of that audio.
struct RenderedRange
{
    juce::AudioBuffer<float> buffer;
    int outputRate = 0;
    int bitDepth = 24; // the request's, limited to 16..24
    int64_t loopStart = -1;
    int64_t loopEnd = -1; // inclusive
    int64_t fadeInLength = 0;
    int64_t fadeOutLength = 0;
};

// What saveRangeToFile does before it writes, without a file: the request's target,
// file kind, format, compression and metadata are not looked at. False with "No
// sample is loaded." or "The sample is too long to write." (the same checks, in the
// same order).
bool renderRange (const SaveRequest& request, RenderedRange& rendered, juce::String& error);
} // namespace waveform_file_io
