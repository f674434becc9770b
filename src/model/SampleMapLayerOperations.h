#pragma once

#include "model/SampleMapLayerState.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// Operations on the layer array of the sample map. Message thread only.
namespace sample_map_layer_operations
{
// When the array is empty, appends one layer with id 1, named "Layer 1", with the
// other SampleMapLayerState defaults; otherwise does nothing.
void ensureDefaultLayer (juce::Array<SampleMapLayerState>& layers);

// The layer with that id, or null. The pointer is valid until the array changes.
const SampleMapLayerState* findLayer (const juce::Array<SampleMapLayerState>& layers, int layerId);

// The layers by id, built once for work that looks up a layer per region: find gives
// what findLayer gives (the first layer with the id) in logarithmic time. One array,
// so tens of thousands of layers cost no allocation each. Valid while the array it
// was built from is neither changed nor moved.
class LayerIndex
{
public:
    explicit LayerIndex (const juce::Array<SampleMapLayerState>& layers);

    const SampleMapLayerState* find (int layerId) const noexcept;
    bool contains (int layerId) const noexcept { return find (layerId) != nullptr; }

private:
    // Ordered by id; layers of one id in their array order.
    std::vector<std::pair<int, const SampleMapLayerState*>> byId;
};

// The highest layer id + 1, counting from 0 (so 1 without layers, and never below 1);
// when the highest id is INT_MAX, the lowest positive id no layer has. Never an id in use.
int nextLayerId (const juce::Array<SampleMapLayerState>& layers);

// The name a layer imported from another project takes beside `existing`: its trimmed
// name ("Layer" when that is blank) when no existing name equals it ignoring case,
// else the first of base + " 2", " 3", ... that equals none.
juce::String uniqueImportedLayerName (const juce::Array<SampleMapLayerState>& existing, const juce::String& importedName);

// Names every imported layer in order with uniqueImportedLayerName against `existing`
// and the imported layers named before it.
void nameImportedLayers (const juce::Array<SampleMapLayerState>& existing, juce::Array<SampleMapLayerState>& imported);
} // namespace sample_map_layer_operations
