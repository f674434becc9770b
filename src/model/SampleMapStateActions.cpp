#include "model/SampleMapStateActions.h"

namespace sample_map_state_actions
{
void pushUndoSnapshot (juce::Array<SampleMapUndoState>& undoStack,
                       juce::Array<SampleMapUndoState>& redoStack,
                       const SampleMapUndoState& snapshot,
                       const std::function<void()>& beforePush)
{
    jassert (beforePush != nullptr);
    if (beforePush)
        beforePush();

    undoStack.add (snapshot);

    // A push normally removes at most one entry; trimming every excess entry also
    // keeps the bound when a caller filled the stack some other way.
    const int excess = undoStack.size() - sample_map_limits::maxUndoHistory;
    if (excess > 0)
        undoStack.removeRange (0, excess);

    redoStack.clear();
}

AdjacentSelectionResult selectAdjacentRegion (const juce::Array<SampleMapRegion>& regions,
                                              const juce::Array<int>& shownLayerIds,
                                              int currentIndex,
                                              int dx,
                                              int dy,
                                              const sample_map_edit_operations::RegionCandidateFilter& isCandidate,
                                              const SelectRegionCallback& selectRegion)
{
    AdjacentSelectionResult result;
    int neighbour = -1;

    if (! sample_map_edit_operations::selectAdjacentRegion (regions, shownLayerIds, currentIndex,
                                                            dx, dy, isCandidate, neighbour))
        return result;

    // Read before the callback: the editor may change the region array while it selects.
    result.neighbourHasEditedClipPoints = regions.getReference (neighbour).clipPointsOverride.has_value();

    if (selectRegion)
    {
        selectRegion (neighbour, false, false);
        result.selected = true;
    }
    else
    {
        result.neighbourHasEditedClipPoints = false;
    }
    return result;
}
} // namespace sample_map_state_actions
