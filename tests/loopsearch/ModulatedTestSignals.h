#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

// Sustained tones with a vibrato and/or a periodic level swing, for the modulation loop
// searches. Every modulation starts at phase 0 at frame 0, so its cycles are known.
namespace modulated_test_signals
{
struct ModulatedTone
{
    double rate = 48000.0;
    double f0 = 220.0; // Hz
    int partials = 6;  // partial h has amplitude 1 / h
    double seconds = 4.0;
    double vibratoHz = 0.0; // frequency modulation: f0 x 2^(cents / 1200 x sin (2 pi fv t))
    double vibratoCents = 0.0;
    double swingHz = 0.0;      // level swing: the level in dB runs -swingDb / 2 x (1 - cos (2 pi fs t)),
    double swingDb = 0.0;      // from 0 dB down to -swingDb and back, once a cycle
    double decaySeconds = 0.0; // exponential decay time constant; 0 for none
    double noiseRms = 0.0;     // white noise added to the tone before the level
    double amplitude = 0.4;
    uint32_t seed = 1;

    int64_t frames() const { return (int64_t) std::llround (seconds * rate); }
    // The modulation period in frames (the swing's, else the vibrato's).
    double modulationPeriodFrames() const { return rate / (swingHz > 0.0 ? swingHz : vibratoHz); }
};

inline std::vector<float> render (const ModulatedTone& t)
{
    const auto n = t.frames();
    std::vector<float> x ((size_t) n);
    std::mt19937 rng (t.seed);
    std::normal_distribution<double> noise (0.0, t.noiseRms > 0.0 ? t.noiseRms : 1.0);
    double cycles = 0.0; // of the fundamental, integrated frame by frame (midpoint rule)
    for (int64_t i = 0; i < n; ++i)
    {
        const double time = (double) i / t.rate;
        const double phase = 2.0 * std::numbers::pi * cycles;
        double v = 0.0;
        for (int h = 1; h <= t.partials; ++h)
            v += std::sin (h * phase + 0.4 * (h - 1)) / h;
        if (t.noiseRms > 0.0)
            v += noise (rng);
        double levelDb = 0.0;
        if (t.swingHz > 0.0)
            levelDb = -t.swingDb / 2.0 * (1.0 - std::cos (2.0 * std::numbers::pi * t.swingHz * time));
        double level = t.amplitude * std::pow (10.0, levelDb / 20.0);
        if (t.decaySeconds > 0.0)
            level *= std::exp (-time / t.decaySeconds);
        x[(size_t) i] = (float) (level * v);

        const double mid = time + 0.5 / t.rate;
        const double f = t.f0 * std::pow (2.0, t.vibratoCents / 1200.0 * std::sin (2.0 * std::numbers::pi * t.vibratoHz * mid));
        cycles += f / t.rate;
    }
    return x;
}
} // namespace modulated_test_signals
