#include "project/ProjectCreatorSettings.h"

#include "model/SampleMapFieldLimits.h"

#include <cmath>

namespace project_creator_settings
{
CreatorProjectState capture (const LiveSettings& live, const CreatorProjectState& workspace)
{
    CreatorProjectState state;

    state.hasExtendedState = true;
    state.sourceModeId = live.sourceMode == 1 ? 1 : 0;
    state.hostedInstrumentPluginId = live.instrumentPluginId;
    state.hostedInstrumentStateBase64 = live.instrumentStateBase64;
    state.onlineMidiOutputId = live.midiOutputId;
    state.onlineMidiChannel = sample_map_limits::midiChannel.clamp (live.midiChannel);
    state.onlineAudioInputId = live.audioInputId;
    state.offlineRenderChannelCount = live.renderChannelCount >= 2 ? 2 : 1;
    state.processingMonitorGainLinear = live.recordingGainLinear;

    for (int i = 0; i < numProcessingSlots; ++i)
    {
        const auto& slot = live.slots[(size_t) i];
        state.processingSlots.add ({ i, slot.pluginId, slot.bypassed, slot.stateBase64 });
    }

    state.hasState = true;
    state.planSettings = workspace.planSettings;
    state.planSettings.fileSampleRate = 0;
    state.rootAnchorNote = workspace.rootAnchorNote;
    state.selectedRegionIndex = workspace.selectedRegionIndex;
    state.selectedRegionIndices = workspace.selectedRegionIndices;
    state.regions = workspace.regions;
    state.capturedRegionIndices = workspace.capturedRegionIndices;

    // One display name per plan region, empty where none is recorded.
    for (int i = 0; i < workspace.regions.size(); ++i)
        state.capturedRegionDisplayNames.add (workspace.capturedRegionDisplayNames[i]);

    return state;
}

LiveSettings settingsToApply (const CreatorProjectState& loaded)
{
    LiveSettings live;
    live.sourceMode = loaded.sourceModeId == 1 ? 1 : 0;
    live.midiOutputId = loaded.onlineMidiOutputId;
    live.midiChannel = sample_map_limits::midiChannel.clamp (loaded.onlineMidiChannel);
    live.audioInputId = loaded.onlineAudioInputId;
    live.renderChannelCount = loaded.offlineRenderChannelCount > 1 ? 2 : 1;

    const float gain = loaded.processingMonitorGainLinear;
    live.recordingGainLinear = gain >= 0.0f ? juce::jmin (gain, 4.0f) : 0.0f; // NaN fails the test too

    live.instrumentPluginId = loaded.hostedInstrumentPluginId;
    live.instrumentStateBase64 = loaded.hostedInstrumentStateBase64;

    std::array<bool, numProcessingSlots> filled {};
    for (const auto& entry : loaded.processingSlots)
    {
        if (! juce::isPositiveAndBelow (entry.index, numProcessingSlots) || filled[(size_t) entry.index])
            continue;

        filled[(size_t) entry.index] = true;
        live.slots[(size_t) entry.index] = { entry.pluginId, entry.bypassed, entry.stateBase64 };
    }

    return live;
}

double recordingLevelDbForGain (float gainLinear)
{
    const double gain = gainLinear >= 0.0f ? (double) gainLinear : 0.0;
    const double db = 20.0 * std::log10 (juce::jmax (gain, 0.00001));
    return sample_map_limits::recordingLevelDb.clamp (db);
}

CreatorProjectState defaultWorkspace()
{
    CreatorProjectState workspace;
    workspace.hasState = true;
    workspace.planSettings = {};
    workspace.rootAnchorNote = 36;
    workspace.selectedRegionIndex = -1;
    return workspace;
}
} // namespace project_creator_settings
