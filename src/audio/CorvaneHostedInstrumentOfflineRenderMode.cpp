/*
 * Ties the non-real-time flag of the instrument and the rack's plug-ins to this object's lifetime;
 * the destructor sets it to false whatever it was before.
 */
#include "audio/CorvaneHostedInstrumentOfflineRenderMode.h"

CorvaneHostedInstrumentOfflineRenderMode::CorvaneHostedInstrumentOfflineRenderMode (
    juce::AudioPluginInstance& instrumentToUse, std::vector<std::shared_ptr<juce::AudioPluginInstance>> rackPluginsToUse)
    : instrument (instrumentToUse), rackPlugins (std::move (rackPluginsToUse))
{
    instrument.setNonRealtime (true);

    for (auto& plugin : rackPlugins)
        if (plugin != nullptr)
            plugin->setNonRealtime (true);
}

// The shared pointers keep the rack's plug-ins alive until here; the instrument is only
// referenced, so its owner must keep it.
CorvaneHostedInstrumentOfflineRenderMode::~CorvaneHostedInstrumentOfflineRenderMode()
{
    for (auto& plugin : rackPlugins)
        if (plugin != nullptr)
            plugin->setNonRealtime (false);

    instrument.setNonRealtime (false);
}
