#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

// Pitch shifting that keeps the length, frame for frame, through the Rubber Band
// library: output frame i lines up with input frame i (the library's start delay is
// trimmed), and the output has exactly as many frames as the input.
//
// Any thread; a call owns its stretcher and shares nothing.
namespace corvane::pitch_shift
{
// Which of the library's engines and modes a shift uses.
struct EngineChoice
{
    // The R3 ("finer") engine; false: R2 ("faster").
    bool finerEngine = true;
    // Real-time mode, with the start padded and the start delay trimmed here; false:
    // offline mode (a study pass over the whole input; the library pads the start and
    // trims its delay itself, reporting none).
    bool realTimeMode = false;
    // The library's pitch path: 0 high speed, 1 high quality, 2 high consistency. In
    // real-time mode R3 keeps the output aligned with the input only with 2 (with 0 an
    // upward shift comes out early by up to 26 ms after the start delay is trimmed).
    int pitchPath = 2;
    // Formants kept rather than shifted with the pitch.
    bool preserveFormants = false;
    // The R3 engine's short analysis window: about three times as fast as its standard
    // one and as close in pitch on held notes, though it smears attacks more.
    bool shortWindow = true;
    // The percussive transient detector and independent phases per bin (R2 only).
    bool percussive = false;
    // The first attack of the input is rebuilt in place after the shift (see
    // keepFirstAttack).
    bool keepAttack = true;
};

// The choice the application uses (see CorvanePitchShifter.cpp for why).
EngineChoice defaultEngineChoice() noexcept;

struct Outcome
{
    std::vector<std::vector<float>> channels; // as many frames as the input when ok
    bool cancelled = false;
    juce::String error; // one sentence; empty when ok or cancelled

    bool ok() const noexcept { return ! cancelled && error.isEmpty(); }
};

// Shifts `input` (one vector per channel, all of the same length) by `pitchRatio`
// (2^(semitones/12)). `progress` gets the fraction of output taken and returns false
// to cancel; `stop`, when given, cancels once it reads true. At most `chunkFrames`
// frames go into the library per call. An input shorter than shortestStretchFrames
// never reaches the library: it is read faster or slower instead
// (CorvaneShortSourceShift.h). When the library stops giving output for five
// consecutive passes after all input was given, the shift fails with a sentence
// naming the ratio and the frames reached.
Outcome shiftKeepingLength (const std::vector<std::vector<float>>& input,
                            double sampleRate,
                            double pitchRatio,
                            const EngineChoice& choice,
                            const std::function<bool (double)>& progress = {},
                            const std::atomic<bool>* stop = nullptr,
                            int chunkFrames = 8192);

// A phase vocoder spreads an attack over its analysis window: after the shift the
// sound starts up to several milliseconds early (before the attack) or late (its rise
// stretched), though the whole output lines up with the input. Here the stretch of
// the output around the input's first attack is replaced by the input read
// `pitchRatio` times as fast, anchored at the attack, so that it starts on the same
// frame: from 40 ms before the attack (the stretcher spreads it back that far after a
// downward octave) to 10 ms after it, faded in and out over 5 ms
// each from and into the shifted output; an upward shift of a short input stops it
// earlier, on the last frame whose read still lies within the input, so that it never
// reads past the input's end. The attack is where the note starts: the first
// frame whose level reaches a hundredth of the input's peak (40 dB under it). Nothing
// changes when the input is silent.
// `input` and `output` have the same channels and lengths.
void keepFirstAttack (const std::vector<std::vector<float>>& input,
                      std::vector<std::vector<float>>& output,
                      double sampleRate,
                      double pitchRatio);

// The ratio a shift by `pitchRatio` hands to the library: the fraction n / d with the
// smallest d (n and d below 1000) that lies within 0.03 cents of it, or `pitchRatio`
// itself when there is none. The library resamples the shifted audio by the inverse
// ratio and builds its resampling filter for each new stretcher from the ratio written
// as a fraction: with a fraction of small numbers a stretcher is ready in about 4 ms,
// whereas with 2^(k/12) (k not a multiple of 12) the filter took about 0.1 s, about
// as long as the shift of a 3 s stereo note itself.
double libraryRatio (double pitchRatio) noexcept;

// The stall sentence for a ratio, the frames taken and the source length.
juce::String stallMessage (double pitchRatio, int64_t accepted, int64_t length);
} // namespace corvane::pitch_shift
