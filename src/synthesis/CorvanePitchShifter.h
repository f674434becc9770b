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
// frames go into the library per call. When the library stops giving output for five
// consecutive passes after all input was given, the shift fails with a sentence
// naming the ratio and the frames reached.
Outcome shiftKeepingLength (const std::vector<std::vector<float>>& input,
                            double sampleRate,
                            double pitchRatio,
                            const EngineChoice& choice,
                            const std::function<bool (double)>& progress = {},
                            const std::atomic<bool>* stop = nullptr,
                            int chunkFrames = 8192);

// The stall sentence for a ratio, the frames taken and the source length.
juce::String stallMessage (double pitchRatio, int64_t accepted, int64_t length);
} // namespace corvane::pitch_shift
