#pragma once

#include "model/SampleMapImportedSampleInfo.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <optional>
#include <span>

// Audio files as samples for the map: which files count as sample files, and the
// imported-sample record (rate, channels, clip and loop points, the mapping values of
// the file's sampler metadata and, when asked, the audio).
//
// Any thread: a call touches only its arguments and the file.
namespace sample_map_file_operations
{
// 0 reads the file's metadata; any other value ignores it (the SF2, SFZ and
// arranger-native importers pass 1 for the audio files they extract).
using ImportedAudioMetadataMode = int;
inline constexpr ImportedAudioMetadataMode readFileMetadata = 0;
inline constexpr ImportedAudioMetadataMode ignoreFileMetadata = 1;

// True for an existing file (not a folder) whose extension, in lower case, is ".wav",
// ".aif", ".aiff" or ".flac".
bool isSupportedAudioFile (const juce::File& file);

// The record of one supported audio file; nothing when the file isn't supported, no
// reader takes it, or it is damaged, incomplete or beyond the loading limits. A file
// without frames gives a record (with empty channels when data was asked for). With
// loadSampleData the whole audio is decoded; a read that fails gives nothing, never
// silence. The overload with `error` gives one sentence when the result is empty.
std::optional<SampleMapImportedSampleInfo> readImportedSampleInfo (const juce::File& file,
                                                                   bool loadSampleData,
                                                                   ImportedAudioMetadataMode metadataMode);
std::optional<SampleMapImportedSampleInfo> readImportedSampleInfo (const juce::File& file,
                                                                   bool loadSampleData,
                                                                   ImportedAudioMetadataMode metadataMode,
                                                                   juce::String& error);

// Sets the clip points and, with metadata mode 0, the mapping values of `info` from a
// file's metadata (`numFrames` frames): with mode 0 the clip points of
// waveform_file_io::readClipPointsFromMetadata, keys, velocities and root limited to
// 0..127, volume to -60..12, the others unlimited, each absent when no key holds a
// usable value; with any other mode the whole file without loop or fades and no
// mapping value.
void fillFromMetadata (SampleMapImportedSampleInfo& info,
                       const juce::StringPairArray& metadata,
                       int64_t numFrames,
                       ImportedAudioMetadataMode metadataMode);

// A key, velocity or root value: looked up as waveform_file_io::findMetadataInt does,
// converted as atoi does, then limited to 0..127.
std::optional<int> findMetadataInt (const juce::StringPairArray& metadata, std::span<const char* const> keyNames);
std::optional<int> findMetadataInt (const juce::StringPairArray& metadata, std::initializer_list<const char*> keyNames);
} // namespace sample_map_file_operations
