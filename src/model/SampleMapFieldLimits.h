#pragma once

#include "model/SampleMapModes.h"

#include <algorithm>
#include <cstdint>

// Defaults, ranges and clamps of the sample map's fields, in one place. The model,
// the project reader and writer, the exporters and the tests all read them here.
namespace sample_map_limits
{
template <typename T>
struct Range
{
    T minimum;
    T maximum;
    T defaultValue;

    constexpr T clamp (T value) const noexcept { return std::clamp (value, minimum, maximum); }
    constexpr bool contains (T value) const noexcept { return value >= minimum && value <= maximum; }
    // For mode ids, where a value between two ids means nothing: the value when it is
    // one of the range's, else the default.
    constexpr T containedOrDefault (T value) const noexcept { return contains (value) ? value : defaultValue; }
};

// Keys and velocities.
inline constexpr Range<int> note { 0, 127, 0 };
inline constexpr Range<int> velocity { 0, 127, 0 };
// A note-on's velocity as played (a velocity of 0 would be a note-off).
inline constexpr Range<int> noteOnVelocity { 1, 127, 100 };
inline constexpr Range<int> midiChannel { 1, 16, 1 };

// Region fields.
inline constexpr Range<int> tune { -48, 48, 0 }; // semitones, as edited
inline constexpr Range<int> fineTuneCents { -100, 100, 0 };
inline constexpr Range<int> pitchCorrection { -100, 100, 0 };        // cents
inline constexpr Range<int> effectiveFineTuneCents { -100, 100, 0 }; // fine tune plus an enabled pitch correction, as played and saved
inline constexpr Range<int> volume { -60, 12, 0 };                   // dB, as edited
inline constexpr Range<int> pan { -100, 100, 0 };
// A region's normalise gain and its process gain, each on its own (dB).
inline constexpr Range<float> regionGainDb { -96.0f, 96.0f, 0.0f };
// Hz. A rate below 1 read from a project or a file means "not known": the audio's own
// rate is taken when the audio is loaded.
inline constexpr Range<int> sampleRate { 1, 768000, 44100 };
inline constexpr Range<int> sourceNumChannels { 1, 64, 1 };
inline constexpr Range<int> crossfadeCurveId { 1, 3, 2 };
// A curve id outside crossfadeCurveId plays and renders as this one.
inline constexpr int unknownCrossfadeCurveId = static_cast<int> (corvane::CrossfadeCurve::linear);
inline constexpr Range<int> hiCutStartHz { 20, 20000, 20000 }; // 20000 means no hi-cut
inline constexpr Range<int> hiCutCurveMode { 1, 2, 1 };
inline constexpr Range<int> hiCutCurve { -100, 100, -70 };
inline constexpr Range<int> loopModeId { 1, 3, 1 };
inline constexpr Range<int> channelModeId { 1, 4, 1 };
inline constexpr Range<int> normalizeModeId { 1, 3, 1 };
inline constexpr Range<int> normalizeTargetTenthDbfs { -120, 0, -1 };

inline constexpr int noHiCutFrequencyHz = 20000;
inline constexpr int defaultSampleRate = 44100;

// Sample files. What a file declares (channels, frames) is checked against these
// before it sizes an allocation.
inline constexpr int maxSampleFileChannels = 64;
inline constexpr int64_t maxSampleFileSamples = int64_t { 1 } << 30; // frames x channels: 4 GiB as float
// A compressed file (FLAC, Ogg Vorbis) holding digital silence in long blocks stays
// below this many frames per byte of file; a header claiming more is damaged.
inline constexpr int64_t maxFramesPerCompressedByte = 4096;
// Bit depths requested of the sample-file writer are limited to this range.
inline constexpr Range<int> sampleFileBitDepth { 16, 24, 24 };
inline constexpr Range<int> flacCompressionLevel { 0, 8, 5 };
// A region's normalise gain plus its process gain, as a saved region's sample is written.
inline constexpr Range<float> regionSaveGainDb { -96.0f, 96.0f, 0.0f };

// Source descriptors: the render recipe uses the region ranges above; these are its own.
inline constexpr Range<int> recipeRootNote { 0, 127, 60 };
inline constexpr Range<int> semitoneOffset { -12, 12, 0 }; // a synthesised neighbour, semitones from its source

// Layer fields.
inline constexpr Range<double> levelingScanStartPercent { 0.0, 99.0, 0.0 };
inline constexpr Range<double> levelingScanEndPercent { 1.0, 100.0, 100.0 }; // at least start + 1
inline constexpr Range<int> tiltDb { -12, 12, 0 };
inline constexpr Range<int> anchorNote { 0, 127, 60 };

// Instrument envelope.
inline constexpr Range<int> envelopeTimeMs { 0, 10000, 0 };
inline constexpr int defaultAttackMs = 0;
inline constexpr int defaultHoldMs = 0;
inline constexpr int defaultDecayMs = 5000;
inline constexpr Range<int> sustainPercent { 0, 100, 100 };
inline constexpr int defaultReleaseMs = 35;

// Instrument settings.
inline constexpr Range<int> instrumentVolumeDb { -60, 0, 0 };
inline constexpr Range<float> velocitySensitivityDb { -60.0f, 0.0f, -30.0f };

// Creator.
inline constexpr Range<double> recordingLevelDb { -24.0, 12.0, 0.0 };

// Undo history depth.
inline constexpr int maxUndoHistory = 100;

// A region's fine tune plus its pitch correction when that is enabled, limited to
// effectiveFineTuneCents: what is played and what a saved sample file stores.
constexpr int effectiveFineTune (int fineTune, int pitchCorrectionCents, bool pitchCorrectionEnabled) noexcept
{
    const int64_t sum = (int64_t) fineTune + (pitchCorrectionEnabled ? pitchCorrectionCents : 0);
    return (int) std::clamp<int64_t> (sum, effectiveFineTuneCents.minimum, effectiveFineTuneCents.maximum);
}

// A hi-cut curve mode other than 1 or 2 reads as 1.
constexpr int sanitiseHiCutCurveMode (int mode) noexcept
{
    return (mode == 1 || mode == 2) ? mode : hiCutCurveMode.defaultValue;
}
} // namespace sample_map_limits
