/*
 * Turns what happens in the layer panel into changes of the page. Selection reports go to the
 * page's own selection setter, the rest to its layer commands. Nothing is stored here but the page
 * reference, so a report acts on the page as it stands on arrival.
 */
#include "samplemap/SampleMapPageLayerActions.h"

#include "samplemap/SampleMapView.h"

void SampleMapPageLayerActions::layerSelectionChanged (const juce::Array<int>& layerIds, int activeLayerId)
{
    page.setSelectedLayers (layerIds, activeLayerId);
}

void SampleMapPageLayerActions::layerPanelEmptyAreaClicked()
{
    // An empty list with -1 as the active id is how the page is told that no layer is selected.
    page.setSelectedLayers ({}, -1);
}

void SampleMapPageLayerActions::layerSoloChanged (int layerId, bool solo)
{
    page.getLayerCommands().setLayerSolo (layerId, solo);
}

void SampleMapPageLayerActions::layerMuteChanged (int layerId, bool mute)
{
    page.getLayerCommands().setLayerMute (layerId, mute);
}

void SampleMapPageLayerActions::layerNoteOffTriggerChanged (int layerId, bool noteOffTrigger)
{
    page.getLayerCommands().setLayerReleaseTrigger (layerId, noteOffTrigger);
}

void SampleMapPageLayerActions::layerRenamed (int layerId, const juce::String& name)
{
    page.getLayerCommands().renameLayer (layerId, name);
}

void SampleMapPageLayerActions::layerAddRequested()
{
    page.getLayerCommands().addLayer();
}

void SampleMapPageLayerActions::layerPasteRequested (const SampleMapLayerState& layer)
{
    page.getLayerCommands().pasteLayer (layer);
}

void SampleMapPageLayerActions::layerDeleteRequested (int layerId)
{
    // Deletes the reported layer whether or not it is selected, through the same list-taking
    // command as the deletion of a whole selection.
    page.getLayerCommands().deleteLayersInternal ({ layerId });
}

void SampleMapPageLayerActions::selectedLayersDeleteRequested()
{
    // With nothing selected the delete command is not called at all.
    if (! page.getSelectedLayerIds().isEmpty())
        page.getLayerCommands().deleteLayersInternal (page.getSelectedLayerIds());
}

void SampleMapPageLayerActions::layerDuplicateRequested (int layerId)
{
    page.getLayerCommands().duplicateLayer (layerId);
}

void SampleMapPageLayerActions::layersMergeRequested (const juce::Array<int>& layerIds)
{
    page.getLayerCommands().mergeLayers (layerIds);
}
