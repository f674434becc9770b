#pragma once

#include "model/CorvanePerrowNativeLayerTemplateState.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// One entry of the editor's undo or redo history: the whole editable map, the
// instrument settings and the selection. No view state and no copy of any audio:
// the regions share their sample data with the live regions, and every run of
// regions an edit left alone with the live map and the other steps
// (SampleMapRegionList), so a step holds the runs its edit changed and the layer
// records. Message thread only.
//
// Made by sample_map_undo_operations::captureUndoState, recorded by SampleMapDocument.
struct SampleMapUndoState
{
    SampleMapRegionList regions;
    juce::Array<SampleMapLayerState> layers;
    juce::Array<SampleMapLayerSelectionState> layerSelections;
    juce::Array<CorvanePerrowNativeLayerTemplateState> perrowNativeLayerTemplates;
    SampleMapInstrumentEnvelopeSettings envelope;
    int instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.defaultValue;
    float velocitySensitivityDb = sample_map_limits::velocitySensitivityDb.defaultValue;
    bool soundFontVelocityResponse = false; // SampleMapProjectState::soundFontVelocityResponse
    bool drumsPercussionMode = false;
    int selectedLayerId = -1;
    juce::Array<int> selectedLayerIds;
    int primaryRegionIndex = -1;
    juce::Array<int> selectedRegionIndices;

    // Set by the history that stores the state (SampleMapDocument), 0 outside one: the
    // number of the step it is stored as, which it keeps while undo and redo move it,
    // and the version of the map it holds (see SampleMapDocument::getMapVersion).
    std::uint64_t historyStep = 0;
    std::uint64_t mapVersion = 0;
};
