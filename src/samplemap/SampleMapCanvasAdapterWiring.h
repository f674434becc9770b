#pragma once

#include "samplemap/SampleMapCanvasControllerAdapter.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapRegionBoundsAnimation.h"

// Fills a canvas adapter from a page's own answers in one call. The page sets the two
// colour operations (14, 15) itself.
namespace sample_map_canvas_adapter_wiring
{
using A = SampleMapCanvasControllerAdapter;

// Operations 1 and 2 answer references to `regions` and `selectedRegionIndices`;
// operations 16 and 17 read `boundsAnimation` by reference, so they always see the
// page's current record (17 on the high-resolution millisecond counter). All three
// references must outlive the adapter. The region-before copies of an animation are
// placed over the velocity window that `visibleVelocityWindow` answers (the
// canvas's current one); without it, over the whole range 0..127.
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
                 std::function<sample_map_canvas_geometry::VelocityWindow()> visibleVelocityWindow = {});

// The answer of operation 17 at a given time: `target` unless the region is animated,
// else between the region-before placed by the region-rectangle rule and `target`.
juce::Rectangle<float> getAnimatedRegionBounds (const SampleMapRegionBoundsAnimation& boundsAnimation,
                                                int regionIndex,
                                                float keyWidth,
                                                juce::Rectangle<int> mapArea,
                                                juce::Rectangle<float> target,
                                                sample_map_canvas_geometry::VelocityWindow window,
                                                double nowMs);
} // namespace sample_map_canvas_adapter_wiring
