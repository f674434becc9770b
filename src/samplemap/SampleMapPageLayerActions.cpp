#include "samplemap/SampleMapPageLayerActions.h"

#include "samplemap/SampleMapView.h"

void SampleMapPageLayerActions::layerSelectionChanged (const juce::Array<int>& layerIds, int activeLayerId)
{
    page.setSelectedLayers (layerIds, activeLayerId);
}

void SampleMapPageLayerActions::layerPanelEmptyAreaClicked()
{
    page.setSelectedLayers ({}, -1);
}

void SampleMapPageLayerActions::layerSoloChanged (int layerId, bool solo)
{
    page.setLayerSolo (layerId, solo);
}

void SampleMapPageLayerActions::layerMuteChanged (int layerId, bool mute)
{
    page.setLayerMute (layerId, mute);
}

void SampleMapPageLayerActions::layerNoteOffTriggerChanged (int layerId, bool noteOffTrigger)
{
    page.setLayerReleaseTrigger (layerId, noteOffTrigger);
}

void SampleMapPageLayerActions::layerRenamed (int layerId, const juce::String& name)
{
    page.renameLayer (layerId, name);
}

void SampleMapPageLayerActions::layerAddRequested()
{
    page.addLayer();
}

void SampleMapPageLayerActions::layerPasteRequested (const SampleMapLayerState& layer)
{
    page.pasteLayer (layer);
}

void SampleMapPageLayerActions::layerDeleteRequested (int layerId)
{
    page.deleteLayersInternal ({ layerId });
}

void SampleMapPageLayerActions::selectedLayersDeleteRequested()
{
    if (! page.getSelectedLayerIds().isEmpty())
        page.deleteLayersInternal (page.getSelectedLayerIds());
}

void SampleMapPageLayerActions::layerDuplicateRequested (int layerId)
{
    page.duplicateLayer (layerId);
}

void SampleMapPageLayerActions::layersMergeRequested (const juce::Array<int>& layerIds)
{
    page.mergeLayers (layerIds);
}
