#pragma once

#include "model/SampleMapLayerState.h"

#include <juce_core/juce_core.h>

// What the layer panel reports to the page that shows it: one call for each thing the
// user did, named after it. Layer ids are the map's layer ids. Message thread only.
class SampleMapLayerPanelListener
{
public:
    virtual ~SampleMapLayerPanelListener() = default;

    // The rows chosen (ids, in panel order) and the one of them that is active.
    virtual void layerSelectionChanged (const juce::Array<int>& layerIds, int activeLayerId) = 0;
    // A click below the last row.
    virtual void layerPanelEmptyAreaClicked() = 0;
    virtual void layerSoloChanged (int layerId, bool solo) = 0;
    virtual void layerMuteChanged (int layerId, bool mute) = 0;
    virtual void layerNoteOffTriggerChanged (int layerId, bool noteOffTrigger) = 0;
    virtual void layerRenamed (int layerId, const juce::String& name) = 0;
    virtual void layerAddRequested() = 0;
    // The copied row, as a layer with the defaults and the row's id, name and flags.
    virtual void layerPasteRequested (const SampleMapLayerState& layer) = 0;
    virtual void layerDeleteRequested (int layerId) = 0;
    virtual void selectedLayersDeleteRequested() = 0;
    virtual void layerDuplicateRequested (int layerId) = 0;
    virtual void layersMergeRequested (const juce::Array<int>& layerIds) = 0;
};
