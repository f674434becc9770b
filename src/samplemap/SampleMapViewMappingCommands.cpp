#include "samplemap/SampleMapView.h"

#include "transforms/SampleMapRemapOperations.h"

// The frame every mapping command runs through: capture the regions' old places, one
// undo step, the mutation, then either take the step back (nothing changed) or let the
// captured regions glide to their new places for 220 ms and refresh everything that
// shows the map. Message thread only.

bool SampleMapView::runMappingCommand (const juce::Array<int>& captureList, const MappingMutation& mutate,
                                       const std::function<void()>& unchanged)
{
    if (captureList.isEmpty() || ! mutate)
        return false;

    auto animation = sample_map_region_animation::capture (captureList, regions, 220.0);
    // The push ends a glide that still runs: its regions jump to their places.
    pushUndoSnapshot();

    if (! mutate (regions))
    {
        if (unchanged)
            unchanged();
        return false;
    }

    beginRegionBoundsAnimation (std::move (animation));
    storeCurrentLayerSelection();
    notifyPrimarySelectionChanged (false);
    stackLayoutDirty = true;
    refreshStackFilterState();
    repaintCanvas();
    syncRegionPropertiesPanel();
    requestMenuUpdate();
    publishPlayableMap();
    return true;
}

void SampleMapView::dropNewestUndoSnapshot()
{
    if (! undoStack.isEmpty())
        undoStack.removeLast();
}

bool SampleMapView::remapSelectedBySemitones (int semitones)
{
    const auto selection = selectedRegionIndices;
    return runMappingCommand (
        selection,
        [selection, semitones] (juce::Array<SampleMapRegion>& live)
        {
            return sample_map_remap_operations::remapSelectionBySemitones (selection, live, semitones);
        },
        [this] { dropNewestUndoSnapshot(); });
}
