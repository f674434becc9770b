#include "samplemap/SampleMapView.h"
#include "samplemap/SampleMapSplitCommands.h"

// The page's answers to the menu bar and the application commands
// (SampleMapPageCommands): each forwards to the page's own operation.

namespace
{
// The active layer when it is positive and among the selected layers, else -1.
int activeSelectedLayer (const SampleMapView& page)
{
    const int active = page.getSelectedLayerId();
    return active > 0 && page.getSelectedLayerIds().contains (active) ? active : -1;
}
} // namespace

bool SampleMapView::canUndoStep() const { return canUndo(); }
bool SampleMapView::canRedoStep() const { return canRedo(); }
void SampleMapView::undoStep() { undo(); }
void SampleMapView::redoStep() { redo(); }

bool SampleMapView::canPasteClipboard() const { return canPasteRegions(); }
void SampleMapView::pasteClipboard() { pasteRegions(); }
void SampleMapView::copySelectedRegionsToClipboard() { copySelectedRegions(); }
void SampleMapView::cutSelectedRegionsToClipboard() { cutSelectedRegions(); }
void SampleMapView::removeSelectedRegions() { deleteSelectedRegion(); }
// Select All needs something to select; the page's regions are the map's regions.
bool SampleMapView::canSelectAllRegions() const { return ! getRegions().isEmpty(); }
void SampleMapView::selectAllRegions() { selectAllVisibleRegions(); }

int SampleMapView::primarySelectedRegion() const { return getPrimaryRegionIndex(); }

std::pair<std::int64_t, std::int64_t> SampleMapView::waveformTimeSelection() const
{
    const auto& interaction = preview->getWaveformMirror().interaction;
    return { interaction.timeSelectionStart, interaction.timeSelectionEnd };
}

corvane::samples_menu::Callbacks SampleMapView::samplesMenuActions()
{
    corvane::samples_menu::Callbacks menu;

    menu.onRemapUpSemitone = [this]
    { remapSelectedBySemitones (1); };
    menu.onRemapDownSemitone = [this]
    { remapSelectedBySemitones (-1); };
    menu.onRemapUpOctave = [this]
    { remapSelectedBySemitones (12); };
    menu.onRemapDownOctave = [this]
    { remapSelectedBySemitones (-12); };
    menu.onRemapVelocities = [this]
    { remapSelectedVelocities(); };
    menu.onVelocityCurve = [this]
    { curveSelectedVelocities(); };
    menu.onMirrorVelocities = [this]
    { mirrorSelectedVelocities(); };
    menu.onMirrorNotes = [this]
    { mirrorSelectedNotes(); };
    menu.onPivotOnCorner = [this]
    { pivotSelectedRegionsOnCorner(); };
    menu.onExtend = [this]
    { extendSelectedRegionsInternal (true, true); };
    menu.onExtendHorizontally = [this]
    { extendSelectedRegionsInternal (true, false); };
    menu.onExtendVertically = [this]
    { extendSelectedRegionsInternal (false, true); };
    menu.onOptimizeMapping = [this]
    { optimiseSelectedMapping(); };
    menu.onSetRootKeyToCentreNote = [this]
    { setRootKeyToCurrentCentreNote(); };
    menu.onRootKeyWidthOnly = [this]
    { collapseSelectedRegionsToRootKeyWidth(); };
    menu.onAutomapByMetadata = [this]
    { automapSelectedRegionsByMetadata(); };
    menu.onAutomapByPitchDetection = [this]
    { automapSelectedRegionsByPitchDetection(); };
    menu.onAutomapByFileName = [this]
    { promptAutomapSelectedRegionsByNoteName(); };
    menu.onAdvancedSynthesis = [this]
    {
        const auto selection = getSelectedRegionIndices();
        for (const auto index : selection)
            if (! juce::isPositiveAndBelow (index, document.getState().regions.size()))
                return;
        if (! selection.isEmpty())
            advancedSynthesis (selection);
    };

    // The three loop prompts, "Loop From Selection" and "Search Selection for Loop" on
    // the waveform mirror, and the loop commands on the current selection.
    menu.onAutoFindLoop = [this]
    {
        const auto selection = getSelectedRegionIndices();
        if (! selection.isEmpty())
            showAutoLoopPrompt ("Auto Find Loop", "Search", false, selection);
    };
    menu.onQuickSetLoop = [this]
    {
        const auto selection = getSelectedRegionIndices();
        if (! selection.isEmpty())
            showAutoLoopPrompt ("Quick Set Loop", "Set", true, selection);
    };
    menu.onOneCycleLoop = [this]
    { showCycleLoopPrompt(); };
    menu.onLoopFromSelection = [this]
    {
        const auto a = getWaveformMirror().interaction.timeSelectionStart, b = getWaveformMirror().interaction.timeSelectionEnd;
        if (getPrimaryRegionIndex() >= 0 && a >= 0 && b >= 0 && a != b && getWaveformMirror().createLoopFromTimeSelection())
            triggerAsyncUpdate();
    };
    menu.onSearchSelectionForLoop = [this]
    { searchPreviewSelectionForLoop(); };

    menu.onDoubleLoopLength = [this]
    { doubleLoopLengthForSelectedRegions(); };
    menu.onHalfLoopLength = [this]
    { halfLoopLengthForSelectedRegions(); };
    menu.onLoopEndMinusOneSample = [this]
    { setLoopEndMinusOneSampleForSelectedRegions(); };
    menu.onLoopEndPlusOneSample = [this]
    { setLoopEndPlusOneSampleForSelectedRegions(); };
    menu.onRemoveLoop = [this]
    { removeLoopForSelectedRegions(); };
    menu.onAddOptimizedCrossfade = [this]
    { addOptimizedCrossfadeForSelectedRegions(); };
    menu.onRemoveCrossfade = [this]
    { removeCrossfadeForSelectedRegions(); };
    menu.onSetStartToLoopStart = [this]
    { setStartToLoopStartForRegions (getSelectedRegionIndices()); };
    menu.onSetEndToLoopEnd = [this]
    { setEndToLoopEndForRegions (getSelectedRegionIndices()); };
    menu.onSplitAtTransients = [this]
    { sample_map_split_commands::promptSplitAtTransients (*this); };
    menu.onMapSplits = [this]
    { sample_map_split_commands::mapSelectedSplits (*this); };
    return menu;
}

int SampleMapView::activeLayer() const { return getSelectedLayerId(); }
juce::Array<int> SampleMapView::selectedLayers() const { return getSelectedLayerIds(); }
bool SampleMapView::layerClipboardFilled() const { return layerPanel.copiedLayer.has_value(); }
void SampleMapView::addNewLayer() { addLayer(); }

void SampleMapView::renameActiveLayer()
{
    if (const int id = activeSelectedLayer (*this); id > 0)
        layerPanel.beginRenameLayer (id);
}

void SampleMapView::duplicateActiveLayer()
{
    if (const int id = activeSelectedLayer (*this); id > 0)
        duplicateLayer (id);
}

void SampleMapView::copyActiveLayer()
{
    const int id = activeSelectedLayer (*this);
    for (const auto& item : layerPanel.items)
        if (id > 0 && item.id == id)
        {
            layerPanel.copiedLayer = item;
            if (layerPanel.onCopyLayer)
                layerPanel.onCopyLayer (item);
            return;
        }
}

// The panel's paste path: the copied item's layer, built with the defaults.
void SampleMapView::pasteCopiedLayer()
{
    if (layerPanel.copiedLayer.has_value() && layerPanel.onPasteLayer)
        layerPanel.onPasteLayer (*layerPanel.copiedLayer);
}

void SampleMapView::deleteSelectedLayers()
{
    if (! getSelectedLayerIds().isEmpty())
        deleteLayersInternal (getSelectedLayerIds());
}

void SampleMapView::mergeLayerSet (const juce::Array<int>& layerIds)
{
    if (layerIds.size() > 1)
        mergeLayers (layerIds);
}
