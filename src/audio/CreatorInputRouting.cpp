#include "audio/CreatorInputRouting.h"

#include <algorithm>
#include <cmath>

namespace creator_input
{
juce::Array<int> parseAudioInputSelection (const juce::String& id)
{
    juce::Array<int> channels;
    if (id.isEmpty())
        return channels;

    if (! id.containsChar (':'))
    {
        const int value = id.getIntValue();
        if (value >= 0)
            channels.add (value);
        return channels;
    }

    juce::StringArray tokens;
    tokens.addTokens (id, ":", {});
    if (tokens.size() != 2)
        return channels;

    juce::StringArray pieces;
    pieces.addTokens (tokens[1], ",", {});
    for (const auto& piece : pieces)
    {
        const int value = piece.getIntValue();
        if (value >= 0)
            channels.addIfNotAlreadyThere (value);
    }
    return channels;
}

juce::Array<int> enabledInputChannels (juce::AudioIODevice* device, const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    juce::Array<int> enabled;
    // A setup without an input device has its input switched off, whatever channel
    // names the (output) device lists.
    if (device == nullptr || setup.inputDeviceName.isEmpty())
        return enabled;

    const int names = device->getInputChannelNames().size();
    for (int channel = 0; channel < names; ++channel)
        if (setup.useDefaultInputChannels || setup.inputChannels[channel])
            enabled.add (channel);
    return enabled;
}

std::vector<CaptureInputRoute> buildInputRoutesForSelection (const juce::Array<int>& channels, const juce::Array<int>& enabled)
{
    std::vector<CaptureInputRoute> routes;
    for (const int channel : channels)
    {
        const CaptureInputRoute route { channel, enabled.indexOf (channel) };
        if (std::find (routes.begin(), routes.end(), route) == routes.end())
            routes.push_back (route);
    }
    return routes;
}

bool buildProcessedCreatorInputBuffer (const Routing* routing, bool active, float gain,
                                       const float* const* inputs, int numInputs, int numSamples,
                                       juce::AudioBuffer<float>& out, CorvaneCreatorInputPeakMeter& meter,
                                       const CorvaneCreatorProcessingRack* rack, int* deliveredRoutes)
{
    if (deliveredRoutes != nullptr)
        *deliveredRoutes = 0;
    if (! active || routing == nullptr || routing->routes.empty() || numSamples < 1)
        return false;
    const int routeCount = (int) routing->routes.size();
    if (out.getNumChannels() < routeCount || out.getNumSamples() < numSamples)
        return false;

    const bool compact = routing->enabledChannelCount > 0 && routing->enabledChannelCount == numInputs;
    // Only the route channels are ever written or read, so only they are cleared.
    for (int i = 0; i < routeCount; ++i)
        out.clear (i, 0, numSamples);

    if (inputs != nullptr)
    {
        const auto usable = [&] (int index)
        { return index >= 0 && index < numInputs && inputs[index] != nullptr; };
        for (int i = 0; i < routeCount; ++i)
        {
            const auto& route = routing->routes[(size_t) i];
            const int first = compact ? route.enabledChannelIndex : route.deviceChannelIndex;
            const int second = compact ? route.deviceChannelIndex : route.enabledChannelIndex;
            const int source = usable (first) ? first : (usable (second) ? second : -1);
            if (source >= 0)
            {
                out.copyFrom (i, 0, inputs[source], numSamples);
                if (deliveredRoutes != nullptr)
                    ++*deliveredRoutes;
            }
        }
    }

    if (rack != nullptr)
    {
        // A mono input into a stereo effect: the effect's second channel is silence.
        // A buffer as long as the block goes to the rack whole, with every channel past
        // the routes silent: a narrower view of 32 channels or more would allocate its
        // channel list (the rack may have narrowed since the caller shaped `out`).
        const bool whole = numSamples == out.getNumSamples();
        const int width = whole ? out.getNumChannels() : juce::jlimit (routeCount, out.getNumChannels(), rack->getRequiredChannels());
        for (int i = routeCount; i < width; ++i)
            out.clear (i, 0, numSamples);
        if (whole)
        {
            rack->process (out, numSamples);
        }
        else
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), width, numSamples);
            rack->process (view, numSamples);
        }
    }

    if (std::abs (gain - 1.0f) > 0.0001f)
        for (int i = 0; i < routeCount; ++i)
            out.applyGain (i, 0, numSamples, gain);

    meter.updateFromBuffer (out, numSamples, routeCount);
    return true;
}
} // namespace creator_input
