#pragma once

#include "model/SampleMapCanvasRect.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapRegionList.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

// The coordinate mapping of the key-by-velocity canvas, shared by painting, hit
// testing, dragging and the marquee. Content coordinates: x = note × key width with
// key width = content width / 128; velocity rises upwards over the visible velocity
// window; the map area is the content less its bottom 96 pixels (the 88-pixel
// keyboard strip and an 8-pixel gap). Pure arithmetic, any thread.
namespace sample_map_canvas_geometry
{
constexpr int numNotes = 128;
constexpr int keyboardStripHeight = 88;
constexpr int keyboardStripGap = 8;
// Hit boxes grow by this much on every side of a region.
constexpr float hitSlop = 4.0f;
// Edge bands of the hit test, measured from each edge.
constexpr float edgeBand = 8.0f;

// The visible velocity window, lo..hi inclusive (0 <= lo <= hi <= 127).
struct VelocityWindow
{
    int lo = 0;
    int hi = 127;

    int hiEnd() const noexcept { return hi + 1; }
    // The rows the region rectangles divide the map height into: hiEnd - lo, at least 1.
    int span() const noexcept { return juce::jmax (1, hiEnd() - lo); }
};

// lo = visibleLow clamped to 0..127; hi = visibleHigh clamped to lo..127.
VelocityWindow makeVelocityWindow (int visibleLow, int visibleHigh) noexcept;

// Pixels a note for a content width: width / 128.
float keyWidthForContentWidth (int contentWidth) noexcept;

// The map area (0, 0, W, Hc - 96), the height floored at 0 as the strip and the gap
// take what there is.
juce::Rectangle<int> getMapArea (int contentWidth, int contentHeight) noexcept;
// The keyboard strip: the bottom min(Hc, 88) pixels, full width.
juce::Rectangle<int> getKeyboardStripArea (int contentWidth, int contentHeight) noexcept;

// The y of a velocity boundary v (the bottom edge of velocity v's row) in the map
// area, with v clamped to lo..hi + 1 so a boundary outside the window lands on the
// nearer edge.
float velocityBoundaryY (int velocityBoundary, VelocityWindow window, juce::Rectangle<int> mapArea) noexcept;

// The rectangle a region is drawn and hit at (floating point). A region whose
// velocities lie wholly outside the window becomes a 1-pixel sliver on the edge.
juce::Rectangle<float> getRegionBounds (const SampleMapRegion& region,
                                        float keyWidth,
                                        juce::Rectangle<int> mapArea,
                                        VelocityWindow window) noexcept;

// The same rectangle for a box over keys lowNote..highNote and velocities
// lowVelocity..highVelocity.
juce::Rectangle<float> getRangeBounds (int lowNote, int highNote, int lowVelocity, int highVelocity, float keyWidth,
                                       juce::Rectangle<int> mapArea, VelocityWindow window) noexcept;

// The whole pixels to repaint for such a box: its rectangle with room for its edge
// stroke (what a paint draws of a region lies in it).
juce::Rectangle<int> getRangeRepaintArea (int lowNote, int highNote, int lowVelocity, int highVelocity, float keyWidth,
                                          juce::Rectangle<int> mapArea, VelocityWindow window) noexcept;

// The same rectangle as the selection arithmetic's plain value.
inline SampleMapCanvasRect toCanvasRect (juce::Rectangle<float> r) noexcept
{
    return { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}

// The note under an x: clamp(floor(x / max(key width, 1)), 0, 127).
int noteAtX (float x, float keyWidth) noexcept;
// The velocity under a y. Maps onto hi - lo (not the rectangles' hiEnd - lo), so
// the top edge reads hi and the bottom edge lo; halves round to even.
int velocityAtY (float y, VelocityWindow window, juce::Rectangle<int> mapArea) noexcept;

// Which part of a region's rectangle a point falls on: the key edges (2, 3) win over
// the velocity edges (4, 5); a rectangle too narrow or flat to tell its two edges
// apart counts as the body (1) on that axis. The point is assumed inside the hit box.
SampleMapDragMode getHitMode (juce::Rectangle<float> regionBounds, juce::Point<float> point) noexcept;

// Whether a note is a black key (notes 1, 3, 6, 8 and 10 of each octave).
bool isBlackKey (int note) noexcept;
// The velocity of a press on the keyboard strip at y (from the strip's top edge):
// key length L = the strip height for a white key, 0.62 of it for a black key;
// d = max(L − 1, 1); 127 × clamp(y, 0, d) / d rounded with halves to even, kept in
// 1..127. Soft next to the map, loud at the strip's bottom edge.
int stripVelocityAt (float y, int note, float stripHeight) noexcept;

struct RegionHit
{
    int regionIndex = -1;
    SampleMapDragMode mode = SampleMapDragMode::none;
};

using RegionVisibilityFunction = std::function<bool (int index, const SampleMapRegion&)>;

// The region under a point: the last visible region in array order (the one drawn on
// top) whose rectangle grown by 4 pixels holds the point, with the part it was hit
// on; nothing when no region is there. Uses the plain region rectangles, never the
// animated ones.
std::optional<RegionHit> getRegionHit (const SampleMapRegionList& regions,
                                       const RegionVisibilityFunction& isVisible,
                                       juce::Point<float> point,
                                       float keyWidth,
                                       juce::Rectangle<int> mapArea,
                                       VelocityWindow window);
} // namespace sample_map_canvas_geometry
