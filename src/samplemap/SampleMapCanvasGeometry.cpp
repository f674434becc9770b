/*
 * Converts between notes and velocities on one side and canvas pixels on the other, for drawing
 * and for mouse input. Sizes give the map and strip areas, these with a key width and a velocity
 * window give region boxes, and the hit test compares a point with those same boxes, so what is
 * drawn and what is hit agree as long as callers pass the same key width, area and window to both.
 * The functions keep no state. Velocity rises upwards on the map while y grows downwards, but on
 * the keyboard strip velocity grows with y.
 */
#include "samplemap/SampleMapCanvasGeometry.h"
#include "model/SampleMapRegionList.h"

#include <algorithm>
#include <cmath>

namespace sample_map_canvas_geometry
{
namespace
{
// Defined for every input, also when a damaged value makes low exceed high.
constexpr int clampTo (int value, int low, int high) noexcept
{
    // The order of the two calls makes high win when the limits cross: clampTo (5, 10, 3) gives 3.
    // std::clamp has undefined behaviour for such limits.
    return std::min (std::max (value, low), high);
}
} // namespace

VelocityWindow makeVelocityWindow (int visibleLow, int visibleHigh) noexcept
{
    VelocityWindow window;
    window.lo = clampTo (visibleLow, 0, 127);
    // Limited from below by the lo just found, so the window is never inverted: 100 and 50 give
    // the single velocity 100, and -5 and 200 give 0 to 127.
    window.hi = clampTo (visibleHigh, window.lo, 127);
    return window;
}

float keyWidthForContentWidth (int contentWidth) noexcept
{
    // Kept fractional so that the keys together fill the width exactly; rounding here would add up
    // to a visible gap or overrun at the last note.
    return (float) contentWidth / (float) numNotes;
}

juce::Rectangle<int> getMapArea (int contentWidth, int contentHeight) noexcept
{
    const int width = std::max (contentWidth, 0);
    const int height = std::max (contentHeight, 0);
    const int strip = std::min (height, keyboardStripHeight);
    const int rest = height - strip;
    // A short content loses the map first, then the gap and last the strip. Taking each from what
    // remains keeps every height at zero or more.
    const int gap = std::min (rest, keyboardStripGap);
    return { 0, 0, width, rest - gap };
}

juce::Rectangle<int> getKeyboardStripArea (int contentWidth, int contentHeight) noexcept
{
    const int width = std::max (contentWidth, 0);
    const int height = std::max (contentHeight, 0);
    const int strip = std::min (height, keyboardStripHeight);
    // Uses the same strip height as getMapArea() and sits on the bottom edge, so the two areas
    // cannot overlap.
    return { 0, height - strip, width, strip };
}

float velocityBoundaryY (int velocityBoundary, VelocityWindow window, juce::Rectangle<int> mapArea) noexcept
{
    // A boundary outside the window lands on its nearest edge, which cuts a partly visible region
    // off at the map's border. With lo 0, a span of 128 and a 256-pixel map at y 0, boundary 64
    // lies at 256 - 256 * 64 / 128 = 128.
    const int v = clampTo (velocityBoundary, window.lo, window.hiEnd());
    const auto height = (float) mapArea.getHeight();
    return (float) mapArea.getY() + height - height * (float) (v - window.lo) / (float) window.span();
}

juce::Rectangle<float> getRegionBounds (const SampleMapRegion& region,
                                        float keyWidth,
                                        juce::Rectangle<int> mapArea,
                                        VelocityWindow window) noexcept
{
    return getRangeBounds (region.lowNote, region.highNote, region.lowVelocity, region.highVelocity, keyWidth, mapArea, window);
}

juce::Rectangle<float> getRangeBounds (int lowNote, int highNote, int lowVelocity, int highVelocity, float keyWidth,
                                       juce::Rectangle<int> mapArea, VelocityWindow window) noexcept
{
    const float x = (float) mapArea.getX() + (float) lowNote * keyWidth;
    // The high note is included: note 60 alone at key width 10 gives x 600 and width 10. Expects
    // highNote not to lie below lowNote.
    const float width = (float) (highNote - lowNote + 1) * keyWidth;
    // The upper edge is the boundary above the highest velocity, so regions 0 to 63 and 64 to 127
    // meet at boundary 64 without a gap.
    const float top = velocityBoundaryY (highVelocity + 1, window, mapArea);
    const float bottom = velocityBoundaryY (lowVelocity, window, mapArea);
    // A region wholly outside the window has both edges on the same border and still gets a box 1
    // pixel high, so the box alone does not tell whether a region is in view.
    return { x, top, width, std::max (bottom - top, 1.0f) };
}

juce::Rectangle<int> getRangeRepaintArea (int lowNote, int highNote, int lowVelocity, int highVelocity, float keyWidth,
                                          juce::Rectangle<int> mapArea, VelocityWindow window) noexcept
{
    // A paint draws every region within 2 pixels of its clip; its edge lies within that.
    constexpr float edgeRoom = 3.0f;
    // Rounds outwards after widening, so partly covered pixels are included: a box from x 10.4 to
    // 30.4 becomes 7.4 to 33.4 and then 7 to 34.
    return getRangeBounds (lowNote, highNote, lowVelocity, highVelocity, keyWidth, mapArea, window)
        .expanded (edgeRoom)
        .getSmallestIntegerContainer();
}

int noteAtX (float x, float keyWidth) noexcept
{
    // The lower limit of 1 keeps the division finite when the content has no width. At key width
    // 10, x 605 gives 60.5 and so note 60.
    const double note = std::floor ((double) x / std::max ((double) keyWidth, 1.0));
    if (! (note >= 0.0)) // also catches NaN
        return 0;
    // Compared as a double before the cast, because converting a value too large for int is
    // undefined.
    return note >= 127.0 ? 127 : (int) note;
}

int velocityAtY (float y, VelocityWindow window, juce::Rectangle<int> mapArea) noexcept
{
    if (window.lo == window.hi)
        return window.lo;

    const double height = (double) mapArea.getHeight();
    // The fraction runs from 0 at the bottom edge to 1 at the top; a pointer dragged off the map
    // stays at the nearest end.
    const double f = juce::jlimit (0.0, 1.0, (height - ((double) y - mapArea.getY())) / std::max (height, 1.0));
    // nearbyint rounds halves to even under the default rounding mode.
    const int r = (int) std::nearbyint ((double) (window.hi - window.lo) * f);
    // With window 0 to 127, the middle of the map gives 63.5 and so 64; with 0 to 125 it gives
    // 62.5 and so 62.
    return window.lo + r;
}

SampleMapDragMode getHitMode (juce::Rectangle<float> bounds, juce::Point<float> point) noexcept
{
    const float dL = std::abs (point.x - bounds.getX());
    const float dR = std::abs (point.x - bounds.getRight());
    const float dT = std::abs (point.y - bounds.getY());
    const float dB = std::abs (point.y - bounds.getBottom());

    // An edge counts only if the opposite one is farther than edgeBand; a box too narrow for that
    // can still be moved, as neither side claims the point. Key edges are tested first, so they
    // win at a corner. Only distances to the edge lines are measured, so the point must already be
    // known to lie in or near the box, as getRegionHit() ensures.
    if (dL <= edgeBand && dR > edgeBand)
        return SampleMapDragMode::lowKeyEdge;
    if (dR <= edgeBand && dL > edgeBand)
        return SampleMapDragMode::highKeyEdge;
    if (dT <= edgeBand && dB > edgeBand)
        return SampleMapDragMode::highVelocityEdge;
    if (dB <= edgeBand && dT > edgeBand)
        return SampleMapDragMode::lowVelocityEdge;
    return SampleMapDragMode::move;
}

std::optional<RegionHit> getRegionHit (const SampleMapRegionList& regions,
                                       const RegionVisibilityFunction& isVisible,
                                       juce::Point<float> point,
                                       float keyWidth,
                                       juce::Rectangle<int> mapArea,
                                       VelocityWindow window)
{
    // Searches from the last index down, so where regions overlap the highest visible index wins.
    // An empty list ends the loop at once.
    for (int i = regions.size(); --i >= 0;)
    {
        const auto& region = regions.getReference (i);
        if (isVisible != nullptr && ! isVisible (i, region))
            continue;

        const auto bounds = getRegionBounds (region, keyWidth, mapArea, window);
        // The box is widened by hitSlop on each side, so an edge can be grabbed from just outside.
        // The mode is still taken from the box as it is, without the slop.
        const bool inside = point.x >= bounds.getX() - hitSlop && point.x < bounds.getRight() + hitSlop
                            && point.y >= bounds.getY() - hitSlop && point.y < bounds.getBottom() + hitSlop;
        if (inside)
            return RegionHit { i, getHitMode (bounds, point) };
    }
    return std::nullopt;
}
bool isBlackKey (int note) noexcept
{
    // The second modulo brings negative notes into 0 to 11: -2 becomes 10, a black key, where a
    // plain % would give -2 and match no case.
    switch (((note % 12) + 12) % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

int stripVelocityAt (float y, int note, float stripHeight) noexcept
{
    const float keyLength = isBlackKey (note) ? stripHeight * 0.62f : stripHeight;
    // One less than the key length, so the key's last pixel row reaches full velocity; at least 1,
    // to avoid dividing by zero on a collapsed strip.
    const float d = std::max (keyLength - 1.0f, 1.0f);
    const float along = std::clamp (y, 0.0f, d);
    // Never 0, since a MIDI note-on with velocity 0 means note-off. On a strip 80 high a white key
    // gives 1 at y 0 and 127 at y 79; a black key, 49.6 long, reaches 127 at y 48.6 and stays
    // there below.
    return clampTo ((int) std::nearbyint (127.0f * along / d), 1, 127);
}
} // namespace sample_map_canvas_geometry
