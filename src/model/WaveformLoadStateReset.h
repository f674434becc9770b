#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The reset of a waveform view's load state that precedes every load from outside.
// Message thread, with the view it resets.
namespace waveform_load_state_reset
{
// References to the view's load-state fields.
struct State
{
    std::vector<float>& sourceMono;
    std::vector<std::vector<float>>& sourceChannels;
    std::vector<float>& processedMono;
    std::vector<std::vector<float>>& processedChannels;
    std::vector<float>& gainedMono;
    std::vector<std::vector<float>>& gainedChannels;
    juce::String& loadedFilePath;
    juce::Array<juce::int64>& transientMarkers;
    juce::Array<juce::int64>& splitMarkers;
    int& sampleRate;
    int& bitDepth;
    int& sourceChannelCount;
    int& processedChannelCount;
    int& gainedChannelCount;
    int64_t& totalFrames;
    float& gainDb;
    bool& showGainedChannels;
    int64_t& rulerOriginFrame;
};

// Empties the three layers, the path and both marker arrays (releasing their storage);
// sample rate 44100, bit depth 24, the three channel counts 1, frame count 0, gain 0,
// the display flag false, the ruler origin 0. Clip points and other view settings
// are not touched.
void prepareForExternalLoad (State state);
} // namespace waveform_load_state_reset
