#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <optional>

// The zoom and scroll arithmetic of the canvas panel: how wide the canvas content is
// for a number of visible notes, where the view goes after a zoom, and how the
// velocity window moves under zoom, wheel and scroll bar. Pure arithmetic, any thread.
namespace sample_map_canvas_zoom
{
constexpr double minVisibleNotes = 12.0;
constexpr double maxVisibleNotes = 128.0;
constexpr int minVelocityCount = 12;
constexpr int maxVelocityCount = 128;
// Wheel deltas at or below this size are noise.
constexpr float wheelDeadZone = 0.0001f;

int roundHalfAwayFromZero (double value) noexcept;

// max(vw, vw × 128 / visible notes), single precision.
float contentWidthFor (int viewportWidth, double visibleNotes) noexcept;
// The pixel width the content is given: the content width rounded half away from zero.
int contentPixelWidth (float contentWidth) noexcept;
// x clamped to 0..max(content width − vw, 0).
int clampViewX (int viewX, float contentWidth, int viewportWidth) noexcept;
// The view x that centres the content: max((content width − vw) / 2, 0), integer halving.
int centredViewX (float contentWidth, int viewportWidth) noexcept;

// Midpoint between the smallest lowNote and the largest highNote + 1 of the selected
// indices that name regions; nothing when none does.
std::optional<double> selectionCentreNote (const SampleMapRegionList& regions, const juce::Array<int>& selection);
// The same over lowVelocity and highVelocity + 1.
std::optional<double> selectionCentreVelocity (const SampleMapRegionList& regions, const juce::Array<int>& selection);
// The note at the middle of the view: (view x + vw / 2) / content width × 128, 0
// when the content has no width.
double viewCentreNote (int viewX, int viewportWidth, float contentWidth) noexcept;
// The view x that puts note c at the middle of the viewport:
// round(c / 128 × content width) − vw / 2 (integer halving), clamped.
int viewXForCentreNote (double centreNote, float contentWidth, int viewportWidth) noexcept;

// The visible velocity window: low .. low + count − 1.
struct VelocityView
{
    int low = 0;
    int count = maxVelocityCount;

    int high() const noexcept { return low + count - 1; }
    bool operator== (const VelocityView& other) const noexcept { return low == other.low && count == other.count; }
};

// Zooms the velocity window by delta (−12 in, +12 out) about `centre`, or about the
// window's own middle low + (count − 1) / 2 when there is none: count clamped to
// 12..128, low = round(centre − (count − 1) / 2) with halves to even, clamped to
// 0..128 − count.
VelocityView zoomVelocity (VelocityView view, int delta, std::optional<double> centre) noexcept;

// What a wheel gesture does: without Shift, a mostly vertical gesture moves the
// velocity window; with Shift, or a mostly horizontal one, the view scrolls sideways.
// `delta` is the wheel delta that drives it; kind none when it is within the dead zone.
struct WheelAction
{
    enum class Kind
    {
        none,
        velocity,
        horizontal
    };
    Kind kind = Kind::none;
    float delta = 0.0f;
};
WheelAction wheelActionFor (float deltaX, float deltaY, bool shiftHeld) noexcept;

// Velocities the window moves for a wheel delta: max(count × 0.08, 1.5) × |d| rounded
// half away from zero, at least 1.
int velocityWheelStep (int count, float delta) noexcept;
// The window's low after a velocity wheel step: up (towards higher velocities) for
// d > 0, down for d < 0, kept inside 0..127.
int velocityLowAfterWheel (VelocityView view, float delta) noexcept;
// Pixels the view scrolls for a wheel delta: |d| × 140 rounded half away from zero,
// at least 18.
int horizontalWheelStep (float delta) noexcept;
// The view x after a sideways wheel step: left for d > 0, right for d < 0, clamped.
int viewXAfterWheel (int viewX, float delta, float contentWidth, int viewportWidth) noexcept;

// The vertical scroll bar runs downwards from the highest velocity: its range start
// is 127 − high with the window's count as its size, inside 0..128.
double velocityScrollBarStart (VelocityView view) noexcept;
// The window's low for a scroll-bar start (rounded half away from zero, clamped to
// 0..128 − count): 128 − count − top.
int velocityLowForScrollBarStart (double start, int count) noexcept;
} // namespace sample_map_canvas_zoom
