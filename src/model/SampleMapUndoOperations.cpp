#include "model/SampleMapUndoOperations.h"

namespace sample_map_undo_operations
{
SampleMapUndoState captureUndoState (const juce::Array<SampleMapRegion>& regions,
                                     const juce::Array<SampleMapLayerState>& layers,
                                     const juce::Array<SampleMapLayerSelectionState>& layerSelections,
                                     const SampleMapInstrumentEnvelopeSettings& envelope,
                                     int instrumentVolumeDb,
                                     float velocitySensitivityDb,
                                     bool drumsPercussionMode,
                                     int selectedLayerId,
                                     const juce::Array<int>& selectedLayerIds,
                                     int primaryRegionIndex,
                                     const juce::Array<int>& selectedRegionIndices)
{
    SampleMapUndoState state;
    state.regions = regions;
    state.layers = layers;
    state.layerSelections = layerSelections;
    state.envelope = envelope.clamped();
    state.instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (instrumentVolumeDb);
    state.velocitySensitivityDb = sample_map_limits::velocitySensitivityDb.clamp (velocitySensitivityDb);
    state.drumsPercussionMode = drumsPercussionMode;
    state.selectedLayerId = selectedLayerId;
    state.selectedLayerIds = selectedLayerIds;
    state.primaryRegionIndex = primaryRegionIndex;
    state.selectedRegionIndices = selectedRegionIndices;
    return state;
}
} // namespace sample_map_undo_operations
