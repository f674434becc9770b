#include "samplemap/SampleMapView.h"

#include "audio/AudioEngineInterface.h"
#include "model/SampleMapUndoOperations.h"

// Undo and redo of the page: two stacks of whole-editor snapshots, newest last. A push
// (pushUndoSnapshot) caps the undo stack at 100 and empties the redo stack; undo and
// redo move one snapshot between the stacks. Message thread only.

SampleMapUndoState SampleMapView::captureUndoSnapshot() const
{
    auto snapshot = sample_map_undo_operations::captureUndoState (regions, layers, layerSelections, instrumentEnvelope,
                                                                  instrumentVolumeDb, velocitySensitivityDb, drumsPercussionMode,
                                                                  selectedLayerId, selectedLayerIds, primaryRegionIndex,
                                                                  selectedRegionIndices);
    snapshot.perrowNativeLayerTemplates = perrowNativeLayerTemplates;
    snapshot.soundFontVelocityResponse = soundFontVelocityResponse;
    return snapshot;
}

bool SampleMapView::undo()
{
    if (undoStack.isEmpty())
        return false;

    pendingInstrumentUndo.reset();
    redoStack.add (captureUndoSnapshot());
    const auto state = undoStack.getLast();
    applyUndoState (state);
    undoStack.removeLast();
    requestMenuUpdate();
    return true;
}

bool SampleMapView::redo()
{
    if (redoStack.isEmpty())
        return false;

    pendingInstrumentUndo.reset();
    undoStack.add (captureUndoSnapshot());
    const auto state = redoStack.getLast();
    applyUndoState (state);
    redoStack.removeLast();
    requestMenuUpdate();
    return true;
}

void SampleMapView::clearUndoHistory()
{
    pendingInstrumentUndo.reset();
    instrumentGestureActive = false;
    undoStack.clear();
    redoStack.clear();
    requestMenuUpdate();
}

void SampleMapView::applyUndoState (const SampleMapUndoState& state)
{
    // The regions are replaced whole: the frozen stack layout must not be reused even
    // when the count and the selected layers are unchanged.
    noteRegionsReplaced();
    clearRegionBoundsAnimation();

    regions = state.regions;
    layers = state.layers;
    layerSelections = state.layerSelections;

    instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (state.instrumentVolumeDb);
    velocitySensitivityDb = std::isnan (state.velocitySensitivityDb) ? -60.0f
                                                                     : juce::jlimit (-60.0f, 0.0f, state.velocitySensitivityDb);
    drumsPercussionMode = state.drumsPercussionMode;

    selectedLayerId = state.selectedLayerId;
    selectedLayerIds = state.selectedLayerIds;
    primaryRegionIndex = state.primaryRegionIndex;
    selectedRegionIndices = state.selectedRegionIndices;

    notifyPrimarySelectionChanged (false);
    syncLayerPanel();
    syncRegionPropertiesPanel();

    noteRegionsReplaced();
    refreshStackFilterState();
    repaintCanvas();

    instrumentEnvelope = state.envelope.clamped();
    samplerEngine->instrumentVolumeDb.store (instrumentVolumeDb);
    samplerEngine->velocitySensitivityDb.store (velocitySensitivityDb);
    setSoundFontVelocityResponse (state.soundFontVelocityResponse);
    // The single-region preview plays at the instrument volume too.
    syncPreviewGain();

    syncInstrumentPanel();
    requestMenuUpdate();
    samplerEngine->applyInstrumentEnvelopeSettings (instrumentEnvelope);
    perrowNativeLayerTemplates = state.perrowNativeLayerTemplates;

    // The sampler plays the restored map (layers' solo, mute and note-off included).
    publishPlayableMap();
    loadMissingRegionAudio();
}
