#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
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

// Notes as a recording or a render comes out, at 48 kHz and quantised to 16 bits: an
// onset, the sound, and the near-silence after it.
namespace loop_test_signals
{
constexpr double noteRate = 48000.0;
constexpr double lsb = 1.0 / 32768.0;

struct Note
{
    std::vector<float> samples;
    // Where a loop belongs, [loopZoneStart, loopZoneEnd) in frames: the sustain of a held
    // note, the first half of the audible part of a decaying one.
    int64_t loopZoneStart = 0;
    int64_t loopZoneEnd = 0;
    double periodFrames = 0.0; // nominal period of the fundamental
    // Cycles of the fundamental that have passed at frame i, from the note's own phase
    // law (vibrato included), so that "a whole number of periods" can be checked
    // where the period itself moves.
    std::function<double (double)> cyclesAt;
};

inline float quantise16 (double v)
{
    return (float) (std::clamp (std::round (v * 32768.0), -32768.0, 32767.0) / 32768.0);
}

// Scales x[0, noteFrames) to the given peak and quantises the whole vector to 16 bits.
inline void scaleToPeakAndQuantise (std::vector<double>& x, int64_t noteFrames, double peakDbfs, std::vector<float>& out)
{
    double peak = 0.0;
    for (int64_t i = 0; i < noteFrames; ++i)
        peak = std::max (peak, std::abs (x[(size_t) i]));
    const double gain = std::pow (10.0, peakDbfs / 20.0) / peak;
    out.resize (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = quantise16 ((int64_t) i < noteFrames ? x[i] * gain : x[i]);
}

// A held note: 50 ms linear attack, 2 s sustain of a 220 Hz tone with six partials
// (1 / h), a 5.5 Hz vibrato of +-0.3 % (about 5 cents) and breath noise 45 dB below the
// tone, a 0.5 s release falling 60 dB exponentially, then 2 s at a constant -1 LSB.
inline Note heldNote (double peakDbfs, uint32_t seed)
{
    constexpr double f0 = 220.0;
    constexpr double vibratoHz = 5.5;
    constexpr double vibratoDepth = 0.003;
    const auto attack = (int64_t) (0.05 * noteRate);
    const auto sustain = (int64_t) (2.0 * noteRate);
    const auto release = (int64_t) (0.5 * noteRate);
    const auto tail = (int64_t) (2.0 * noteRate);
    const auto noteFrames = attack + sustain + release;

    Note note;
    note.periodFrames = noteRate / f0;
    note.loopZoneStart = attack;
    note.loopZoneEnd = attack + sustain;
    // f(t) = f0 (1 + d sin (2 pi fv t)) integrates to f0 t + f0 d (1 - cos (2 pi fv t)) / (2 pi fv).
    note.cyclesAt = [] (double frame)
    {
        const double t = frame / noteRate;
        return f0 * t + f0 * vibratoDepth * (1.0 - std::cos (2.0 * std::numbers::pi * vibratoHz * t)) / (2.0 * std::numbers::pi * vibratoHz);
    };

    std::mt19937 rng (seed);
    std::normal_distribution<double> noise (0.0, 0.005);
    std::vector<double> x ((size_t) (noteFrames + tail), -lsb);
    for (int64_t i = 0; i < noteFrames; ++i)
    {
        double level = 1.0;
        if (i < attack)
            level = (double) i / (double) attack;
        else if (i >= attack + sustain)
            level = std::pow (10.0, -3.0 * (double) (i - attack - sustain) / (double) release); // -60 dB over the release
        const double phase = 2.0 * std::numbers::pi * note.cyclesAt ((double) i);
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (h * phase + 0.4 * (h - 1)) / h;
        x[(size_t) i] = level * (v + noise (rng));
    }
    scaleToPeakAndQuantise (x, noteFrames, peakDbfs, note.samples);
    return note;
}

// A struck note without sustain: 3 ms attack, then a 261.63 Hz tone with eight partials
// (1 / h) that decays exponentially by 60 dB in 4 s, with a little noise that decays
// with it; 5 s of note, then 1 s at a constant -1 LSB. Its audible part is the 4 s until
// it is 60 dB down; a loop belongs in its first half, the first 30 of those 60 dB.
// Levels are those of windows of 2048 frames, measured against the loudest, the first,
// whose level is that of its centre (frame 1024): 30 dB below it is 2 s later, at
// frame 97024. The partials decay together so that the waveform keeps its shape and a
// loop of whole periods splices in phase at any length.
inline Note decayingNote (double peakDbfs, uint32_t seed)
{
    constexpr double f0 = 261.63;
    constexpr double t60 = 4.0;
    const auto attack = (int64_t) (0.003 * noteRate);
    const auto noteFrames = (int64_t) (5.0 * noteRate);
    const auto tail = (int64_t) (1.0 * noteRate);

    Note note;
    note.periodFrames = noteRate / f0;
    note.loopZoneStart = 0;
    note.loopZoneEnd = (int64_t) (t60 / 2.0 * noteRate) + 1024;
    note.cyclesAt = [] (double frame)
    { return f0 * frame / noteRate; };

    std::mt19937 rng (seed);
    std::normal_distribution<double> noise (0.0, 0.003);
    std::vector<double> x ((size_t) (noteFrames + tail), -lsb);
    for (int64_t i = 0; i < noteFrames; ++i)
    {
        const double t = (double) i / noteRate;
        const double onset = i < attack ? (double) i / (double) attack : 1.0;
        const double phase = 2.0 * std::numbers::pi * f0 * t;
        double v = 0.0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin (h * phase + 0.4 * (h - 1)) / h;
        x[(size_t) i] = onset * std::pow (10.0, -3.0 * t / t60) * (v + noise (rng));
    }
    scaleToPeakAndQuantise (x, noteFrames, peakDbfs, note.samples);
    return note;
}
} // namespace loop_test_signals
