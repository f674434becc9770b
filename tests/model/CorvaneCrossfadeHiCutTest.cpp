#include "model/CorvaneCrossfadeHiCut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
namespace hicut = corvane::crossfade_hicut;

// The filter as written down without any limit on the cutoff, to show that the limit
// changes nothing at the usual rates.
float referenceWithoutLimit (hicut::TwoPoleState& s, float input, float progress, int startHz, int curve, hicut::CurveMode mode, double rate)
{
    const float fc = hicut::sweepCutoffHz (progress, startHz, curve, mode);
    const float w = fc * 6.2831855f / (float) rate;
    const float alpha = std::sin (w) / 1.4142135f;
    const float a0 = 1.0f + alpha;
    const float cosW = std::cos (w);
    const float b0 = 0.5f * (1.0f - cosW) / a0;
    const float b1 = (1.0f - cosW) / a0;

    if (! s.initialised)
    {
        s.x1 = s.x2 = s.y1 = s.y2 = input;
        s.initialised = true;
    }

    const float out = b0 * input + b1 * s.x1 + b0 * s.x2 + (2.0f * cosW / a0) * s.y1 - ((1.0f - alpha) / a0) * s.y2;
    s.x2 = s.x1;
    s.x1 = input;
    s.y2 = s.y1;
    s.y1 = out;
    return out;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

std::vector<float> noise (size_t n, uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v (n);

    for (auto& x : v)
        x = d (random);

    return v;
}

TEST (CrossfadeHiCut, BypassLeavesInputAndStateUntouched)
{
    struct Case
    {
        int startHz;
        double rate;
    };

    const Case cases[] = { { 20000, 44100.0 }, { 25000, 44100.0 }, { 1000, 0.0 }, { 1000, -48000.0 } };

    for (const auto& c : cases)
    {
        hicut::TwoPoleState state;
        state.x1 = 0.25f;
        const float in = 0.123456789f;
        const float out = hicut::processSample (state, in, 0.3f, c.startHz, -70, hicut::CurveMode::powerCurve, c.rate);
        EXPECT_TRUE (sameBits (out, in)) << c.startHz << " Hz at " << c.rate;
        EXPECT_FALSE (state.initialised);
        EXPECT_EQ (state.x1, 0.25f);
    }

    hicut::TwoPoleState state;
    hicut::processSample (state, 0.5f, 0.3f, 19999, -70, hicut::CurveMode::powerCurve, 44100.0);
    EXPECT_TRUE (state.initialised) << "19999 Hz runs the filter";
}

TEST (CrossfadeHiCut, FirstSampleAfterResetStartsAtRest)
{
    for (float in : { 0.75f, -0.3f, 1.0f })
    {
        hicut::TwoPoleState state;
        EXPECT_NEAR (hicut::processSample (state, in, 0.0f, 200, -70, hicut::CurveMode::powerCurve, 48000.0), in, 1.0e-6f);
        EXPECT_EQ (state.x1, in);
        EXPECT_EQ (state.x2, in);
        EXPECT_EQ (state.y2, in);
    }
}

TEST (CrossfadeHiCut, SweepRunsGeometricallyFromStartTo20kHz)
{
    using M = hicut::CurveMode;
    struct Case
    {
        float progress;
        int startHz;
        int curve;
        M mode;
        float expectedHz;
    };

    const float p = 0.3f;
    const Case cases[] = {
        { 0.0f, 200, -70, M::powerCurve, 200.0f },
        { 1.0f, 200, -70, M::powerCurve, 20000.0f },
        { -0.5f, 200, -70, M::powerCurve, 200.0f },            // progress clamped
        { 1.5f, 200, -70, M::powerCurve, 20000.0f },
        { 0.0f, 5, 0, M::powerCurve, 20.0f },                  // start below 20 Hz reads as 20
        { 0.0f, -100, 0, M::powerCurve, 20.0f },
        { 0.5f, 200, 0, M::powerCurve, 2000.0f },              // linear: halfway is the geometric mean
        { p, 200, -70, M::powerCurve, 200.0f * std::pow (100.0f, std::pow (p, 5.9f)) },
        { p, 200, 50, M::powerCurve, 200.0f * std::pow (100.0f, 1.0f - std::pow (1.0f - p, 4.5f)) },
        { p, 200, -300, M::powerCurve, 200.0f * std::pow (100.0f, std::pow (p, 8.0f)) }, // amount clamped
        { p, 200, 0, static_cast<M> (0), 200.0f * std::pow (100.0f, p) },                // other modes read as 1
        { p, 200, 0, static_cast<M> (3), 200.0f * std::pow (100.0f, p) },
        { p, 200, 0, M::sCurve, 200.0f * std::pow (100.0f, 0.5f * std::pow (2.0f * p, 2.0f)) },
        { p, 200, 100, M::sCurve, 200.0f * std::pow (100.0f, 0.5f * std::pow (2.0f * p, 8.0f)) },
        { p, 200, -100, M::sCurve, 200.0f * std::pow (100.0f, 0.5f * std::pow (2.0f * p, 1.15f)) },
        { 0.8f, 200, 0, M::sCurve, 200.0f * std::pow (100.0f, 1.0f - 0.5f * std::pow (0.4f, 2.0f)) },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (hicut::sweepCutoffHz (c.progress, c.startHz, c.curve, c.mode), c.expectedHz, c.expectedHz * 1.0e-5f)
            << "progress " << c.progress << " start " << c.startHz << " curve " << c.curve << " mode " << (int) c.mode;
}

TEST (CrossfadeHiCut, AtProgressOneIsA20kHzLowPassNotABypass)
{
    // A full-scale tone at 21 kHz (sampled at 96 kHz) is attenuated at the end of the sweep.
    hicut::TwoPoleState state;
    float peak = 0.0f;

    for (int i = 0; i < 4000; ++i)
    {
        const float in = std::sin (6.2831853f * 21000.0f * (float) i / 96000.0f);
        const float out = hicut::processSample (state, in, 1.0f, 200, -70, hicut::CurveMode::powerCurve, 96000.0);

        if (i > 1000)
            peak = std::max (peak, std::abs (out));
    }

    EXPECT_LT (peak, 0.9f);
    EXPECT_GT (peak, 0.3f);
}

TEST (CrossfadeHiCut, LimitChangesNothingAtUsualRates)
{
    const auto input = noise (20000, 7);
    std::cout << "noise seed 7\n";

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (auto mode : { hicut::CurveMode::powerCurve, hicut::CurveMode::sCurve })
        {
            hicut::TwoPoleState a, b;

            for (size_t i = 0; i < input.size(); ++i)
            {
                const float p = (float) i / (float) (input.size() - 1);
                const float x = hicut::processSample (a, input[i], p, 300, -70, mode, rate);
                const float y = referenceWithoutLimit (b, input[i], p, 300, -70, mode, rate);
                ASSERT_TRUE (sameBits (x, y)) << "rate " << rate << " frame " << i;
            }
        }
}

TEST (CrossfadeHiCut, StaysStableWhereTheSweepPassesNyquist)
{
    // At 22.05 kHz (and up to 40 kHz) the 20 kHz end of the sweep lies above half the
    // sample rate. Written down without a limit, the filter runs away there.
    const auto input = noise (50000, 11);
    std::cout << "noise seed 11\n";

    const auto peakOverCrossfades = [&] (double rate, int curve, bool limited, bool resetEachCrossfade, bool& allFinite)
    {
        hicut::TwoPoleState state;
        float peak = 0.0f;
        allFinite = true;

        for (size_t i = 0; i < input.size(); ++i)
        {
            if (resetEachCrossfade && i % 5000 == 0)
                state = {};

            const float p = (float) (i % 5000) / 4999.0f;
            const float out = limited ? hicut::processSample (state, input[i], p, 200, curve, hicut::CurveMode::powerCurve, rate)
                                      : referenceWithoutLimit (state, input[i], p, 200, curve, hicut::CurveMode::powerCurve, rate);
            allFinite = allFinite && std::isfinite (out);
            peak = std::max (peak, std::abs (out));
        }

        return peak;
    };

    bool finite = true;
    EXPECT_GT (peakOverCrossfades (22050.0, -70, false, true, finite), 1000.0f) << "the fault the limit mends";

    for (double rate : { 8000.0, 22050.0, 32000.0, 40000.0 })
        for (int curve : { -100, -70, 0, 100 })
        {
            // One fresh state a crossfade, as the file writer uses it: the output stays
            // at the level of the input.
            EXPECT_LT (peakOverCrossfades (rate, curve, true, true, finite), 4.0f) << "rate " << rate << " curve " << curve;
            EXPECT_TRUE (finite);

            // One state carried through many passes, as a playing voice uses it: the jump
            // from the open filter back to the start frequency rings, but never runs away.
            EXPECT_LT (peakOverCrossfades (rate, curve, true, false, finite), 100.0f) << "rate " << rate << " curve " << curve;
            EXPECT_TRUE (finite);
        }

    // The cutoff stops below Nyquist: at progress 1 and 22.05 kHz a tone at Nyquist is
    // attenuated and never grows.
    hicut::TwoPoleState state;

    for (int i = 0; i < 2000; ++i)
    {
        const float in = (i % 2 == 0) ? 1.0f : -1.0f;
        const float out = hicut::processSample (state, in, 1.0f, 200, -70, hicut::CurveMode::powerCurve, 22050.0);
        ASSERT_LE (std::abs (out), 1.5f) << i;
    }
}
} // namespace
