#pragma once

#include "audio/SampleAudioSourceFrames.h"

#include <cstddef>
#include <vector>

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
// The same kernel precomputed as a polyphase table, for the preview sampler, which
// runs hundreds of voices: 256 phases of the 32 weights (interpolated linearly between
// neighbouring phases, about -100 dB from the exact kernel) with each phase's weight
// sum for the normalisation. One table serves every step up to 1 (cutoff 1); above
// that the tables step by semitones and a voice uses the one at or just above its step
// (a cutoff at most one semitone lower than 1 / step, never higher), up to the
// cutoff's floor of 0.01.
class PolyphaseKernel
{
public:
    static constexpr int phases = 256;
    static constexpr int taps = 2 * halfWidth;

    explicit PolyphaseKernel (double cutoff);

    double cutoff() const noexcept { return kernelCutoff; }
    // Weights of phase p (0..phases), tap t = 0..31 for the frames f - 15 ... f + 16.
    const float* weights (int phase) const noexcept { return table.data() + (std::size_t) phase * taps; }
    // Weights of phase p + 1 less those of phase p (p = 0..phases - 1), for the interpolation.
    const float* slopes (int phase) const noexcept { return slopeTable.data() + (std::size_t) phase * taps; }
    float weightSum (int phase) const noexcept { return sums[(std::size_t) phase]; }

private:
    double kernelCutoff;
    std::vector<float> table;
    std::vector<float> slopeTable;
    std::vector<float> sums;
};

// The table for a playback step. The tables are made on first use: call this once on
// the message thread (the preview sampler's constructor does) before the audio thread
// needs it. Then audio thread safe.
const PolyphaseKernel& polyphaseKernelForStep (double step) noexcept;

// The interior of a table read, for callers that run it frame by frame over many
// voices: the kernel's weights at a fractional position (0 <= fraction < 1), each
// interpolated linearly between its two nearest phases, with their sum.
struct InterpolatedWeights
{
    float weights[PolyphaseKernel::taps];
    float sum;
};

// Where a fractional position falls between the table's phases: weight t there is
// weights (phase)[t] + between * slopes (phase)[t], and their sum `sum`.
struct PhasePoint
{
    int phase;
    float between;
    float sum;
};

inline PhasePoint phasePoint (const PolyphaseKernel& kernel, double fraction) noexcept
{
    const double phasePosition = fraction * PolyphaseKernel::phases;
    const int phase = phasePosition < PolyphaseKernel::phases - 1 ? static_cast<int> (phasePosition) : PolyphaseKernel::phases - 1;
    const auto between = static_cast<float> (phasePosition - phase);
    return { phase, between, kernel.weightSum (phase) + between * (kernel.weightSum (phase + 1) - kernel.weightSum (phase)) };
}

inline void interpolateWeights (const PolyphaseKernel& kernel, double fraction, InterpolatedWeights& out) noexcept
{
    const auto point = phasePoint (kernel, fraction);
    const float* w0 = kernel.weights (point.phase);
    const float* slope = kernel.slopes (point.phase);
    for (int t = 0; t < PolyphaseKernel::taps; ++t)
        out.weights[t] = w0[t] + point.between * slope[t];
    out.sum = point.sum;
}

// The 32 taps from `samples` (the frame f - 15) weighted and summed in eight
// independent lanes, so the sums do not wait on each other and the compiler turns the
// loop into vector arithmetic; the lanes are then added in order. Every read of the
// table reader sums in this order (the preview sampler's runs eight frames at a time).
inline float weightedTaps (const float* samples, const float* weights) noexcept
{
    constexpr int lanes = 8;
    float lane[lanes] = {};
    for (int t = 0; t < PolyphaseKernel::taps; t += lanes)
        for (int j = 0; j < lanes; ++j)
            lane[j] += weights[t + j] * samples[t + j];
    float sum = 0.0f;
    for (int j = 0; j < lanes; ++j)
        sum += lane[j];
    return sum;
}

// True when every tap of the frame f (f - 15 ... f + 16) lies inside [lo, hi], inside a
// channel of `length` frames and clear of any loop wrap: weightedTaps can read them in
// place.
inline bool tapsInside (int f, const TapRange& taps, int length) noexcept
{
    const int firstTap = f - (halfWidth - 1);
    const int lastTap = f + halfWidth;
    const int hi = taps.hi > taps.lo ? taps.hi : taps.lo;
    const bool wraps = taps.wrapLoop && taps.loopEnd > taps.loopStart
                       && (lastTap >= taps.loopEnd || (taps.wrapBeforeLoopStart && firstTap < taps.loopStart));
    return ! wraps && firstTap >= taps.lo && lastTap <= hi && firstTap >= 0 && lastTap < length;
}

// Reads one stereo frame at x like readFrameAtPosition, with the table's kernel. Whole
// positions at cutoff 1 are read directly, as there.
sample_audio_source_frames::StereoFrame readFrameAtPosition (const StereoChannels& channels,
                                                             double x,
                                                             const PolyphaseKernel& kernel,
                                                             const TapRange& taps) noexcept;
} // namespace sample_windowed_sinc_reader
