#pragma once

#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapCanvasGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

// One region-move animation: the regions a mapping command moved, as they were
// before it, gliding on the canvas to where they are now. A value type; the Sample
// Map page holds one. Message thread only.
struct SampleMapRegionBoundsAnimation
{
    juce::Array<int> regionIndices;
    // For each entry of regionIndices, in the same order, the region before the change.
    SampleMapRegionList regionsBefore;
    double startTimeMs = 0.0; // high-resolution millisecond counter; 0 until started
    double durationMs = 220.0;
    bool active = false;
};

namespace sample_map_region_animation
{
// Records every index valid for `regions`, in order, with a copy of its region;
// start 0, the given duration, inactive.
SampleMapRegionBoundsAnimation capture (const juce::Array<int>& regionIndices,
                                        const SampleMapRegionList& regions,
                                        double durationMs = 220.0);

// Whether the animation is active and animates the region with this index.
bool isAnimating (const SampleMapRegionBoundsAnimation& animation, int regionIndex);

// The ease-in-out cubic of a progress t in 0..1: 4t³ below one half, else
// 1 - (2 - 2t)³ / 2.
double easeInOutCubic (double t) noexcept;

// Where the region with this index is drawn at nowMs: `target` when it is not
// animated or the animation has run out, else the rectangle between its stored
// start and `target`. `startBoundsOf` places the stored region-before on the canvas.
juce::Rectangle<float> getAnimatedBounds (const SampleMapRegionBoundsAnimation& animation,
                                          int regionIndex,
                                          const std::function<juce::Rectangle<float> (const SampleMapRegion&)>& startBoundsOf,
                                          juce::Rectangle<float> target,
                                          double nowMs);

// getAnimatedBounds with the region-before placed as the canvas draws a region: with
// the key width and map area given, over the velocity window given.
juce::Rectangle<float> getAnimatedRegionBounds (const SampleMapRegionBoundsAnimation& animation,
                                                int regionIndex,
                                                float keyWidth,
                                                juce::Rectangle<int> mapArea,
                                                juce::Rectangle<float> target,
                                                sample_map_canvas_geometry::VelocityWindow window,
                                                double nowMs);
} // namespace sample_map_region_animation
