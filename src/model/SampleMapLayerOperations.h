#pragma once

#include "model/SampleMapLayerState.h"

#include <juce_core/juce_core.h>

// Operations on the layer array of the sample map. Message thread only.
namespace sample_map_layer_operations
{
// When the array is empty, appends one layer with id 1, named "Layer 1", with the
// other SampleMapLayerState defaults; otherwise does nothing.
void ensureDefaultLayer (juce::Array<SampleMapLayerState>& layers);

// The layer with that id, or null. The pointer is valid until the array changes.
const SampleMapLayerState* findLayer (const juce::Array<SampleMapLayerState>& layers, int layerId);

// The highest layer id + 1, or 1 without layers.
int nextLayerId (const juce::Array<SampleMapLayerState>& layers);
} // namespace sample_map_layer_operations
