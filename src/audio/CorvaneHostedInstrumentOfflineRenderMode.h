#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// Switches the hosted instrument and the effect rack's plug-ins to non-real-time
// processing for the life of one offline render: the instrument first, then the rack's
// plug-ins in slot order; back in reverse kind order (the rack's plug-ins in slot order,
// then the instrument). Null entries are skipped. Worker thread, under the engine's locks.
class CorvaneHostedInstrumentOfflineRenderMode
{
public:
    CorvaneHostedInstrumentOfflineRenderMode (juce::AudioPluginInstance& instrument,
                                              std::vector<std::shared_ptr<juce::AudioPluginInstance>> rackPlugins);
    ~CorvaneHostedInstrumentOfflineRenderMode();

private:
    juce::AudioPluginInstance& instrument;
    std::vector<std::shared_ptr<juce::AudioPluginInstance>> rackPlugins;

    JUCE_DECLARE_NON_COPYABLE (CorvaneHostedInstrumentOfflineRenderMode)
};
