#pragma once

#include "model/CorvaneCrossfadeHiCut.h"
#include "model/SampleMapModes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// What the sample-file writer does to a buffer before it stores it: rate conversion,
// a baked loop crossfade and baked fades. Plain functions over the caller's buffer;
// any thread.
namespace waveform_file_io
{
// Linear-interpolation rate conversion. Equal rates, or a rate of 0 or less, give a
// copy. An input without frames gives an empty buffer. Otherwise the output has
// llround(N x toRate / fromRate) frames (at least 1) and the input's channels; output
// frame j reads the input at j x fromRate / toRate, holding the last input sample past
// the end. An output longer than maxSampleFileSamples / channels (SampleMapFieldLimits.h)
// is not made: the result is then empty.
juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& input, int fromRate, int toRate);

// The number of frames resampleBuffer makes from `numFrames` frames (0 for none).
int64_t resampledLength (int64_t numFrames, int fromRate, int toRate) noexcept;

// A loop by its first and last frame (inclusive); -1 for a side that is absent.
struct FrameLoop
{
    int64_t start = -1;
    int64_t end = -1;

    bool operator== (const FrameLoop&) const = default;
};

// A loop of `sourceFrames` frames of data at fromRate, in frames of that data resampled
// to toRate (a buffer of resampledLength frames). The loop is first limited to the data
// (start and end at most its last frame, an end before the start taken as the start).
// Then its start and its length are each scaled by toRate / fromRate and rounded to the
// nearest whole frame (halves away from zero), and the end follows from them, so the
// loop plays as close to its own pitch as whole frames allow: rounding the two ends on
// their own can lose or gain a frame, a whole semitone on a short loop. The loop keeps
// at least one frame and stays inside the output: one that the rounding carries past
// the output's last frame moves back, keeping its length. Equal rates, or a rate below
// 1, scale nothing.
// A start below 0 gives no loop (-1, -1); an end below 0 gives the start alone, with the
// end -1.
FrameLoop loopAtRate (int64_t loopStart, int64_t loopEnd, int64_t sourceFrames, int fromRate, int toRate) noexcept;

// Bakes a forward-loop crossfade into the last frames of the loop: frame
// loopEnd - m + k takes frame loopStart - m + k - 1 with the weight of the curve at
// k / m (k = 1 .. m), so that the jump from the loop end continues the material before
// the loop start. m = min(loopStart - crossfadeStart, loop length, crossfadeLength);
// a negative crossfadeStart counts as 0, so nothing before frame 0 is read. The
// incoming side passes the crossfade hi-cut (one fresh filter state per channel)
// unless hiCutStartHz is above 19999 or sampleRate is below 1. Nothing happens
// without a loop, with crossfadeLength below 1 or with a loop end beyond the buffer.
void renderLoopCrossfadeIntoBuffer (juce::AudioBuffer<float>& buffer,
                                    int64_t crossfadeStart,
                                    int64_t loopStart,
                                    int64_t loopEnd,
                                    int64_t crossfadeLength,
                                    corvane::CrossfadeCurve curve,
                                    int hiCutStartHz,
                                    corvane::crossfade_hicut::CurveMode hiCutCurveMode,
                                    int hiCutCurve,
                                    int sampleRate);

// Linear fades over every channel: frame j < a is multiplied by j / a, frame j >= N - b
// by 1 - (j - (N - b)) / b, both lengths first limited to 0 .. N - 1; they multiply
// where they overlap.
void renderFadeInOutIntoBuffer (juce::AudioBuffer<float>& buffer, int64_t fadeInLength, int64_t fadeOutLength);

// The crossfade weights at progress p: incoming (v) and outgoing (w).
struct CrossfadeWeights
{
    float incoming;
    float outgoing;
};

// 3 equal power: sin and cos of p x pi/2; 2 S-curve: p^2 (3 - 2p) and its complement;
// any other value linear.
CrossfadeWeights crossfadeWeights (corvane::CrossfadeCurve curve, float p) noexcept;
} // namespace waveform_file_io
