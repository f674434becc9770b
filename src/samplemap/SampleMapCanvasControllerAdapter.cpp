/*
 * Carries each canvas question and each canvas gesture to one function object, passing the
 * arguments on in the same order and handing the result back unchanged. No method here keeps
 * state, converts a coordinate or checks a range, so whatever the bound function decides is what
 * the canvas sees. Queries and commands are independent calls: agreement between them, such as a
 * selection that matches the region array, rests on the functions working from the same page data.
 */
#include "samplemap/SampleMapCanvasControllerAdapter.h"

// Each override calls its function object as it is; an empty one throws
// std::bad_function_call by std::function's own rule.

SampleMapCanvasControllerAdapter::SampleMapCanvasControllerAdapter() = default;
SampleMapCanvasControllerAdapter::~SampleMapCanvasControllerAdapter() = default;

const juce::Array<SampleMapRegion>& SampleMapCanvasControllerAdapter::getCanvasRegions() const
{
    // The reference goes on to the caller without a copy, so the function must name an array that
    // outlives this call. One that built its array on the spot would leave the canvas reading a
    // destroyed temporary.
    return getCanvasRegionsFn();
}

const juce::Array<int>& SampleMapCanvasControllerAdapter::getCanvasSelectedRegionIndices() const
{
    return getCanvasSelectedRegionIndicesFn();
}

bool SampleMapCanvasControllerAdapter::hasCanvasSelectedLayer() const
{
    return hasCanvasSelectedLayerFn();
}

bool SampleMapCanvasControllerAdapter::isCanvasRegionVisible (int regionIndex, const SampleMapRegion& region) const
{
    // The base class's getCanvasRegionVisibility() reaches this once per region, so with 500
    // regions the function runs 500 times for one answer. It should stay cheap.
    return isCanvasRegionVisibleFn (regionIndex, region);
}

bool SampleMapCanvasControllerAdapter::isCanvasSelectRegionWithMidiEnabled() const
{
    return isCanvasSelectRegionWithMidiEnabledFn();
}

bool SampleMapCanvasControllerAdapter::isCanvasShowRegionNamesEnabled() const
{
    return isCanvasShowRegionNamesEnabledFn();
}

MiddleCStandard SampleMapCanvasControllerAdapter::getCanvasMiddleCStandard() const
{
    return getCanvasMiddleCStandardFn();
}

int SampleMapCanvasControllerAdapter::getCanvasActivePlayedNote() const
{
    return getCanvasActivePlayedNoteFn();
}

int SampleMapCanvasControllerAdapter::getCanvasActivePlayedVelocity() const
{
    // Note and velocity are fetched by two separate calls; both functions must read the same
    // played-note state, or a note could be shown with the velocity of another.
    return getCanvasActivePlayedVelocityFn();
}

float SampleMapCanvasControllerAdapter::getCanvasRegionProcessGainDb (int regionIndex, const SampleMapRegion& region) const
{
    return getCanvasRegionProcessGainDbFn (regionIndex, region);
}

bool SampleMapCanvasControllerAdapter::isCanvasTiltPreviewActive() const
{
    return isCanvasTiltPreviewActiveFn();
}

int SampleMapCanvasControllerAdapter::getCanvasTiltPreviewAnchorNote() const
{
    return getCanvasTiltPreviewAnchorNoteFn();
}

int SampleMapCanvasControllerAdapter::getCanvasTiltPreviewDb() const
{
    return getCanvasTiltPreviewDbFn();
}

juce::Colour SampleMapCanvasControllerAdapter::getCanvasRegionFillColour (int regionIndex,
                                                                          const SampleMapRegion& region,
                                                                          bool selected) const
{
    return getCanvasRegionFillColourFn (regionIndex, region, selected);
}

juce::Colour SampleMapCanvasControllerAdapter::getCanvasRegionEdgeColour (int regionIndex,
                                                                          const SampleMapRegion& region,
                                                                          bool selected) const
{
    return getCanvasRegionEdgeColourFn (regionIndex, region, selected);
}

bool SampleMapCanvasControllerAdapter::hasCanvasAnimatedRegionBounds (int regionIndex) const
{
    return hasCanvasAnimatedRegionBoundsFn (regionIndex);
}

juce::Rectangle<float> SampleMapCanvasControllerAdapter::getCanvasAnimatedRegionBounds (int regionIndex,
                                                                                        float keyWidth,
                                                                                        juce::Rectangle<int> mapArea,
                                                                                        juce::Rectangle<float> targetBounds) const
{
    return getCanvasAnimatedRegionBoundsFn (regionIndex, keyWidth, mapArea, targetBounds);
}

void SampleMapCanvasControllerAdapter::setCanvasPrimarySelection (int regionIndex, bool toggle, bool reload)
{
    setCanvasPrimarySelectionFn (regionIndex, toggle, reload);
}

void SampleMapCanvasControllerAdapter::clearCanvasSelection()
{
    clearCanvasSelectionFn();
}

void SampleMapCanvasControllerAdapter::finaliseCanvasMarqueeSelection()
{
    finaliseCanvasMarqueeSelectionFn();
}

void SampleMapCanvasControllerAdapter::beginCanvasEditGesture (bool duplicateSelection)
{
    // With true the selection is replaced by copies, so region indices and references read before
    // this call may no longer name what is selected. They must be read again afterwards.
    beginCanvasEditGestureFn (duplicateSelection);
}

void SampleMapCanvasControllerAdapter::selectCanvasRegionsInRectangle (juce::Rectangle<float> rectangle,
                                                                       bool additive,
                                                                       bool toggle,
                                                                       const juce::Array<int>* baseSelection,
                                                                       bool isFinal)
{
    // The pointer is passed on as it is, null included, so the function has to test baseSelection
    // before it reads it.
    selectCanvasRegionsInRectangleFn (rectangle, additive, toggle, baseSelection, isFinal);
}

void SampleMapCanvasControllerAdapter::applyCanvasSelectionDrag (SampleMapDragMode mode,
                                                                 int noteDelta,
                                                                 int velocityDelta,
                                                                 const SampleMapDragStartRegions& dragStartRegions)
{
    // The function must set values from the drag-start copies, not add to the current ones. If
    // three events report note deltas 1, 2 and 3, the region ends 3 notes from its start; adding
    // each delta would move it 6.
    applyCanvasSelectionDragFn (mode, noteDelta, velocityDelta, dragStartRegions);
}

bool SampleMapCanvasControllerAdapter::isCanvasSelectedRootKey (int note) const
{
    return isCanvasSelectedRootKeyFn (note);
}

bool SampleMapCanvasControllerAdapter::isCanvasPrimarySelectedRootKey (int note) const
{
    return isCanvasPrimarySelectedRootKeyFn (note);
}

void SampleMapCanvasControllerAdapter::applyCanvasRootKeyDrag (int noteDelta, const SampleMapDragStartRoots& dragStartRoots)
{
    // Works from totals as the selection drag does: a root that started at 60 and receives deltas
    // 2 and then 3 ends at 63, not 65.
    applyCanvasRootKeyDragFn (noteDelta, dragStartRoots);
}

int SampleMapCanvasControllerAdapter::findCanvasRegionIndexFor (int note, int velocity) const
{
    // Both arguments are plain ints, so a function that takes velocity first would still compile
    // and search the wrong place. A result of -1 goes back untouched.
    return findCanvasRegionIndexForFn (note, velocity);
}

int SampleMapCanvasControllerAdapter::findCanvasRegionIndexForNoteOnly (int note) const
{
    return findCanvasRegionIndexForNoteOnlyFn (note);
}

void SampleMapCanvasControllerAdapter::triggerCanvasNoteFromUI (int note, int velocity)
{
    triggerCanvasNoteFromUIFn (note, velocity);
}

void SampleMapCanvasControllerAdapter::releaseCanvasNoteFromUI (int note)
{
    releaseCanvasNoteFromUIFn (note);
}

void SampleMapCanvasControllerAdapter::showCanvasContextMenu (juce::Point<int> screenPosition)
{
    // No conversion happens here: the function gets a screen position, which cannot be compared
    // with the content coordinates used by the other operations.
    showCanvasContextMenuFn (screenPosition);
}

bool SampleMapCanvasControllerAdapter::handleCanvasKeyPress (const juce::KeyPress& key)
{
    return handleCanvasKeyPressFn (key);
}
