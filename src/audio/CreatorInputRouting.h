#pragma once

#include "audio/CorvaneCreatorInputPeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

// The Creator's input path: which device inputs feed the Creator input, and the block
// function that builds the processed Creator input from them.
namespace creator_input
{
// One Creator input channel. Route i feeds channel i of the Creator input buffer.
struct CaptureInputRoute
{
    int deviceChannelIndex = 0;   // 0-based among all of the device's input channels
    int enabledChannelIndex = -1; // position among the enabled input channels; -1 when not enabled

    bool operator== (const CaptureInputRoute&) const = default;
};

// What the audio thread follows, built on the message thread at every publication and
// device change and never changed once published. The enabled-channel count is taken
// from the device setup here so that the audio thread never reads the device manager.
struct Routing
{
    std::vector<CaptureInputRoute> routes;
    int enabledChannelCount = 0;
};

// Device channel indices named by an audio-input id ("mono:3", "stereo:0,1", or a bare
// number). Duplicates and negative indices are dropped; a malformed id gives none.
juce::Array<int> parseAudioInputSelection (const juce::String& id);

// The device input channels the setup uses, ascending: every channel of the open device
// when the setup uses the default input channels, else its set bits below the device's
// channel count. Empty without an open device, without an input device in the setup
// (the input is switched off) or without input channel names. Message thread.
juce::Array<int> enabledInputChannels (juce::AudioIODevice* device, const juce::AudioDeviceManager::AudioDeviceSetup& setup);

std::vector<CaptureInputRoute> buildInputRoutesForSelection (const juce::Array<int>& channels, const juce::Array<int>& enabled);

// Audio thread, real-time safe. Fills `out` with the routed inputs (compact callers
// deliver exactly the enabled channels in order), applies the gain unless it is within
// 0.0001 of 1 and stores the peaks in the meter. Only the first routes.size() channels
// and numSamples samples of `out` are written; readers use no more. False (and `out`
// untouched) when the input is not active, there are no routes, no samples, or `out` is
// too small.
bool buildProcessedCreatorInputBuffer (const Routing* routing, bool active, float gain,
                                       const float* const* inputs, int numInputs, int numSamples,
                                       juce::AudioBuffer<float>& out, CorvaneCreatorInputPeakMeter& meter);
} // namespace creator_input
