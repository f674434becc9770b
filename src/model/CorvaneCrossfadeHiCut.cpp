/*
 * Filters one channel sample by sample with a low-pass whose cutoff climbs to 20 kHz as the
 * crossfade progresses. processSample takes its cutoff from sweepCutoffHz, which bends the
 * progress into a sweep position and maps that to a frequency. The caller's TwoPoleState is the
 * only memory, so a channel's samples must arrive in order.
 */
#include "model/CorvaneCrossfadeHiCut.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace corvane::crossfade_hicut
{
namespace
{
constexpr int minimumStartHz = sample_map_limits::hiCutStartHz.minimum;
constexpr float sweepEndHz = 20000.0f;

float clampProgress (float progress) noexcept
{
    // A NaN progress reads as the start of the crossfade.
    if (! (progress >= 0.0f))
        return 0.0f;

    return std::min (progress, 1.0f);
}

// Position 0..1 along the sweep for a progress 0..1.
float sweepPosition (float p, int curve, CurveMode mode) noexcept
{
    const int c = sample_map_limits::hiCutCurve.clamp (curve);
    const float a = static_cast<float> (std::abs (c)) / static_cast<float> (sample_map_limits::hiCutCurve.maximum);

    if (mode == CurveMode::sCurve)
    {
        // Both halves meet at 0.5 whatever the exponent. Curve 0 gives e = 2, so p = 0.25 maps to
        // 0.125 and p = 0.75 to 0.875.
        const float e = c >= 0 ? 2.0f + 6.0f * a : 2.0f - 0.85f * a;

        if (p <= 0.5f)
            return 0.5f * std::pow (2.0f * p, e);

        return 1.0f - 0.5f * std::pow (2.0f * (1.0f - p), e);
    }

    if (c == 0)
        return p;

    // Curve -70 gives the exponent 5.9: halfway through, the position is only about 0.017, so the
    // cutoff lingers near the start.
    if (c < 0)
        return std::pow (p, 1.0f + 7.0f * a);

    return 1.0f - std::pow (1.0f - p, 1.0f + 7.0f * a);
}
} // namespace

float sweepCutoffHz (float progress, int startHz, int curve, CurveMode mode) noexcept
{
    const float f0 = static_cast<float> (std::clamp (startHz, minimumStartHz, bypassHz));
    const float y = sweepPosition (clampProgress (progress), curve, mode);
    // Equal steps of y multiply the frequency equally: from 200 Hz, y = 0.5 gives 2000 Hz.
    return f0 * std::pow (sweepEndHz / f0, y);
}

float processSample (TwoPoleState& state,
                     float input,
                     float progress,
                     int startHz,
                     int curve,
                     CurveMode mode,
                     double sampleRate) noexcept
{
    // The negated comparison also turns away a NaN sample rate.
    if (std::clamp (startHz, minimumStartHz, bypassHz) > bypassHz - 1 || ! (sampleRate > 0.0))
        return input;

    const float rate = static_cast<float> (sampleRate);
    const float fc = std::min (sweepCutoffHz (progress, startHz, curve, mode),
                               maxCutoffFractionOfSampleRate * rate);

    const float w = fc * 6.2831855f / rate;
    const float sinW = std::sin (w);
    const float cosW = std::cos (w);

    // Second-order low-pass of the Audio EQ Cookbook, Q = 1/sqrt(2), recomputed for every
    // sample because the cutoff moves with the progress.
    const float alpha = sinW / 1.4142135f;
    const float a0 = 1.0f + alpha;
    const float b0 = 0.5f * (1.0f - cosW) / a0;
    const float b1 = (1.0f - cosW) / a0;
    const float b2 = b0;
    const float feedback1 = 2.0f * cosW / a0;
    const float feedback2 = (1.0f - alpha) / a0;

    if (! state.initialised)
    {
        // The coefficients sum to unity gain for a constant signal, so the first output equals the
        // input at any cutoff.
        state.x1 = state.x2 = state.y1 = state.y2 = input;
        state.initialised = true;
    }

    const float out = b0 * input + b1 * state.x1 + b2 * state.x2 + feedback1 * state.y1 - feedback2 * state.y2;

    state.x2 = state.x1;
    state.x1 = input;
    state.y2 = state.y1;
    state.y1 = out;
    return out;
}
} // namespace corvane::crossfade_hicut
