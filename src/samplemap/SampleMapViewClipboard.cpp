#include "samplemap/SampleMapView.h"

#include "audio/AudioEngineInterface.h"
#include "audio/SampleAudioSource.h"
#include "model/SampleMapEditOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"

#include <algorithm>
#include <functional>

// Copy, Cut, Paste and Delete of regions. The clipboard is the page's own array of
// region copies (their audio shared, not duplicated); the system clipboard is never
// used and the clipboard is neither undone nor saved. Message thread only.

namespace
{
// The selection narrowed to `visible`: the primary stays when it is still selected,
// else it is the last selected index, else -1.
void narrowSelection (juce::Array<int>& selection, int& primary, const juce::Array<int>& visible)
{
    selection = visible;
    if (! selection.contains (primary))
        primary = selection.isEmpty() ? -1 : selection.getLast();
}
} // namespace

juce::Array<int> SampleMapView::getSelectedRegionsVisibleInActiveStack()
{
    refreshStackFilterState();

    juce::Array<int> visible;
    for (const auto index : selectedRegionIndices)
        if (juce::isPositiveAndBelow (index, regions.size()) && isRegionVisibleInActiveStack (index, regions.getReference (index)))
            visible.addIfNotAlreadyThere (index);
    return visible;
}

bool SampleMapView::canPasteRegions() const
{
    return selectedLayerId > 0 && selectedLayerIds.contains (selectedLayerId) && ! regionClipboard.isEmpty();
}

bool SampleMapView::copySelectedRegions()
{
    const auto visible = getSelectedRegionsVisibleInActiveStack();
    regionClipboard.clearQuick();
    for (const auto index : visible)
        regionClipboard.add (regions.getReference (index));

    requestMenuUpdate();
    return ! regionClipboard.isEmpty();
}

bool SampleMapView::cutSelectedRegions()
{
    if (selectedRegionIndices.isEmpty())
        return false;

    // The narrowing stays even when nothing is cut.
    narrowSelection (selectedRegionIndices, primaryRegionIndex, getSelectedRegionsVisibleInActiveStack());
    storeCurrentLayerSelection();
    if (selectedRegionIndices.isEmpty())
        return false;

    // Copy records no undo step: the delete's step is the whole cut.
    if (! copySelectedRegions())
        return false;
    return deleteSelectedRegion();
}

bool SampleMapView::pasteRegions()
{
    const int layerId = selectedLayerId;
    if (layerId <= 0 || regionClipboard.isEmpty())
        return false;

    pushUndoSnapshot();
    selectedRegionIndices.clearQuick();
    primaryRegionIndex = -1;

    // The copies keep every key, velocity and clip point: in the same layer they lie
    // exactly on their originals.
    const int first = regions.size();
    for (auto copy : regionClipboard)
    {
        copy.layerId = layerId;
        regions.add (std::move (copy));
    }
    for (int i = first; i < regions.size(); ++i)
        selectedRegionIndices.add (i);
    primaryRegionIndex = regions.size() - 1;

    storeCurrentLayerSelection();
    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (layerSelections, regions);
    noteRegionsReplaced();

    notifyPrimarySelectionChanged (false);
    refreshStackFilterState();
    repaintCanvas();
    syncLayerPanel();
    syncRegionPropertiesPanel();
    requestMenuUpdate();
    publishPlayableMap();
    return true;
}

bool SampleMapView::deleteSelectedRegion()
{
    narrowSelection (selectedRegionIndices, primaryRegionIndex, getSelectedRegionsVisibleInActiveStack());
    storeCurrentLayerSelection();
    if (selectedRegionIndices.isEmpty())
        return false;

    auto* previewSource = previewEngine != nullptr ? previewEngine->getPreviewSource() : nullptr;
    const bool previewWasPlaying = previewSource != nullptr && previewSource->isPlaying();
    const int previewModeBefore = previewMode;

    // The follow-up region, as an index before the removal: the neighbour in the last
    // arrow direction, else the nearest region to the right.
    int followUp = -1;
    if (selectedRegionIndices.size() == 1 && juce::isPositiveAndBelow (primaryRegionIndex, regions.size()))
    {
        const sample_map_edit_operations::RegionCandidateFilter visibleOnly = [this] (int index, const SampleMapRegion& region)
        {
            return isRegionVisibleInActiveStack (index, region);
        };
        if (lastArrowStep != juce::Point<int>())
            sample_map_edit_operations::selectAdjacentRegion (regions, selectedLayerIds, primaryRegionIndex, lastArrowStep.x,
                                                              lastArrowStep.y, visibleOnly, followUp);
        if (followUp < 0)
            sample_map_edit_operations::selectAdjacentRegion (regions, selectedLayerIds, primaryRegionIndex, 1, 0,
                                                              visibleOnly, followUp);
        // After the removal the regions above the deleted one move down by one.
        if (followUp >= 0 && primaryRegionIndex < followUp)
            --followUp;
    }

    stackLayoutDirty = true;
    pushUndoSnapshot();

    auto doomed = selectedRegionIndices;
    std::sort (doomed.begin(), doomed.end(), std::greater<int>());
    for (const auto index : doomed)
        if (juce::isPositiveAndBelow (index, regions.size()))
            regions.remove (index);

    selectedRegionIndices.clearQuick();
    primaryRegionIndex = -1;
    if (juce::isPositiveAndBelow (followUp, regions.size()))
    {
        selectedRegionIndices.add (followUp);
        primaryRegionIndex = followUp;
    }

    storeCurrentLayerSelection();
    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (layerSelections, regions);
    noteRegionsReplaced();

    // The neighbour takes over the running preview where it is (see the restart below).
    skipPlayheadSyncOnce = primaryRegionIndex >= 0;
    notifyPrimarySelectionChanged (false);
    refreshStackFilterState();
    repaintCanvas();
    requestMenuUpdate();
    publishPlayableMap();

    // A preview that the removal stopped starts again on what the mirror now holds; a
    // preview that still plays is moved to the new region by the owner's selection handling.
    // It starts from the sample start (mode 2: the loop start, which the start rule picks).
    if (previewWasPlaying && ! previewSource->isPlaying())
    {
        previewPlayheadFrame = waveformMirror.clipPoints.sampleStart;
        startPreviewPlayback (*previewEngine, previewModeBefore);
    }
    return true;
}
