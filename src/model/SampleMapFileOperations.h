#pragma once

#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapRegion.h"
#include "model/files/WaveformFileSave.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

namespace corvane
{
class RegularFileReader;
}

// Audio files as samples for the map: which files count as sample files, the
// imported-sample record (rate, channels, clip and loop points, the mapping values of
// the file's sampler metadata and, when asked, the audio), a region's audio loaded on
// demand and a region's sample written as it sounds in the map.
//
// Any thread: a call touches only its arguments and the file (and, for a save, its
// target). No lock is taken; callers do not share a region between threads while
// it is loaded.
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

// The same for a file the caller has opened already (to tell who it is first): the
// read takes the open file and asks nothing more about the path, unless the opening
// failed.
std::optional<SampleMapImportedSampleInfo> readImportedSampleInfo (const juce::File& file,
                                                                   std::unique_ptr<corvane::RegularFileReader> opened,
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

// Gives the region its audio when it has none. A region whose sample data has a
// first channel with at least one sample is left alone (its file is not read, and
// need not exist any more). Otherwise its filePath is decoded with metadata mode 0:
// the region takes the sample data (shared), the file's clip points when it has no
// sourceClipPoints, and the file's rate when its own is below 1; nothing else
// changes. False, with the region unchanged, when the file gives no audio (missing,
// unreadable, without frames), and for a region placed without its audio
// (sample_map_missing_audio::isMissing), which is read again only on the next open.
bool ensureRegionSampleDataLoaded (SampleMapRegion& region);

// Writes the region's sample as it sounds in the map: its clip, loop, crossfade and
// fades (baked in), its channel choice and gain, its crossfade hi-cut settings, and
// its mapping as sampler metadata, at the audio's own rate, 24 bit (FLAC level 5).
// The audio is read from SampleMapSourceFileResolver::getRegionSourceFile, not from
// the region's sample data. The target's extension chooses the format (".wav",
// ".aif", ".aiff", ".flac"); the file is written whole or not at all, as a user's file
// or, for the caches that make it again when lost, as a cache file. False with one
// sentence in `error` otherwise:
//   "Couldn't find source file for <name>."
//   "Couldn't load <file name>."
//   or the writer's sentence (waveform_file_io::saveRangeToFile).
bool saveRegionToFile (const SampleMapRegion& region, const juce::File& target, juce::String& error,
                       AtomicFileReplacement::Kind fileKind = AtomicFileReplacement::Kind::userFile);

// The mapping values saveRegionToFile stores with a region's sample: keys,
// velocities, root, tune, volume, pan and crossfade settings as the region holds them,
// and the fine tune with an enabled pitch correction added, limited to -100..100.
// (Which of them a format keeps is the writer's business.)
waveform_file_io::SaveRequest::MappingMetadata makeRegionMappingMetadata (const SampleMapRegion& region);
} // namespace sample_map_file_operations
