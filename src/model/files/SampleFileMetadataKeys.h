#pragma once

#include <span>

// The sampler-metadata keys of sample files: the names under which the audio-format
// readers and writers keep text values in a file's chunks. The reader tries the keys
// of a value in the order given; the first usable one wins. The writer stores the
// first key of each list, or the names listed under "written" below.
namespace sample_file_metadata_keys
{
using KeyList = std::span<const char* const>;

// Clip.
inline constexpr const char* sampleStart[] { "SampleStart", "sampleStart", "ClipStart", "clipStart", "TrimStart", "trimStart" };
inline constexpr const char* sampleEnd[] { "SampleEnd", "sampleEnd", "ClipEnd", "clipEnd", "TrimEnd", "trimEnd" };
inline constexpr const char* fadeIn[] { "FadeIn", "fadeIn", "FadeInSamples" };
inline constexpr const char* fadeOut[] { "FadeOut", "fadeOut", "FadeOutSamples" };

// Mapping.
inline constexpr const char* lowKey[] { "LowNote", "lowNote", "midiLowNote", "MidiLowNote", "keyLow" };
inline constexpr const char* highKey[] { "HighNote", "highNote", "midiHighNote", "MidiHighNote", "keyHigh" };
inline constexpr const char* lowVelocity[] { "LowVelocity", "lowVelocity", "velocityLow", "VelRangeLow", "loVel" };
inline constexpr const char* highVelocity[] { "HighVelocity", "highVelocity", "velocityHigh", "VelRangeHigh", "hiVel" };
inline constexpr const char* rootKey[] { "MidiUnityNote", "MidiRootNote", "RootNote", "rootNote", "root key", "rootKey" };
inline constexpr const char* tune[] { "Tune", "tune", "Transpose", "transpose" };
inline constexpr const char* fineTune[] { "FineTune", "fineTune", "tuneFine", "Detune" };
inline constexpr const char* volume[] { "Volume", "volume", "Gain" };
inline constexpr const char* pan[] { "Pan", "pan" };
inline constexpr const char* crossfadeCurve[] { "CrossfadeCurve", "crossfadeCurve" };
inline constexpr const char* crossfadeHiCutStartHz[] { "CrossfadeHiCutStartHz", "crossfadeHiCutStartHz" };
inline constexpr const char* crossfadeHiCutCurveMode[] { "CrossfadeHiCutCurveMode", "crossfadeHiCutCurveMode" };
inline constexpr const char* crossfadeHiCutCurve[] { "CrossfadeHiCutCurve", "crossfadeHiCutCurve" };

// The names the writer stores a mapping value under (the first key of its list and the
// names other samplers read).
inline constexpr const char* writtenLowKey[] { "LowNote", "keyLow" };
inline constexpr const char* writtenHighKey[] { "HighNote", "keyHigh" };
inline constexpr const char* writtenLowVelocity[] { "LowVelocity", "loVel" };
inline constexpr const char* writtenHighVelocity[] { "HighVelocity", "hiVel" };
inline constexpr const char* writtenRootKey[] { "RootNote", "MidiRootNote", "MidiUnityNote", "rootKey" };

// The standard chunks' fields: the instrument chunk's detune (cents) and gain (dB), read
// through the fine tune and volume lists above, and the WAV sampler chunk's pitch
// fraction (how far above its root the sample sounds, in 1/2^32 of a semitone), read as
// a negative fine tune when no fine tune key holds a value.
inline constexpr const char* instrumentDetune = "Detune";
inline constexpr const char* instrumentGain = "Gain";
inline constexpr const char* pitchFraction = "MidiPitchFraction";

// Loop: the WAV sampler chunk's first loop, or the AIFF instrument chunk's marker
// identifiers together with the markers "Cue<i>Identifier" and "Cue<i>Offset".
inline constexpr const char* loopStart = "Loop0Start";
inline constexpr const char* loopEnd = "Loop0End";
inline constexpr const char* loopStartIdentifier = "Loop0StartIdentifier";
inline constexpr const char* loopEndIdentifier = "Loop0EndIdentifier";
// Marker indices 0 .. markerIndexLimit - 1 are searched for the loop's identifiers.
inline constexpr int markerIndexLimit = 128;
inline constexpr const char* markerPrefix = "Cue"; // + index + one of the two below
inline constexpr const char* markerIdentifierSuffix = "Identifier";
inline constexpr const char* markerOffsetSuffix = "Offset";

// Written beside the loop for the audio library's chunk writers (read back by it, not
// by this system): the source format, the WAV sampler chunk's loop record and the AIFF
// markers with their labels.
inline constexpr const char* metadataSource = "MetaDataSource";
inline constexpr const char* numSampleLoops = "NumSampleLoops";
inline constexpr const char* loopIdentifier = "Loop0Identifier";
inline constexpr const char* loopType = "Loop0Type";
inline constexpr const char* loopFraction = "Loop0Fraction";
inline constexpr const char* loopPlayCount = "Loop0PlayCount";
inline constexpr const char* samplerData = "SamplerData";
inline constexpr const char* numCuePoints = "NumCuePoints";
inline constexpr const char* numCueLabels = "NumCueLabels";
inline constexpr const char* loopStartMarker[] { "Cue0Identifier", "Cue0Offset", "CueLabel0Identifier", "CueLabel0Text" };
inline constexpr const char* loopEndMarker[] { "Cue1Identifier", "Cue1Offset", "CueLabel1Identifier", "CueLabel1Text" };
} // namespace sample_file_metadata_keys
