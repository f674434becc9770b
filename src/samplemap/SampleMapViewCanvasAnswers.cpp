#include "samplemap/SampleMapView.h"

#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapSelectionOperations.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapCanvasOperations.h"

namespace ops = sample_map_canvas_operations;
namespace geo = sample_map_canvas_geometry;

// The page's operations behind its canvas answers (SampleMapPageCanvas).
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
