#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapLayerState.h"

#include <juce_core/juce_core.h>

class SampleMapView;

// The layer commands of the Sample Map page, as operations on its document, and the
// layer panel that shows them. The page owns this and outlives it. Message thread only.
class SampleMapLayerCommands
{
public:
    SampleMapLayerCommands (SampleMapView& page, SampleMapDocument& document) noexcept;

    // Sets the page's message prompt and has the layer panel report to the page.
    void initialiseLayerPanelCallbacks();

    // The layer panel shows the layers, the selected ids and the active layer.
    void syncLayerPanel();
    // Layer commands: each records one undo step before its first change; a command
    // that would change nothing (unknown ids, a flag set to its current value, a blank
    // or unchanged name, a refused merge) records none and keeps the redo history.
    void addLayer();
    void pasteLayer (SampleMapLayerState source);
    void duplicateLayer (int layerId);
    void deleteLayersInternal (const juce::Array<int>& layerIds);
    // Refuses with the "Merge Layers" message when regions of two different given
    // layers overlap in key and velocity.
    void mergeLayers (const juce::Array<int>& layerIds);
    void renameLayer (int layerId, const juce::String& name);
    void setLayerSolo (int layerId, bool value);
    void setLayerMute (int layerId, bool value);
    void setLayerReleaseTrigger (int layerId, bool value);

private:
    SampleMapView& page;
    SampleMapDocument& document;

    JUCE_DECLARE_NON_COPYABLE (SampleMapLayerCommands)
};
