#include "samplemap/SampleMapCanvasZoom.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <cmath>

namespace sample_map_canvas_zoom
{
namespace
{
// The velocities the canvas shows, the lowest at the bottom.
constexpr auto velocities = sample_map_limits::velocity;

constexpr int clampTo (int value, int low, int high) noexcept
{
    return std::min (std::max (value, low), high);
}

int maxViewX (float contentWidth, int viewportWidth) noexcept
{
    return std::max ((int) (contentWidth - (float) viewportWidth), 0);
}

template <typename LowOf, typename HighOf>
std::optional<double> selectionCentre (const SampleMapRegionList& regions, const juce::Array<int>& selection,
                                       LowOf lowOf, HighOf highOf)
{
    std::optional<int> lowest, highestEnd;
    for (const int index : selection)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        const auto& region = regions.getReference (index);
        lowest = std::min (lowest.value_or (lowOf (region)), lowOf (region));
        highestEnd = std::max (highestEnd.value_or (highOf (region) + 1), highOf (region) + 1);
    }
    if (! lowest.has_value())
        return std::nullopt;
    return ((double) *lowest + (double) *highestEnd) / 2.0;
}
} // namespace

int roundHalfAwayFromZero (double value) noexcept
{
    return (int) std::round (value);
}

float contentWidthFor (int viewportWidth, double visibleNotes) noexcept
{
    const float vw = (float) viewportWidth;
    const float notes = (float) std::clamp (visibleNotes, minVisibleNotes, maxVisibleNotes);
    return std::max (vw, vw * 128.0f / notes);
}

int contentPixelWidth (float contentWidth) noexcept
{
    return roundHalfAwayFromZero (contentWidth);
}

int clampViewX (int viewX, float contentWidth, int viewportWidth) noexcept
{
    return clampTo (viewX, 0, maxViewX (contentWidth, viewportWidth));
}

int centredViewX (float contentWidth, int viewportWidth) noexcept
{
    return std::max ((int) (contentWidth - (float) viewportWidth) / 2, 0);
}

std::optional<double> selectionCentreNote (const SampleMapRegionList& regions, const juce::Array<int>& selection)
{
    return selectionCentre (
        regions, selection,
        [] (const SampleMapRegion& r)
        { return r.lowNote; },
        [] (const SampleMapRegion& r)
        { return r.highNote; });
}

std::optional<double> selectionCentreVelocity (const SampleMapRegionList& regions, const juce::Array<int>& selection)
{
    return selectionCentre (
        regions, selection,
        [] (const SampleMapRegion& r)
        { return r.lowVelocity; },
        [] (const SampleMapRegion& r)
        { return r.highVelocity; });
}

double viewCentreNote (int viewX, int viewportWidth, float contentWidth) noexcept
{
    if (contentWidth <= 0.0f)
        return 0.0;
    return ((double) viewX + (double) (viewportWidth / 2)) / (double) contentWidth * 128.0;
}

int viewXForCentreNote (double centreNote, float contentWidth, int viewportWidth) noexcept
{
    const int x = roundHalfAwayFromZero (centreNote / 128.0 * (double) contentWidth) - viewportWidth / 2;
    return clampViewX (x, contentWidth, viewportWidth);
}

VelocityView zoomVelocity (VelocityView view, int delta, std::optional<double> centre) noexcept
{
    const double c = centre.value_or ((double) view.low + (double) (view.count - 1) / 2.0);
    VelocityView zoomed;
    zoomed.count = clampTo (view.count + delta, minVelocityCount, maxVelocityCount);
    zoomed.low = clampTo ((int) std::nearbyint (c - (double) (zoomed.count - 1) / 2.0), 0, maxVelocityCount - zoomed.count);
    return zoomed;
}

WheelAction wheelActionFor (float deltaX, float deltaY, bool shiftHeld) noexcept
{
    WheelAction action;
    if (! shiftHeld && std::abs (deltaX) <= std::abs (deltaY))
    {
        action.delta = std::abs (deltaY) > wheelDeadZone ? deltaY : deltaX;
        action.kind = WheelAction::Kind::velocity;
    }
    else
    {
        action.delta = std::abs (deltaX) > wheelDeadZone ? deltaX : deltaY;
        action.kind = WheelAction::Kind::horizontal;
    }
    if (std::abs (action.delta) <= wheelDeadZone)
        action = {};
    return action;
}

int velocityWheelStep (int count, float delta) noexcept
{
    const double perUnit = std::max ((double) count * 0.08, 1.5);
    return std::max (1, roundHalfAwayFromZero (perUnit * std::abs ((double) delta)));
}

int velocityLowAfterWheel (VelocityView view, float delta) noexcept
{
    const int count = clampTo (view.count, minVelocityCount, maxVelocityCount);
    const int hi = clampTo (view.low + count - 1, velocities.minimum, velocities.maximum);
    const int step = velocityWheelStep (count, delta);
    const int top = clampTo ((velocities.maximum - hi) + (delta > 0.0f ? -step : step), 0, maxVelocityCount - count);
    return maxVelocityCount - count - top;
}

int horizontalWheelStep (float delta) noexcept
{
    return std::max (18, roundHalfAwayFromZero (std::abs ((double) delta) * 140.0));
}

int viewXAfterWheel (int viewX, float delta, float contentWidth, int viewportWidth) noexcept
{
    const int step = horizontalWheelStep (delta);
    return clampViewX (delta > 0.0f ? viewX - step : viewX + step, contentWidth, viewportWidth);
}

double velocityScrollBarStart (VelocityView view) noexcept
{
    const int lo = velocities.clamp (view.low);
    const int hi = clampTo (view.low + view.count - 1, lo, velocities.maximum);
    return (double) (velocities.maximum - hi);
}

int velocityLowForScrollBarStart (double start, int count) noexcept
{
    const int top = clampTo (roundHalfAwayFromZero (start), 0, maxVelocityCount - count);
    return maxVelocityCount - count - top;
}
} // namespace sample_map_canvas_zoom
