/*
 * Carries menu and application commands over to the page's command objects for regions, mapping,
 * loops, splits and layers. Nothing is cached between calls: state queries read the page when
 * asked, and the Samples menu's actions read it when they run, not when the menu is built. Most
 * methods are plain forwards. The others first test the selection, the active layer or the layer
 * clipboard and do nothing when the test fails. Layer copy and paste go through the layer panel,
 * which holds the layer clipboard.
 */
#include "samplemap/SampleMapPageMenuCommands.h"

#include "samplemap/SampleMapSplitCommands.h"
#include "samplemap/SampleMapView.h"

namespace
{
// The active layer when it is positive and among the selected layers, else -1.
int activeSelectedLayer (const SampleMapView& page)
{
    // The active id may lie outside the selection, so both are asked. Active 3 with layers 1 and 2
    // selected gives -1; with 2 and 3 selected it gives 3. Callers test for an id above 0.
    const int active = page.getSelectedLayerId();
    return active > 0 && page.getSelectedLayerIds().contains (active) ? active : -1;
}
} // namespace

bool SampleMapPageMenuCommands::canUndoStep() const { return page.canUndo(); }
bool SampleMapPageMenuCommands::canRedoStep() const { return page.canRedo(); }
void SampleMapPageMenuCommands::undoStep() { page.undo(); }
void SampleMapPageMenuCommands::redoStep() { page.redo(); }

bool SampleMapPageMenuCommands::canPasteClipboard() const { return page.getRegionClipboardCommands().canPasteRegions(); }
void SampleMapPageMenuCommands::pasteClipboard() { page.getRegionClipboardCommands().pasteRegions(); }
void SampleMapPageMenuCommands::copySelectedRegionsToClipboard() { page.getRegionClipboardCommands().copySelectedRegions(); }
void SampleMapPageMenuCommands::cutSelectedRegionsToClipboard() { page.getRegionClipboardCommands().cutSelectedRegions(); }
void SampleMapPageMenuCommands::removeSelectedRegions() { page.getRegionClipboardCommands().deleteSelectedRegion(); }
// Select All needs something to select; the page's regions are the map's regions.
bool SampleMapPageMenuCommands::canSelectAllRegions() const { return ! page.getRegions().isEmpty(); }
void SampleMapPageMenuCommands::selectAllRegions() { page.getRegionClipboardCommands().selectAllVisibleRegions(); }

int SampleMapPageMenuCommands::primarySelectedRegion() const { return page.getPrimaryRegionIndex(); }

std::pair<std::int64_t, std::int64_t> SampleMapPageMenuCommands::waveformTimeSelection() const
{
    // The two values are passed on as the waveform mirror holds them: unset ends stay -1, and
    // start and end are not put in order here.
    const auto& interaction = page.getPreview().getWaveformMirror().interaction;
    return { interaction.timeSelectionStart, interaction.timeSelectionEnd };
}

corvane::samples_menu::Callbacks SampleMapPageMenuCommands::samplesMenuActions()
{
    // The actions capture only this object, so the returned struct must not be called after it is
    // gone. In return, one struct stays usable while the selection changes, since no selection is
    // captured.
    corvane::samples_menu::Callbacks menu;

    // The four remap items share one command and differ in the signed semitone count, an octave
    // being 12.
    menu.onRemapUpSemitone = [this]
    { page.getMappingCommands().remapSelectedBySemitones (1); };
    menu.onRemapDownSemitone = [this]
    { page.getMappingCommands().remapSelectedBySemitones (-1); };
    menu.onRemapUpOctave = [this]
    { page.getMappingCommands().remapSelectedBySemitones (12); };
    menu.onRemapDownOctave = [this]
    { page.getMappingCommands().remapSelectedBySemitones (-12); };
    menu.onRemapVelocities = [this]
    { page.getMappingCommands().remapSelectedVelocities(); };
    menu.onVelocityCurve = [this]
    { page.getMappingCommands().curveSelectedVelocities(); };
    menu.onMirrorVelocities = [this]
    { page.getMappingCommands().mirrorSelectedVelocities(); };
    menu.onMirrorNotes = [this]
    { page.getMappingCommands().mirrorSelectedNotes(); };
    menu.onPivotOnCorner = [this]
    { page.getMappingCommands().pivotSelectedRegionsOnCorner(); };
    // The first flag extends horizontally, the second vertically; the plain item sets both.
    menu.onExtend = [this]
    { page.getMappingCommands().extendSelectedRegionsInternal (true, true); };
    menu.onExtendHorizontally = [this]
    { page.getMappingCommands().extendSelectedRegionsInternal (true, false); };
    menu.onExtendVertically = [this]
    { page.getMappingCommands().extendSelectedRegionsInternal (false, true); };
    menu.onOptimizeMapping = [this]
    { page.getMappingCommands().optimiseSelectedMapping(); };
    menu.onSetRootKeyToCentreNote = [this]
    { page.getMappingCommands().setRootKeyToCurrentCentreNote(); };
    menu.onRootKeyWidthOnly = [this]
    { page.getMappingCommands().collapseSelectedRegionsToRootKeyWidth(); };
    menu.onAutomapByMetadata = [this]
    { page.getMappingCommands().automapSelectedRegionsByMetadata(); };
    menu.onAutomapByPitchDetection = [this]
    { page.getMappingCommands().automapSelectedRegionsByPitchDetection(); };
    menu.onAutomapByFileName = [this]
    { page.getMappingCommands().promptAutomapSelectedRegionsByNoteName(); };
    menu.onAdvancedSynthesis = [this]
    {
        // All indices are checked before anything starts, so one stale index cancels the whole run
        // instead of shrinking it. With 5 regions and the selection 1 and 5, index 5 is not below
        // 5 and nothing happens. An empty selection passes the loop untouched, hence the separate
        // test after it.
        const auto selection = page.getSelectedRegionIndices();
        for (const auto index : selection)
            if (! juce::isPositiveAndBelow (index, page.getDocument().getState().regions.size()))
                return;
        if (! selection.isEmpty())
            page.getMappingCommands().advancedSynthesis (selection);
    };

    // The three loop prompts, "Loop From Selection" and "Search Selection for Loop" on
    // the waveform mirror, and the loop commands on the current selection.
    menu.onAutoFindLoop = [this]
    {
        // This item and the quick one below open the same prompt with other texts and the opposite
        // flag. Both hand over a copy of the selection taken at the click, and open nothing when
        // it is empty.
        const auto selection = page.getSelectedRegionIndices();
        if (! selection.isEmpty())
            page.getLoopCommands().showAutoLoopPrompt ("Auto Find Loop", "Search", false, selection);
    };
    menu.onQuickSetLoop = [this]
    {
        const auto selection = page.getSelectedRegionIndices();
        if (! selection.isEmpty())
            page.getLoopCommands().showAutoLoopPrompt ("Quick Set Loop", "Set", true, selection);
    };
    menu.onOneCycleLoop = [this]
    { page.getLoopCommands().showCycleLoopPrompt(); };
    menu.onLoopFromSelection = [this]
    {
        // The mirror is asked to make the loop last, because that call does the work and must run
        // only once there is a primary region and a set, non-empty time range. Start and end both
        // at 4800 stop at the inequality test; 9000 to 2000 passes, as the order is not tested
        // here. The page's update is posted only if the mirror reports success.
        const auto a = page.getWaveformMirror().interaction.timeSelectionStart, b = page.getWaveformMirror().interaction.timeSelectionEnd;
        if (page.getPrimaryRegionIndex() >= 0 && a >= 0 && b >= 0 && a != b && page.getWaveformMirror().createLoopFromTimeSelection())
            page.triggerAsyncUpdate();
    };
    menu.onSearchSelectionForLoop = [this]
    { page.getLoopCommands().searchPreviewSelectionForLoop(); };

    menu.onDoubleLoopLength = [this]
    { page.getLoopCommands().doubleLoopLengthForSelectedRegions(); };
    menu.onHalfLoopLength = [this]
    { page.getLoopCommands().halfLoopLengthForSelectedRegions(); };
    menu.onLoopEndMinusOneSample = [this]
    { page.getLoopCommands().setLoopEndMinusOneSampleForSelectedRegions(); };
    menu.onLoopEndPlusOneSample = [this]
    { page.getLoopCommands().setLoopEndPlusOneSampleForSelectedRegions(); };
    menu.onRemoveLoop = [this]
    { page.getLoopCommands().removeLoopForSelectedRegions(); };
    menu.onAddOptimizedCrossfade = [this]
    { page.getLoopCommands().addOptimizedCrossfadeForSelectedRegions(); };
    menu.onRemoveCrossfade = [this]
    { page.getLoopCommands().removeCrossfadeForSelectedRegions(); };
    // This command and the next take the regions as an argument, so the selection is read here,
    // when the item is chosen.
    menu.onSetStartToLoopStart = [this]
    { page.getLoopCommands().setStartToLoopStartForRegions (page.getSelectedRegionIndices()); };
    menu.onSetEndToLoopEnd = [this]
    { page.getLoopCommands().setEndToLoopEndForRegions (page.getSelectedRegionIndices()); };
    menu.onSplitAtTransients = [this]
    { sample_map_split_commands::promptSplitAtTransients (page); };
    menu.onMapSplits = [this]
    { sample_map_split_commands::mapSelectedSplits (page); };
    return menu;
}

// Reports the active id even when it is not among the selected layers. A valid id here therefore
// does not mean that rename, duplicate or copy will act.
int SampleMapPageMenuCommands::activeLayer() const { return page.getSelectedLayerId(); }
juce::Array<int> SampleMapPageMenuCommands::selectedLayers() const { return page.getSelectedLayerIds(); }
bool SampleMapPageMenuCommands::layerClipboardFilled() const { return page.getLayerPanel().copiedLayer.has_value(); }
void SampleMapPageMenuCommands::addNewLayer() { page.getLayerCommands().addLayer(); }

void SampleMapPageMenuCommands::renameActiveLayer()
{
    // Only starts the renaming in the panel; no name is set here.
    if (const int id = activeSelectedLayer (page); id > 0)
        page.getLayerPanel().beginRenameLayer (id);
}

void SampleMapPageMenuCommands::duplicateActiveLayer()
{
    if (const int id = activeSelectedLayer (page); id > 0)
        page.getLayerCommands().duplicateLayer (id);
}

void SampleMapPageMenuCommands::copyActiveLayer()
{
    // The layer is looked up among the panel's items. If there is no active selected layer, or the
    // panel has no item for it, the clipboard keeps what it held.
    const int id = activeSelectedLayer (page);
    auto& panel = page.getLayerPanel();
    for (const auto& item : panel.items)
        if (id > 0 && item.id == id)
        {
            // The clipboard is filled before the callback, so code run by the callback already
            // finds the new layer in it.
            panel.copiedLayer = item;
            if (panel.onCopyLayer)
                panel.onCopyLayer (item);
            // Leaving at the first match also means the loop does not touch the panel's items
            // again after the callback has run.
            return;
        }
}

// The panel's paste path: the copied item's layer, built with the defaults.
void SampleMapPageMenuCommands::pasteCopiedLayer()
{
    // Needs both a copied layer and a paste handler. The clipboard is not emptied here, so the
    // same layer can be pasted again.
    auto& panel = page.getLayerPanel();
    if (panel.copiedLayer.has_value() && panel.onPasteLayer)
        panel.onPasteLayer (*panel.copiedLayer);
}

void SampleMapPageMenuCommands::deleteSelectedLayers()
{
    if (! page.getSelectedLayerIds().isEmpty())
        page.getLayerCommands().deleteLayersInternal (page.getSelectedLayerIds());
}

void SampleMapPageMenuCommands::mergeLayerSet (const juce::Array<int>& layerIds)
{
    // A single id or an empty list ends here, before the merge command is reached.
    if (layerIds.size() > 1)
        page.getLayerCommands().mergeLayers (layerIds);
}
