/*
 * Connects a canvas adapter to its owner by filling the adapter's callback slots. Most slots
 * simply take over a callable supplied by the caller, while the region list, the selection and the
 * bounds animation are read through references on each call, so the adapter sees their current
 * state without being wired again. The objects behind those references must therefore outlive the
 * adapter's use of the slots. The animated-bounds slot also fetches the visible velocity window
 * and the time on each call, then passes them to a helper that works out the rectangle to draw.
 */
#include "samplemap/SampleMapCanvasAdapterWiring.h"

namespace sample_map_canvas_adapter_wiring
{
// Each parameter takes its type from the slot it fills, so a changed slot signature carries over
// here by itself. Arguments are matched by position only: two callbacks with the same signature
// passed in swapped order still compile, so keep call sites in step with this list.
void initialise (A& adapter,
                 const juce::Array<SampleMapRegion>& regions,
                 const juce::Array<int>& selectedRegionIndices,
                 decltype (A::hasCanvasSelectedLayerFn) hasCanvasSelectedLayer,
                 decltype (A::isCanvasRegionVisibleFn) isCanvasRegionVisible,
                 decltype (A::isCanvasSelectRegionWithMidiEnabledFn) isCanvasSelectRegionWithMidiEnabled,
                 decltype (A::isCanvasShowRegionNamesEnabledFn) isCanvasShowRegionNamesEnabled,
                 decltype (A::getCanvasMiddleCStandardFn) getCanvasMiddleCStandard,
                 decltype (A::getCanvasActivePlayedNoteFn) getCanvasActivePlayedNote,
                 decltype (A::getCanvasActivePlayedVelocityFn) getCanvasActivePlayedVelocity,
                 decltype (A::getCanvasRegionProcessGainDbFn) getCanvasRegionProcessGainDb,
                 decltype (A::isCanvasTiltPreviewActiveFn) isCanvasTiltPreviewActive,
                 decltype (A::getCanvasTiltPreviewAnchorNoteFn) getCanvasTiltPreviewAnchorNote,
                 decltype (A::getCanvasTiltPreviewDbFn) getCanvasTiltPreviewDb,
                 const SampleMapRegionBoundsAnimation& boundsAnimation,
                 decltype (A::setCanvasPrimarySelectionFn) setCanvasPrimarySelection,
                 decltype (A::clearCanvasSelectionFn) clearCanvasSelection,
                 decltype (A::finaliseCanvasMarqueeSelectionFn) finaliseCanvasMarqueeSelection,
                 decltype (A::beginCanvasEditGestureFn) beginCanvasEditGesture,
                 decltype (A::selectCanvasRegionsInRectangleFn) selectCanvasRegionsInRectangle,
                 decltype (A::applyCanvasSelectionDragFn) applyCanvasSelectionDrag,
                 decltype (A::isCanvasSelectedRootKeyFn) isCanvasSelectedRootKey,
                 decltype (A::isCanvasPrimarySelectedRootKeyFn) isCanvasPrimarySelectedRootKey,
                 decltype (A::applyCanvasRootKeyDragFn) applyCanvasRootKeyDrag,
                 decltype (A::findCanvasRegionIndexForFn) findCanvasRegionIndexFor,
                 decltype (A::findCanvasRegionIndexForNoteOnlyFn) findCanvasRegionIndexForNoteOnly,
                 decltype (A::triggerCanvasNoteFromUIFn) triggerCanvasNoteFromUI,
                 decltype (A::releaseCanvasNoteFromUIFn) releaseCanvasNoteFromUI,
                 decltype (A::showCanvasContextMenuFn) showCanvasContextMenu,
                 decltype (A::handleCanvasKeyPressFn) handleCanvasKeyPress,
                 std::function<sample_map_canvas_geometry::VelocityWindow()> visibleVelocityWindow)
{
    // The explicit reference return type matters, here and in the next slot: without it the lambda
    // would return a copy of the array, and a reference to that temporary would dangle.
    adapter.getCanvasRegionsFn = [&regions]() -> const juce::Array<SampleMapRegion>& { return regions; };
    adapter.getCanvasSelectedRegionIndicesFn = [&selectedRegionIndices]() -> const juce::Array<int>& { return selectedRegionIndices; };
    // The callables are taken by value and moved into their slots, which avoids a second copy;
    // each parameter is spent after its line. They are stored as given, with no check for an empty
    // one.
    adapter.hasCanvasSelectedLayerFn = std::move (hasCanvasSelectedLayer);
    adapter.isCanvasRegionVisibleFn = std::move (isCanvasRegionVisible);
    adapter.isCanvasSelectRegionWithMidiEnabledFn = std::move (isCanvasSelectRegionWithMidiEnabled);
    adapter.isCanvasShowRegionNamesEnabledFn = std::move (isCanvasShowRegionNamesEnabled);
    adapter.getCanvasMiddleCStandardFn = std::move (getCanvasMiddleCStandard);
    adapter.getCanvasActivePlayedNoteFn = std::move (getCanvasActivePlayedNote);
    adapter.getCanvasActivePlayedVelocityFn = std::move (getCanvasActivePlayedVelocity);
    adapter.getCanvasRegionProcessGainDbFn = std::move (getCanvasRegionProcessGainDb);
    adapter.isCanvasTiltPreviewActiveFn = std::move (isCanvasTiltPreviewActive);
    adapter.getCanvasTiltPreviewAnchorNoteFn = std::move (getCanvasTiltPreviewAnchorNote);
    adapter.getCanvasTiltPreviewDbFn = std::move (getCanvasTiltPreviewDb);

    // Captures the animation by reference and asks it anew on each call, so an animation that
    // starts or ends after wiring is noticed.
    adapter.hasCanvasAnimatedRegionBoundsFn = [&boundsAnimation] (int regionIndex)
    {
        return sample_map_region_animation::isAnimating (boundsAnimation, regionIndex);
    };
    // The window callable is moved into the closure because the parameter ends with this function;
    // capturing it by reference would leave it dangling.
    adapter.getCanvasAnimatedRegionBoundsFn = [&boundsAnimation, window = std::move (visibleVelocityWindow)] (
                                                  int regionIndex, float keyWidth, juce::Rectangle<int> mapArea, juce::Rectangle<float> target)
    {
        // The window is fetched on each call, so a change of the visible velocity range takes
        // effect at the next query. An empty callable is allowed here and yields a
        // default-constructed VelocityWindow. The time is in milliseconds from JUCE's
        // high-resolution counter.
        return getAnimatedRegionBounds (boundsAnimation, regionIndex, keyWidth, mapArea, target,
                                        window != nullptr ? window() : sample_map_canvas_geometry::VelocityWindow {},
                                        juce::Time::getMillisecondCounterHiRes());
    };

    // From here on the slots mainly carry actions and hit tests: selection, edit gestures, root
    // key drags, note triggering, the context menu and key presses.
    adapter.setCanvasPrimarySelectionFn = std::move (setCanvasPrimarySelection);
    adapter.clearCanvasSelectionFn = std::move (clearCanvasSelection);
    adapter.finaliseCanvasMarqueeSelectionFn = std::move (finaliseCanvasMarqueeSelection);
    adapter.beginCanvasEditGestureFn = std::move (beginCanvasEditGesture);
    adapter.selectCanvasRegionsInRectangleFn = std::move (selectCanvasRegionsInRectangle);
    adapter.applyCanvasSelectionDragFn = std::move (applyCanvasSelectionDrag);
    adapter.isCanvasSelectedRootKeyFn = std::move (isCanvasSelectedRootKey);
    adapter.isCanvasPrimarySelectedRootKeyFn = std::move (isCanvasPrimarySelectedRootKey);
    adapter.applyCanvasRootKeyDragFn = std::move (applyCanvasRootKeyDrag);
    adapter.findCanvasRegionIndexForFn = std::move (findCanvasRegionIndexFor);
    adapter.findCanvasRegionIndexForNoteOnlyFn = std::move (findCanvasRegionIndexForNoteOnly);
    adapter.triggerCanvasNoteFromUIFn = std::move (triggerCanvasNoteFromUI);
    adapter.releaseCanvasNoteFromUIFn = std::move (releaseCanvasNoteFromUI);
    adapter.showCanvasContextMenuFn = std::move (showCanvasContextMenu);
    adapter.handleCanvasKeyPressFn = std::move (handleCanvasKeyPress);
}

// Leaves the timing and blending to getAnimatedBounds() and supplies only the geometry. The time
// is a parameter instead of being read here, so the result for a given moment can be asked for
// directly.
juce::Rectangle<float> getAnimatedRegionBounds (const SampleMapRegionBoundsAnimation& boundsAnimation,
                                                int regionIndex,
                                                float keyWidth,
                                                juce::Rectangle<int> mapArea,
                                                juce::Rectangle<float> target,
                                                sample_map_canvas_geometry::VelocityWindow window,
                                                double nowMs)
{
    // The earlier region is turned into a rectangle only when asked for, using the key width, map
    // area and velocity window of this call. A resize or scroll in mid-animation therefore moves
    // the starting rectangle too, and target should be computed from the same three values. The
    // lambda captures local parameters by reference, so it is valid only during this call.
    return sample_map_region_animation::getAnimatedBounds (
        boundsAnimation,
        regionIndex,
        [&] (const SampleMapRegion& before)
        { return sample_map_canvas_geometry::getRegionBounds (before, keyWidth, mapArea, window); },
        target,
        nowMs);
}
} // namespace sample_map_canvas_adapter_wiring
