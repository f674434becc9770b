#pragma once

#include "model/SampleMapEditOperations.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapUndoState.h"

#include <juce_core/juce_core.h>

#include <functional>

// Actions of the sample-map editor on its own state: the arrow-key selection.
// Message thread only.
namespace sample_map_state_actions
{
// The editor's selection callback: (region index, toggle, reload the region's audio).
using SelectRegionCallback = std::function<void (int index, bool toggle, bool reload)>;

struct AdjacentSelectionResult
{
    bool selected = false;                     // a neighbour was found and selected
    bool neighbourHasEditedClipPoints = false; // its clipPointsOverride is present
};

// Finds the arrow-key neighbour (sample_map_edit_operations::selectAdjacentRegion)
// and makes it the only selected region and the primary, without reloading its audio:
// selectRegion (neighbour, false, false).
AdjacentSelectionResult selectAdjacentRegion (const SampleMapRegionList& regions,
                                              const juce::Array<int>& shownLayerIds,
                                              int currentIndex,
                                              int dx,
                                              int dy,
                                              const sample_map_edit_operations::RegionCandidateFilter& isCandidate,
                                              const SelectRegionCallback& selectRegion);
} // namespace sample_map_state_actions
