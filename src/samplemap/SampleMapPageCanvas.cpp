#include "samplemap/SampleMapPageCanvas.h"

#include "model/SampleMapSelectionOperations.h"
#include "samplemap/SampleMapCanvasOperations.h"
#include "samplemap/SampleMapView.h"

namespace ops = sample_map_canvas_operations;

SampleMapPageCanvas::SampleMapPageCanvas (SampleMapView& pageToAnswerFor) noexcept
    : page (pageToAnswerFor)
{
}

//==============================================================================
// What the canvas reads.
const juce::Array<SampleMapRegion>& SampleMapPageCanvas::getCanvasRegions() const
{
    return page.regions;
}

const juce::Array<int>& SampleMapPageCanvas::getCanvasSelectedRegionIndices() const
{
    return page.selectedRegionIndices;
}

bool SampleMapPageCanvas::hasCanvasSelectedLayer() const
{
    return page.selectedLayerId > 0 && page.selectedLayerIds.contains (page.selectedLayerId);
}

bool SampleMapPageCanvas::isCanvasRegionVisible (int regionIndex, const SampleMapRegion& region) const
{
    return page.isRegionVisibleInActiveStack (regionIndex, region);
}

bool SampleMapPageCanvas::isCanvasSelectRegionWithMidiEnabled() const
{
    return page.selectRegionWithMidi;
}

bool SampleMapPageCanvas::isCanvasShowRegionNamesEnabled() const
{
    return page.showRegionNames;
}

MiddleCStandard SampleMapPageCanvas::getCanvasMiddleCStandard() const
{
    return page.middleCStandard;
}

int SampleMapPageCanvas::getCanvasActivePlayedNote() const
{
    return page.midiPlayedVelocity > 0 ? page.midiPlayedNote : -1;
}

int SampleMapPageCanvas::getCanvasActivePlayedVelocity() const
{
    return page.midiPlayedVelocity;
}

float SampleMapPageCanvas::getCanvasRegionProcessGainDb (int, const SampleMapRegion& region) const
{
    return ops::regionProcessGainWithTiltDb (page.layers, region);
}

bool SampleMapPageCanvas::isCanvasTiltPreviewActive() const
{
    return page.refreshStacksAtGestureEnd;
}

int SampleMapPageCanvas::getCanvasTiltPreviewAnchorNote() const
{
    const auto* layer = page.findActiveLayer();
    return layer != nullptr ? layer->anchorNote : 60;
}

int SampleMapPageCanvas::getCanvasTiltPreviewDb() const
{
    const auto* layer = page.findActiveLayer();
    return layer != nullptr ? layer->tiltDb : 0;
}

juce::Colour SampleMapPageCanvas::getCanvasRegionFillColour (int, const SampleMapRegion&, bool selected) const
{
    return ops::regionFillColour (selected);
}

juce::Colour SampleMapPageCanvas::getCanvasRegionEdgeColour (int, const SampleMapRegion&, bool selected) const
{
    return ops::regionEdgeColour (selected);
}

bool SampleMapPageCanvas::hasCanvasAnimatedRegionBounds (int regionIndex) const
{
    return sample_map_region_animation::isAnimating (page.boundsAnimation, regionIndex);
}

juce::Rectangle<float> SampleMapPageCanvas::getCanvasAnimatedRegionBounds (int regionIndex,
                                                                           float keyWidth,
                                                                           juce::Rectangle<int> mapArea,
                                                                           juce::Rectangle<float> targetBounds) const
{
    return sample_map_region_animation::getAnimatedRegionBounds (page.boundsAnimation, regionIndex, keyWidth, mapArea,
                                                                 targetBounds, page.canvasContent.getVelocityWindow(),
                                                                 juce::Time::getMillisecondCounterHiRes());
}

//==============================================================================
// What the canvas reports.
void SampleMapPageCanvas::setCanvasPrimarySelection (int regionIndex, bool toggle, bool reload)
{
    sample_map_selection_operations::setPrimarySelection (page.selectedRegionIndices, page.primaryRegionIndex, regionIndex,
                                                          toggle, page.regions.size());
    page.notifyPrimarySelectionChanged (reload);
    page.storeCurrentLayerSelection();
    page.repaintCanvas();
    page.requestMenuUpdate();
}

void SampleMapPageCanvas::clearCanvasSelection()
{
    page.selectedRegionIndices.clearQuick();
    page.primaryRegionIndex = -1;
    page.storeCurrentLayerSelection();
    page.notifyPrimarySelectionChanged (false);
    page.repaintCanvas();
    page.requestMenuUpdate();
}

void SampleMapPageCanvas::finaliseCanvasMarqueeSelection()
{
    page.primaryRegionIndex = page.selectedRegionIndices.isEmpty() ? -1 : page.selectedRegionIndices.getLast();
    page.storeCurrentLayerSelection();
    page.notifyPrimarySelectionChanged (false);
    page.requestMenuUpdate();
    page.stackLayoutDirty = true;
    page.refreshStackFilterState();
    page.repaintCanvas();
}

void SampleMapPageCanvas::beginCanvasEditGesture (bool duplicateSelection)
{
    page.beginCanvasEditGesture (duplicateSelection);
}

void SampleMapPageCanvas::selectCanvasRegionsInRectangle (juce::Rectangle<float> rectangle,
                                                          bool additive,
                                                          bool toggle,
                                                          const juce::Array<int>* baseSelection,
                                                          bool isFinal)
{
    if (! isFinal)
    {
        // A marquee still being dragged: the owner hears of it when it is finalised.
        page.selectRegionsInCanvasRectangle (rectangle, additive, toggle, baseSelection, false);
        return;
    }

    const auto selectionBefore = page.selectedRegionIndices;
    const int primaryBefore = page.primaryRegionIndex;
    page.selectRegionsInCanvasRectangle (rectangle, additive, toggle, baseSelection, true);
    if (page.selectedRegionIndices != selectionBefore || page.primaryRegionIndex != primaryBefore)
        page.notifyPrimarySelectionChanged (false);
}

void SampleMapPageCanvas::applyCanvasSelectionDrag (SampleMapDragMode mode,
                                                    int noteDelta,
                                                    int velocityDelta,
                                                    const SampleMapDragStartRegions& dragStartRegions)
{
    page.stackLayoutDirty = true;
    sample_map_selection_operations::applySelectionDrag (page.selectedRegionIndices, page.regions, mode, noteDelta,
                                                         velocityDelta, dragStartRegions);
    page.syncRegionPropertiesPanel();
    page.requestMenuUpdate();
    page.publishPlayableMap();
}

bool SampleMapPageCanvas::isCanvasSelectedRootKey (int note) const
{
    return ops::isSelectedRootKey (page.regions, page.selectedRegionIndices, note);
}

bool SampleMapPageCanvas::isCanvasPrimarySelectedRootKey (int note) const
{
    return ops::isPrimarySelectedRootKey (page.regions, page.primaryRegionIndex, note);
}

void SampleMapPageCanvas::applyCanvasRootKeyDrag (int noteDelta, const SampleMapDragStartRoots& dragStartRoots)
{
    ops::applyRootKeyDrag (page.regions, page.selectedRegionIndices, noteDelta, dragStartRoots);
    page.syncRegionPropertiesPanel();
    page.requestMenuUpdate();
    page.repaintCanvas();
    page.publishPlayableMap();
}

int SampleMapPageCanvas::findCanvasRegionIndexFor (int note, int velocity) const
{
    page.refreshStackFilterState();
    return ops::findPlayableRegionIndex (page.regions, page.layers, page.regionStackIndices, page.activeStack, note,
                                         velocity);
}

int SampleMapPageCanvas::findCanvasRegionIndexForNoteOnly (int note) const
{
    page.refreshStackFilterState();
    return ops::findPlayableRegionIndex (page.regions, page.layers, page.regionStackIndices, page.activeStack, note,
                                         std::nullopt);
}

void SampleMapPageCanvas::triggerCanvasNoteFromUI (int note, int velocity)
{
    page.triggerNoteFromScreen (note, velocity);
}

void SampleMapPageCanvas::releaseCanvasNoteFromUI (int note)
{
    page.releaseNoteFromScreen (note);
}

void SampleMapPageCanvas::showCanvasContextMenu (juce::Point<int> screenPosition)
{
    page.showContextMenu (screenPosition);
}

bool SampleMapPageCanvas::handleCanvasKeyPress (const juce::KeyPress& key)
{
    return page.keyPressed (key);
}
