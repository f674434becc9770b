#include "samplemap/SampleMapContextMenuCommands.h"

#include "samplemap/SampleMapSplitCommands.h"
#include "samplemap/SampleMapView.h"

//==============================================================================
// The canvas context menu: a right-click on the canvas opens the Samples menu, its
// items enabled from the selection at the click and dispatched to the page's own
// operations. Each opening keeps its own copy of the selection in its completion, so
// a second menu opened before the first one's completion ran is never emptied or
// destroyed by it. Message thread only.

SampleMapContextMenuCommands::SampleMapContextMenuCommands (SampleMapView& ownerPage,
                                                            WaveformContextMenuLookAndFeel& lookAndFeel)
    : page (ownerPage), document (ownerPage.getDocument()), contextMenuLookAndFeel (lookAndFeel)
{
}

corvane::samples_menu::State SampleMapContextMenuCommands::computeContextMenuState (const juce::Array<int>& selection) const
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

corvane::samples_menu::Callbacks SampleMapContextMenuCommands::makeContextMenuCallbacks (const juce::Array<int>& selectionAtOpening)
{
    corvane::samples_menu::Callbacks callbacks;
    juce::WeakReference<SampleMapView> self (&page);
    // Each action runs only while the page exists (a menu result arrives asynchronously).
    const auto onPage = [self] (std::function<void (SampleMapView&)> action)
    {
        return [self, action = std::move (action)]
        {
            if (auto* livePage = self.get())
                action (*livePage);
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

void SampleMapContextMenuCommands::showContextMenu (juce::Point<int> screenPosition)
{
    const auto selection = document.getState().selectedRegionIndices;
    const auto callbacks = makeContextMenuCallbacks (selection);

    juce::WeakReference<SampleMapContextMenuCommands> self (this);
    sample_map_context_menu::show (
        canvasMenu, contextMenuLookAndFeel, page, screenPosition,
        computeContextMenuState (selection),
        [self, selection] (int itemId)
        {
            if (auto* commands = self.get())
                commands->handleContextMenuResult (itemId, selection);
        },
        &callbacks);
}

void SampleMapContextMenuCommands::handleContextMenuResult (int itemId, const juce::Array<int>& selectionAtOpening)
{
    corvane::samples_menu::invoke (itemId, makeContextMenuCallbacks (selectionAtOpening));
}
