/*
 * Carries out the editing operations on a sample map document: selecting, copying, pasting,
 * deleting, layer changes, instrument settings, mapping and import. An operation typically checks
 * the request against document.getState() and returns an empty SampleMapChange when there is
 * nothing to do. Otherwise it opens an edit, changes edit.state(), names the touched aspects and
 * returns edit.finish(). Regions are referred to by index, so code that adds or removes them must
 * also bring selectedRegionIndices, primaryRegionIndex and the per-layer records in
 * layerSelections into line. Selection changes, copying and showing layers open their edit with
 * beginEdit (false), and instrument settings use a gesture edit.
 */
#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapEditOperations.h"
#include "model/SampleMapImportPlacement.h"
#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapStackLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace sample_map_document_operations
{
namespace
{
using Aspect = SampleMapChange::Aspect;
namespace layer_selection = sample_map_layer_selection_operations;

// The ids that name existing layers, in the given order, each once.
juce::Array<int> existingLayerIds (const juce::Array<SampleMapLayerState>& layers, const juce::Array<int>& ids)
{
    juce::Array<int> kept;
    // Unknown ids drop out and a repeated id keeps its first place: with layers 3 and 5, the ids
    // {5, 9, 3, 5} give {5, 3}.
    for (const int id : ids)
        if (sample_map_layer_operations::findLayer (layers, id) != nullptr)
            kept.addIfNotAlreadyThere (id);
    return kept;
}

// The result points into the array, so it must not be kept across an add or remove on the layers.
// It is nullptr when no layer has the id.
SampleMapLayerState* findMutableLayer (juce::Array<SampleMapLayerState>& layers, int id)
{
    for (auto& layer : layers)
        if (layer.id == id)
            return &layer;
    return nullptr;
}

// Flag is a pointer to a bool member of SampleMapLayerState, which lets solo, mute and the release
// trigger share one path. An unknown layer or an unchanged value returns before an edit is opened.
template <typename Flag>
SampleMapChange setLayerFlag (SampleMapDocument& document, int layerId, bool value, Flag flag)
{
    const auto* layer = sample_map_layer_operations::findLayer (document.getState().layers, layerId);
    if (layer == nullptr || layer->*flag == value)
        return {};

    auto edit = document.beginEdit();
    // The lookup is dereferenced without a null check. This relies on findLayer having found the
    // id just above and on nothing removing layers in between.
    findMutableLayer (edit.state().layers, layerId)->*flag = value;
    edit.changed (Aspect::layers);
    return edit.finish();
}

// One pass over the regions, whatever the number removed.
void removeRegionsAt (SampleMapRegionList& regions, const juce::Array<int>& indices)
{
    // Marking by index first makes the order of the indices irrelevant, and a repeated index
    // removes its region once.
    std::vector<bool> removed ((size_t) regions.size(), false);
    bool any = false;
    for (const auto index : indices)
        if (juce::isPositiveAndBelow (index, regions.size()))
            removed[(size_t) index] = any = true;
    if (! any)
        return;

    // Survivors slide down over the gaps in their old order. Removing 1 and 3 from five regions
    // moves 2 to 1 and 4 to 2, leaves kept at 3, and the last two slots are then cut off.
    int kept = 0;
    for (int index = 0; index < regions.size(); ++index)
        if (! removed[(size_t) index])
        {
            // Before the first gap both positions are equal, and the test avoids moving a region
            // onto itself.
            if (kept != index)
                regions.getReference (kept) = std::move (regions.getReference (index));
            ++kept;
        }
    regions.removeLast (regions.size() - kept);
}
} // namespace

//==============================================================================
void storeLayerSelection (SampleMapUndoState& state)
{
    // The record goes under selectedLayerId, so this must run while that id still names the layer
    // the selection belongs to. showLayers, deleteLayers and mergeLayers read the records back
    // through restoreSelectionForLayer.
    layer_selection::storeCurrentLayerSelection (state.layerSelections, state.selectedLayerId, state.selectedRegionIndices,
                                                 state.primaryRegionIndex, state.regions);
}

// Replaces the whole selection, and the last index accepted becomes the primary region. With ten
// regions, {4, 99, 2, 4} selects {4, 2} with primary 2; if no index is valid, the selection is
// empty and the primary is -1.
SampleMapChange select (SampleMapDocument& document, const juce::Array<int>& indices, bool reload)
{
    auto edit = document.beginEdit (false);
    auto& s = edit.state();
    s.selectedRegionIndices.clearQuick();
    for (const auto index : indices)
        if (juce::isPositiveAndBelow (index, s.regions.size()))
            s.selectedRegionIndices.addIfNotAlreadyThere (index);
    s.primaryRegionIndex = s.selectedRegionIndices.isEmpty() ? -1 : s.selectedRegionIndices.getLast();
    storeLayerSelection (s);

    edit.changed (Aspect::selection);
    // The request comes after the new primary index is in the state.
    if (reload)
        edit.reloadPrimaryAudio();
    return edit.finish();
}

SampleMapChange selectAdjacent (SampleMapDocument& document, int dx, int dy, const RegionFilter& isShown)
{
    // The search runs on the current state before an edit is opened, so finding no neighbour
    // leaves the selection and its stored record as they were.
    const auto& current = document.getState();
    int found = -1;
    const bool ok = sample_map_edit_operations::selectAdjacentRegion (current.regions, current.selectedLayerIds,
                                                                      current.primaryRegionIndex, dx, dy, isShown, found);
    if (! ok || ! juce::isPositiveAndBelow (found, current.regions.size()))
        return {};

    auto edit = document.beginEdit (false);
    auto& s = edit.state();
    s.selectedRegionIndices = { found };
    s.primaryRegionIndex = found;
    storeLayerSelection (s);
    edit.changed (Aspect::selection);
    return edit.finish();
}

SampleMapChange selectAllShown (SampleMapDocument& document, const RegionFilter& isShown)
{
    auto edit = document.beginEdit (false);
    auto& s = edit.state();
    juce::Array<int> selection;
    for (int i = 0; i < s.regions.size(); ++i)
        if (isShown (i, s.regions.getReference (i)))
            selection.add (i);

    s.selectedRegionIndices = selection;
    // The primary region stays if it is among those shown, otherwise the last shown one takes
    // over. With 2, 5 and 7 shown, primary 5 stays, while primary 3 becomes 7.
    if (! s.selectedRegionIndices.contains (s.primaryRegionIndex))
        s.primaryRegionIndex = s.selectedRegionIndices.isEmpty() ? -1 : s.selectedRegionIndices.getLast();
    storeLayerSelection (s);
    edit.changed (Aspect::selection);
    return edit.finish();
}

// The indices in shown are stored as given, with no range or duplicate check, so the caller must
// pass valid region indices, each once.
SampleMapChange narrowSelection (SampleMapDocument& document, const juce::Array<int>& shown)
{
    const auto& current = document.getState();
    int primary = current.primaryRegionIndex;
    if (! shown.contains (primary))
        primary = shown.isEmpty() ? -1 : shown.getLast();

    auto edit = document.beginEdit (false);
    auto& s = edit.state();
    // This has to be worked out before the assignments below overwrite the old values. The array
    // comparison depends on order, so {1, 2} against {2, 1} counts as a change.
    const bool changed = shown != s.selectedRegionIndices || primary != s.primaryRegionIndex;
    s.selectedRegionIndices = shown;
    s.primaryRegionIndex = primary;
    storeLayerSelection (s);
    if (changed)
        edit.changed (Aspect::selection);
    return edit.finish();
}

//==============================================================================
SampleMapChange copyRegions (SampleMapDocument& document, const juce::Array<int>& indices)
{
    auto edit = document.beginEdit (false);
    auto& clipboard = edit.clipboard();
    // The clipboard is emptied even when no index turns out to be valid, so such a copy leaves
    // nothing to paste.
    clipboard.clearQuick();
    for (const auto index : indices)
        if (juce::isPositiveAndBelow (index, edit.state().regions.size()))
            clipboard.add (edit.state().regions.getReference (index));
    edit.changed (Aspect::clipboard);
    return edit.finish();
}

SampleMapChange pasteRegions (SampleMapDocument& document)
{
    const int layerId = document.getState().selectedLayerId;
    // Layer ids in use are above zero, and -1 stands for no active layer. Without an active layer
    // the copies would have no layer to belong to.
    if (layerId <= 0 || document.getClipboard().isEmpty())
        return {};

    auto edit = document.beginEdit();
    auto& s = edit.state();
    s.selectedRegionIndices.clearQuick();

    // The copies keep every key, velocity and clip point: in the same layer they lie
    // exactly on their originals.
    const int first = s.regions.size();
    // Each element is taken by value, so moving it into the regions leaves the clipboard intact
    // for another paste.
    for (auto copy : edit.clipboard())
    {
        copy.layerId = layerId;
        s.regions.add (std::move (copy));
    }
    // The pasted regions become the selection. With ten regions and three on the clipboard, 10, 11
    // and 12 are selected and 12 is the primary.
    for (int i = first; i < s.regions.size(); ++i)
        s.selectedRegionIndices.add (i);
    s.primaryRegionIndex = s.regions.size() - 1;

    // Storing comes first because the rebuild sees only layerSelections and the regions; the new
    // selection reaches it through the stored record.
    storeLayerSelection (s);
    layer_selection::rebuildStoredSelectionsAfterRegionMutation (s.layerSelections, s.regions);
    edit.changed (Aspect::regionSet | Aspect::selection);
    return edit.finish();
}

namespace
{
// Removes the selected regions. The follow-up region (an index before the removal,
// -1 for none) becomes the whole selection, renumbered past the removed regions below
// it; without one nothing is selected. The active layer remembers the new selection
// and the stored selections follow the removal.
void removeSelected (SampleMapUndoState& s, int followUp)
{
    int selectAfter = -1;
    // A follow-up that is itself selected is about to be removed, so it counts as none.
    if (juce::isPositiveAndBelow (followUp, s.regions.size()) && ! s.selectedRegionIndices.contains (followUp))
    {
        // With 2, 5 and 8 selected and 6 as the follow-up, two removed regions lie below it, so it
        // ends up at index 4. Each entry of the selection is counted, so an index must not appear
        // in it twice.
        selectAfter = followUp;
        for (const auto index : s.selectedRegionIndices)
            if (juce::isPositiveAndBelow (index, followUp))
                --selectAfter;
    }

    // The renumbering above needs the old indices and the old selection, so the removal comes
    // after it and the selection is cleared last.
    removeRegionsAt (s.regions, s.selectedRegionIndices);
    s.selectedRegionIndices.clearQuick();
    s.primaryRegionIndex = -1;
    if (juce::isPositiveAndBelow (selectAfter, s.regions.size()))
    {
        s.selectedRegionIndices.add (selectAfter);
        s.primaryRegionIndex = selectAfter;
    }

    storeLayerSelection (s);
    layer_selection::rebuildStoredSelectionsAfterRegionMutation (s.layerSelections, s.regions);
}
} // namespace

// Picks the region to select after a deletion, as an index from before the removal, which is the
// form deleteSelectedRegions and cutRegions expect. It gives -1 unless exactly one region is
// selected and the primary index is valid.
int deleteFollowUp (const SampleMapDocument& document, int dx, int dy, const RegionFilter& isShown)
{
    const auto& s = document.getState();
    if (s.selectedRegionIndices.size() != 1 || ! juce::isPositiveAndBelow (s.primaryRegionIndex, s.regions.size()))
        return -1;

    int found = -1;
    if (dx != 0 || dy != 0)
        sample_map_edit_operations::selectAdjacentRegion (s.regions, s.selectedLayerIds, s.primaryRegionIndex, dx, dy,
                                                          isShown, found);
    // The fallback direction (1, 0) is tried when no direction was given or the first search left
    // found negative.
    if (found < 0)
        sample_map_edit_operations::selectAdjacentRegion (s.regions, s.selectedLayerIds, s.primaryRegionIndex, 1, 0,
                                                          isShown, found);
    return found;
}

SampleMapChange deleteSelectedRegions (SampleMapDocument& document, int followUp)
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return {};

    auto edit = document.beginEdit();
    removeSelected (edit.state(), followUp);
    edit.changed (Aspect::regionSet | Aspect::selection);
    return edit.finish();
}

SampleMapChange cutRegions (SampleMapDocument& document, const juce::Array<int>& shown, int followUp)
{
    if (shown.isEmpty())
        return {};

    auto edit = document.beginEdit();
    auto& s = edit.state();
    // removeSelected works on the state's selection, so the regions to cut must be put there
    // first.
    s.selectedRegionIndices = shown;

    auto& clipboard = edit.clipboard();
    clipboard.clearQuick();
    // The copies must be taken before the removal, after which the same indices would name other
    // regions or none.
    for (const auto index : shown)
        if (juce::isPositiveAndBelow (index, s.regions.size()))
            clipboard.add (s.regions.getReference (index));

    removeSelected (s, followUp);
    edit.changed (Aspect::clipboard | Aspect::regionSet | Aspect::selection);
    return edit.finish();
}

//==============================================================================
SampleMapChange showLayers (SampleMapDocument& document, const juce::Array<int>& ids, int activeId)
{
    const auto kept = existingLayerIds (document.getState().layers, ids);
    // If the requested layer is not among those kept, the last kept one becomes active. For ids
    // {2, 4, 9} with no layer 9 and activeId 9, layers 2 and 4 are shown and 4 is active.
    const int active = kept.contains (activeId) ? activeId : (kept.isEmpty() ? -1 : kept.getLast());
    if (kept == document.getState().selectedLayerIds && active == document.getState().selectedLayerId)
        return {};

    auto edit = document.beginEdit (false);
    auto& s = edit.state();
    s.selectedLayerIds = kept;
    s.selectedLayerId = active;
    // selectedLayerId must already name the new active layer here. The selection of the layer
    // being left is not saved at this point; that relies on the operations that change a selection
    // having stored it when they did so.
    layer_selection::restoreSelectionForLayer (s.layerSelections, s.selectedLayerId, s.regions, s.selectedRegionIndices,
                                               s.primaryRegionIndex);
    storeLayerSelection (s);
    edit.changed (Aspect::layers | Aspect::selection);
    return edit.finish();
}

SampleMapChange addLayer (SampleMapDocument& document)
{
    auto edit = document.beginEdit();
    auto& s = edit.state();
    // Saves the selection of the layer that is active so far, before selectedLayerId changes and
    // the record would go under the new layer.
    storeLayerSelection (s);

    SampleMapLayerState layer;
    layer.id = sample_map_layer_operations::nextLayerId (s.layers);
    // The number comes from the count of layers, so a map with three gets "Layer 4". It is only a
    // label; lookups go by id.
    layer.name = "Layer " + juce::String (s.layers.size() + 1);
    s.layers.add (layer);

    s.selectedLayerId = layer.id;
    s.selectedLayerIds = { layer.id };
    s.selectedRegionIndices.clearQuick();
    s.primaryRegionIndex = -1;
    storeLayerSelection (s);
    edit.changed (Aspect::layers | Aspect::regionSet | Aspect::selection);
    return edit.finish();
}

SampleMapChange pasteLayer (SampleMapDocument& document, const SampleMapLayerState& layerToCopy)
{
    // A copy: the source may be an element of the layers, which grow below.
    const auto source = layerToCopy;
    auto edit = document.beginEdit();
    auto& s = edit.state();
    storeLayerSelection (s);

    // The settings are carried over one by one, so a new layer field must be added here to be
    // copied. Solo and mute are not taken over and keep the defaults of a new layer.
    SampleMapLayerState layer;
    layer.id = sample_map_layer_operations::nextLayerId (s.layers);
    layer.name = source.name.isNotEmpty() ? source.name + " Copy" : "Layer " + juce::String (s.layers.size() + 1);
    layer.noteOffTrigger = source.noteOffTrigger;
    layer.levelingEnabled = source.levelingEnabled;
    layer.levelingScanStartPercent = source.levelingScanStartPercent;
    layer.levelingScanEndPercent = source.levelingScanEndPercent;
    layer.tiltDb = source.tiltDb;
    layer.anchorNote = source.anchorNote;
    s.layers.add (layer);

    s.selectedRegionIndices.clearQuick();
    // The count is fixed before the loop, which keeps it from walking into the copies it appends.
    // With five regions, of which 0 and 3 belong to the source, the copies land at 5 and 6 and 6
    // becomes the primary.
    const int existing = s.regions.size();
    for (int i = 0; i < existing; ++i)
    {
        // Regions are looked up by the source's id in the current map. If no region carries that
        // id, the new layer is created empty.
        if (s.regions.getReference (i).layerId != source.id)
            continue;
        // The region is copied into a local first, because adding to the list may move its
        // elements and leave a reference into it dangling.
        auto copy = s.regions.getReference (i);
        copy.layerId = layer.id;
        s.regions.add (std::move (copy));
        s.selectedRegionIndices.add (s.regions.size() - 1);
    }
    s.primaryRegionIndex = s.selectedRegionIndices.isEmpty() ? -1 : s.selectedRegionIndices.getLast();

    s.selectedLayerId = layer.id;
    s.selectedLayerIds = { layer.id };
    layer_selection::rebuildStoredSelectionsAfterRegionMutation (s.layerSelections, s.regions);
    // selectedLayerId already names the new layer, so the copied regions are recorded as its
    // selection.
    storeLayerSelection (s);
    edit.changed (Aspect::layers | Aspect::regionSet | Aspect::selection | Aspect::regionAudio);
    return edit.finish();
}

SampleMapChange duplicateLayer (SampleMapDocument& document, int layerId)
{
    if (const auto* layer = sample_map_layer_operations::findLayer (document.getState().layers, layerId))
        return pasteLayer (document, *layer);
    return {};
}

SampleMapChange deleteLayers (SampleMapDocument& document, const juce::Array<int>& layerIds)
{
    const auto doomed = existingLayerIds (document.getState().layers, layerIds);
    if (doomed.isEmpty())
        return {};

    auto edit = document.beginEdit();
    auto& s = edit.state();
    // Brings the active layer's record up to date, so the renumbering below works on its current
    // selection as well.
    storeLayerSelection (s);

    // Running backwards keeps the indices still to be visited valid after a removal.
    for (int i = s.layerSelections.size(); --i >= 0;)
        if (doomed.contains (s.layerSelections.getReference (i).layerId))
            s.layerSelections.remove (i);

    // The remaining layers' remembered selections follow their regions to their new
    // indices, so a layer keeps its selection when regions before it go.
    juce::Array<int> newIndexOf;
    // Builds a table from old to new index while the regions are all still present. For regions in
    // layers A, B, A, B with A deleted it holds {-1, 0, -1, 1}, so a stored selection {1, 3} in B
    // becomes {0, 1}.
    int kept = 0;
    for (const auto& r : s.regions)
        newIndexOf.add (doomed.contains (r.layerId) ? -1 : kept++);
    for (auto& stored : s.layerSelections)
    {
        juce::Array<int> moved;
        for (const int index : stored.selectedRegionIndices)
            if (juce::isPositiveAndBelow (index, newIndexOf.size()) && newIndexOf[index] >= 0)
                moved.add (newIndexOf[index]);
        stored.selectedRegionIndices = moved;
        // A primary index that is out of range, or whose region goes away, becomes -1.
        stored.primaryRegionIndex = juce::isPositiveAndBelow (stored.primaryRegionIndex, newIndexOf.size())
                                        ? newIndexOf[stored.primaryRegionIndex]
                                        : -1;
    }

    // The table above holds only if the remaining regions keep their order here.
    s.regions.removeIf ([&doomed] (const SampleMapRegion& r)
                        { return doomed.contains (r.layerId); });
    s.layers.removeIf ([&doomed] (const SampleMapLayerState& l)
                       { return doomed.contains (l.id); });

    juce::Array<int> remaining;
    for (const int id : s.selectedLayerIds)
        if (! doomed.contains (id) && sample_map_layer_operations::findLayer (s.layers, id) != nullptr)
            remaining.addIfNotAlreadyThere (id);
    s.selectedLayerIds = remaining;
    // The fallback is chosen among the layers still shown. If all shown layers were deleted, no
    // layer is active, even when hidden ones remain.
    if (! s.selectedLayerIds.contains (s.selectedLayerId))
        s.selectedLayerId = s.selectedLayerIds.isEmpty() ? -1 : s.selectedLayerIds.getLast();

    layer_selection::rebuildStoredSelectionsAfterRegionMutation (s.layerSelections, s.regions);
    // The selection is read back from the renumbered record, because the indices in
    // selectedRegionIndices still date from before the removal.
    if (s.selectedLayerId > 0)
    {
        layer_selection::restoreSelectionForLayer (s.layerSelections, s.selectedLayerId, s.regions, s.selectedRegionIndices,
                                                   s.primaryRegionIndex);
    }
    else
    {
        s.selectedRegionIndices.clearQuick();
        s.primaryRegionIndex = -1;
    }

    edit.changed (Aspect::layers | Aspect::regionSet | Aspect::selection);
    return edit.finish();
}

// overlapRefusal tells apart the two reasons for an empty result: it is true when overlapping
// regions stopped the merge and false when fewer than two existing layers were named.
SampleMapChange mergeLayers (SampleMapDocument& document, const juce::Array<int>& layerIds, bool& overlapRefusal)
{
    overlapRefusal = false;
    const auto& current = document.getState();
    const auto merged = existingLayerIds (current.layers, layerIds);
    if (merged.size() < 2)
        return {};

    // The active layer absorbs the others if it takes part, otherwise the first one listed does.
    // The id is kept by value because the layers change below.
    const int target = merged.contains (current.selectedLayerId) ? current.selectedLayerId : merged.getFirst();

    // Regions of two different merged layers must not overlap (bounds included);
    // regions of the same layer are never compared.
    juce::Array<int> candidates;
    for (int i = 0; i < current.regions.size(); ++i)
        if (merged.contains (current.regions.getReference (i).layerId))
            candidates.add (i);

    // Each pair is tested once, and before an edit is opened, so a refusal leaves the document
    // untouched. The cost grows with the square of the number of candidates.
    for (int a = 0; a < candidates.size(); ++a)
    {
        const auto& first = current.regions.getReference (candidates.getUnchecked (a));
        for (int b = a + 1; b < candidates.size(); ++b)
        {
            const auto& second = current.regions.getReference (candidates.getUnchecked (b));
            if (first.layerId != second.layerId && sample_map_stack_layout::regionsOverlap (first, second))
            {
                overlapRefusal = true;
                return {};
            }
        }
    }

    auto edit = document.beginEdit();
    auto& s = edit.state();
    // The indices were gathered from the document's state and still fit, since nothing has been
    // added or removed. Only the layer id changes, so the stored selections need no renumbering.
    for (const int index : candidates)
        s.regions.getReference (index).layerId = target;
    s.layers.removeIf ([&] (const SampleMapLayerState& l)
                       { return l.id != target && merged.contains (l.id); });
    // The absorbed layers' records go with them, while the target keeps its own.
    s.layerSelections.removeIf ([&] (const SampleMapLayerSelectionState& l)
                                { return l.layerId != target && merged.contains (l.layerId); });
    layer_selection::rebuildStoredSelectionsAfterRegionMutation (s.layerSelections, s.regions);

    // The target alone becomes the shown and active layer, with its remembered selection.
    juce::Array<int> stillThere;
    for (const int id : s.selectedLayerIds)
        if (sample_map_layer_operations::findLayer (s.layers, id) != nullptr)
            stillThere.add (id);
    // When the target is active and no other remaining layer is shown, the current selection
    // stays. Merging 5 into the active 2 with {2, 5} shown ends in the other branch, which only
    // shortens the list to {2}; with 7 shown too, this branch hides 7 and restores the selection
    // of 2.
    if (stillThere != juce::Array<int> ({ target }) || s.selectedLayerId != target)
    {
        s.selectedLayerIds = { target };
        s.selectedLayerId = target;
        layer_selection::restoreSelectionForLayer (s.layerSelections, target, s.regions, s.selectedRegionIndices,
                                                   s.primaryRegionIndex);
        storeLayerSelection (s);
    }
    else
    {
        s.selectedLayerIds = stillThere;
    }

    edit.changed (Aspect::layers | Aspect::regionSet | Aspect::selection);
    return edit.finish();
}

SampleMapChange renameLayer (SampleMapDocument& document, int layerId, const juce::String& name)
{
    // Trimming comes before the checks, so a name of blanks is refused and adding spaces around
    // the present name opens no edit.
    const auto trimmed = name.trim();
    const auto* layer = sample_map_layer_operations::findLayer (document.getState().layers, layerId);
    if (layer == nullptr || trimmed.isEmpty() || layer->name == trimmed)
        return {};

    auto edit = document.beginEdit();
    findMutableLayer (edit.state().layers, layerId)->name = trimmed;
    edit.changed (Aspect::layers);
    return edit.finish();
}

SampleMapChange setLayerSolo (SampleMapDocument& document, int layerId, bool value)
{
    return setLayerFlag (document, layerId, value, &SampleMapLayerState::solo);
}

SampleMapChange setLayerMute (SampleMapDocument& document, int layerId, bool value)
{
    return setLayerFlag (document, layerId, value, &SampleMapLayerState::mute);
}

SampleMapChange setLayerReleaseTrigger (SampleMapDocument& document, int layerId, bool value)
{
    // Unlike solo and mute, this flag is also carried over by pasteLayer.
    return setLayerFlag (document, layerId, value, &SampleMapLayerState::noteOffTrigger);
}

//==============================================================================
namespace
{
// The instrument setters share one gesture, SampleMapGesture::instrumentPanel. apply changes the
// state and returns whether the instrument aspect is to be reported.
template <typename Apply>
SampleMapChange instrumentEdit (SampleMapDocument& document, Apply apply)
{
    auto edit = document.beginGestureEdit (SampleMapGesture::instrumentPanel);
    if (apply (edit.state()))
        edit.changed (Aspect::instrument);
    return edit.finish();
}
} // namespace

SampleMapChange setEnvelope (SampleMapDocument& document, const SampleMapInstrumentEnvelopeSettings& envelope)
{
    // Comparing after clamping means that a request outside the range, when the limits are already
    // in force, opens no edit.
    const auto clamped = envelope.clamped();
    if (clamped == document.getState().envelope)
        return {};
    return instrumentEdit (document, [&clamped] (SampleMapUndoState& s)
                           {
        s.envelope = clamped;
        return true; });
}

SampleMapChange setInstrumentVolume (SampleMapDocument& document, int db)
{
    const int clamped = sample_map_limits::instrumentVolumeDb.clamp (db);
    if (clamped == document.getState().instrumentVolumeDb)
        return {};
    return instrumentEdit (document, [clamped] (SampleMapUndoState& s)
                           {
        s.instrumentVolumeDb = clamped;
        return true; });
}

SampleMapChange setVelocitySensitivity (SampleMapDocument& document, float db)
{
    const auto& range = sample_map_limits::velocitySensitivityDb;
    // NaN needs its own test because comparisons with it are false: it would slip past both
    // limits, and would never equal the current value in the check below.
    const float clamped = (std::isnan (db) || db < range.minimum) ? range.minimum : juce::jmin (db, range.maximum);
    if (clamped == document.getState().velocitySensitivityDb)
        return {};
    return instrumentEdit (document, [clamped] (SampleMapUndoState& s)
                           {
        s.velocitySensitivityDb = clamped;
        // An edit of the sensitivity makes it the map's velocity response from now on.
        s.soundFontVelocityResponse = false;
        return true; });
}

SampleMapChange setDrumsPercussionMode (SampleMapDocument& document, bool enabled)
{
    if (enabled == document.getState().drumsPercussionMode)
        return {};
    return instrumentEdit (document, [enabled] (SampleMapUndoState& s)
                           {
        s.drumsPercussionMode = enabled;
        return true; });
}

//==============================================================================
SampleMapChange runMapping (SampleMapDocument& document, const juce::Array<int>& captureList, const MappingMutation& mutate)
{
    // captureList is tested only for being empty and is not passed on, so mutate must know by
    // itself which regions to change.
    if (captureList.isEmpty() || ! mutate)
        return {};

    auto edit = document.beginEdit();
    auto& s = edit.state();
    // mutate must return true if it changed anything, otherwise no aspect is reported. It may
    // change the values of regions but must not add, remove or reorder them, because the stored
    // selections are not rebuilt here and regionSet is not reported.
    if (! mutate (s.regions))
        return edit.finish();

    storeLayerSelection (s);
    edit.changed (Aspect::regionValues | Aspect::selection);
    return edit.finish();
}

//==============================================================================
SampleMapChange placeImportedSamples (SampleMapDocument& document, const juce::Array<SampleMapImportedSampleInfo>& infos,
                                      const juce::String& title,
                                      const std::function<void (const juce::String&, const juce::String&)>& showMessage,
                                      decltype (sample_map_import_placement::ImportCallbacks::refusalForSize) refusalForSize)
{
    // The edit is opened before the outcome is known, because the import writes straight into its
    // state.
    auto edit = document.beginEdit();
    auto& s = edit.state();

    sample_map_import_placement::ImportCallbacks callbacks;
    callbacks.refusalForSize = std::move (refusalForSize);
    // Both callbacks hold a reference to the edit's state and must not be used after this function
    // returns. They work on the same fields that are passed to importSampleInfos below, so they
    // see the layers, regions and selection as the import has left them so far.
    callbacks.storeLayerSelection = [&s]
    { storeLayerSelection (s); };
    callbacks.rebuildStoredSelections = [&s]
    {
        layer_selection::rebuildStoredSelectionsAfterRegionMutation (s.layerSelections, s.regions);
    };

    const auto outcome = sample_map_import_placement::importSampleInfos (infos, title, s.layers, s.selectedLayerId,
                                                                         s.selectedLayerIds, s.regions, s.primaryRegionIndex,
                                                                         s.selectedRegionIndices, callbacks, showMessage);
    // With any outcome other than imported, the edit is finished without naming an aspect.
    if (outcome == sample_map_import_placement::ImportOutcome::imported)
        edit.changed (Aspect::layers | Aspect::regionSet | Aspect::selection | Aspect::regionAudio);
    return edit.finish();
}
} // namespace sample_map_document_operations
