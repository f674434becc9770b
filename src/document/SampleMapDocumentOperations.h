#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapImportPlacement.h"
#include "model/SampleMapImportedSampleInfo.h"

#include <juce_core/juce_core.h>

#include <functional>

// The Sample Map page's edits as operations on its document. Each returns the change
// it made (empty when it changed nothing: no undo step, nobody told) for the caller
// to commit; the undoable ones carry the state before them. Which regions the page
// shows (the stack filter) is the page's view: operations that depend on it take it
// as a filter or a list. Message thread only.
namespace sample_map_document_operations
{
// Whether the region at an index is shown (its layer shown and it in the active stack).
using RegionFilter = std::function<bool (int index, const SampleMapRegion& region)>;

//==============================================================================
// Selection (none records an undo step).

// The valid indices, in order, once each; the last is the primary. Always a
// selection change, even to the same selection (the owner is told again), with the
// reload flag; the active layer remembers the selection.
SampleMapChange select (SampleMapDocument& document, const juce::Array<int>& indices, bool reload);
// The nearest shown region from the primary one in the arrow direction becomes the
// whole selection; empty when there is none.
SampleMapChange selectAdjacent (SampleMapDocument& document, int dx, int dy, const RegionFilter& isShown);
// Every shown region, in index order; the primary stays when still selected, else the
// last one.
SampleMapChange selectAllShown (SampleMapDocument& document, const RegionFilter& isShown);
// The selection narrowed to `shown` (the selected regions that are shown): the
// primary stays when kept, else the last kept index; empty when that is no change.
SampleMapChange narrowSelection (SampleMapDocument& document, const juce::Array<int>& shown);
// The active layer remembers the current selection.
void storeLayerSelection (SampleMapUndoState& state);

//==============================================================================
// The region clipboard: copies of regions (their audio shared), never undone.

// Replaces the clipboard with copies of the regions at `indices` (a clipboard change,
// also when they are none).
SampleMapChange copyRegions (SampleMapDocument& document, const juce::Array<int>& indices);
// Appends copies of the clipboard to the active layer, selected (the last one the
// primary); one undo step. Empty without an active layer or a clipboard.
SampleMapChange pasteRegions (SampleMapDocument& document);
// The region a Delete of the selection leaves selected, so that repeated deletes walk
// through the map: only when exactly one region is selected, the nearest shown region
// from it in the last arrow direction (dx, dy; both 0 for none), else the nearest one
// to the right; -1 when there is none or more than one region is selected.
int deleteFollowUp (const SampleMapDocument& document, int dx, int dy, const RegionFilter& isShown);
// Removes the selected regions, which the caller has narrowed to the shown ones; one
// undo step. Afterwards the follow-up region (an index before the removal, from
// deleteFollowUp) is the whole selection and the primary one; with -1 nothing is
// selected.
SampleMapChange deleteSelectedRegions (SampleMapDocument& document, int followUp = -1);
// Copy, then delete, as one undo step (the selection narrowed to `shown` first); the
// follow-up region as for deleteSelectedRegions.
SampleMapChange cutRegions (SampleMapDocument& document, const juce::Array<int>& shown, int followUp = -1);

//==============================================================================
// Layers. Each records one undo step; one that would change nothing records none.

// Shows the existing layers among `ids` (in order, once) with `activeId` active (else
// the last shown, else -1) and restores the active layer's remembered selection.
// Empty when neither the shown layers nor the active one change.
SampleMapChange showLayers (SampleMapDocument& document, const juce::Array<int>& ids, int activeId);
// A new empty layer "Layer <n+1>", the only one shown and active; no region selected.
SampleMapChange addLayer (SampleMapDocument& document);
// A new layer with the source's settings and copies of its regions, named
// "<name> Copy" (or "Layer <n+1>"), the only one shown, its regions selected.
SampleMapChange pasteLayer (SampleMapDocument& document, const SampleMapLayerState& source);
SampleMapChange duplicateLayer (SampleMapDocument& document, int layerId);
// Removes the layers and their regions; the remaining layers keep their remembered
// selections, moved with their regions.
SampleMapChange deleteLayers (SampleMapDocument& document, const juce::Array<int>& layerIds);
// Moves the regions of the given layers into the active one among them (else the
// first) and removes the others. Refused (empty, `overlapRefusal` set) when regions
// of two different given layers overlap in key and velocity.
SampleMapChange mergeLayers (SampleMapDocument& document, const juce::Array<int>& layerIds, bool& overlapRefusal);
// A trimmed, non-blank, different name.
SampleMapChange renameLayer (SampleMapDocument& document, int layerId, const juce::String& name);
SampleMapChange setLayerSolo (SampleMapDocument& document, int layerId, bool value);
SampleMapChange setLayerMute (SampleMapDocument& document, int layerId, bool value);
SampleMapChange setLayerReleaseTrigger (SampleMapDocument& document, int layerId, bool value);

//==============================================================================
// The instrument settings, clamped; a value equal to the stored one changes nothing.
// Their undo steps follow the instrument panel's gesture.
SampleMapChange setEnvelope (SampleMapDocument& document, const SampleMapInstrumentEnvelopeSettings& envelope);
SampleMapChange setInstrumentVolume (SampleMapDocument& document, int db);
// An edit of the sensitivity also makes it the map's velocity response.
SampleMapChange setVelocitySensitivity (SampleMapDocument& document, float db);
SampleMapChange setDrumsPercussionMode (SampleMapDocument& document, bool enabled);

//==============================================================================
// Mapping commands: `mutate` changes the live regions and says whether it changed
// one. Nothing captured or nothing changed: an empty change (no undo step); else one
// undo step, the regions' values and the selection's.
using MappingMutation = std::function<bool (SampleMapRegionList&)>;
SampleMapChange runMapping (SampleMapDocument& document, const juce::Array<int>& captureList, const MappingMutation& mutate);

//==============================================================================
// Audio files into the map (sample_map_import_placement::importSampleInfos): one undo
// step with the new layers and regions, the new regions selected. `showMessage` shows
// the refusal and the not-placed notice under `title`; `refusalForSize`, when given,
// may refuse the placed samples (ImportCallbacks::refusalForSize). Empty when nothing
// was placed.
SampleMapChange placeImportedSamples (SampleMapDocument& document, const juce::Array<SampleMapImportedSampleInfo>& infos,
                                      const juce::String& title,
                                      const std::function<void (const juce::String&, const juce::String&)>& showMessage,
                                      decltype (sample_map_import_placement::ImportCallbacks::refusalForSize) refusalForSize = {});
} // namespace sample_map_document_operations
