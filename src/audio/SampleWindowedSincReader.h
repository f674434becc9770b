#pragma once

#include "audio/SampleAudioSourceFrames.h"

// The windowed-sinc reader shared by the single-region preview source and the
// preview sampler: 32 taps, a Hann window of half-width 16 frames, a sinc whose
// cutoff drops below the sample's Nyquist frequency when the sample plays faster
// than the device rate, normalised to unit gain. Whole positions at full cutoff are
// read directly, so a sample at its own rate plays back bit for bit.
//
// Plain functions over caller-owned data: no allocation, no lock; audio thread safe.
namespace sample_windowed_sinc_reader
{
inline constexpr int halfWidth = 16;

// The cutoff relative to the sample's Nyquist frequency for a playback step (sample
// frames per output frame): 1 up to a step of 1, else 1 / |step| but not below 0.01.
double cutoffForStep (double step) noexcept;

// Where each tap index reads. Taps are clamped to [lo, hi]; with wrapLoop set, taps
// at or beyond loopEnd (exclusive), and taps before loopStart when wrapBeforeLoopStart
// is set, are first wrapped to loopStart + ((k - loopStart) mod length) so that a
// forward loop jump is interpolated seamlessly.
struct TapRange
{
    int lo = 0;
    int hi = 0;
    bool wrapLoop = false;
    bool wrapBeforeLoopStart = false;
    int loopStart = 0;
    int loopEnd = 0;

    int frameFor (int tap) const noexcept;

    static TapRange clamped (int lo, int hi) noexcept { return { lo, hi, false, false, 0, 0 }; }
};

// The channels one reader looks at. A mono source passes the same channel twice.
// An index at or beyond a channel's length reads 0.
struct StereoChannels
{
    const float* left = nullptr;
    int leftLength = 0;
    const float* right = nullptr;
    int rightLength = 0;
};

// Reads one stereo frame at the fractional position x (sample frames) with the given
// cutoff (from cutoffForStep).
sample_audio_source_frames::StereoFrame readFrameAtPosition (const StereoChannels& channels,
                                                             double x,
                                                             double cutoff,
                                                             const TapRange& taps) noexcept;
} // namespace sample_windowed_sinc_reader
