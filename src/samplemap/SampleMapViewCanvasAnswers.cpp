#include "samplemap/SampleMapView.h"

#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapSelectionOperations.h"
#include "samplemap/SampleMapCanvasAdapterWiring.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapCanvasOperations.h"

namespace ops = sample_map_canvas_operations;
namespace geo = sample_map_canvas_geometry;

// The page's answers to the canvas. To repaint the canvas is a repaint of the whole
// canvas content; to refresh the menus posts the page's asynchronous update. Edits of
// the regions publish the sampler's map again.
void SampleMapView::fillCanvasAdapter()
{
    canvasAdapter.getCanvasRegionFillColourFn = [] (int, const SampleMapRegion&, bool selected)
    {
        return ops::regionFillColour (selected);
    };
    canvasAdapter.getCanvasRegionEdgeColourFn = [] (int, const SampleMapRegion&, bool selected)
    {
        return ops::regionEdgeColour (selected);
    };

    sample_map_canvas_adapter_wiring::initialise (
        canvasAdapter,
        regions,
        selectedRegionIndices,
        // 3..13
        [this] { return selectedLayerId > 0 && selectedLayerIds.contains (selectedLayerId); },
        [this] (int index, const SampleMapRegion& region) { return isRegionVisibleInActiveStack (index, region); },
        [this] { return selectRegionWithMidi; },
        [this] { return showRegionNames; },
        [this] { return middleCStandard; },
        [this] { return midiPlayedVelocity > 0 ? midiPlayedNote : -1; },
        [this] { return midiPlayedVelocity; },
        [this] (int, const SampleMapRegion& region) { return ops::regionProcessGainWithTiltDb (layers, region); },
        [this] { return refreshStacksAtGestureEnd; },
        [this]
        {
            const auto* layer = findActiveLayer();
            return layer != nullptr ? layer->anchorNote : 60;
        },
        [this]
        {
            const auto* layer = findActiveLayer();
            return layer != nullptr ? layer->tiltDb : 0;
        },
        boundsAnimation,
        // 18..32
        [this] (int index, bool toggle, bool reload)
        {
            sample_map_selection_operations::setPrimarySelection (selectedRegionIndices, primaryRegionIndex, index, toggle,
                                                                  regions.size());
            notifyPrimarySelectionChanged (reload);
            storeCurrentLayerSelection();
            repaintCanvas();
            requestMenuUpdate();
        },
        [this]
        {
            selectedRegionIndices.clearQuick();
            primaryRegionIndex = -1;
            storeCurrentLayerSelection();
            notifyPrimarySelectionChanged (false);
            repaintCanvas();
            requestMenuUpdate();
        },
        [this]
        {
            primaryRegionIndex = selectedRegionIndices.isEmpty() ? -1 : selectedRegionIndices.getLast();
            storeCurrentLayerSelection();
            notifyPrimarySelectionChanged (false);
            requestMenuUpdate();
            stackLayoutDirty = true;
            refreshStackFilterState();
            repaintCanvas();
        },
        [this] (bool duplicate) { beginCanvasEditGesture (duplicate); },
        [this] (juce::Rectangle<float> rectangle, bool additive, bool toggle, const juce::Array<int>* base, bool isFinal)
        {
            selectRegionsInCanvasRectangle (rectangle, additive, toggle, base, isFinal);
        },
        [this] (SampleMapDragMode mode, int noteDelta, int velocityDelta, const SampleMapDragStartRegions& starts)
        {
            stackLayoutDirty = true;
            sample_map_selection_operations::applySelectionDrag (selectedRegionIndices, regions, mode, noteDelta,
                                                                 velocityDelta, starts);
            syncRegionPropertiesPanel();
            requestMenuUpdate();
            publishPlayableMap();
        },
        [this] (int note) { return ops::isSelectedRootKey (regions, selectedRegionIndices, note); },
        [this] (int note) { return ops::isPrimarySelectedRootKey (regions, primaryRegionIndex, note); },
        [this] (int noteDelta, const SampleMapDragStartRoots& starts)
        {
            ops::applyRootKeyDrag (regions, selectedRegionIndices, noteDelta, starts);
            syncRegionPropertiesPanel();
            requestMenuUpdate();
            repaintCanvas();
            publishPlayableMap();
        },
        [this] (int note, int velocity)
        {
            refreshStackFilterState();
            return ops::findPlayableRegionIndex (regions, layers, regionStackIndices, activeStack, note, velocity);
        },
        [this] (int note)
        {
            refreshStackFilterState();
            return ops::findPlayableRegionIndex (regions, layers, regionStackIndices, activeStack, note, std::nullopt);
        },
        [this] (int note, int velocity) { triggerNoteFromScreen (note, velocity); },
        [this] (int note) { releaseNoteFromScreen (note); },
        // The canvas context menu (SampleMapViewContextMenu.cpp).
        [this] (juce::Point<int> screenPosition) { showContextMenu (screenPosition); },
        [this] (const juce::KeyPress& key) { return keyPressed (key); },
        [this] { return canvasContent.getVelocityWindow(); });
}

const SampleMapLayerState* SampleMapView::findActiveLayer() const
{
    return ops::findActiveLayer (layers, selectedLayerId, selectedLayerIds);
}

void SampleMapView::selectRegionsInCanvasRectangle (juce::Rectangle<float> rectangle,
                                                    bool additive,
                                                    bool toggle,
                                                    const juce::Array<int>* baseSelection,
                                                    bool isFinal)
{
    const auto mapArea = geo::getMapArea (canvasContent.getWidth(), canvasContent.getHeight());
    const auto window = canvasContent.getVelocityWindow();
    const float keyWidth = geo::keyWidthForContentWidth (canvasContent.getWidth());
    const int layerFilter = selectedLayerIds.size() > 1 ? 0 : selectedLayerId;

    sample_map_selection_operations::selectRegionsInRectangle (
        regions, selectedRegionIndices, primaryRegionIndex, rectangle, additive, toggle, baseSelection, layerFilter,
        [&] (int, const SampleMapRegion& region) { return geo::getRegionBounds (region, keyWidth, mapArea, window); },
        [this] (int index, const SampleMapRegion& region) { return isRegionVisibleInActiveStack (index, region); });

    if (isFinal)
        requestMenuUpdate();

    storeCurrentLayerSelection();
    stackLayoutDirty = true;
    refreshStackFilterState();
    repaintCanvas();
}

void SampleMapView::beginCanvasEditGesture (bool duplicateSelection)
{
    pushUndoSnapshot();
    if (! duplicateSelection)
        return;

    // The copies go after the snapshot, so one undo removes them again.
    stackLayoutDirty = true;
    if (! ops::duplicateSelection (regions, selectedRegionIndices, primaryRegionIndex))
        return;

    storeCurrentLayerSelection();
    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (layerSelections, regions);
    notifyPrimarySelectionChanged (false);
    noteRegionsReplaced();
    refreshStackFilterState();
    repaintCanvas();
    syncRegionPropertiesPanel();
    requestMenuUpdate();
    publishPlayableMap();
}

void SampleMapView::triggerNoteFromScreen (int note, int velocity)
{
    // A note outside the keys plays nothing at all, on the page or in the sampler.
    const auto played = ops::screenNoteToPlay (note, velocity);
    if (! played.has_value())
        return;

    auto& keys = getKeyboardState();
    if (juce::isPositiveAndBelow (midiPlayedNote, 128) && midiPlayedNote != played->note)
        keys.noteOff (1, midiPlayedNote, 0.0f);

    midiPlayedNote = played->note;
    midiPlayedVelocity = played->velocity;
    keys.noteOn (1, played->note, (float) midiPlayedVelocity / 127.0f);
    repaintCanvas();

    samplerEngine->triggerNote (played->note, played->velocity, 1);
}

void SampleMapView::releaseNoteFromScreen (int note)
{
    samplerEngine->releaseNote (note, 1);

    if (note != midiPlayedNote)
        return;

    midiPlayedNote = -1;
    midiPlayedVelocity = 0;
    getKeyboardState().noteOff (1, note, 0.0f);
    repaintCanvas();
}
