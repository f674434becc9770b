#pragma once

#include "audio/CorvaneCreatorInputPeakMeter.h"
#include "audio/CorvaneCreatorProcessingRack.h"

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
// deliver exactly the enabled channels in order), runs the effect rack over them (when
// one is given), applies the gain unless it is within 0.0001 of 1 and stores the peaks
// in the meter. When `out` has numSamples samples (the engine shapes it so) the rack
// runs on all of its channels, those past the routes silent, and nothing is allocated
// at any channel count; on a longer `out` it runs on a view of the route channels and,
// when one of its plug-ins is wider, as many more silent channels as it needs (up to
// the channels of `out`), which allocates a channel list from 32 channels up. Only
// those channels and numSamples samples of `out` are written; readers use only the
// first routes.size() channels.
// False (and `out` untouched) when the input is not active, there are no routes, no
// samples, or `out` is too small. A route whose channel the callback does not deliver
// stays silent; deliveredRoutes (when given) receives how many routes found theirs (0
// when false is returned).
bool buildProcessedCreatorInputBuffer (const Routing* routing, bool active, float gain,
                                       const float* const* inputs, int numInputs, int numSamples,
                                       juce::AudioBuffer<float>& out, CorvaneCreatorInputPeakMeter& meter,
                                       const CorvaneCreatorProcessingRack* rack = nullptr, int* deliveredRoutes = nullptr);
} // namespace creator_input
