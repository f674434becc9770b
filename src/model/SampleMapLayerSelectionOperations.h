#pragma once

#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

// The region selection each layer remembers while another layer is active. A stored
// selection only ever names valid indices of regions of its own layer. Message thread
// only.
namespace sample_map_layer_selection_operations
{
// Stores the page's selection as the remembered selection of layer `layerId`
// (nothing when it is below 1): the entries of `selection`, in order and without
// repeats, that are valid indices of regions of that layer. The stored primary is
// `primaryIndex` when it was kept, else the last kept index, else -1.
void storeCurrentLayerSelection (juce::Array<SampleMapLayerSelectionState>& states,
                                 int layerId,
                                 const juce::Array<int>& selection,
                                 int primaryIndex,
                                 const SampleMapRegionList& regions);

// After regions were added, removed or reordered: every stored selection keeps only
// the indices that are still valid and still name a region of its layer; its primary
// survives when kept, else becomes the last kept index, else -1.
void rebuildStoredSelectionsAfterRegionMutation (juce::Array<SampleMapLayerSelectionState>& states,
                                                 const SampleMapRegionList& regions);

// Puts the remembered selection of `layerId` into `selection` and `primaryIndex`,
// keeping only valid indices of that layer's regions; an unknown layer gives an empty
// selection and -1.
void restoreSelectionForLayer (const juce::Array<SampleMapLayerSelectionState>& states,
                               int layerId,
                               const SampleMapRegionList& regions,
                               juce::Array<int>& selection,
                               int& primaryIndex);
} // namespace sample_map_layer_selection_operations
