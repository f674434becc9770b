#pragma once

#include "model/SampleMapImportedLayerGroup.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

// How an imported instrument (SFZ, SF2, arranger-native map) becomes layers and
// regions of the sample map: one new layer for each group of its samples
// (sample_map_project_import_command_actions::detail::groupImportedSamples), added
// after the existing layers or replacing the whole map, with the new layers and
// regions selected. No window and no undo: the page records its undo step before it
// calls applyImportedSamples. Any thread, on arrays the caller owns.
namespace sample_map_project_import_command_actions
{
// What the map's arrays and selection are; applyImportedSamples changes them in place.
struct MapState
{
    juce::Array<SampleMapLayerState>& layers;
    SampleMapRegionList& regions;
    juce::Array<int>& selectedLayerIds;
    int& activeLayerId;
    juce::Array<int>& selectedRegionIndices;
    int& primaryRegionIndex;
};

struct ApplyResult
{
    int layersAdded = 0;
    int regionsAdded = 0;
    // Samples without key metadata beyond the last free key of their new layer.
    int notPlaced = 0;
};

// For each group in order (its position p from 0): a layer with the id
// sample_map_layer_operations::nextLayerId gives, named by
// sample_map_layer_operations::uniqueImportedLayerName from the group's (trimmed)
// layer name or "Layer " + (p + 1), playing at note-off when the group does, and
// otherwise with the defaults of SampleMapLayerState;
// its samples appended by sample_map_file_operations::appendRegionsToLayer. With
// `replace` every layer and region goes first. Afterwards the new layers are the
// selected layers (the last one active, -1 when none) and the new regions the region
// selection (the last one primary, -1 when none).
ApplyResult applyImportedSamples (const juce::Array<detail::ImportedLayerGroup>& groups, bool replace, MapState map);
} // namespace sample_map_project_import_command_actions
