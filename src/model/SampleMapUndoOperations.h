#pragma once

#include "model/SampleMapUndoState.h"

// Taking undo snapshots of the sample map. Message thread only.
namespace sample_map_undo_operations
{
// A snapshot of the given state. The arrays are copied whole (regions keep sharing
// their sample data); the envelope times are clamped to 0..10000 ms, the sustain to
// 0..100 %, the instrument volume and the velocity sensitivity to -60..0 dB. The
// active layer and the primary index are kept as given, even when out of range:
// the restorer validates them. The arranger-native layer templates are left empty;
// the caller copies its own in after the capture.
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
                                     const juce::Array<int>& selectedRegionIndices);
} // namespace sample_map_undo_operations
