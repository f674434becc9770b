#pragma once

#include "samplemap/SampleMapLayerPanelListener.h"

class SampleMapView;

// The Sample Map page's answers to its layer panel: each report becomes the page's
// layer command of the same name (SampleMapLayerCommands). The page owns the panel
// and outlives this. Message thread only.
class SampleMapPageLayerActions final : public SampleMapLayerPanelListener
{
public:
    explicit SampleMapPageLayerActions (SampleMapView& owner) noexcept : page (owner) {}

    void layerSelectionChanged (const juce::Array<int>& layerIds, int activeLayerId) override;
    void layerPanelEmptyAreaClicked() override;
    void layerSoloChanged (int layerId, bool solo) override;
    void layerMuteChanged (int layerId, bool mute) override;
    void layerNoteOffTriggerChanged (int layerId, bool noteOffTrigger) override;
    void layerRenamed (int layerId, const juce::String& name) override;
    void layerAddRequested() override;
    void layerPasteRequested (const SampleMapLayerState& layer) override;
    void layerDeleteRequested (int layerId) override;
    void selectedLayersDeleteRequested() override;
    void layerDuplicateRequested (int layerId) override;
    void layersMergeRequested (const juce::Array<int>& layerIds) override;

private:
    SampleMapView& page;
};
