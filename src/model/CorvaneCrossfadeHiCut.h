#pragma once

// The low-pass on the incoming side of a loop crossfade, whose cutoff sweeps from a
// start frequency up to 20 kHz across the crossfade. The preview sampler, the
// single-region preview source and the sample-file writer all run this one function,
// so that a previewed loop and an exported one sound alike.
//
// Plain C++: no allocation, no lock, safe on the audio thread. Each TwoPoleState
// belongs to one channel of one owner and is used on that owner's thread only.
namespace corvane::crossfade_hicut
{
// The start frequency that means "no filtering"; the default of every region.
inline constexpr int bypassHz = 20000;

// The default curve amount of imported regions.
inline constexpr int defaultCurveAmount = -70;

// The cutoff never goes above this fraction of the sample rate. A two-pole low-pass
// whose cutoff reaches half the sample rate turns unstable (clicks, overflow, NaN);
// at 44.1 kHz and above the 20 kHz end of the sweep stays below this limit, so only
// lower rates are affected.
inline constexpr float maxCutoffFractionOfSampleRate = 0.49f;

// Shape of the cutoff sweep, stored as a plain int. Any value other than 2 behaves as 1.
enum class CurveMode : int
{
    powerCurve = 1,
    sCurve = 2
};

// The filter memory of one channel. Reset by assigning a default-constructed state.
struct TwoPoleState
{
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    bool initialised = false;
};

// The cutoff in Hz at a progress 0..1 through the crossfade, before the limit at
// maxCutoffFractionOfSampleRate. startHz is clamped to 20..20000, curve to -100..100.
float sweepCutoffHz (float progress, int startHz, int curve, CurveMode mode) noexcept;

// Filters one sample of one channel. progress is 0 at the crossfade's first frame and
// 1 at its last (clamped to 0..1). With startHz above 19999 (after clamping to
// 20..20000) or a sample rate not above 0 the input comes back unchanged and the
// state is left alone. The first sample after a reset fills the whole memory with
// itself, so the filter starts at rest on the current level.
float processSample (TwoPoleState& state,
                     float input,
                     float progress,
                     int startHz,
                     int curve,
                     CurveMode mode,
                     double sampleRate) noexcept;
} // namespace corvane::crossfade_hicut
