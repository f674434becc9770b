#include "samplemap/SampleMapView.h"

#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapStackLayout.h"
#include "ui/CenteredMessagePrompt.h"

// The layer commands of the page. Each edit records one undo step before its first
// change; a command that would change nothing records none, so it keeps the redo
// history. Message thread only.

namespace
{
// The ids that name existing layers, in the given order, each once.
juce::Array<int> existingLayerIds (const juce::Array<SampleMapLayerState>& layers, const juce::Array<int>& ids)
{
    juce::Array<int> kept;
    for (const int id : ids)
        if (sample_map_layer_operations::findLayer (layers, id) != nullptr)
            kept.addIfNotAlreadyThere (id);
    return kept;
}

SampleMapLayerState* findMutableLayer (juce::Array<SampleMapLayerState>& layers, int id)
{
    for (auto& layer : layers)
        if (layer.id == id)
            return &layer;
    return nullptr;
}
} // namespace

void SampleMapView::initialiseLayerPanelCallbacks()
{
    showMessage = [this] (const juce::String& title, const juce::String& message)
    {
        corvane::ui::showCenteredMessagePrompt (this, title, message, "OK", 1.0f, {});
    };

    sample_map_layer_operations::initialiseLayerPanel (
        layerPanel,
        [this] (const juce::Array<int>& ids, int active) { setSelectedLayers (ids, active); },
        [this] { setSelectedLayers ({}, -1); },
        [this] (int id, bool value) { setLayerSolo (id, value); },
        [this] (int id, bool value) { setLayerMute (id, value); },
        [this] (int id, bool value) { setLayerReleaseTrigger (id, value); },
        [this] (int id, const juce::String& name) { renameLayer (id, name); },
        [this] { addLayer(); },
        [this] (const SampleMapLayerState& source) { pasteLayer (source); },
        [this] (int id) { deleteLayersInternal ({ id }); },
        [this]
        {
            if (! selectedLayerIds.isEmpty())
                deleteLayersInternal (selectedLayerIds);
        },
        [this] (int id) { duplicateLayer (id); },
        [this] (const juce::Array<int>& ids) { mergeLayers (ids); });
}

void SampleMapView::syncLayerPanel()
{
    layerPanel.items.clearQuick();
    for (const auto& layer : layers)
        layerPanel.items.add (sample_map_layer_operations::panelItemFromLayer (layer));
    layerPanel.selectedLayerIds = selectedLayerIds;
    layerPanel.activeLayerId = selectedLayerId;
    if (selectedLayerId > 0)
        layerPanel.anchorLayerId = selectedLayerId;
    layerPanel.syncRowsToItems();
    layerPanel.repaint();
}

// The closing steps of Add, Paste, Delete and Merge.
void SampleMapView::finishLayerCommand()
{
    notifyPrimarySelectionChanged (false);
    syncLayerPanel();
    noteRegionsReplaced();
    refreshStackFilterState();
    repaintCanvas();
    publishPlayableMap();
    requestMenuUpdate();
}

void SampleMapView::addLayer()
{
    noteRegionsReplaced();
    pushUndoSnapshot();
    storeCurrentLayerSelection();

    SampleMapLayerState layer;
    layer.id = sample_map_layer_operations::nextLayerId (layers);
    layer.name = "Layer " + juce::String (layers.size() + 1);
    layers.add (layer);

    selectedLayerId = layer.id;
    selectedLayerIds = { layer.id };
    selectedRegionIndices.clearQuick();
    primaryRegionIndex = -1;
    storeCurrentLayerSelection();

    finishLayerCommand();
}

void SampleMapView::pasteLayer (SampleMapLayerState source)
{
    // `source` is a copy: it may have been read from `layers`, which grows below.
    noteRegionsReplaced();
    pushUndoSnapshot();
    storeCurrentLayerSelection();

    SampleMapLayerState layer;
    layer.id = sample_map_layer_operations::nextLayerId (layers);
    layer.name = source.name.isNotEmpty() ? source.name + " Copy" : "Layer " + juce::String (layers.size() + 1);
    layer.noteOffTrigger = source.noteOffTrigger;
    layer.levelingEnabled = source.levelingEnabled;
    layer.levelingScanStartPercent = source.levelingScanStartPercent;
    layer.levelingScanEndPercent = source.levelingScanEndPercent;
    layer.tiltDb = source.tiltDb;
    layer.anchorNote = source.anchorNote;
    layers.add (layer);

    selectedRegionIndices.clearQuick();
    const int existing = regions.size();
    for (int i = 0; i < existing; ++i)
    {
        if (regions.getReference (i).layerId != source.id)
            continue;
        auto copy = regions.getReference (i);
        copy.layerId = layer.id;
        regions.add (std::move (copy));
        selectedRegionIndices.add (regions.size() - 1);
    }
    primaryRegionIndex = selectedRegionIndices.isEmpty() ? -1 : selectedRegionIndices.getLast();

    selectedLayerId = layer.id;
    selectedLayerIds = { layer.id };
    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (layerSelections, regions);
    storeCurrentLayerSelection();

    finishLayerCommand();
    loadMissingRegionAudio();
}

void SampleMapView::duplicateLayer (int layerId)
{
    if (const auto* layer = sample_map_layer_operations::findLayer (layers, layerId))
        pasteLayer (*layer);
}

void SampleMapView::deleteLayersInternal (const juce::Array<int>& layerIds)
{
    const auto doomed = existingLayerIds (layers, layerIds);
    if (doomed.isEmpty())
        return;

    noteRegionsReplaced();
    pushUndoSnapshot();
    storeCurrentLayerSelection();

    for (int i = layerSelections.size(); --i >= 0;)
        if (doomed.contains (layerSelections.getReference (i).layerId))
            layerSelections.remove (i);

    // The remaining layers' remembered selections follow their regions to their new
    // indices, so a layer keeps its selection when regions before it go.
    juce::Array<int> newIndexOf;
    int kept = 0;
    for (const auto& r : regions)
        newIndexOf.add (doomed.contains (r.layerId) ? -1 : kept++);
    for (auto& stored : layerSelections)
    {
        juce::Array<int> moved;
        for (const int index : stored.selectedRegionIndices)
            if (juce::isPositiveAndBelow (index, newIndexOf.size()) && newIndexOf[index] >= 0)
                moved.add (newIndexOf[index]);
        stored.selectedRegionIndices = moved;
        stored.primaryRegionIndex = juce::isPositiveAndBelow (stored.primaryRegionIndex, newIndexOf.size())
                                        ? newIndexOf[stored.primaryRegionIndex]
                                        : -1;
    }

    for (int i = regions.size(); --i >= 0;)
        if (doomed.contains (regions.getReference (i).layerId))
            regions.remove (i);
    for (int i = layers.size(); --i >= 0;)
        if (doomed.contains (layers.getReference (i).id))
            layers.remove (i);

    juce::Array<int> remaining;
    for (const int id : selectedLayerIds)
        if (! doomed.contains (id) && sample_map_layer_operations::findLayer (layers, id) != nullptr)
            remaining.addIfNotAlreadyThere (id);
    selectedLayerIds = remaining;
    if (! selectedLayerIds.contains (selectedLayerId))
        selectedLayerId = selectedLayerIds.isEmpty() ? -1 : selectedLayerIds.getLast();

    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (layerSelections, regions);
    if (selectedLayerId > 0)
    {
        sample_map_layer_selection_operations::restoreSelectionForLayer (layerSelections, selectedLayerId, regions,
                                                                         selectedRegionIndices, primaryRegionIndex);
    }
    else
    {
        selectedRegionIndices.clearQuick();
        primaryRegionIndex = -1;
    }

    finishLayerCommand();
}

void SampleMapView::mergeLayers (const juce::Array<int>& layerIds)
{
    const auto merged = existingLayerIds (layers, layerIds);
    if (merged.size() < 2)
        return;

    const int target = merged.contains (selectedLayerId) ? selectedLayerId : merged.getFirst();

    // Regions of two different merged layers must not overlap (bounds included);
    // regions of the same layer are never compared.
    juce::Array<int> candidates;
    for (int i = 0; i < regions.size(); ++i)
        if (merged.contains (regions.getReference (i).layerId))
            candidates.add (i);

    for (int a = 0; a < candidates.size(); ++a)
    {
        const auto& first = regions.getReference (candidates.getUnchecked (a));
        for (int b = a + 1; b < candidates.size(); ++b)
        {
            const auto& second = regions.getReference (candidates.getUnchecked (b));
            if (first.layerId != second.layerId && sample_map_stack_layout::regionsOverlap (first, second))
            {
                if (showMessage)
                    showMessage ("Merge Layers", "Couldn't merge the selected layers because some regions overlap.");
                return;
            }
        }
    }

    noteRegionsReplaced();
    pushUndoSnapshot();

    for (const int index : candidates)
        regions.getReference (index).layerId = target;
    for (int i = layers.size(); --i >= 0;)
    {
        const int id = layers.getReference (i).id;
        if (id != target && merged.contains (id))
            layers.remove (i);
    }
    for (int i = layerSelections.size(); --i >= 0;)
    {
        const int id = layerSelections.getReference (i).layerId;
        if (id != target && merged.contains (id))
            layerSelections.remove (i);
    }
    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (layerSelections, regions);

    // The selected ids may name removed layers: drop them so that the target alone is
    // always a change for setSelectedLayers.
    juce::Array<int> stillThere;
    for (const int id : selectedLayerIds)
        if (sample_map_layer_operations::findLayer (layers, id) != nullptr)
            stillThere.add (id);
    selectedLayerIds = stillThere;
    if (! selectedLayerIds.contains (selectedLayerId))
        selectedLayerId = -1;

    setSelectedLayers ({ target }, target);
    finishLayerCommand();
}

void SampleMapView::renameLayer (int layerId, const juce::String& name)
{
    const auto trimmed = name.trim();
    auto* layer = findMutableLayer (layers, layerId);
    if (layer != nullptr && trimmed.isNotEmpty() && layer->name != trimmed)
    {
        pushUndoSnapshot();
        // The snapshot copied the array; look the layer up again.
        findMutableLayer (layers, layerId)->name = trimmed;
        requestMenuUpdate();
    }
    syncLayerPanel();
}

namespace
{
template <typename Flag>
bool setLayerFlag (juce::Array<SampleMapLayerState>& layers, int layerId, bool value, Flag flag,
                   const std::function<void()>& beforeChange)
{
    auto* layer = findMutableLayer (layers, layerId);
    if (layer == nullptr || layer->*flag == value)
        return false;
    beforeChange();
    findMutableLayer (layers, layerId)->*flag = value;
    return true;
}
} // namespace

void SampleMapView::setLayerSolo (int layerId, bool value)
{
    if (setLayerFlag (layers, layerId, value, &SampleMapLayerState::solo, [this] { pushUndoSnapshot(); }))
    {
        publishPlayableMap();
        requestMenuUpdate();
    }
    syncLayerPanel();
}

void SampleMapView::setLayerMute (int layerId, bool value)
{
    if (setLayerFlag (layers, layerId, value, &SampleMapLayerState::mute, [this] { pushUndoSnapshot(); }))
    {
        publishPlayableMap();
        requestMenuUpdate();
    }
    syncLayerPanel();
}

void SampleMapView::setLayerReleaseTrigger (int layerId, bool value)
{
    if (setLayerFlag (layers, layerId, value, &SampleMapLayerState::noteOffTrigger, [this] { pushUndoSnapshot(); }))
    {
        publishPlayableMap();
        requestMenuUpdate();
    }
    syncLayerPanel();
}
