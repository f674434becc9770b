#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapSelectionOperations.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapCanvasOperations.h"

namespace ops = sample_map_canvas_operations;
namespace geo = sample_map_canvas_geometry;

// The page's operations behind its canvas answers (SampleMapPageCanvas).
const SampleMapLayerState* SampleMapView::findActiveLayer() const
{
    return ops::findActiveLayer (document.getState().layers, document.getState().selectedLayerId, document.getState().selectedLayerIds);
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
    const int layerFilter = document.getState().selectedLayerIds.size() > 1 ? 0 : document.getState().selectedLayerId;

    // The marquee's selection and the active layer's remembered one, told to nobody
    // (the canvas answer commits the final selection).
    auto edit = document.beginEdit (false);
    auto& state = edit.state();
    sample_map_selection_operations::selectRegionsInRectangle (
        state.regions, state.selectedRegionIndices, state.primaryRegionIndex, geo::toCanvasRect (rectangle), additive, toggle, baseSelection,
        layerFilter,
        [&] (int, const SampleMapRegion& region)
        { return geo::toCanvasRect (geo::getRegionBounds (region, keyWidth, mapArea, window)); },
        stackFilter.visibilityTest());
    edit.changed (SampleMapChange::selection);
    edit.quiet();
    document.commit (edit.finish());

    if (isFinal)
        requestMenuUpdate();

    storeCurrentLayerSelection();
    stackFilter.markStackLayoutDirty();
    stackFilter.refreshStackFilterState();
    repaintCanvas();
}

void SampleMapView::beginCanvasEditGesture (bool duplicateSelection)
{
    // The gesture's one undo step, recorded at its first real change; the drag steps
    // that follow record none, and a drag that ends where it began takes it back.
    if (! duplicateSelection || document.getState().selectedRegionIndices.isEmpty())
    {
        clearRegionBoundsAnimation();
        document.beginGesture (SampleMapGesture::canvasEdit);
        auto edit = document.beginGestureEdit (SampleMapGesture::canvasEdit);
        edit.recordStep();
        document.commit (edit.finish());
        requestMenuUpdate();
        return;
    }

    // The copies are part of the gesture's step, so one undo removes them again.
    clearRegionBoundsAnimation();
    auto edit = document.beginEdit();
    auto& state = edit.state();
    if (ops::duplicateSelection (state.regions, state.selectedRegionIndices, state.primaryRegionIndex))
    {
        sample_map_document_operations::storeLayerSelection (state);
        sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (state.layerSelections, state.regions);
        edit.changed (SampleMapChange::regionSet | SampleMapChange::selection);
    }
    // Nothing to copy still leaves the gesture's step.
    if (! edit.hasChanged())
        edit.recordStep();
    document.commit (edit.finish());
}

void SampleMapView::triggerNoteFromScreen (int note, int velocity)
{
    // A note outside the keys plays nothing at all, on the page or in the sampler.
    const auto played = ops::screenNoteToPlay (note, velocity);
    if (! played.has_value())
        return;

    preview->showPlayedNote (played->note, played->velocity);
    preview->getSamplerEngine().triggerNote (played->note, played->velocity, 1);
    if (onPlayed)
        onPlayed();
}

void SampleMapView::releaseNoteFromScreen (int note)
{
    preview->getSamplerEngine().releaseNote (note, 1);
    preview->clearPlayedNote (note);
}
