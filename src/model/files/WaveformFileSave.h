#pragma once

#include "model/AtomicFileReplacement.h"
#include "model/CorvaneCrossfadeHiCut.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

// Writing one range of a sample in memory to a WAV, AIFF or FLAC file, with the rate
// converted, the loop crossfade and the fades baked in and the loop and mapping values
// stored as sampler metadata (read back by waveform_file_io::loadFromFile and
// sample_map_file_operations::readImportedSampleInfo). At another rate the loop keeps
// its length as nearly as whole frames allow (loopAtRate in WaveformBufferRendering.h).
// A WAV file's metadata chunks follow its audio data (WavMetadataChunks.h).
//
// Any thread; parallel calls must use different targets, and the sample vectors must
// not change during a call.
namespace waveform_file_io
{
struct SaveRequest
{
    // The values stored as metadata: they describe the region the file belongs to and
    // are stored unchanged. A key, velocity or root of -1 is not stored.
    struct MappingMetadata
    {
        int keyLow = -1;
        int keyHigh = -1;
        int lowVelocity = -1;
        int highVelocity = -1;
        int rootNote = -1;
        int tune = 0;     // semitones
        int fineTune = 0; // cents
        int volume = 0;   // dB
        int pan = 0;
        int crossfadeCurve = 2;
        int crossfadeHiCutStartHz = corvane::crossfade_hicut::bypassHz;
        int crossfadeHiCutCurveMode = 1;
        int crossfadeHiCutCurve = corvane::crossfade_hicut::defaultCurveAmount;
    };

    juce::File targetFile; // its extension chooses the format

    // A user's file is synced to the disk before it replaces the target and keeps the
    // replaced file's permissions; a cache file is neither (AtomicFileReplacement).
    AtomicFileReplacement::Kind fileKind = AtomicFileReplacement::Kind::userFile;

    // The data, not copied: the caller keeps it alive for the call. The channel data is
    // used when it is complete for the range, else the one-channel analysis data.
    const std::vector<float>* analysisSamples = nullptr;
    const std::vector<std::vector<float>>* channelSamples = nullptr;
    const std::vector<float>* fallbackAnalysisSamples = nullptr;             // when analysisSamples is null
    const std::vector<std::vector<float>>* fallbackChannelSamples = nullptr; // when channelSamples is null

    int sourceSampleRate = 44100;
    int targetSampleRate = 0; // below 1: sourceSampleRate
    int bitDepth = 24;        // limited to 16..24
    int flacCompressionLevel = 5;
    int64_t totalFrames = 0;

    // Frames of the data. The range is inclusive; the loop, crossfade start and fades
    // count from rangeStart; -1 means none.
    int64_t rangeStart = 0;
    int64_t rangeEnd = 0;
    int64_t loopStart = -1;
    int64_t loopEnd = -1;        // inclusive
    int64_t crossfadeStart = -1; // first frame the crossfade may take material from

    // False for a file that is to play through once: the loop still shapes the audio
    // (its crossfade is baked in) but the file's metadata holds no loop.
    bool storesLoop = true;
    int64_t crossfadeLength = 0;
    int64_t fadeInLength = 0;
    int64_t fadeOutLength = 0;

    // How the crossfade is baked.
    int crossfadeCurve = 2; // corvane::CrossfadeCurve
    int crossfadeHiCutStartHz = corvane::crossfade_hicut::bypassHz;
    int crossfadeHiCutCurveMode = 1;
    int crossfadeHiCutCurve = corvane::crossfade_hicut::defaultCurveAmount;

    MappingMetadata mappingMetadata;
};

enum class SaveFormat
{
    wav,
    aiff,
    flac
};

// ".wav" WAV, ".aif" and ".aiff" AIFF, ".flac" FLAC, in any letter case; else nothing.
std::optional<SaveFormat> saveFormatForFile (const juce::File& file);

// Writes the request's range to its target. The file is written whole or not at all
// (AtomicFileReplacement): the data goes to a temporary file beside the target, which
// replaces the target (or the file its links name) only once every byte is on the
// disk, so a failed write, a full disk included, leaves an existing file untouched.
// A target that is read-only for the user is not replaced. True on
// success; otherwise `error` holds one sentence:
//   "Unsupported file type. Use WAV, AIFF, or FLAC."
//   "No sample is loaded."
//   "The sample is too long to write." (the range, or the range at the output rate,
//       beyond the limits in SampleMapFieldLimits.h)
//   "Couldn't open the destination file for writing." (also: a folder at the target,
//       a read-only target)
//   "Couldn't create an audio writer for that format."
//   "Failed while writing the sample file."
//   "Couldn't replace the existing file."
// The error text is emptied at the start of every call.
bool saveRangeToFile (const SaveRequest& request, juce::String& error);

// The metadata stored with a file, keys in the order the writer adds them. loopStart
// and loopEnd are in the file's frames; without a loop (loopStart below 0 or loopEnd
// below loopStart) no loop key is added; loopEnd is the last looped frame, and the
// AIFF end marker, which lies between frames, is stored one frame later. After the
// mapping and fade keys come, for WAV and AIFF, the standard chunks' fields: the
// instrument chunk's "Detune" (the fine tune, limited to -100..100 cents) and "Gain"
// (the volume, limited to -60..12 dB), in WAV the sampler chunk's "MidiPitchFraction"
// (a negative fine tune as the fraction of a semitone the sample sounds above its
// root), and the defaults the instrument chunk needs to be written at all (WAV: a key
// range of 0..127; AIFF: a root of 60). A key set twice keeps its first place and its
// last value. Defined in SampleFileMetadata.cpp, beside the reading of the same keys.
juce::StringPairArray buildSaveMetadata (SaveFormat format,
                                         int64_t loopStart,
                                         int64_t loopEnd,
                                         int64_t fadeInLength,
                                         int64_t fadeOutLength,
                                         const SaveRequest::MappingMetadata& mapping);
} // namespace waveform_file_io
