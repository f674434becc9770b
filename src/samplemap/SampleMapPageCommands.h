#pragma once

#include "ui/CorvaneSamplesMenu.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>

// What the menu bar and the application commands run on the Sample Map page: the
// Edit menu's undo, redo and region clipboard, Select All, the Layers menu, the
// Samples menu's items and the state their enabling reads. The page implements it
// (SampleMapView.cpp); the main component holds a pointer to it, and while
// it has none every one of these commands and items stays disabled.
//
// The callers check that the page is shown and that the command's rule holds; the
// implementation carries the command out on the page as it is. Message thread only.
class SampleMapPageCommands
{
public:
    virtual ~SampleMapPageCommands() = default;

    // Undo and redo: whether the history holds a step, and the step.
    virtual bool canUndoStep() const = 0;
    virtual bool canRedoStep() const = 0;
    virtual void undoStep() = 0;
    virtual void redoStep() = 0;

    // The region clipboard and the selection.
    virtual bool canPasteClipboard() const = 0;
    virtual void pasteClipboard() = 0;
    virtual void copySelectedRegionsToClipboard() = 0;
    virtual void cutSelectedRegionsToClipboard() = 0;
    virtual void removeSelectedRegions() = 0;
    // Select All needs a region to select.
    virtual bool canSelectAllRegions() const = 0;
    virtual void selectAllRegions() = 0;

    // The primary selected region's index, -1 when none.
    virtual int primarySelectedRegion() const = 0;
    // The waveform view's time selection (start, end) in frames, each -1 when unset.
    virtual std::pair<std::int64_t, std::int64_t> waveformTimeSelection() const = 0;

    // The Samples menu's items as the page carries them out from the menu bar and
    // the command table. An item the page does not carry out from there has an empty
    // action, and the menu shows it disabled.
    virtual corvane::samples_menu::Callbacks samplesMenuActions() = 0;

    // Layers: the active layer id (-1 when none), the selected layer ids, whether the
    // layer clipboard holds a layer.
    virtual int activeLayer() const = 0;
    virtual juce::Array<int> selectedLayers() const = 0;
    virtual bool layerClipboardFilled() const = 0;
    virtual void addNewLayer() = 0;
    // Rename, duplicate and copy act on the active layer when it is among the selected
    // ones, else do nothing.
    virtual void renameActiveLayer() = 0;
    virtual void duplicateActiveLayer() = 0;
    virtual void copyActiveLayer() = 0;
    // Pastes the clipboard's layer through the layer panel's paste action.
    virtual void pasteCopiedLayer() = 0;
    virtual void deleteSelectedLayers() = 0;
    // Merges the layers; nothing for fewer than two.
    virtual void mergeLayerSet (const juce::Array<int>& layerIds) = 0;
};
