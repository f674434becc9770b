#pragma once

#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <functional>

// Which layer each imported sample goes to, the check that every target layer has an
// automatic key slot for each sample without note metadata, and the commit of the new
// layers and regions into the editor's arrays. No window: the editor passes the
// function that shows a message (see sample_map_state_actions::importSampleInfos for
// the one with the message prompt).
//
// Message thread: the editor's arrays are changed in place.
namespace sample_map_import_placement
{
// The samples bound for one layer, copies in input order.
struct LayerImportGroup
{
    int layerId = 0;
    juce::Array<SampleMapImportedSampleInfo> samples;
};

struct ImportPlan
{
    // The given layers, then the layers the samples name and the map lacks (and layer 1
    // "Layer 1" when there were none and a sample without a group name needs one).
    juce::Array<SampleMapLayerState> layers;
    // One group a target layer, in the order the layers were first chosen.
    juce::Array<LayerImportGroup> groups;
    // The slot-check message of the first layer without enough free key slots; empty
    // when every target layer has room.
    juce::String refusal;
};

// Chooses the layer of every sample, on copies: a sample with a groupIndex seen before
// joins that group's layer; otherwise a trimmed group name picks the layer of the same
// name (first seen in this import, else an existing layer of that name ignoring case,
// else a new layer with the next id and that name); a sample without a group name goes
// to selectedLayerId when that names a layer, else to the first layer. Samples whose
// chosen id is not positive are dropped. Then checks the free key slots of each target
// layer against the regions of `regions` in that layer. Nothing given is changed.
ImportPlan planImport (const juce::Array<SampleMapImportedSampleInfo>& infos,
                       const juce::Array<SampleMapLayerState>& layers,
                       int selectedLayerId,
                       const SampleMapRegionList& regions);

// The number of samples without note metadata (each needs an automatic key slot).
int countSamplesWithoutNoteMetadata (const juce::Array<SampleMapImportedSampleInfo>& samples);

// "<needed> imported file(s) doesn't/don't contain note metadata, but only <free>
// automatic key slot(s) is/are free in <layer>. Add note metadata or import fewer
// unmapped files."
juce::String slotCheckMessage (int needed, int freeSlots, const juce::String& layerName);

// The name of the layer with that id, else "Layer <id>".
juce::String layerDisplayName (const juce::Array<SampleMapLayerState>& layers, int layerId);

// The notice for samples that found no free key during placement, naming the layers
// (joined with ", " and " and "), e.g. "2 imported files weren't placed because no
// free key was left in Layer 1."
juce::String notPlacedMessage (int notPlaced, const juce::StringArray& layerNames);

// The editor's reactions, in the order they run after a successful import. Each may be
// empty.
struct ImportCallbacks
{
    std::function<void()> invalidateStackFilter;
    std::function<void()> pushUndo; // records the map as it is before the import
    std::function<void (bool reload)> primarySelectionChanged;
    std::function<void()> storeLayerSelection;
    std::function<void()> rebuildStoredSelections;
    std::function<void()> refreshCanvas;
    std::function<void()> syncLayerPanel;
    std::function<void()> requestMenuUpdate;
    // Asked once everything is placed, before anything changes: a sentence refusing
    // the import (the project would pass a limit of its reader's), given the layers the
    // map would have, the regions the import adds and how many layers they join; empty
    // lets it go on.
    std::function<juce::String (const juce::Array<SampleMapLayerState>& layersAfter,
                                const juce::Array<const SampleMapRegion*>& added,
                                int layersJoined)>
        refusalForSize;
};

// Shows one message to the user: (title, message).
using ShowMessage = std::function<void (const juce::String& title, const juce::String& message)>;

enum class ImportOutcome
{
    nothingToImport, // no samples, or none bound for a layer
    refused,         // a layer lacked key slots: nothing changed, no undo step
    nothingPlaced,   // no sample found a free key: nothing changed, no undo step
    imported
};

// The whole import of samples into the map:
// 1. invalidateStackFilter.
// 2. planImport on copies. When a layer lacks key slots, shows the slot-check message
//    under `title` and returns: layers, regions, selection and undo history stay as
//    they were.
// 3. Places each group's samples (sample_map_file_operations::placeRegions) beside the
//    live regions. When not one region could be placed, nothing is committed; when
//    refusalForSize refuses, its sentence is shown under `title` and nothing changes.
// 4. pushUndo, then commits: the planned layers replace `layers`, the new regions are
//    appended group by group, the new regions become the selection (the last one the
//    primary) and the last layer that received regions the selected layer.
// 5. primarySelectionChanged (false), storeLayerSelection, rebuildStoredSelections,
//    refreshCanvas, syncLayerPanel, requestMenuUpdate.
// 6. When samples found no free key, shows how many (notPlacedMessage) under `title`.
ImportOutcome importSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos,
                                 const juce::String& title,
                                 juce::Array<SampleMapLayerState>& layers,
                                 int& selectedLayerId,
                                 juce::Array<int>& selectedLayerIds,
                                 SampleMapRegionList& regions,
                                 int& selectedRegionIndex,
                                 juce::Array<int>& selectedRegionIndices,
                                 const ImportCallbacks& callbacks,
                                 const ShowMessage& showMessage);
} // namespace sample_map_import_placement
