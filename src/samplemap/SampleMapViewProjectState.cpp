#include "samplemap/SampleMapView.h"

#include "audio/AudioEngineInterface.h"
#include "document/SampleMapDocumentOperations.h"
#include "import/CorvaneDerivedAudioServices.h"
#include "model/ParallelChunks.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapProjectStateIO.h"
#include "model/SampleMapRegionConversion.h"
#include "project/ProjectLayerAddition.h"
#include "synthesis/CorvaneAdvancedSynthesis.h"
#include "samplemap/SampleMapReachableFiles.h"

namespace
{
// The importers' services, with advanced synthesis to make a missing neighbour again.
SampleMapDerivedAudioServices derivedAudioServices()
{
    auto services = corvane::derived_audio_services::makeDefault();
    corvane::advanced_synthesis::installProjectSynthesis (services);
    return services;
}
} // namespace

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

    state.envelope = document.getState().envelope.clamped();
    state.instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (document.getState().instrumentVolumeDb);
    state.velocitySensitivityDb = std::isnan (document.getState().velocitySensitivityDb) ? -60.0f : juce::jlimit (-60.0f, 0.0f, document.getState().velocitySensitivityDb);
    state.soundFontVelocityResponse = document.getState().soundFontVelocityResponse;
    state.drumsPercussionMode = document.getState().drumsPercussionMode;

    state.selectedLayerId = document.getState().selectedLayerId;
    state.selectedLayerIds = document.getState().selectedLayerIds;
    state.selectedRegionIndex = document.getState().primaryRegionIndex;
    state.selectedRegionIndices = document.getState().selectedRegionIndices;

    // Each region on its own, so a large map is converted on every core.
    state.regions.resize (document.getState().regions.size());
    parallel_chunks::run (document.getState().regions.size(), 2000, [&] (int begin, int end)
                          {
        for (int i = begin; i < end; ++i)
            state.regions.getReference (i) = sample_map_region_conversion::toProjectState (document.getState().regions.getReference (i)); });
    state.layers = document.getState().layers;

    // The canvas panel clamps the velocity window as it reports it.
    const auto view = canvasPanel.getViewState();
    state.visibleNotes = view.visibleNotes;
    state.viewPositionX = view.viewX;
    state.visibleLowVelocity = view.visibleLowVelocity;
    state.visibleHighVelocity = view.visibleHighVelocity;

    state.perrowNativeLayerTemplates = document.getState().perrowNativeLayerTemplates;
    return state;
}

void SampleMapView::applyProjectState (const SampleMapProjectState& state)
{
    // The project's history is its owner's business.
    applyProjectStateEdit (state, false);
}

void SampleMapView::applyProjectStateAsUndoStep (const SampleMapProjectState& state)
{
    applyProjectStateEdit (state, true);
}

void SampleMapView::applyProjectStateEdit (const SampleMapProjectState& state, bool undoable)
{
    // The stack filter starts again at "all stacks"; nothing of the old map's frozen
    // layout may be reused.
    stackFilter.reset();
    animations.clearRegionBoundsAnimation();

    // The whole map is replaced, in one undo step when asked for; an instrument gesture
    // still running must not record a step of the old map.
    auto edit = document.beginEdit (undoable);
    edit.forgetPendingInstrumentStep();
    auto& s = edit.state();
    sample_map_project_state_io::apply (state, derivedAudioServices(), s);

    if (s.selectedLayerId > 0 && ! s.selectedLayerIds.contains (s.selectedLayerId))
        s.selectedLayerIds.add (s.selectedLayerId);

    // The remembered per-layer selections belonged to the old map.
    s.layerSelections.clearQuick();
    sample_map_document_operations::storeLayerSelection (s);

    s.instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (s.instrumentVolumeDb);
    s.velocitySensitivityDb = sample_map_limits::velocitySensitivityDb.clamp (s.velocitySensitivityDb);
    s.soundFontVelocityResponse = state.soundFontVelocityResponse;
    s.perrowNativeLayerTemplates = state.perrowNativeLayerTemplates;
    s.envelope = state.envelope.clamped();
    edit.changed (SampleMapChange::wholeMap);

    // Keys 12..128, a window of at least 12 velocities inside 0..127, the view x
    // within the content: the panel clamps each value as it restores it.
    canvasPanel.restoreViewState ({ state.visibleNotes, state.viewPositionX, state.visibleLowVelocity,
                                    state.visibleHighVelocity });

    // The project's velocity sensitivity becomes the remembered one.
    saveUiSettings();

    document.commit (edit.finish());
}

juce::Array<juce::File> SampleMapView::getFilesOfHistory() const
{
    return sample_map_reachable_files::outsideTheMap (document);
}

void SampleMapView::holdChangesToProjectLimits()
{
    SampleMapDocument::SizeLimit limit;
    limit.refusal = [this] (const SampleMapUndoState& before, const SampleMapUndoState& after, const SampleMapChange& change)
    {
        // Values of named regions changed alone: counted on those regions when nothing grew.
        if (change.regionsNamed())
        {
            std::vector<int> changed;
            changed.reserve (change.changedRegions.size());
            for (const auto& place : change.changedRegions)
                changed.push_back (place.index);
            if (project_size_limits::growsNothing (before, after, changed))
                return juce::String();
        }
        const auto outside = projectSizeOutsideMap ? projectSizeOutsideMap() : project_size_limits::sizeOutsideMap ({});
        return project_size_limits::refusalToGrow (outside + project_size_limits::sizeOf (before),
                                                   outside + project_size_limits::sizeOf (after));
    };
    limit.refused = [this] (const juce::String& sentence)
    {
        if (showMessage)
            showMessage ("Sample Map", sentence);
    };
    document.setSizeLimit (std::move (limit));
}

juce::String SampleMapView::refusalToAdd (const project_size_limits::Addition& addition) const
{
    return refusalToAddMapOfSize (project_size_limits::sizeAfter (document.getState(), addition));
}

juce::String SampleMapView::refusalToAddMapOfSize (const project_size_limits::Size& mapAfter) const
{
    const auto outside = projectSizeOutsideMap ? projectSizeOutsideMap() : project_size_limits::sizeOutsideMap ({});
    return project_size_limits::refusalToAdd (outside + mapAfter);
}

namespace
{
// As importProjectStateLayers adds a converted project: every layer (or one for regions
// without one) and every region as the map holds it, all selected afterwards.
project_size_limits::Addition additionOf (const SampleMapUndoState& loaded)
{
    project_size_limits::Addition addition;
    addition.layersAdded = loaded.layers.isEmpty() && ! loaded.regions.isEmpty() ? 1 : loaded.layers.size();
    addition.layersSelected = addition.layersAdded;
    addition.regionsAdded = loaded.regions.size();
    for (const auto& region : loaded.regions)
        addition.regionElementsAdded += project_size_limits::elementsOf (region);
    return addition;
}
} // namespace

juce::String SampleMapView::refusalToAddProjectLayers (const SampleMapProjectState& state) const
{
    // Counted on the regions as the map would hold them (and save them).
    SampleMapUndoState loaded;
    sample_map_project_state_io::apply (state, derivedAudioServices(), loaded);
    return refusalToAdd (additionOf (loaded));
}

bool SampleMapView::importProjectStateLayers (const SampleMapProjectState& state, const juce::File&)
{
    // Only the loaded layers and regions are used; its instrument, selection and view
    // are discarded.
    SampleMapUndoState loaded;
    sample_map_project_state_io::apply (state, derivedAudioServices(), loaded);
    auto& loadedLayers = loaded.layers;
    auto& loadedRegions = loaded.regions;

    if (loadedLayers.isEmpty() && loadedRegions.isEmpty())
        return false;

    // Nothing of a project that would leave this one past a limit is added.
    if (refusalToAdd (additionOf (loaded)).isNotEmpty())
        return false;

    juce::Array<int> regionLayerIds;
    for (const auto& region : loadedRegions)
        regionLayerIds.add (region.layerId);

    const auto plan = project_layer_addition::planProjectLayerAddition (document.getState().layers, loadedLayers, regionLayerIds);

    // The whole addition is one undo step.
    auto edit = document.beginEdit();
    auto& s = edit.state();
    s.selectedLayerIds.clearQuick();
    s.selectedRegionIndices.clearQuick();

    for (const auto& layer : plan.newLayers)
    {
        s.layers.add (layer);
        s.selectedLayerIds.add (layer.id);
    }

    s.regions.ensureStorageAllocated (s.regions.size() + loadedRegions.size());
    for (int i = 0; i < loadedRegions.size(); ++i)
    {
        auto region = loadedRegions.getReference (i);
        region.layerId = plan.regionLayerIds[i];
        s.selectedRegionIndices.add (s.regions.size());
        s.regions.add (std::move (region));
    }

    s.selectedLayerId = s.selectedLayerIds.isEmpty() ? -1 : s.selectedLayerIds.getLast();
    s.primaryRegionIndex = s.selectedRegionIndices.isEmpty() ? -1 : s.selectedRegionIndices.getLast();
    sample_map_document_operations::storeLayerSelection (s);
    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (s.layerSelections, s.regions);

    // The added regions' audio is read on the worker; the sampler plays them once it is there.
    edit.changed (SampleMapChange::regionSet | SampleMapChange::layers | SampleMapChange::selection
                  | SampleMapChange::regionAudio);

    stackFilter.reset();
    document.commit (edit.finish());
    return true;
}
