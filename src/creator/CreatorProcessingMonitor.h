#pragma once

#include <juce_core/juce_core.h>

// What the Creator's input monitor publishes for a situation of the main component:
// whether the chosen audio input is live, whether the page's recording controls work,
// the Recording Level the slider shows and the gain the engine records with.
namespace corvane::creator_monitor
{
struct Situation
{
    bool creatorShown = false;
    bool online = false;
    juce::String selectedAudioInputId; // empty: none chosen
    float recordingGainLinear = 1.0f;
};

struct Outcome
{
    bool inputActive = false;      // shown, online and an input chosen
    bool controlsEnabled = false;  // shown, and offline or the input active
    double recordingLevelDb = 0.0; // the gain in dB within -24..12
    float publishedGain = 1.0f;    // the gain within 0..4

    bool operator== (const Outcome&) const = default;
};

// The recording gain the engine takes: within 0..4, 0 for what is not a number.
float publishedGain (float recordingGainLinear) noexcept;

Outcome decide (const Situation& situation);
} // namespace corvane::creator_monitor
