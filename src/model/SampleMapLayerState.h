#pragma once

#include "model/SampleMapFieldLimits.h"

#include <juce_core/juce_core.h>

// One layer of the sample map.
struct SampleMapLayerState
{
    int id = 1;
    juce::String name { "Layer 1" };
    bool solo = false;
    bool mute = false;
    bool noteOffTrigger = false;
    bool levelingEnabled = false;
    double levelingScanStartPercent = sample_map_limits::levelingScanStartPercent.defaultValue;
    double levelingScanEndPercent = sample_map_limits::levelingScanEndPercent.defaultValue;
    int tiltDb = sample_map_limits::tiltDb.defaultValue;
    int anchorNote = sample_map_limits::anchorNote.defaultValue;
};

// The project keeps layers in a record of the same fields, order and defaults.
using SampleMapLayerProjectState = SampleMapLayerState;

// The region selection remembered for one layer while another layer is active.
struct SampleMapLayerSelectionState
{
    int layerId = 1;
    juce::Array<int> selectedRegionIndices;
    int primaryRegionIndex = -1;
};
