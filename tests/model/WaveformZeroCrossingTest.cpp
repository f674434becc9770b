#include "model/WaveformZeroCrossing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>

namespace
{
// The nearest crossing as the plain outward walk finds it: centre, then centre - 1,
// centre + 1, centre - 2, ... within lo..hi and the vector.
std::optional<int64_t> walkOutwards (const std::vector<float>& a, int64_t centre, int64_t lo, int64_t hi)
{
    const int64_t n = (int64_t) a.size();
    const auto qualifies = [&] (int64_t k)
    {
        return std::abs (a[(size_t) k]) <= 0.0001f
               || (k > 0 && ((a[(size_t) k] >= 0 && a[(size_t) k - 1] <= 0) || (a[(size_t) k] <= 0 && a[(size_t) k - 1] >= 0)));
    };

    if (centre >= 0 && centre < n && qualifies (centre))
        return centre;

    for (int64_t d = 1; d <= hi - lo; ++d)
    {
        if (centre - d >= 0 && centre - d >= lo && centre - d < n && qualifies (centre - d))
            return centre - d;

        if (centre + d <= hi && centre + d < n && qualifies (centre + d))
            return centre + d;
    }

    return std::nullopt;
}

// Signals of long same-sign runs (so crossings lie both inside and far beyond the
// search's first rings and blocks), with near-zero frames and exact zeros here and
// there; random centres and bounds. The search must agree with the plain walk.
TEST (WaveformZeroCrossing, AgreesWithThePlainOutwardWalk)
{
    const uint32_t seed = 31337u;
    std::cout << "zero-crossing search, seed " << seed << "\n";
    std::mt19937 random (seed);
    const auto uniform = [&] (int64_t lo, int64_t hi)
    { return std::uniform_int_distribution<int64_t> (lo, hi) (random); };

    for (int run = 0; run < 300; ++run)
    {
        const int64_t n = uniform (1, 6000);
        std::vector<float> a ((size_t) n);
        const int64_t meanRun = run % 3 == 0 ? 3 : (run % 3 == 1 ? 300 : 5000);
        float sign = 1.0f;
        int64_t left = uniform (1, 2 * meanRun);

        for (auto& v : a)
        {
            if (--left <= 0)
            {
                sign = -sign;
                left = uniform (1, 2 * meanRun);
            }

            const int64_t kind = uniform (0, 999);
            v = kind == 0 ? 0.0f : (kind == 1 ? sign * 0.00005f : sign * (0.2f + 0.5f * (float) uniform (0, 100) / 100.0f));
        }

        for (int q = 0; q < 20; ++q)
        {
            const int64_t lo = uniform (0, n - 1);
            const int64_t hi = uniform (lo, n - 1);
            const int64_t centre = uniform (lo, hi);
            ASSERT_EQ (waveform_zero_crossing::findNearestZeroCrossing (a, centre, lo, hi), walkOutwards (a, centre, lo, hi))
                << "run " << run << " frames " << n << " centre " << centre << " range " << lo << ".." << hi;
        }
    }
}

TEST (WaveformZeroCrossing, WhatQualifies)
{
    const std::vector<float> a { 0.5f, 0.4f, 0.00009f, 0.3f, -0.2f, -0.1f, 0.0f, -0.3f, 0.2f };
    const bool expected[] { false, false, true, false, true, false, true, true, true };

    for (size_t k = 0; k < a.size(); ++k)
        EXPECT_EQ (waveform_zero_crossing::isZeroCrossing (a, (int64_t) k), expected[k]) << "frame " << k;

    // Frame 0 qualifies only when it is near zero itself.
    EXPECT_TRUE (waveform_zero_crossing::isZeroCrossing ({ -0.00001f, 1.0f }, 0));
    EXPECT_EQ (waveform_zero_crossing::findNearestZeroCrossing ({ 0.5f, 0.5f, 0.5f }, 1, 0, 2), std::nullopt);
}
} // namespace
