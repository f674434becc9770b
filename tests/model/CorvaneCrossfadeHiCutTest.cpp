#include "model/CorvaneCrossfadeHiCut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <random>
#include <vector>

// The expected values here come from outside the filter's code: cutoffs worked out by
// hand from the sweep's definition, and the magnitude response a second-order
// Butterworth low-pass has after the bilinear transform,
//
//     |H(f)| = 1 / sqrt (1 + (tan (pi f / fs) / tan (pi fc / fs))^4),
//
// against which the filter's gain is measured with sine tones.
namespace
{
namespace hicut = corvane::crossfade_hicut;
using M = hicut::CurveMode;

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

double butterworthGain (double f, double fc, double fs)
{
    const double pi = 3.14159265358979323846;
    const double ratio = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
    return 1.0 / std::sqrt (1.0 + ratio * ratio * ratio * ratio);
}

struct Setting
{
    float progress;
    int startHz;
    int curve;
    M mode;
};

// The amplitude of the filter's steady-state answer to a unit sine of frequency f
// with the progress held still: one second to settle, then the tone's component
// taken from a further second of output.
double measuredGain (const Setting& s, double f, double fs)
{
    hicut::TwoPoleState state;
    const int settle = (int) fs, measure = (int) fs;
    const double w = 2.0 * 3.14159265358979323846 * f / fs;
    double sinSum = 0.0, cosSum = 0.0;

    for (int i = 0; i < settle + measure; ++i)
    {
        const float out = hicut::processSample (state, (float) std::sin (w * i), s.progress, s.startHz, s.curve, s.mode, fs);

        if (i >= settle)
        {
            sinSum += out * std::sin (w * i);
            cosSum += out * std::cos (w * i);
        }
    }

    return 2.0 / measure * std::sqrt (sinSum * sinSum + cosSum * cosSum);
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
        const float out = hicut::processSample (state, in, 0.3f, c.startHz, -70, M::powerCurve, c.rate);
        EXPECT_TRUE (sameBits (out, in)) << c.startHz << " Hz at " << c.rate;
        EXPECT_FALSE (state.initialised);
        EXPECT_EQ (state.x1, 0.25f);
    }

    hicut::TwoPoleState state;
    hicut::processSample (state, 0.5f, 0.3f, 19999, -70, M::powerCurve, 44100.0);
    EXPECT_TRUE (state.initialised) << "19999 Hz runs the filter";
}

TEST (CrossfadeHiCut, FirstSampleAfterResetStartsAtRest)
{
    for (float in : { 0.75f, -0.3f, 1.0f })
    {
        hicut::TwoPoleState state;
        EXPECT_NEAR (hicut::processSample (state, in, 0.0f, 200, -70, M::powerCurve, 48000.0), in, 1.0e-6f);
        EXPECT_EQ (state.x1, in);
        EXPECT_EQ (state.x2, in);
        EXPECT_EQ (state.y2, in);
    }
}

TEST (CrossfadeHiCut, ConstantInputPassesUnchangedThroughTheWholeSweep)
{
    // Gain 1 at DC: a steady level stays that level from the start of the sweep to
    // its end, however the cutoff moves.
    for (auto mode : { M::powerCurve, M::sCurve })
        for (int curve : { -100, -70, 0, 100 })
        {
            hicut::TwoPoleState state;

            for (int i = 0; i <= 2000; ++i)
                ASSERT_NEAR (hicut::processSample (state, 0.5f, (float) i / 2000.0f, 100, curve, mode, 44100.0), 0.5f, 1.0e-4f)
                    << "curve " << curve << " frame " << i;
        }
}

TEST (CrossfadeHiCut, SweepRunsGeometricallyFromStartTo20kHz)
{
    // The cutoff at progress p is f0 (20000 / f0)^y; y comes from the curve. Worked out
    // by hand (ln 0.3 = -1.203973, ln 0.7 = -0.356675, ln 0.6 = -0.510826):
    const struct
    {
        const char* working;
        Setting setting;
        float expectedHz;
    } cases[] = {
        { "p 0: the start", { 0.0f, 200, -70, M::powerCurve }, 200.0f },
        { "p 1: 20 kHz", { 1.0f, 200, -70, M::powerCurve }, 20000.0f },
        { "progress below 0 reads as 0", { -0.5f, 200, -70, M::powerCurve }, 200.0f },
        { "progress above 1 reads as 1", { 1.5f, 200, -70, M::powerCurve }, 20000.0f },
        { "start 5 Hz reads as 20", { 0.0f, 5, 0, M::powerCurve }, 20.0f },
        { "start -100 Hz reads as 20", { 0.0f, -100, 0, M::powerCurve }, 20.0f },
        { "linear, p 0.5: 200 x 100^0.5, the geometric mean", { 0.5f, 200, 0, M::powerCurve }, 2000.0f },
        { "linear, p 0.3: 200 x 10^0.6 = 200 x 3.981072", { 0.3f, 200, 0, M::powerCurve }, 796.2143f },
        { "curve -70: y = 0.3^5.9 = e^-7.103441 = 0.000822; 200 x 100^y = 200 x e^0.003787",
          { 0.3f, 200, -70, M::powerCurve },
          200.7588f },
        { "curve 50: y = 1 - 0.7^4.5 = 1 - e^-1.605038 = 0.799118; 200 x 10^1.598236 = 200 x 39.64933",
          { 0.3f, 200, 50, M::powerCurve },
          7929.866f },
        { "curve -300 reads as -100: y = 0.3^8 = 6.561e-5; 200 x 100^y = 200 x 1.000302",
          { 0.3f, 200, -300, M::powerCurve },
          200.0604f },
        { "mode 0 reads as 1 (linear at curve 0)", { 0.3f, 200, 0, static_cast<M> (0) }, 796.2143f },
        { "mode 3 reads as 1", { 0.3f, 200, 0, static_cast<M> (3) }, 796.2143f },
        { "S curve 0: y = 0.5 x 0.6^2 = 0.18; 200 x 10^0.36 = 200 x 2.290868", { 0.3f, 200, 0, M::sCurve }, 458.1735f },
        { "S curve 100: y = 0.5 x 0.6^8 = 0.008398; 200 x 10^0.016796 = 200 x 1.039432",
          { 0.3f, 200, 100, M::sCurve },
          207.8864f },
        { "S curve -100: y = 0.5 x 0.6^1.15 = 0.5 x e^-0.587450 = 0.277871; 200 x 10^0.555743 = 200 x 3.595364",
          { 0.3f, 200, -100, M::sCurve },
          719.0729f },
        { "S curve 0, p 0.8: y = 1 - 0.5 x 0.4^2 = 0.92; 200 x 10^1.84 = 200 x 69.18310",
          { 0.8f, 200, 0, M::sCurve },
          13836.62f },
    };

    for (const auto& c : cases)
    {
        const auto& s = c.setting;
        EXPECT_NEAR (hicut::sweepCutoffHz (s.progress, s.startHz, s.curve, s.mode), c.expectedHz, c.expectedHz * 2.0e-5f)
            << c.working;
    }
}

TEST (CrossfadeHiCut, MeasuredGainFollowsTheButterworthResponse)
{
    const struct
    {
        const char* what;
        Setting setting;
        double fc; // the cutoff worked out by hand (see the sweep test)
        double fs;
        std::vector<double> tones;
        double tolerance = 0.005; // relative
    } cases[] = {
        // At f = fc the gain is 1/sqrt(2) = 0.7071; at 2 fc (48 kHz, fc 1 kHz) it is
        // 1/sqrt(1 + (tan(pi/24) / tan(pi/48))^4) = 1/sqrt(1 + 2.00876^4) = 0.2406.
        { "start 1 kHz at p 0", { 0.0f, 1000, 0, M::powerCurve }, 1000.0, 48000.0, { 250, 500, 1000, 2000, 4000, 8000 } },
        // A cutoff of 1/2400 of the rate leaves single-precision coefficients about 1 %
        // off the exact response.
        { "start 20 Hz (from 5) at p 0", { 0.0f, 5, 0, M::powerCurve }, 20.0, 48000.0, { 10, 20, 80 }, 0.02 },
        { "linear p 0.3 from 200 Hz", { 0.3f, 200, 0, M::powerCurve }, 796.2143, 44100.0, { 400, 796.2143, 3000 } },
        { "power curve 50 at p 0.3", { 0.3f, 200, 50, M::powerCurve }, 7929.866, 48000.0, { 2000, 7929.866, 15000 } },
        { "S curve at p 0.3", { 0.3f, 200, 0, M::sCurve }, 458.1735, 44100.0, { 458.1735, 1000 } },
        { "the end of the sweep: a 20 kHz low-pass, not a bypass", { 1.0f, 200, -70, M::powerCurve }, 20000.0, 96000.0, { 5000, 20000, 30000, 40000 } },
    };

    for (const auto& c : cases)
        for (double f : c.tones)
        {
            const double expected = butterworthGain (f, c.fc, c.fs);
            const double measured = measuredGain (c.setting, f, c.fs);
            EXPECT_NEAR (measured, expected, c.tolerance * expected + 2.0e-4) << c.what << ": tone " << f << " Hz";
        }
}

TEST (CrossfadeHiCut, CutoffStaysBelowHalfTheSampleRate)
{
    // At 22.05 kHz the 20 kHz end of the sweep lies above half the sample rate, where a
    // two-pole low-pass turns unstable; the cutoff stops at 0.49 fs = 10804.5 Hz.
    const Setting end { 1.0f, 200, -70, M::powerCurve };
    for (double f : { 2000.0, 10804.5 })
        EXPECT_NEAR (measuredGain (end, f, 22050.0), butterworthGain (f, 10804.5, 22050.0), 0.005) << f;

    // At 44.1 kHz and above 20 kHz is below that limit: the response is the one of
    // 20 kHz (checked at 96 kHz in the gain test; here at 44.1 kHz).
    for (double f : { 5000.0, 15000.0 })
        EXPECT_NEAR (measuredGain (end, f, 44100.0), butterworthGain (f, 20000.0, 44100.0), 0.005) << f;
}

TEST (CrossfadeHiCut, StaysStableWhereTheSweepPassesNyquist)
{
    const auto input = noise (50000, 11);
    std::cout << "noise seed 11\n";

    const auto peakOverCrossfades = [&] (double rate, int curve, bool resetEachCrossfade, bool& allFinite)
    {
        hicut::TwoPoleState state;
        float peak = 0.0f;
        allFinite = true;

        for (size_t i = 0; i < input.size(); ++i)
        {
            if (resetEachCrossfade && i % 5000 == 0)
                state = {};

            const float p = (float) (i % 5000) / 4999.0f;
            const float out = hicut::processSample (state, input[i], p, 200, curve, M::powerCurve, rate);
            allFinite = allFinite && std::isfinite (out);
            peak = std::max (peak, std::abs (out));
        }

        return peak;
    };

    bool finite = true;

    for (double rate : { 8000.0, 22050.0, 32000.0, 40000.0 })
        for (int curve : { -100, -70, 0, 100 })
        {
            // One fresh state a crossfade, as the file writer uses it: the output stays
            // at the level of the input.
            EXPECT_LT (peakOverCrossfades (rate, curve, true, finite), 4.0f) << "rate " << rate << " curve " << curve;
            EXPECT_TRUE (finite);

            // One state carried through many passes, as a playing voice uses it: the jump
            // from the open filter back to the start frequency rings, but never runs away.
            EXPECT_LT (peakOverCrossfades (rate, curve, false, finite), 100.0f) << "rate " << rate << " curve " << curve;
            EXPECT_TRUE (finite);
        }

    // At progress 1 and 22.05 kHz a tone at Nyquist is attenuated and never grows.
    hicut::TwoPoleState state;

    for (int i = 0; i < 2000; ++i)
    {
        const float in = (i % 2 == 0) ? 1.0f : -1.0f;
        const float out = hicut::processSample (state, in, 1.0f, 200, -70, M::powerCurve, 22050.0);
        ASSERT_LE (std::abs (out), 1.5f) << i;
    }
}
} // namespace
