#pragma once

// Held notes of a General MIDI bank Debian ships, played by FluidSynth offline, and an
// estimate of their pitch that owes nothing to the code that shifts them: the power
// centroid of one harmonic's region (+-0.4 of the key's frequency around it) in a
// Hann-windowed, zero-padded spectrum of the held part, that is the power-weighted
// mean frequency of the harmonic over that span. A shifted note is measured on the
// same harmonic as its source, so the bank's own tuning and the harmonic's slight
// inharmonicity cancel out. The mean rather than the highest peak: many banks' notes
// are layers tuned apart, beating or gliding (TimGM6mb's strings play five voices, two
// of them bent by a pitch envelope), and their harmonic is a cluster of peaks some
// 100 cents wide whose fine structure a phase vocoder does not keep, so the highest
// peak of the cluster can change place by tens of cents while the cluster as a whole
// moves by the interval. The estimate is checked against aubio's (`aubiopitch`) by
// bench/tools/PitchShiftTable.cpp.
//
// Shared by the tests and the bench tool; header only.

#include "synthesis/CorvaneFft.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace held_note_pitch
{
constexpr const char* fluidR3Bank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* timGm6mbBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct HeldNote
{
    std::vector<float> left, right; // empty when the bank or the program is missing
    double sampleRate = 48000.0;
    int key = 60;
};

// The key held for heldSeconds from frame 0 (velocity 100), then tailSeconds of release.
inline HeldNote render (const char* bank, int program, int key, double heldSeconds, double tailSeconds,
                        double sampleRate = 48000.0, double leadSeconds = 0.0)
{
    HeldNote note;
    note.sampleRate = sampleRate;
    note.key = key;
    for (const auto level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
        fluid_set_log_function (level, nullptr, nullptr);
    auto* settings = new_fluid_settings();
    fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    fluid_settings_setnum (settings, "synth.gain", 0.8);
    auto* synth = new_fluid_synth (settings);
    const int font = synth != nullptr ? fluid_synth_sfload (synth, bank, 0) : FLUID_FAILED;
    if (font != FLUID_FAILED && fluid_synth_program_select (synth, 0, font, 0, program) == FLUID_OK)
    {
        const int held = (int) std::lround (heldSeconds * sampleRate / 64.0) * 64;
        const int tail = (int) std::lround (tailSeconds * sampleRate);
        const int lead = (int) std::lround (leadSeconds * sampleRate / 64.0) * 64;
        note.left.assign ((size_t) (lead + held + tail), 0.0f);
        note.right.assign ((size_t) (lead + held + tail), 0.0f);
        fluid_synth_noteon (synth, 0, key, 100);
        fluid_synth_write_float (synth, held, note.left.data(), lead, 1, note.right.data(), lead, 1);
        fluid_synth_noteoff (synth, 0, key);
        fluid_synth_write_float (synth, tail, note.left.data(), lead + held, 1, note.right.data(), lead + held, 1);
    }
    if (synth != nullptr)
        delete_fluid_synth (synth);
    delete_fluid_settings (settings);
    return note;
}

// A note of a bank: struck, plucked and blown ones of both banks, as the shift tests
// play them.
struct BankNote
{
    const char* bank;
    int program;
    int key;
};

inline const std::vector<BankNote>& struckPluckedAndBlownNotes()
{
    static const std::vector<BankNote> notes { { fluidR3Bank, 0, 48 },    // piano C3
                                               { fluidR3Bank, 73, 72 },   // flute C5
                                               { timGm6mbBank, 24, 55 },  // nylon guitar G3
                                               { timGm6mbBank, 61, 64 },  // brass E4
                                               { timGm6mbBank, 0, 72 } }; // piano C5
    return notes;
}

inline double keyFrequency (double key) { return 440.0 * std::pow (2.0, (key - 69.0) / 12.0); }

// The magnitude spectrum of frames [start, start + count) windowed and zero-padded 4x.
struct Spectrum
{
    std::vector<double> magnitude;
    double binHz = 0.0;
};

inline Spectrum spectrumOf (const std::vector<float>& x, int64_t start, int64_t count, double sampleRate)
{
    size_t size = 1;
    while ((int64_t) size < count * 4)
        size <<= 1;
    std::vector<std::complex<double>> a (size);
    for (int64_t i = 0; i < count; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) (count - 1));
        a[(size_t) i] = w * (double) x[(size_t) (start + i)];
    }
    corvane::fft::transform (a, false);
    Spectrum s;
    s.binHz = sampleRate / (double) size;
    s.magnitude.resize (size / 2);
    for (size_t i = 0; i < size / 2; ++i)
        s.magnitude[i] = std::abs (a[i]);
    return s;
}

// The interpolated frequency of the highest peak within +-50 cents of `near`; 0 when
// the range holds no peak.
inline double peakNear (const Spectrum& s, double near, double* level = nullptr)
{
    const auto lo = (size_t) std::max (2.0, std::floor (near * std::pow (2.0, -0.5 / 12.0) / s.binHz));
    const auto hi = (size_t) std::min ((double) s.magnitude.size() - 3.0, std::ceil (near * std::pow (2.0, 0.5 / 12.0) / s.binHz));
    if (lo >= hi)
        return 0.0;
    size_t best = lo;
    for (size_t i = lo; i <= hi; ++i)
        if (s.magnitude[i] > s.magnitude[best])
            best = i;
    if (level != nullptr)
        *level = s.magnitude[best];
    const double a = std::log (s.magnitude[best - 1] + 1e-30), b = std::log (s.magnitude[best] + 1e-30),
                 c = std::log (s.magnitude[best + 1] + 1e-30);
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return ((double) best + std::clamp (offset, -0.5, 0.5)) * s.binHz;
}

// The strongest of the first eight harmonics of `f0` below 8 kHz: its number.
inline int strongestHarmonic (const Spectrum& s, double f0)
{
    int best = 1;
    double bestLevel = -1.0;
    for (int h = 1; h <= 8 && h * f0 < 8000.0; ++h)
    {
        double level = 0.0;
        if (peakNear (s, h * f0, &level) > 0.0 && level > bestLevel)
        {
            bestLevel = level;
            best = h;
        }
    }
    return best;
}

// The power centroid of `s` within `halfBand` Hz of `centre`: the power-weighted mean
// frequency there; 0 when the band holds no power.
inline double powerCentroid (const Spectrum& s, double centre, double halfBand)
{
    const auto lo = (size_t) std::max (1.0, std::floor ((centre - halfBand) / s.binHz));
    const auto hi = (size_t) std::min ((double) s.magnitude.size() - 1.0, std::ceil ((centre + halfBand) / s.binHz));
    double moment = 0.0, power = 0.0;
    for (size_t i = lo; i <= hi; ++i)
    {
        const double p = s.magnitude[i] * s.magnitude[i];
        moment += p * (double) i * s.binHz;
        power += p;
    }
    return power > 0.0 ? moment / power : 0.0;
}

// How many cents the shifted note lies off its source shifted by `semitones`, measured
// on the source's strongest harmonic over frames [start, start + count): the centroid
// of that harmonic's region in each, the shifted note's region the source's moved by
// the interval (so the band's edges take no part in the difference).
inline double centsOffTarget (const std::vector<float>& source, const std::vector<float>& shifted, double sampleRate,
                              int key, int semitones, int64_t start, int64_t count)
{
    const double ratio = std::pow (2.0, semitones / 12.0), f0 = keyFrequency (key);
    const auto s = spectrumOf (source, start, count, sampleRate);
    const int h = strongestHarmonic (s, f0);
    const double fSource = powerCentroid (s, h * f0, 0.4 * f0);
    const auto t = spectrumOf (shifted, start, count, sampleRate);
    const double fShifted = powerCentroid (t, h * f0 * ratio, 0.4 * f0 * ratio);
    if (fSource <= 0.0 || fShifted <= 0.0)
        return 1.0e9;
    return 1200.0 * std::log2 (fShifted / (fSource * ratio));
}

// How many frames `b`'s attack lies after `a`'s: the lag, within +-maxLag frames, at
// which b's amplitude envelope (the mean magnitude over 1 ms) best matches a's over
// their first `span` frames. It does not depend on the pitch or the level of either.
inline int64_t attackLag (const std::vector<float>& a, const std::vector<float>& b, double sampleRate, int64_t span, int64_t maxLag)
{
    const auto envelope = [&] (const std::vector<float>& x)
    {
        const auto window = (int64_t) std::lround (sampleRate / 1000.0);
        std::vector<double> e ((size_t) span, 0.0);
        double sum = 0.0;
        for (int64_t i = 0; i < span && i < (int64_t) x.size(); ++i)
        {
            sum += std::abs ((double) x[(size_t) i]);
            if (i >= window)
                sum -= std::abs ((double) x[(size_t) (i - window)]);
            e[(size_t) i] = sum / (double) window;
        }
        return e;
    };
    const auto ea = envelope (a), eb = envelope (b);
    int64_t best = 0;
    double bestScore = -1.0;
    for (int64_t lag = -maxLag; lag <= maxLag; ++lag)
    {
        double dot = 0.0, na = 0.0, nb = 0.0;
        for (int64_t i = maxLag; i < span - maxLag; ++i)
        {
            const double x = ea[(size_t) i], y = eb[(size_t) (i + lag)];
            dot += x * y;
            na += x * x;
            nb += y * y;
        }
        const double score = dot / std::sqrt (na * nb + 1e-300);
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// The attack's middle: the first frame at which the amplitude envelope (the mean
// magnitude over 1 ms) reaches half of its highest value within the first `span` frames.
inline int64_t attackMiddle (const std::vector<float>& x, double sampleRate, int64_t span)
{
    const auto window = (int64_t) std::lround (sampleRate / 1000.0);
    const auto n = std::min<int64_t> (span, (int64_t) x.size());
    std::vector<double> e ((size_t) std::max<int64_t> (n, 0), 0.0);
    double sum = 0.0, highest = 0.0;
    for (int64_t i = 0; i < n; ++i)
    {
        sum += std::abs ((double) x[(size_t) i]);
        if (i >= window)
            sum -= std::abs ((double) x[(size_t) (i - window)]);
        e[(size_t) i] = sum / (double) window;
        highest = std::max (highest, e[(size_t) i]);
    }
    for (int64_t i = 0; i < n; ++i)
        if (e[(size_t) i] >= 0.5 * highest)
            return i;
    return -1;
}

// The largest magnitude of a signal.
inline float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (const auto v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

// The first frame whose level reaches `fraction` of the signal's peak.
inline int64_t onsetFrame (const std::vector<float>& x, float fraction = 0.1f)
{
    const auto peak = peakOf (x);
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) >= fraction * peak)
            return (int64_t) i;
    return -1;
}

// Where a note starts: the first frame where it rises out of silence to 40 dB under
// `peak`. A struck note's strike and a bowed or blown note's first sound alike. A note
// and its shifted copy are measured against the same level, the source's peak: on a
// slow swell, the frame that reaches a mark set by each note's own peak moves with
// that peak.
inline int64_t noteStartFrame (const std::vector<float>& x, float peak)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) >= 0.01f * peak)
            return (int64_t) i;
    return -1;
}
} // namespace held_note_pitch
