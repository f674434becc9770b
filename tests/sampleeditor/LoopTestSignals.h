#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

// Synthetic tones of known period for the loop-search tests.
namespace loop_test_signals
{
struct Tone
{
    double periodFrames = 200.0; // period of the fundamental, in frames (need not be whole)
    int partials = 1;            // partial h has amplitude 1 / h
    double decayFrames = 0.0;    // exponential decay time constant; 0 for none
    double noiseRms = 0.0;       // white noise added after the tone
    double amplitude = 0.5;
    int64_t frames = 96000;
    uint32_t seed = 1;
};

inline std::vector<float> render (const Tone& tone)
{
    std::vector<float> x ((size_t) tone.frames);
    std::mt19937 rng (tone.seed);
    std::normal_distribution<double> noise (0.0, tone.noiseRms > 0.0 ? tone.noiseRms : 1.0);
    for (int64_t i = 0; i < tone.frames; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * (double) i / tone.periodFrames;
        double v = 0.0;
        for (int h = 1; h <= tone.partials; ++h)
            v += std::sin (h * phase + 0.4 * (h - 1)) / h;
        v *= tone.amplitude;
        if (tone.decayFrames > 0.0)
            v *= std::exp (-(double) i / tone.decayFrames);
        if (tone.noiseRms > 0.0)
            v += noise (rng);
        x[(size_t) i] = (float) v;
    }
    return x;
}

inline std::vector<float> sine (double periodFrames, int64_t frames, double amplitude = 0.5)
{
    Tone t;
    t.periodFrames = periodFrames;
    t.frames = frames;
    t.amplitude = amplitude;
    return render (t);
}
} // namespace loop_test_signals
