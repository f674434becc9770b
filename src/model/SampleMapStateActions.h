#pragma once

#include "model/SampleMapEditOperations.h"
#include "model/SampleMapUndoState.h"

#include <juce_core/juce_core.h>

#include <functional>

// Actions of the sample-map editor on its own state: the undo history and the
// arrow-key selection. Message thread only.
namespace sample_map_state_actions
{
// Records a snapshot: calls beforePush (the editor stops its region-bounds animation
// there; it must be set), appends a copy of the snapshot to the undo stack, drops the
// oldest entries so that at most 100 remain, and empties the redo stack, even when
// the snapshot equals the current top.
void pushUndoSnapshot (juce::Array<SampleMapUndoState>& undoStack,
                       juce::Array<SampleMapUndoState>& redoStack,
                       const SampleMapUndoState& snapshot,
                       const std::function<void()>& beforePush);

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
AdjacentSelectionResult selectAdjacentRegion (const juce::Array<SampleMapRegion>& regions,
                                              const juce::Array<int>& shownLayerIds,
                                              int currentIndex,
                                              int dx,
                                              int dy,
                                              const sample_map_edit_operations::RegionCandidateFilter& isCandidate,
                                              const SelectRegionCallback& selectRegion);
} // namespace sample_map_state_actions
