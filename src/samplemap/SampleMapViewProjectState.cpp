#include "samplemap/SampleMapView.h"

#include "audio/AudioEngineInterface.h"
#include "import/CorvaneDerivedAudioServices.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapProjectStateIO.h"
#include "model/SampleMapRegionConversion.h"
#include "project/ProjectLayerAddition.h"

// The page's part of a project: what a save takes from the page, how a loaded or new
// project replaces the page's map, and how another project's layers are added to it.
// Message thread only.

SampleMapProjectState SampleMapView::captureProjectState() const
{
    SampleMapProjectState state;

    // Carried for the caller; the project file does not store these three.
    state.middleCStandard = middleCStandard;
    state.selectRegionWithMidi = selectRegionWithMidi;
    state.showRegionNames = showRegionNames;

    state.envelope = instrumentEnvelope.clamped();
    state.instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (instrumentVolumeDb);
    state.velocitySensitivityDb = std::isnan (velocitySensitivityDb) ? -60.0f : juce::jlimit (-60.0f, 0.0f, velocitySensitivityDb);
    state.soundFontVelocityResponse = soundFontVelocityResponse;
    state.drumsPercussionMode = drumsPercussionMode;

    state.selectedLayerId = selectedLayerId;
    state.selectedLayerIds = selectedLayerIds;
    state.selectedRegionIndex = primaryRegionIndex;
    state.selectedRegionIndices = selectedRegionIndices;

    state.regions.ensureStorageAllocated (regions.size());
    for (const auto& region : regions)
        state.regions.add (sample_map_region_conversion::toProjectState (region));
    state.layers = layers;

    // The canvas panel clamps the velocity window as it reports it.
    const auto view = canvasPanel.getViewState();
    state.visibleNotes = view.visibleNotes;
    state.viewPositionX = view.viewX;
    state.visibleLowVelocity = view.visibleLowVelocity;
    state.visibleHighVelocity = view.visibleHighVelocity;

    state.perrowNativeLayerTemplates = perrowNativeLayerTemplates;
    return state;
}

void SampleMapView::applyProjectState (const SampleMapProjectState& state)
{
    // The stack filter starts again at "all stacks"; nothing of the old map's frozen
    // layout may be reused.
    stackCacheValid = false;
    activeStack = 0;
    noteRegionsReplaced();
    clearRegionBoundsAnimation();
    pendingInstrumentUndo.reset();

    sample_map_project_state_io::apply (state, corvane::derived_audio_services::makeDefault(), instrumentEnvelope,
                                        instrumentVolumeDb, velocitySensitivityDb, drumsPercussionMode, layers,
                                        selectedLayerId, selectedLayerIds, regions, selectedRegionIndices,
                                        primaryRegionIndex);

    if (selectedLayerId > 0 && ! selectedLayerIds.contains (selectedLayerId))
        selectedLayerIds.add (selectedLayerId);

    // The remembered per-layer selections belonged to the old map.
    layerSelections.clearQuick();
    storeCurrentLayerSelection();

    // Keys 12..128, a window of at least 12 velocities inside 0..127, the view x
    // within the content: the panel clamps each value as it restores it.
    canvasPanel.restoreViewState ({ state.visibleNotes, state.viewPositionX, state.visibleLowVelocity,
                                    state.visibleHighVelocity });

    instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (instrumentVolumeDb);
    velocitySensitivityDb = juce::jlimit (-60.0f, 0.0f, velocitySensitivityDb);
    samplerEngine->instrumentVolumeDb.store (instrumentVolumeDb);
    samplerEngine->velocitySensitivityDb.store (velocitySensitivityDb);
    setSoundFontVelocityResponse (state.soundFontVelocityResponse);
    // The single-region preview plays at the instrument volume too.
    syncPreviewGain();

    // The project's velocity sensitivity becomes the remembered one.
    saveUiSettings();

    notifyPrimarySelectionChanged (false);

    markStackLayoutDirty();
    refreshStackFilterState();
    repaintCanvas();

    syncLayerPanel();
    syncRegionPropertiesPanel();
    requestMenuUpdate();

    perrowNativeLayerTemplates = state.perrowNativeLayerTemplates;

    instrumentEnvelope = state.envelope.clamped();
    syncInstrumentPanel();
    samplerEngine->applyInstrumentEnvelopeSettings (instrumentEnvelope);

    publishPlayableMap();
    loadMissingRegionAudio();
}

bool SampleMapView::importProjectStateLayers (const SampleMapProjectState& state, const juce::File&)
{
    // Only the loaded layers and regions are used; its instrument, selection and view
    // are discarded.
    SampleMapInstrumentEnvelopeSettings envelope;
    int volumeDb = 0, activeLayerId = -1, primaryIndex = -1;
    float sensitivityDb = 0.0f;
    bool drums = false;
    juce::Array<SampleMapLayerState> loadedLayers;
    juce::Array<int> shownLayerIds, selection;
    juce::Array<SampleMapRegion> loadedRegions;

    sample_map_project_state_io::apply (state, corvane::derived_audio_services::makeDefault(), envelope, volumeDb,
                                        sensitivityDb, drums, loadedLayers, activeLayerId, shownLayerIds, loadedRegions,
                                        selection, primaryIndex);

    if (loadedLayers.isEmpty() && loadedRegions.isEmpty())
        return false;

    juce::Array<int> regionLayerIds;
    for (const auto& region : loadedRegions)
        regionLayerIds.add (region.layerId);

    const auto plan = project_layer_addition::planProjectLayerAddition (layers, loadedLayers, regionLayerIds);

    // The whole addition is one undo step.
    pushUndoSnapshot();
    clearRegionBoundsAnimation();

    selectedLayerIds.clearQuick();
    selectedRegionIndices.clearQuick();

    for (const auto& layer : plan.newLayers)
    {
        layers.add (layer);
        selectedLayerIds.add (layer.id);
    }

    regions.ensureStorageAllocated (regions.size() + loadedRegions.size());
    for (int i = 0; i < loadedRegions.size(); ++i)
    {
        auto region = loadedRegions.getReference (i);
        region.layerId = plan.regionLayerIds[i];
        selectedRegionIndices.add (regions.size());
        regions.add (std::move (region));
    }

    selectedLayerId = selectedLayerIds.isEmpty() ? -1 : selectedLayerIds.getLast();
    primaryRegionIndex = selectedRegionIndices.isEmpty() ? -1 : selectedRegionIndices.getLast();
    activeStack = 0;

    notifyPrimarySelectionChanged (false);
    storeCurrentLayerSelection();
    noteRegionsReplaced();
    stackCacheValid = false;
    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (layerSelections, regions);
    refreshStackFilterState();
    repaintCanvas();
    syncLayerPanel();
    syncRegionPropertiesPanel();
    requestMenuUpdate();

    // The added regions' audio is read on the worker; the sampler plays them once it is there.
    publishPlayableMap();
    loadMissingRegionAudio();
    return true;
}
