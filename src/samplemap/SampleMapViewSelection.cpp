#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapFileDrops.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapStateActions.h"
#include "model/SampleMapUndoOperations.h"
#include "samplemap/SampleMapEditCommandActions.h"
#include "samplemap/SampleMapSplitCommands.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/ComboBoxCaption.h"
#include "ui/SampleMapFileCommandActions.h"
#include "ui/SampleMapImportActions.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
// Whether the label shows its text at its font whole, neither squeezed nor cut.
bool showsWhole (const juce::Label& label)
{
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    return label.getText().isEmpty() || label.getFont().getStringWidthFloat (label.getText()) <= (float) area.getWidth();
}

// What the two property panels show, for the process tests (see
// Services::reportRegionCount): "name=text" for each shown row and box (a box by its
// caption, else by what it chooses), then the names of those whose text is cut.
juce::String describeShownProperties (const SampleMapRegionPropertiesPanel& column, const SampleMapRegionPropertiesPanel& strip)
{
    juce::StringArray shown, cut;
    for (const auto* panel : { &column, &strip })
    {
        for (const auto* row : panel->editorRows)
        {
            if (! row->isVisible())
                continue;
            const auto name = row->nameLabel.getText();
            shown.add (name + "=" + row->valueLabel.getText());
            if (! showsWhole (row->nameLabel) || ! showsWhole (row->valueLabel))
                cut.add (name);
        }
    }
    const std::pair<const juce::ComboBox*, const char*> boxes[] = {
        { &strip.loopModeBox, "Loop Mode" },
        { &strip.crossfadeCurveBox, "Crossfade Curve" },
        { &strip.hiCutCurveBox, "Hi-Cut Curve" },
        { &strip.channelModeBox, "Channels" },
        { &strip.normalizeModeBox, "Normalize Mode" },
    };
    for (const auto& [box, what] : boxes)
    {
        const auto caption = corvane::ui::combo_caption::of (*box);
        const auto name = caption.isNotEmpty() ? caption : juce::String (what);
        shown.add (name + "=" + box->getText());
        for (auto* child : box->getChildren())
            if (auto* label = dynamic_cast<const juce::Label*> (child); label != nullptr && ! showsWhole (*label))
                cut.add (name);
    }
    return shown.joinIntoString (" | ") + "; cut: " + (cut.isEmpty() ? juce::String ("none") : cut.joinIntoString (", "));
}
} // namespace

//==============================================================================
// Selection
void SampleMapView::notifyPrimarySelectionChanged (bool reload)
{
    regionPropertyCommits.syncRegionPropertiesPanel();

    if (document.getState().selectedRegionIndices.size() == 1 && juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size()))
    {
        const auto& region = document.getState().regions.getReference (document.getState().primaryRegionIndex);
        SampleMapPrimarySelectionPayload payload;
        payload.filePath = region.filePath;
        payload.sampleData = region.sampleData;
        payload.sampleRate = region.sampleRate;
        payload.clipPoints = region.clipPointsOverride.has_value() ? region.clipPointsOverride : region.sourceClipPoints;
        payload.reload = reload && region.filePath.isNotEmpty();
        if (onPrimarySelectionChanged)
            onPrimarySelectionChanged (payload);
    }
    else if (onPrimarySelectionCleared)
    {
        onPrimarySelectionCleared();
    }

    // The playhead line suits the new selection: where a running preview plays, or the
    // preview start kept inside the shown clip.
    preview->syncPreviewPlayheadAfterSelectionChange();

    // The primary region's pending split markers.
    preview->showPrimarySplitMarkers();

    // While the transient prompt is open its preview follows the primary region;
    // otherwise no transient preview stays on the view.
    sample_map_split_commands::refreshTransientPreviewForPrimary (*this);

    // The process tests read the selection and what the panels show from these lines.
    if (services.reportRegionCount)
    {
        const bool one = juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size());
        std::cout << "sample-map primary: " << (one ? document.getState().regions.getReference (document.getState().primaryRegionIndex).name : juce::String ("none"))
                  << "\nsample-map shows: " << describeShownProperties (regionPropertiesPanel, processPropertiesPanel)
                  << std::endl;
    }
}

void SampleMapView::setSelection (const juce::Array<int>& indices, bool reload)
{
    // Always a change: an unchanged or empty selection tells the owner too.
    document.commit (sample_map_document_operations::select (document, indices, reload));
}

void SampleMapView::setSelectedLayers (const juce::Array<int>& ids, int activeId)
{
    auto change = sample_map_document_operations::showLayers (document, ids, activeId);
    if (change.empty())
        return;

    // Other layers shown: the stack filter starts again at "All".
    stackFilter.showAllStacks();
    document.commit (std::move (change));
}

void SampleMapView::storeCurrentLayerSelection()
{
    // The remembered selection of the active layer is how the page looks at the map:
    // nobody is told.
    auto edit = document.beginEdit (false);
    sample_map_document_operations::storeLayerSelection (edit.state());
    edit.changed (SampleMapChange::selection);
    edit.quiet();
    document.commit (edit.finish());
}

//==============================================================================
// Stack filter
void SampleMapView::setActiveStack (int stack)
{
    stackFilter.showStack (stack);
    repaintCanvas();
    regionPropertyCommits.syncRegionPropertiesPanel();
    preview->publishPlayableMap();
    requestMenuUpdate();
}

//==============================================================================
// Undo
namespace
{
// Records the current state as an undo step under the gesture's rule (the first call
// within the gesture, every call outside one); the gesture's end keeps it. The step
// ends a glide that still runs (the page's observer hears of the recorded step).
void recordGestureStep (SampleMapDocument& document, SampleMapGesture kind)
{
    auto edit = document.beginGestureEdit (kind);
    edit.recordStep();
    edit.keepStepAtGestureEnd();
    document.commit (edit.finish());
}
} // namespace

void SampleMapView::takeRegionPropertyEditUndoSnapshot()
{
    recordGestureStep (document, SampleMapGesture::regionProperty);
}

void SampleMapView::takeWaveformClipEditUndoSnapshot()
{
    recordGestureStep (document, SampleMapGesture::waveformClip);
}

//==============================================================================
// Imports and drops
bool SampleMapView::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (sample_map_file_operations::isSupportedAudioFile (juce::File::createFileWithoutCheckingPath (path)))
            return true;
    return false;
}

void SampleMapView::filesDropped (const juce::StringArray& files, int, int)
{
    sample_map_file_command_actions::handleFilesDropped (
        files,
        [] (const juce::File& file)
        { return sample_map_file_operations::isSupportedAudioFile (file); },
        [this] (const juce::Array<juce::File>& audioFiles)
        { importAudioFiles (audioFiles); });
}

void SampleMapView::importAudioFiles (const juce::Array<juce::File>& files)
{
    juce::WeakReference<SampleMapView> self (this);
    sample_map_state_actions::importFiles (files, this, {},
                                           [self] (const juce::Array<SampleMapImportedSampleInfo>& samples, const juce::String& title)
                                           {
                                               if (self != nullptr)
                                                   self->importSampleInfos (samples, title);
                                           });
}

void SampleMapView::importSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos, const juce::String& title)
{
    juce::Component::SafePointer<juce::Component> context (this);
    document.commit (sample_map_document_operations::placeImportedSamples (
        document, infos, title,
        [context] (const juce::String& promptTitle, const juce::String& message)
        {
            corvane::ui::showCenteredMessagePrompt (context.getComponent(), promptTitle, message, "OK", 1.0f, {});
        }));
}

//==============================================================================
// The page's own keys (Delete and Backspace, the arrows, Space and Return), the arrow
// walk from region to region and "Select All". Message thread only; none of them
// records an undo step except the delete.

bool SampleMapView::keyPressed (const juce::KeyPress& key)
{
    sample_map_edit_command_actions::KeyCallbacks callbacks;
    callbacks.deleteSelection = [this]
    { return deleteSelectedRegion(); };
    callbacks.selectAdjacent = [this] (int dx, int dy)
    {
        lastArrowStep = { dx, dy };
        return selectAdjacentRegion (dx, dy);
    };
    callbacks.forward = [this] (const juce::KeyPress& forwarded)
    {
        // A held Space repeats its press at the keyboard's rate: only the first press
        // starts or stops the preview, the repeats until the key goes up are consumed.
        const bool space = forwarded.getKeyCode() == juce::KeyPress::spaceKey;
        if (space && previewKeyHeld)
            return true;
        const bool handled = onUnhandledKeyPress ? onUnhandledKeyPress (forwarded) : false;
        if (space)
            previewKeyHeld = handled;
        return handled;
    };
    return sample_map_edit_command_actions::handleKeyPressed (key, callbacks);
}

bool SampleMapView::selectAdjacentRegion (int dx, int dy)
{
    auto change = sample_map_document_operations::selectAdjacent (document, dx, dy, stackFilter.visibilityTest());
    if (change.empty())
        return false;
    document.commit (std::move (change));
    return true;
}

void SampleMapView::selectAllVisibleRegions()
{
    document.commit (sample_map_document_operations::selectAllShown (document, stackFilter.visibilityTest()));

    // The process tests wait for this line (see Services::reportRegionCount).
    if (services.reportRegionCount)
        std::cout << "sample-map selected: " << document.getState().selectedRegionIndices.size() << std::endl;
}

//==============================================================================
// Copy, Cut, Paste and Delete of regions, as operations on the page's document. The
// clipboard is the document's own array of region copies (their audio shared, not
// duplicated); the system clipboard is never used and the clipboard is neither undone
// nor saved. Message thread only.

namespace ops = sample_map_document_operations;

juce::Array<int> SampleMapView::getSelectedRegionsVisibleInActiveStack()
{
    const auto isVisible = stackFilter.visibilityTest();

    juce::Array<int> visible;
    std::vector<bool> taken ((size_t) document.getState().regions.size(), false);
    for (const auto index : document.getState().selectedRegionIndices)
        if (juce::isPositiveAndBelow (index, document.getState().regions.size()) && ! taken[(size_t) index] && isVisible (index, document.getState().regions.getReference (index)))
        {
            taken[(size_t) index] = true;
            visible.add (index);
        }
    return visible;
}

bool SampleMapView::canPasteRegions() const
{
    return document.getState().selectedLayerId > 0 && document.getState().selectedLayerIds.contains (document.getState().selectedLayerId) && ! document.getClipboard().isEmpty();
}

bool SampleMapView::copySelectedRegions()
{
    document.commit (ops::copyRegions (document, getSelectedRegionsVisibleInActiveStack()));
    return ! document.getClipboard().isEmpty();
}

bool SampleMapView::cutSelectedRegions()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return false;

    // The narrowing stays even when nothing is cut.
    const auto shown = getSelectedRegionsVisibleInActiveStack();
    document.commit (ops::narrowSelection (document, shown));
    if (shown.isEmpty())
        return false;

    // Copy and delete are one step.
    return removeSelectedRegions (true);
}

bool SampleMapView::pasteRegions()
{
    auto change = ops::pasteRegions (document);
    if (change.empty())
        return false;
    document.commit (std::move (change));
    return true;
}

bool SampleMapView::deleteSelectedRegion()
{
    document.commit (ops::narrowSelection (document, getSelectedRegionsVisibleInActiveStack()));
    if (document.getState().selectedRegionIndices.isEmpty())
        return false;
    return removeSelectedRegions (false);
}

bool SampleMapView::removeSelectedRegions (bool copyFirst)
{
    // A single deleted region hands the selection to its neighbour in the last arrow
    // direction (else to the right), so repeated deletes walk through the map; after
    // several, nothing stays selected. The owner hears the new primary region, which
    // moves or stops a running preview.
    const int followUp = ops::deleteFollowUp (document, lastArrowStep.x, lastArrowStep.y, stackFilter.visibilityTest());
    auto change = copyFirst ? ops::cutRegions (document, document.getState().selectedRegionIndices, followUp)
                            : ops::deleteSelectedRegions (document, followUp);
    if (change.empty())
        return false;

    document.commit (std::move (change));
    return true;
}

//==============================================================================
// The canvas context menu: a right-click on the canvas opens the Samples menu, its
// items enabled from the selection at the click and dispatched to the page's own
// operations. Each opening keeps its own copy of the selection in its completion, so
// a second menu opened before the first one's completion ran is never emptied or
// destroyed by it. Message thread only.

corvane::samples_menu::State SampleMapView::computeContextMenuState (const juce::Array<int>& selection) const
{
    const bool any = ! selection.isEmpty();
    bool anyLoop = false, allValid = any;
    for (const auto index : selection)
    {
        if (! juce::isPositiveAndBelow (index, document.getState().regions.size()))
        {
            allValid = false;
            continue;
        }
        anyLoop = anyLoop || regionHasLoop (document.getState().regions.getReference (index));
    }

    corvane::samples_menu::State state;
    state.mappingEnabled = any;
    state.automapEnabled = any;
    state.autoLoopEnabled = any;
    state.cycleLoopEnabled = any;
    // The two loop-from-selection items work on the waveform view's time selection:
    // they belong to the view's own menu, never to the canvas's.
    state.loopFromSelectionEnabled = false;
    state.searchSelectionEnabled = false;
    state.loopEditEnabled = anyLoop;
    state.crossfadeEnabled = anyLoop;
    state.splitAtTransientsEnabled = any;
    state.mapSplitsEnabled = juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size())
                             && ! document.getState().regions.getReference (document.getState().primaryRegionIndex).pendingSplitMarkers.isEmpty();
    state.advancedSynthesisEnabled = allValid;
    return state;
}

corvane::samples_menu::Callbacks SampleMapView::makeContextMenuCallbacks (const juce::Array<int>& selectionAtOpening)
{
    corvane::samples_menu::Callbacks callbacks;
    juce::WeakReference<SampleMapView> self (this);
    // Each action runs only while the page exists (a menu result arrives asynchronously).
    const auto onPage = [self] (std::function<void (SampleMapView&)> action)
    {
        return [self, action = std::move (action)]
        {
            if (auto* page = self.get())
                action (*page);
        };
    };

    // The mapping transforms on the page's selection; advanced synthesis on the
    // selection kept while the menu was open.
    callbacks.onAdvancedSynthesis = onPage ([selectionAtOpening] (SampleMapView& p)
                                            { p.getMappingCommands().advancedSynthesis (selectionAtOpening); });
    callbacks.onRemapUpSemitone = onPage ([] (SampleMapView& p)
                                          { p.getMappingCommands().remapSelectedBySemitones (1); });
    callbacks.onRemapDownSemitone = onPage ([] (SampleMapView& p)
                                            { p.getMappingCommands().remapSelectedBySemitones (-1); });
    callbacks.onRemapUpOctave = onPage ([] (SampleMapView& p)
                                        { p.getMappingCommands().remapSelectedBySemitones (12); });
    callbacks.onRemapDownOctave = onPage ([] (SampleMapView& p)
                                          { p.getMappingCommands().remapSelectedBySemitones (-12); });
    callbacks.onRemapVelocities = onPage ([] (SampleMapView& p)
                                          { p.getMappingCommands().remapSelectedVelocities(); });
    callbacks.onVelocityCurve = onPage ([] (SampleMapView& p)
                                        { p.getMappingCommands().curveSelectedVelocities(); });
    callbacks.onMirrorVelocities = onPage ([] (SampleMapView& p)
                                           { p.getMappingCommands().mirrorSelectedVelocities(); });
    callbacks.onMirrorNotes = onPage ([] (SampleMapView& p)
                                      { p.getMappingCommands().mirrorSelectedNotes(); });
    callbacks.onPivotOnCorner = onPage ([] (SampleMapView& p)
                                        { p.getMappingCommands().pivotSelectedRegionsOnCorner(); });
    callbacks.onExtend = onPage ([] (SampleMapView& p)
                                 { p.getMappingCommands().extendSelectedRegionsInternal (true, true); });
    callbacks.onExtendHorizontally = onPage ([] (SampleMapView& p)
                                             { p.getMappingCommands().extendSelectedRegionsInternal (true, false); });
    callbacks.onExtendVertically = onPage ([] (SampleMapView& p)
                                           { p.getMappingCommands().extendSelectedRegionsInternal (false, true); });
    callbacks.onOptimizeMapping = onPage ([] (SampleMapView& p)
                                          { p.getMappingCommands().optimiseSelectedMapping(); });
    callbacks.onSetRootKeyToCentreNote = onPage ([] (SampleMapView& p)
                                                 { p.getMappingCommands().setRootKeyToCurrentCentreNote(); });
    callbacks.onRootKeyWidthOnly = onPage ([] (SampleMapView& p)
                                           { p.getMappingCommands().collapseSelectedRegionsToRootKeyWidth(); });
    callbacks.onAutomapByMetadata = onPage ([] (SampleMapView& p)
                                            { p.getMappingCommands().automapSelectedRegionsByMetadata(); });
    callbacks.onAutomapByPitchDetection = onPage ([] (SampleMapView& p)
                                                  { p.getMappingCommands().automapSelectedRegionsByPitchDetection(); });
    callbacks.onAutomapByFileName = onPage ([] (SampleMapView& p)
                                            { p.getMappingCommands().promptAutomapSelectedRegionsByNoteName(); });
    callbacks.onSplitAtTransients = onPage ([] (SampleMapView& p)
                                            { sample_map_split_commands::promptSplitAtTransients (p); });
    callbacks.onMapSplits = onPage ([] (SampleMapView& p)
                                    { sample_map_split_commands::mapSelectedSplits (p); });

    // The loop prompts: the two auto-loop flows act on the regions selected when the
    // menu opened; the one-cycle prompt on the selection as it is.
    callbacks.onAutoFindLoop = onPage ([selectionAtOpening] (SampleMapView& p)
                                       {
        if (! selectionAtOpening.isEmpty())
            p.getLoopCommands().showAutoLoopPrompt ("Auto Find Loop", "Search", false, selectionAtOpening); });
    callbacks.onQuickSetLoop = onPage ([selectionAtOpening] (SampleMapView& p)
                                       {
        if (! selectionAtOpening.isEmpty())
            p.getLoopCommands().showAutoLoopPrompt ("Quick Set Loop", "Set", true, selectionAtOpening); });
    callbacks.onOneCycleLoop = onPage ([] (SampleMapView& p)
                                       { p.getLoopCommands().showCycleLoopPrompt(); });

    // The loop commands on the page's selection.
    callbacks.onDoubleLoopLength = onPage ([] (SampleMapView& p)
                                           { p.getLoopCommands().doubleLoopLengthForSelectedRegions(); });
    callbacks.onHalfLoopLength = onPage ([] (SampleMapView& p)
                                         { p.getLoopCommands().halfLoopLengthForSelectedRegions(); });
    callbacks.onLoopEndMinusOneSample = onPage ([] (SampleMapView& p)
                                                { p.getLoopCommands().setLoopEndMinusOneSampleForSelectedRegions(); });
    callbacks.onLoopEndPlusOneSample = onPage ([] (SampleMapView& p)
                                               { p.getLoopCommands().setLoopEndPlusOneSampleForSelectedRegions(); });
    callbacks.onRemoveLoop = onPage ([] (SampleMapView& p)
                                     { p.getLoopCommands().removeLoopForSelectedRegions(); });
    callbacks.onAddOptimizedCrossfade = onPage ([] (SampleMapView& p)
                                                { p.getLoopCommands().addOptimizedCrossfadeForSelectedRegions(); });
    callbacks.onRemoveCrossfade = onPage ([] (SampleMapView& p)
                                          { p.getLoopCommands().removeCrossfadeForSelectedRegions(); });
    // Start and end to the loop act on the regions selected when the menu opened.
    callbacks.onSetStartToLoopStart = onPage ([selectionAtOpening] (SampleMapView& p)
                                              { p.getLoopCommands().setStartToLoopStartForRegions (selectionAtOpening); });
    callbacks.onSetEndToLoopEnd = onPage ([selectionAtOpening] (SampleMapView& p)
                                          { p.getLoopCommands().setEndToLoopEndForRegions (selectionAtOpening); });
    return callbacks;
}

void SampleMapView::showContextMenu (juce::Point<int> screenPosition)
{
    const auto selection = document.getState().selectedRegionIndices;
    const auto callbacks = makeContextMenuCallbacks (selection);

    juce::WeakReference<SampleMapView> self (this);
    sample_map_context_menu::show (
        canvasMenu, contextMenuLookAndFeel, *this, screenPosition,
        computeContextMenuState (selection),
        [self, selection] (int itemId)
        {
            if (auto* page = self.get())
                page->handleContextMenuResult (itemId, selection);
        },
        &callbacks);
}

void SampleMapView::handleContextMenuResult (int itemId, const juce::Array<int>& selectionAtOpening)
{
    corvane::samples_menu::invoke (itemId, makeContextMenuCallbacks (selectionAtOpening));
}
