#pragma once

#include "model/files/SampleFileMetadataKeys.h"
#include "model/files/WaveformFileSave.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>

// A sample file's sampler metadata in one place: the text key/value pairs the
// audio-format readers fill from a file's chunks turned into one record (keys,
// velocities, root, tune, fine tune, volume, pan, crossfade settings, loop and clip
// points), used by the sample reader and by the import alike, and beside it the
// writer's inverse, the pairs a written file carries. The key names are in
// SampleFileMetadataKeys.h.
//
// Any thread; every function touches only its arguments.
namespace sample_file_metadata
{
// What a file's metadata says. A value is absent when none of its keys holds a usable
// integer. Keys, velocities and root are limited to 0..127 and the volume to -60..12
// dB; the other values are as stored. The clip points are those of
// waveform_file_io::readClipPointsFromMetadata.
struct Record
{
    std::optional<int> keyLow, keyHigh, lowVelocity, highVelocity, rootNote;
    std::optional<int> tune;     // semitones
    std::optional<int> fineTune; // cents; from a fine tune key, else the WAV pitch fraction
    std::optional<int> volume;   // dB
    std::optional<int> pan, crossfadeCurve, crossfadeHiCutStartHz, crossfadeHiCutCurveMode, crossfadeHiCutCurve;
    WaveformClipPoints clipPoints;
};

// The record of a file of `numFrames` frames.
Record read (const juce::StringPairArray& metadata, int64_t numFrames);

// A key, velocity or root value: looked up as waveform_file_io::findMetadataInt does,
// converted as atoi does, then limited to 0..127.
std::optional<int> findNote (const juce::StringPairArray& metadata, std::span<const char* const> keyNames);

// True when a file written in this format would carry nothing in its sampler chunks (no
// loop, root, key or velocity range, fine tune or volume). The audio library writes a
// WAV sampler chunk, with a root of 60, whenever it is given any metadata, so such a
// file is written without metadata.
bool keepsNoSamplerData (waveform_file_io::SaveFormat format,
                         int64_t loopStart,
                         int64_t loopEnd,
                         const waveform_file_io::SaveRequest::MappingMetadata& mapping);
} // namespace sample_file_metadata

namespace waveform_file_io
{
// The first usable value among the keys, tried in order: first the entry whose key
// equals the name under the array's own key comparison, then every entry whose key
// equals it ignoring case. A value is usable when, trimmed, it holds only the
// characters "0123456789-"; it converts as atoll does (so "12-3" gives 12 and "-" or
// an empty text 0). No range is applied.
std::optional<int64_t> findMetadataInt (const juce::StringPairArray& metadata, std::span<const char* const> keyNames);
std::optional<int64_t> findMetadataInt (const juce::StringPairArray& metadata, std::initializer_list<const char*> keyNames);

// The clip points a file of `numFrames` frames carries in its metadata: sample start
// and end limited to the file, fade lengths as stored, crossfade 0, and the loop
// (audio_file_loop_info) pulled into the clip, or -1/-1.
WaveformClipPoints readClipPointsFromMetadata (const juce::StringPairArray& metadata, int64_t numFrames);
} // namespace waveform_file_io

namespace audio_file_loop_info
{
// The loop stored in a sample file's metadata: (first frame, last frame), or (-1, -1)
// when there is none. Reads "Loop0Start" and "Loop0End" (the WAV sampler chunk), else
// the loop's marker identifiers of the AIFF instrument chunk looked up among the
// markers "Cue0" .. "Cue127". An AIFF marker lies between frames and the loop runs up
// to its end marker, so the last frame is the end marker's position less one (an end
// marker at the frame count ends the loop on the last frame). The values are otherwise
// returned as stored, unchecked; either side of a marker loop may stay -1 (and an end
// marker at 0 or below gives -1). The file is not consulted.
std::pair<int64_t, int64_t> readFromMetadata (const juce::File& file, const juce::StringPairArray& metadata);
} // namespace audio_file_loop_info
