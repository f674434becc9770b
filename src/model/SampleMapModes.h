#pragma once

// Mode ids of the sample map. The numbers are stored in projects, settings and
// exported files and must never change.

namespace corvane
{
// Loop direction used by clip editing, playback and rendering.
enum class LoopMode : int
{
    none = 0,
    forward = 1,
    backward = 2,
    alternating = 3
};

// Shape of a loop crossfade and of fades.
enum class CrossfadeCurve : int
{
    linear = 1,
    sCurve = 2,
    equalPower = 3
};
} // namespace corvane

// Which octave number note 60 carries in note names. An application setting.
enum class MiddleCStandard : int
{
    c4 = 0, // note 60 is "C4" (default)
    c3 = 1  // note 60 is "C3"
};

// Normalise mode ids (`normalizeModeId`).
enum class SampleMapNormalizeMode : int
{
    off = 1,
    individual = 2,
    byGroup = 3
};

// The kind of a source descriptor: where a region's audio comes from.
enum class SampleMapSourceKind : int
{
    none = 0,               // the region plays its own filePath
    audioFile = 1,          // an audio file
    slice = 2,              // a slice rendered from the parent's audio
    sf2Sample = 3,          // a sample extracted from an SF2 file
    perrowNativeSample = 4, // a sample extracted from an arranger-native sample map
    advancedSynthesis = 5,  // a result of advanced synthesis
    sfzSample = 6           // a sample of an imported SFZ instrument
};

// The canvas drag gesture; the canvas hit-test returns the same numbers.
enum class SampleMapDragMode : int
{
    none = 0,
    move = 1,
    lowKeyEdge = 2,
    highKeyEdge = 3,
    highVelocityEdge = 4,
    lowVelocityEdge = 5
};

// Channel mode ids (`channelModeId`, `renderChannelModeId`): 1 stereo, 2 left,
// 3 right, 4 mean of left and right.
// The channel mode under which a file's audio is used unchanged:
// mono mix for a file with fewer than two channels, stereo otherwise.
constexpr int defaultChannelModeIdForChannelCount (int numChannels) noexcept
{
    return numChannels < 2 ? 4 : 1;
}
