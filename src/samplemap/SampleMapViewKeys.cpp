#include "samplemap/SampleMapView.h"

#include "model/SampleMapEditOperations.h"
#include "model/SampleMapSelectionOperations.h"
#include "samplemap/SampleMapEditCommandActions.h"

#include <iostream>

// The page's own keys (Delete and Backspace, the arrows, Space and Return), the arrow
// walk from region to region and "Select All". Message thread only; none of them
// records an undo step except the delete.

bool SampleMapView::keyPressed (const juce::KeyPress& key)
{
    sample_map_edit_command_actions::KeyCallbacks callbacks;
    callbacks.deleteSelection = [this] { return deleteSelectedRegion(); };
    callbacks.selectAdjacent = [this] (int dx, int dy) { return selectAdjacentRegion (dx, dy); };
    callbacks.forward = [this] (const juce::KeyPress& forwarded)
    {
        return onUnhandledKeyPress ? onUnhandledKeyPress (forwarded) : false;
    };
    return sample_map_edit_command_actions::handleKeyPressed (key, callbacks);
}

bool SampleMapView::selectAdjacentRegion (int dx, int dy)
{
    if (dx != 0 || dy != 0)
        lastArrowStep = { dx, dy };

    refreshStackFilterState();
    int found = -1;
    const bool ok = sample_map_edit_operations::selectAdjacentRegion (
        regions, selectedLayerIds, primaryRegionIndex, dx, dy,
        [this] (int index, const SampleMapRegion& region) { return isRegionVisibleInActiveStack (index, region); }, found);
    if (! ok || ! juce::isPositiveAndBelow (found, regions.size()))
        return false;

    sample_map_selection_operations::setPrimarySelection (selectedRegionIndices, primaryRegionIndex, found, false,
                                                          regions.size());
    notifyPrimarySelectionChanged (false);
    storeCurrentLayerSelection();
    repaintCanvas();
    requestMenuUpdate();
    return true;
}

void SampleMapView::selectAllVisibleRegions()
{
    refreshStackFilterState();

    juce::Array<int> selection;
    for (int i = 0; i < regions.size(); ++i)
        if (isRegionVisibleInActiveStack (i, regions.getReference (i)))
            selection.add (i);

    selectedRegionIndices = selection;
    if (! selectedRegionIndices.contains (primaryRegionIndex))
        primaryRegionIndex = selectedRegionIndices.isEmpty() ? -1 : selectedRegionIndices.getLast();

    storeCurrentLayerSelection();
    notifyPrimarySelectionChanged (false);
    stackLayoutDirty = true;
    refreshStackFilterState();
    repaintCanvas();
    requestMenuUpdate();

    // The process tests wait for this line (see Services::reportRegionCount).
    if (services.reportRegionCount)
        std::cout << "sample-map selected: " << selectedRegionIndices.size() << std::endl;
}
