/*
 * Draws moved regions gliding from their old rectangle to their new one. capture copies the
 * regions and must run before the change is applied; the caller then sets startTimeMs and active,
 * which capture leaves at their defaults. The bounds functions keep no state: they work out the
 * position from the time passed in, so that time must come from the same clock as startTimeMs.
 */
#include "samplemap/SampleMapRegionBoundsAnimation.h"
#include "model/SampleMapRegionList.h"

namespace sample_map_region_animation
{
SampleMapRegionBoundsAnimation capture (const juce::Array<int>& regionIndices,
                                        const SampleMapRegionList& regions,
                                        double durationMs)
{
    SampleMapRegionBoundsAnimation animation;
    animation.durationMs = durationMs;
    for (const int index : regionIndices)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        // Both lists grow together, so a skipped index leaves no gap and one position serves both.
        animation.regionIndices.add (index);
        animation.regionsBefore.add (regions.getReference (index));
    }
    return animation;
}

bool isAnimating (const SampleMapRegionBoundsAnimation& animation, int regionIndex)
{
    return animation.active && animation.regionIndices.contains (regionIndex);
}

double easeInOutCubic (double t) noexcept
{
    // The halves meet at t = 0.5, where both formulas give 0.5, so the motion has no jump.
    if (t < 0.5)
        return 4.0 * t * t * t;
    const double u = 2.0 - 2.0 * t;
    return 1.0 - u * u * u / 2.0;
}

juce::Rectangle<float> getAnimatedBounds (const SampleMapRegionBoundsAnimation& animation,
                                          int regionIndex,
                                          const std::function<juce::Rectangle<float> (const SampleMapRegion&)>& startBoundsOf,
                                          juce::Rectangle<float> target,
                                          double nowMs)
{
    if (! animation.active)
        return target;

    const int position = animation.regionIndices.indexOf (regionIndex);
    // Also catches the -1 that indexOf gives for a region outside the animation.
    if (! juce::isPositiveAndBelow (position, animation.regionsBefore.size()))
        return target;

    // The floor of 1 ms prevents a division by zero. With a duration of 220, 55 ms after the start
    // gives t = 0.25, which eases to 0.0625 of the way.
    const double t = juce::jlimit (0.0, 1.0, (nowMs - animation.startTimeMs) / std::max (animation.durationMs, 1.0));
    // Ends exactly on the target; active stays set, so clearing it is left to the holder.
    if (t >= 1.0)
        return target;

    const auto e = (float) easeInOutCubic (t);
    const auto start = startBoundsOf (animation.regionsBefore.getReference (position));
    return { start.getX() + (target.getX() - start.getX()) * e,
             start.getY() + (target.getY() - start.getY()) * e,
             start.getWidth() + (target.getWidth() - start.getWidth()) * e,
             start.getHeight() + (target.getHeight() - start.getHeight()) * e };
}

juce::Rectangle<float> getAnimatedRegionBounds (const SampleMapRegionBoundsAnimation& animation,
                                                int regionIndex,
                                                float keyWidth,
                                                juce::Rectangle<int> mapArea,
                                                juce::Rectangle<float> target,
                                                sample_map_canvas_geometry::VelocityWindow window,
                                                double nowMs)
{
    return getAnimatedBounds (
        animation,
        regionIndex,
        [&] (const SampleMapRegion& before)
        { return sample_map_canvas_geometry::getRegionBounds (before, keyWidth, mapArea, window); },
        target,
        nowMs);
}
} // namespace sample_map_region_animation
