/*
 * Fits a plug-in to a channel layout the rack can feed and makes it ready to play.
 * prepareForPlayback drives the work: it negotiates the buses, passes rate and block size on, then
 * clears leftover state. Negotiation measures the channel counts first, offers layouts from most
 * specific to plainest, and stops at the first one accepted. The plug-in is changed in place, so
 * the calls belong before the rack publishes the slot.
 */
#include "audio/CorvaneCreatorProcessingSlot.h"
#include "audio/CorvaneHostedInstrumentPluginSupport.h"

namespace
{
using Set = juce::AudioChannelSet;

// The sum of the bus channel counts that are above 0, else the processor's total.
int channelsOf (const juce::AudioProcessor& plugin, bool isInput)
{
    int sum = 0;
    for (int i = 0; i < plugin.getBusCount (isInput); ++i)
        if (const auto* bus = plugin.getBus (isInput, i))
            if (bus->getNumberOfChannels() > 0)
                sum += bus->getNumberOfChannels();
    if (sum > 0)
        return sum;
    return isInput ? plugin.getTotalNumInputChannels() : plugin.getTotalNumOutputChannels();
}

bool tryLayout (juce::AudioPluginInstance& plugin, const Set& mainIn, const Set& mainOut, const Set& secondIn, bool useSecondIn)
{
    juce::AudioProcessor::BusesLayout layout;
    // The layout needs one entry per existing bus, so unused buses are listed as disabled rather
    // than left out. Without input buses mainIn goes unused, and a stereo try asks only for stereo
    // out.
    for (int i = 0; i < plugin.getBusCount (true); ++i)
        layout.inputBuses.add (i == 0 ? mainIn : (i == 1 && useSecondIn ? secondIn : Set::disabled()));
    for (int i = 0; i < plugin.getBusCount (false); ++i)
        layout.outputBuses.add (i == 0 ? mainOut : Set::disabled());
    return plugin.setBusesLayout (layout);
}

// The channel count of the plug-in's single bus in one direction: 0 without buses, -1
// (unknown) with several.
int singleBusChannels (const juce::AudioProcessor& plugin, bool isInput, int summed)
{
    const int buses = plugin.getBusCount (isInput);
    if (buses == 0)
        return 0;
    // A sum cannot be pinned on one bus: two stereo buses add up to 4 though bus 0 carries 2. The
    // -1 makes negotiateBusLayout skip its fallback.
    if (buses > 1)
        return -1;
    if (const int count = plugin.getChannelCountOfBus (isInput, 0); count > 0)
        return count;
    if (summed > 0)
        return summed;
    return isInput ? plugin.getTotalNumInputChannels() : plugin.getTotalNumOutputChannels();
}
} // namespace

bool CorvaneCreatorProcessingSlot::negotiateBusLayout (juce::AudioPluginInstance& plugin)
{
    // Measured before the tries, because an accepted or adjusted layout changes these counts.
    const int ins = channelsOf (plugin, true);
    const int outs = channelsOf (plugin, false);
    const int inputBuses = plugin.getBusCount (true);
    const bool sideChain = inputBuses >= 2;

    // Comes before plain stereo, which would end the search with only two inputs. A single
    // 6-channel input bus with stereo out is offered 4 discrete channels, then 6.
    if (inputBuses <= 1 && ins >= 4 && outs <= 2)
    {
        if (tryLayout (plugin, Set::discreteChannels (4), Set::stereo(), {}, false)
            || tryLayout (plugin, Set::discreteChannels (ins), Set::stereo(), {}, false))
            return true;
    }
    // Tried ahead of the plain layouts because those disable the second input bus, which would cut
    // off the side-chain.
    if (sideChain)
    {
        if (tryLayout (plugin, Set::stereo(), Set::stereo(), Set::stereo(), true)
            || tryLayout (plugin, Set::stereo(), Set::stereo(), Set::mono(), true))
            return true;
    }
    if (tryLayout (plugin, Set::stereo(), Set::stereo(), {}, false))
        return true;
    if (sideChain && tryLayout (plugin, Set::mono(), Set::mono(), Set::mono(), true))
        return true;
    if (tryLayout (plugin, Set::mono(), Set::mono(), {}, false))
        return true;

    // Nothing accepted: keep the plug-in's own channel counts on its main buses.
    const int in = singleBusChannels (plugin, true, ins);
    const int out = singleBusChannels (plugin, false, outs);
    if (in >= 0 && out >= 0)
    {
        if (in > 0 && plugin.getTotalNumInputChannels() != in)
            plugin.setChannelLayoutOfBus (true, 0, Set::canonicalChannelSet (in));
        if (out > 0 && plugin.getTotalNumOutputChannels() != out)
            plugin.setChannelLayoutOfBus (false, 0, Set::canonicalChannelSet (out));

        auto layout = plugin.getBusesLayout();
        for (int i = 1; i < layout.inputBuses.size(); ++i)
            layout.inputBuses.getReference (i) = Set::disabled();
        for (int i = 1; i < layout.outputBuses.size(); ++i)
            layout.outputBuses.getReference (i) = Set::disabled();
        plugin.setBusesLayout (layout);
    }
    // Also false when the fallback adjusted the buses; prepareForPlayback ignores the result and
    // carries on.
    return false;
}

juce::String CorvaneCreatorProcessingSlot::prepareForPlayback (double sampleRate, int blockSize)
{
    if (plugin == nullptr)
        return {};

    const int block = blockSize >= 1 ? blockSize : 512;
    // The layout must be settled before preparation. The rack takes its snapshot afterwards, so a
    // plug-in that accepted 4 in and 2 out is published as needing 4 channels.
    negotiateBusLayout (*plugin);
    CorvaneHostedInstrumentPluginSupport::prepareAtRate (*plugin, sampleRate, block);
    plugin->setNonRealtime (false);
    plugin->reset();
    pluginName = plugin->getName();
    return {};
}
