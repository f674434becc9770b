/*
 * Carries one arrow-key step from search to selection: the edit operations find the neighbour, its
 * clip-point flag is noted, and the caller's callback does the selecting. The regions themselves
 * are only read here.
 */
#include "model/SampleMapStateActions.h"
#include "model/SampleMapRegionList.h"

namespace sample_map_state_actions
{
AdjacentSelectionResult selectAdjacentRegion (const SampleMapRegionList& regions,
                                              const juce::Array<int>& shownLayerIds,
                                              int currentIndex,
                                              int dx,
                                              int dy,
                                              const sample_map_edit_operations::RegionCandidateFilter& isCandidate,
                                              const SelectRegionCallback& selectRegion)
{
    AdjacentSelectionResult result;
    int neighbour = -1;

    // Without a neighbour the default result goes back and the callback is not called, so the
    // index -1 is never used.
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
        // With no callback nothing was selected, so the flag read above is withdrawn.
        result.neighbourHasEditedClipPoints = false;
    }
    return result;
}
} // namespace sample_map_state_actions
