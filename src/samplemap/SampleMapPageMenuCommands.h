#pragma once

#include "samplemap/SampleMapPageCommands.h"

class SampleMapView;

// The page's answers to the menu bar and the application commands: each carries the
// command out with the page's own operation (its clipboard, layer, mapping and loop
// commands). The page owns it and hands it to the main component. Message thread only.
class SampleMapPageMenuCommands final : public SampleMapPageCommands
{
public:
    explicit SampleMapPageMenuCommands (SampleMapView& owner) : page (owner) {}

    bool canUndoStep() const override;
    bool canRedoStep() const override;
    void undoStep() override;
    void redoStep() override;
    bool canPasteClipboard() const override;
    void pasteClipboard() override;
    void copySelectedRegionsToClipboard() override;
    void cutSelectedRegionsToClipboard() override;
    void removeSelectedRegions() override;
    bool canSelectAllRegions() const override;
    void selectAllRegions() override;
    int primarySelectedRegion() const override;
    std::pair<std::int64_t, std::int64_t> waveformTimeSelection() const override;
    corvane::samples_menu::Callbacks samplesMenuActions() override;
    int activeLayer() const override;
    juce::Array<int> selectedLayers() const override;
    bool layerClipboardFilled() const override;
    void addNewLayer() override;
    void renameActiveLayer() override;
    void duplicateActiveLayer() override;
    void copyActiveLayer() override;
    void pasteCopiedLayer() override;
    void deleteSelectedLayers() override;
    void mergeLayerSet (const juce::Array<int>& layerIds) override;

private:
    SampleMapView& page;
};
