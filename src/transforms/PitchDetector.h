#pragma once

#include "model/SampleMapRegion.h"

#include <cstdint>
#include <optional>
#include <vector>

// The pitch detector: a YIN-style estimate of a block's fundamental, and a vote of up
// to seven blocks spread over a region's active range. Pure functions apart from
// loading a region's audio on demand; they run on worker threads over copies.
namespace sample_map_automap_operations
{
// One analysed window.
struct PitchEstimate
{
    int midiNote = 0;         // nearest note of the frequency, 0..127
    double frequencyHz = 0.0; // the estimated fundamental
    double confidence = 0.0;  // 1 minus the normalised difference at the chosen lag, above 0
    double rms = 0.0;         // root mean square of the windowed block
};

namespace pitch_detection
{
inline constexpr int shortestWindow = 1024;
inline constexpr double highestFrequencyHz = 4186.009044809578; // note 108
inline constexpr double lowestFrequencyHz = 27.5;               // note 21
inline constexpr double threshold = 0.12;
inline constexpr int64_t shortestRegionRange = 2048;
inline constexpr int windowPositions = 7;
inline constexpr double firstGate = 0.45;
inline constexpr double secondGate = 0.4;

// The window length the region vote uses at a rate, before it is cut to the range.
inline int regionWindowLength (int sampleRate) noexcept { return sampleRate < 88200 ? 8192 : 16384; }

// The nearest note of a frequency (440 Hz is note 69; halves round to even), 0..127.
int nearestNote (double frequencyHz);

// The active range of a region as [start, end) frames: its edited clip points, else
// its imported ones, else the whole sample, limited to the frames it has.
struct FrameRange
{
    int64_t start = 0;
    int64_t end = 0;
};
FrameRange activeRange (const SampleMapRegion& region);
} // namespace pitch_detection

// `length` samples from frame `start` on: the channels' average (0 before the start
// and past a channel's end), the block's mean removed, a Hann window applied. All
// zero when the region holds no audio; empty when length <= 0.
std::vector<float> makeAnalysisWindow (const SampleMapRegion& region, int64_t start, int length);

// The fundamental of a prepared window of at least 1024 samples between 27.5 Hz and
// 4186 Hz, or nothing (too short a window, no rate, silence).
std::optional<PitchEstimate> detectPitchInWindow (const std::vector<float>& window, double sampleRate);

// Up to seven windows over the region's active range (after its attack) vote, each
// with its confidence, for one note; the best estimate of the winning note. Loads the
// region's audio when it is missing. Nothing when it can't be loaded, the range is
// shorter than 2048 frames or no window is confident enough.
std::optional<PitchEstimate> detectPitchForRegion (SampleMapRegion& region);
} // namespace sample_map_automap_operations
