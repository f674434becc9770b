#pragma once

#include "model/SampleMapLayerState.h"

#include <juce_core/juce_core.h>

// Adding another project's layers and regions to the current sample map (the "Add"
// answer when a project is opened over a map that is not empty): which layers are
// appended, under which ids and names, and which of them each loaded region joins.
// The page applies the result as one undo step. Any thread: plain values only.
namespace project_layer_addition
{
struct Plan
{
    // The layers to append, in order: the loaded layers with new ids above every id in
    // use and names made unique ignoring case, or one "Layer" when the project had
    // regions but no layer. Every other field is the loaded layer's.
    juce::Array<SampleMapLayerState> newLayers;

    // Per loaded region, in order: the id of the appended layer it joins.
    juce::Array<int> regionLayerIds;

    // Nothing to add: the project had neither a layer nor a region.
    bool isEmpty() const noexcept { return newLayers.isEmpty() && regionLayerIds.isEmpty(); }
};

// pageLayers: the layers of the current map. loadedLayers: the loaded project's
// layers. loadedRegionLayerIds: each loaded region's layer id; one that names no
// loaded layer joins the first appended layer.
//
// New ids: the largest id among the page's layers and those appended before (from 0)
// plus 1, so page ids 1, 3 and loaded ids 1, 2 give 4, 5. Names: the trimmed loaded
// name ("Layer" when blank), or when a page layer or an earlier appended one has it
// (ignoring case), the first free base + " 2", " 3", ... (sample_map_layer_operations
// ::uniqueImportedLayerName).
Plan planProjectLayerAddition (const juce::Array<SampleMapLayerState>& pageLayers,
                               const juce::Array<SampleMapLayerState>& loadedLayers,
                               const juce::Array<int>& loadedRegionLayerIds);
} // namespace project_layer_addition
