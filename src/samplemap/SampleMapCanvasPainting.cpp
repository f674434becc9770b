#include "samplemap/SampleMapCanvasPainting.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapMissingAudio.h"
#include "samplemap/SampleMapCanvasBlendCells.h"
#include "samplemap/SampleMapLevelingUI.h"

#include <optional>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sample_map_canvas_painting
{
namespace geo = sample_map_canvas_geometry;

namespace
{
const juce::Colour noLayerBackground { 0xff0f0f0fu };
const juce::Colour gridLineColour { 0xff282828u };
const juce::Colour octaveLineColour { 0xff3c3c3cu };
const juce::Colour regionGridLineColour { 0xff323232u };
const juce::Colour regionOctaveLineColour { 0xff4c4c4cu };
const juce::Colour gainLabelColour = SampleMapLevelingPromptComponent::gainFigureColour();
const juce::Colour playedNoteColour { 0xf2ff4646u };
const juce::Colour tiltAnchorColour { 0x38ff6060u };
const juce::Colour tiltLineColour { 0xadff6060u };
const juce::Colour marqueeFillColour { 0x2ec88c46u };
const juce::Colour marqueeEdgeColour { 0xffc88c46u };
const juce::Colour readoutOutlineColour { 0xf2323232u };
const juce::Colour missingHatchColour { 0x8cd2d2d2u };
const juce::Colour rootArrowColour { 0xffe14646u }; // the keyboard strip's root mark
const juce::Colour rootArrowOutlineColour { 0xd9000000u };

constexpr float missingHatchSpacing = 8.0f;
constexpr float missingHatchThickness = 1.5f;

constexpr int numVelocityEighths = 8;
constexpr float regionEdgeThickness = 1.2f;

juce::Rectangle<int> roundedToWholePixels (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
             juce::roundToInt (r.getHeight()) };
}

// A region's rectangle on whole pixels: each edge rounded to the nearest pixel
// boundary (halves up), at least one pixel wide and high. Neighbours that share an
// edge share its boundary, so the map stays tiled without a seam or a doubly blended
// column, and the fill and outline need no smoothed edge.
juce::Rectangle<int> snappedToPixelEdges (juce::Rectangle<float> r)
{
    const int left = juce::roundToInt (r.getX());
    const int top = juce::roundToInt (r.getY());
    const int right = juce::jmax (left + 1, juce::roundToInt (r.getRight()));
    const int bottom = juce::jmax (top + 1, juce::roundToInt (r.getBottom()));
    return { left, top, right - left, bottom - top };
}

// The rectangles of a region's outline, regionEdgeThickness (1.2) wide inside its
// whole-pixel box (wider and higher than 2 pixels): the outer pixel ring, handed to
// `ring` with inner false, then the next ring in, covered for a fifth of a pixel, with
// inner true (the parts a small box has room for).
template <typename Ring>
void forEachOutlineRectangle (juce::Rectangle<int> box, Ring&& ring)
{
    const int x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    ring (juce::Rectangle<int> { x, y, w, 1 }, false);
    ring (juce::Rectangle<int> { x, y + h - 1, w, 1 }, false);
    ring (juce::Rectangle<int> { x, y + 1, 1, h - 2 }, false);
    ring (juce::Rectangle<int> { x + w - 1, y + 1, 1, h - 2 }, false);

    ring (juce::Rectangle<int> { x + 1, y + 1, w - 2, 1 }, true);
    if (h > 3)
        ring (juce::Rectangle<int> { x + 1, y + h - 2, w - 2, 1 }, true);
    if (h > 4)
    {
        ring (juce::Rectangle<int> { x + 1, y + 2, 1, h - 4 }, true);
        if (w > 3)
            ring (juce::Rectangle<int> { x + w - 2, y + 2, 1, h - 4 }, true);
    }
}

// The colour of the outline's inner ring: the edge colour at a fifth of its alpha.
juce::Colour innerRingColour (juce::Colour edge)
{
    return edge.withMultipliedAlpha (regionEdgeThickness - 1.0f);
}

// The rectangles of a region's outline in the order they are blended, each with its
// colour: its outer pixel ring in the edge colour, the next ring in at a fifth of the
// colour's alpha. A box too small for that ring is one rectangle in the edge colour.
template <typename Blend>
void forEachOutlineBlend (juce::Rectangle<int> box, juce::Colour colour, Blend&& blend)
{
    if (box.getWidth() <= 2 || box.getHeight() <= 2)
    {
        blend (box, colour);
        return;
    }
    const auto inner = innerRingColour (colour);
    forEachOutlineRectangle (box, [&] (juce::Rectangle<int> rectangle, bool isInner)
                             { blend (rectangle, isInner ? inner : colour); });
}

// The region's outline in the colour (forEachOutlineBlend); with `within`, only its
// rectangles that reach into that area (the clip keeps the rest from drawing anything).
void paintRegionOutline (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour colour, const juce::RectangleList<int>* within = nullptr)
{
    forEachOutlineBlend (box,
                         colour,
                         [&] (juce::Rectangle<int> rectangle, juce::Colour blend)
                         {
                             if (within != nullptr && ! within->intersectsRectangle (rectangle))
                                 return;
                             g.setColour (blend);
                             g.fillRect (rectangle);
                         });
}

// The key-line indices 1..127 whose x = round(i × key width) can fall in [left, right).
juce::Range<int> keyLinesBetween (float left, float right, float keyWidth)
{
    if (! (keyWidth > 0.0f))
        return { 1, 128 };
    const int first = juce::jlimit (1, 128, (int) std::floor (left / keyWidth) - 1);
    const int last = juce::jlimit (1, 128, (int) std::ceil (right / keyWidth) + 2);
    return { first, juce::jmax (first, last) };
}

// The background grid: key lines, octave lines, eighth lines, over the part of the
// map area inside `visible`.
void paintGrid (juce::Graphics& g, juce::Rectangle<int> mapArea, float keyWidth, juce::Rectangle<int> visible)
{
    const int w = mapArea.getWidth();
    const int h = mapArea.getHeight();

    g.setColour (gridLineColour);
    const auto keys = keyLinesBetween ((float) visible.getX(), (float) visible.getRight(), keyWidth);
    for (int i = keys.getStart(); i < keys.getEnd(); ++i)
        g.fillRect (mapArea.getX() + juce::roundToInt ((float) i * keyWidth), mapArea.getY(), 1, h);

    paintOctaveLines (g, mapArea, keyWidth, octaveLineColour);

    g.setColour (gridLineColour);
    for (int k = 1; k < numVelocityEighths; ++k)
        g.fillRect (mapArea.getX(), mapArea.getY() + juce::roundToInt ((float) h * (float) k / (float) numVelocityEighths), w, 1);
}

// The grid again, lighter, inside one region's rectangle (rounded to whole pixels):
// the same lines as the background, cut to the rectangle.
void paintRegionGrid (juce::Graphics& g, juce::Rectangle<int> mapArea, float keyWidth, juce::Rectangle<int> box)
{
    if (box.isEmpty())
        return;

    const int h = mapArea.getHeight();
    g.setColour (regionGridLineColour);
    const auto keys = keyLinesBetween ((float) (box.getX() - mapArea.getX()), (float) (box.getRight() - mapArea.getX()), keyWidth);
    for (int i = keys.getStart(); i < keys.getEnd(); ++i)
    {
        const int x = mapArea.getX() + juce::roundToInt ((float) i * keyWidth);
        if (x >= box.getX() && x < box.getRight())
            g.fillRect (x, box.getY(), 1, box.getHeight());
    }

    if (h > 0)
    {
        g.setColour (regionOctaveLineColour);
        auto octaveLine = [&] (int x)
        {
            if (x >= box.getX() && x < box.getRight())
                g.fillRect (x, juce::jmax (box.getY(), mapArea.getY()), 1,
                            juce::jmin (box.getBottom(), mapArea.getBottom()) - juce::jmax (box.getY(), mapArea.getY()));
        };
        for (int n = 0; n < geo::numNotes; n += 12)
            octaveLine (mapArea.getX() + juce::roundToInt ((float) n * keyWidth));
        octaveLine (mapArea.getX() + mapArea.getWidth() - 1);
    }

    g.setColour (regionGridLineColour);
    for (int k = 1; k < numVelocityEighths; ++k)
    {
        const int y = mapArea.getY() + juce::roundToInt ((float) h * (float) k / (float) numVelocityEighths);
        if (y >= box.getY() && y < box.getBottom())
            g.fillRect (box.getX(), y, box.getWidth(), 1);
    }
}

// The lighter grids of every placed region's rectangle. The lines are opaque and a
// pixel's line colour depends on its place alone, whichever rectangle's grid draws it,
// so the rectangles over one span of columns are joined where their rows overlap or
// meet and each joined rectangle's grid is drawn once: a stack of boxes at many
// heights on one key draws one grid, with the same pixels.
template <typename Placed>
void paintRegionGrids (juce::Graphics& g, juce::Rectangle<int> mapArea, float keyWidth, const std::vector<Placed>& placed, int rectangleCount)
{
    struct Box
    {
        int left, right, top, bottom;
    };
    // Each numbered rectangle once.
    std::vector<Box> boxes;
    boxes.reserve ((size_t) rectangleCount);
    std::vector<bool> taken ((size_t) rectangleCount, false);
    for (const auto& p : placed)
    {
        if (taken[(size_t) p.rectangle] || p.pixels.isEmpty())
            continue;
        taken[(size_t) p.rectangle] = true;
        boxes.push_back ({ p.pixels.getX(), p.pixels.getRight(), p.pixels.getY(), p.pixels.getBottom() });
    }
    std::sort (boxes.begin(), boxes.end(), [] (const Box& a, const Box& b)
               {
                   if (a.left != b.left)
                       return a.left < b.left;
                   if (a.right != b.right)
                       return a.right < b.right;
                   return a.top < b.top; });
    for (size_t first = 0; first < boxes.size();)
    {
        auto joined = boxes[first];
        size_t next = first + 1;
        for (; next < boxes.size() && boxes[next].left == joined.left && boxes[next].right == joined.right && boxes[next].top <= joined.bottom; ++next)
            joined.bottom = juce::jmax (joined.bottom, boxes[next].bottom);
        paintRegionGrid (g, mapArea, keyWidth, { joined.left, joined.top, joined.right - joined.left, joined.bottom - joined.top });
        first = next;
    }
}

struct Fonts
{
    juce::Font gain { 8.0f };
    juce::Font gainUnit { 6.4f };
    juce::Font name { 12.0f };
    juce::String unit { "db" };
};

// The labels are laid out here rather than through Graphics::drawText and
// drawFittedText, which keep the lines they lay out in one shared cache of 128 lines:
// a zoomed map shows more labels than that, so every label missed the cache and paid
// for its bookkeeping on top of the layout. The glyphs are laid out and drawn exactly
// as those calls do; with a LabelLayouts they are laid out once for as long as the
// label stays in view.
enum LabelKind
{
    gainFigureLabel,
    gainUnitLabel,
    nameLabel
};

// A label's laid-out line in g's current colour: through `glyphs`, or by the context
// itself when there are none.
void drawGlyphs (juce::Graphics& g, LabelGlyphs* glyphs, const juce::GlyphArrangement& line)
{
    if (glyphs != nullptr)
        glyphs->draw (g, line);
    else
        line.draw (g);
}

void drawLabel (juce::Graphics& g,
                LabelLayouts* layouts,
                LabelGlyphs* glyphs,
                LabelKind kind,
                LabelFit fit,
                juce::Colour colour,
                const juce::String& text,
                juce::Rectangle<int> area)
{
    if (layouts != nullptr)
    {
        layouts->draw (g, kind, fit, colour, text, area, glyphs);
        return;
    }
    juce::GlyphArrangement line;
    layOutLabel (line, g.getCurrentFont(), text, area, fit);
    g.setColour (colour);
    drawGlyphs (g, glyphs, line);
}

// As g.drawText (text, area, Justification::centred, true) with the current font.
void drawCentredLine (juce::Graphics& g,
                      LabelLayouts* layouts,
                      LabelGlyphs* glyphs,
                      LabelKind kind,
                      juce::Colour colour,
                      const juce::String& text,
                      juce::Rectangle<int> area)
{
    if (text.isEmpty() || ! g.clipRegionIntersects (area))
        return;
    drawLabel (g, layouts, glyphs, kind, LabelFit::curtailed, colour, text, area);
}

// As g.drawFittedText (text, area, Justification::centred, 1) with the current font.
void drawFittedLine (juce::Graphics& g,
                     LabelLayouts* layouts,
                     LabelGlyphs* glyphs,
                     juce::Colour colour,
                     const juce::String& text,
                     juce::Rectangle<int> area)
{
    if (text.isEmpty() || area.isEmpty() || ! g.clipRegionIntersects (area))
        return;
    drawLabel (g, layouts, glyphs, nameLabel, LabelFit::fitted, colour, text, area);
}

// Lines rising at 45 degrees every missingHatchSpacing pixels along the bottom edge,
// kept inside the region; only those that cross the clip are drawn, so a wide region
// zoomed in costs what is visible.
void paintMissingHatch (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    const auto visible = bounds.getIntersection (g.getClipBounds().toFloat());
    if (visible.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (bounds.getSmallestIntegerContainer());
    g.setColour (missingHatchColour);

    const float height = bounds.getHeight();
    const float first = bounds.getX() - height;
    const float skipped = std::floor (juce::jmax (0.0f, visible.getX() - height - first) / missingHatchSpacing);
    for (float x = first + skipped * missingHatchSpacing; x <= visible.getRight(); x += missingHatchSpacing)
        g.drawLine (x, bounds.getBottom(), x + height, bounds.getY(), missingHatchThickness);
}

// A visible region as the paint places it: the rectangle snapped to whole pixels
// (grid, fill and outline) and the fill colour.
struct PlacedRegion
{
    int index = 0;
    juce::Rectangle<float> bounds;
    juce::Rectangle<int> pixels;
    bool selected = false;
    bool missing = false;
    juce::Colour fill;
    juce::Colour edge;
    // The outline is blended with the fill, each pixel once (see markOutlinesBlendedWithFills).
    bool outlineWithFill = false;
    // The gain label's text ("" for none).
    juce::String gainText;
    // The whole-pixel rectangle's number: placed regions on one rectangle share it, the
    // rectangles numbered in the order they first appear.
    int rectangle = 0;
};

// The colour that blending `top` over `below` gives in one blend: what a pixel shows
// when `below` and then `top` are blended onto it, to within two levels of rounding.
juce::Colour blendedOver (juce::Colour top, juce::Colour below)
{
    const float topAlpha = top.getFloatAlpha(), belowAlpha = below.getFloatAlpha();
    const float alpha = topAlpha + belowAlpha * (1.0f - topAlpha);
    if (! (alpha > 0.0f))
        return juce::Colours::transparentBlack;
    const auto channel = [&] (float a, float b)
    { return (a * topAlpha + b * belowAlpha * (1.0f - topAlpha)) / alpha; };
    return juce::Colour::fromFloatRGBA (channel (top.getFloatRed(), below.getFloatRed()),
                                        channel (top.getFloatGreen(), below.getFloatGreen()),
                                        channel (top.getFloatBlue(), below.getFloatBlue()), alpha);
}

// A region whose box shares no pixel with another placed region's, has its audio and is
// at least 5 pixels wide and high has nothing between its fill and its outline (no
// other fill, no hatch): its outline rings are blended with the fill as colours of their
// own, so no pixel of it is blended twice. The boxes are swept from left to right; a
// place crossed by more than a few dozen boxes (a crowded stack) leaves every outline
// to be drawn over the fills, so the sweep stays linear in the regions.
void markOutlinesBlendedWithFills (std::vector<PlacedRegion>& placed)
{
    constexpr size_t mostBoxesAtOnePlace = 64;
    std::vector<size_t> order (placed.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::sort (order.begin(), order.end(),
               [&] (size_t a, size_t b)
               { return placed[a].pixels.getX() < placed[b].pixels.getX(); });

    std::vector<bool> shared (placed.size(), false);
    std::vector<size_t> crossing;
    for (const auto i : order)
    {
        const auto box = placed[i].pixels;
        crossing.erase (std::remove_if (crossing.begin(), crossing.end(),
                                        [&] (size_t j)
                                        { return placed[j].pixels.getRight() <= box.getX(); }),
                        crossing.end());
        for (const auto j : crossing)
            if (placed[j].pixels.intersects (box))
                shared[i] = shared[j] = true;
        crossing.push_back (i);
        if (crossing.size() > mostBoxesAtOnePlace)
            return;
    }

    for (size_t i = 0; i < placed.size(); ++i)
    {
        auto& p = placed[i];
        p.outlineWithFill = ! shared[i] && ! p.missing && p.pixels.getWidth() > 4 && p.pixels.getHeight() > 4;
    }
}

// A pixel of 8 bits a channel blended again and again with one colour (or one fixed
// sequence of colours) stops changing after at most 255 blends: each blend maps a
// channel's value to a value no lower, or no higher, than it maps a lower one, so the
// repeated value moves one way only until it stays, and it has 256 values to pass.
// Drawing the same thing more often than this in a row shows nothing more.
constexpr int blendsAPixelCanShow = 255;

struct StringHash
{
    size_t operator() (const juce::String& text) const noexcept { return (size_t) text.hashCode64(); }
};

struct RectangleKey
{
    juce::Rectangle<int> box;
    juce::uint32 argb = 0;
    bool operator== (const RectangleKey& other) const noexcept { return box == other.box && argb == other.argb; }
};

struct RectangleKeyHash
{
    size_t operator() (const RectangleKey& key) const noexcept
    {
        auto h = (size_t) key.argb;
        for (const int v : { key.box.getX(), key.box.getY(), key.box.getWidth(), key.box.getHeight() })
            h = h * 1000003u ^ (size_t) (juce::uint32) v;
        return h;
    }
};

// How many times in a row blending `colour` over a whole pixel can still change it in
// the software renderer: a blend makes each 8-bit channel
// min(255, source + ((channel * (256 - source alpha)) >> 8)), the source premultiplied,
// which rises with the channel, so blending again moves the channel one way only
// until it stays. Counted over every value of every channel, so after this many blends
// of the colour, further ones leave any pixel as it is. Message thread (the answers are
// kept by colour).
int blendsUntilSettled (juce::Colour colour)
{
    static std::unordered_map<juce::uint32, int> known;
    const auto argb = colour.getARGB();
    if (const auto found = known.find (argb); found != known.end())
        return found->second;

    const auto pixel = colour.getPixelARGB();
    const int kept = 256 - (int) pixel.getAlpha();
    int most = 0;
    for (const int source : { (int) pixel.getAlpha(), (int) pixel.getRed(), (int) pixel.getGreen(), (int) pixel.getBlue() })
    {
        for (int start = 0; start < 256; ++start)
        {
            int value = start;
            for (int steps = 0;; ++steps)
            {
                const int next = juce::jmin (255, source + ((value * kept) >> 8));
                if (next == value)
                {
                    most = juce::jmax (most, steps);
                    break;
                }
                value = next;
            }
        }
    }
    if (known.size() >= 4096)
        known.clear();
    known.emplace (argb, most);
    return most;
}

// How often in a row a whole-pixel rectangle of `colour` is worth filling: with the
// software renderer at one device pixel a unit each fill covers whole pixels and
// blendsUntilSettled holds; anything else (a scaled display, another renderer, whose
// smoothed edges blend a part of a colour) may need every one of blendsAPixelCanShow.
struct FillLimits
{
    bool wholePixels = false;
    bool everyFill = false; // every copy filled, however often it recurs

    FillLimits (juce::Graphics& g, bool fillEveryCopy)
        : wholePixels (dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr
                       && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f),
          everyFill (fillEveryCopy)
    {
    }

    int fillsWorthDrawing (juce::Colour colour) const
    {
        if (everyFill)
            return std::numeric_limits<int>::max();
        return wholePixels ? blendsUntilSettled (colour) : blendsAPixelCanShow;
    }
};

// Drops from one colour's list the rectangles whose every pixel in `view` the other
// rectangles kept already fill `settled` times or more. The list is filled in one call,
// so a pixel receives its rectangles' blends of the colour one after another, and
// `settled` or more of them leave it as any number above that does; a pixel filled
// fewer times keeps every rectangle over it. A rectangle is kept when some pixel of it
// has had fewer than `settled` blends from those kept before it. Only worth counting
// where different rectangles of the list together cover more than the view holds, so
// that they must overlap.
//
// The count is kept per cell rather than per pixel: the left and right edges of the
// rectangles (clipped to the view) cut the view into columns, their top and bottom
// edges into rows, and every pixel of one cell lies inside the same rectangles, so it
// has the same count as every other pixel of the cell at every step. Each rectangle is
// a whole block of cells, and is kept when one of its cells is below `settled`, exactly
// as when one of its pixels is. An edge is a whole pixel inside the view, so there are
// no more cells than the view has pixels, and the lookups from a pixel to its column
// and row hold one entry per pixel of the view's width and of its height.
void leaveOutCoveredFills (juce::RectangleList<int>& rectangles, juce::Rectangle<int> view, int settled)
{
    if (rectangles.getNumRectangles() < 2 || view.isEmpty() || settled >= 256)
        return;

    // First without telling copies apart: a map whose boxes tile the view stops here.
    const auto viewArea = (juce::int64) view.getWidth() * view.getHeight();
    juce::int64 listedArea = 0;
    for (const auto& r : rectangles)
    {
        const auto visible = r.getIntersection (view);
        listedArea += (juce::int64) visible.getWidth() * visible.getHeight();
    }
    if (listedArea <= viewArea)
        return;

    std::unordered_set<RectangleKey, RectangleKeyHash> distinct;
    distinct.reserve ((size_t) rectangles.getNumRectangles());
    juce::int64 coveredArea = 0;
    for (const auto& r : rectangles)
    {
        const auto visible = r.getIntersection (view);
        if (! visible.isEmpty() && distinct.insert ({ visible, 0 }).second)
            coveredArea += (juce::int64) visible.getWidth() * visible.getHeight();
    }
    if (coveredArea <= viewArea)
        return;

    // Each rectangle's part in view, relative to the view's corner, and the edges they
    // put into the view; the view's own sides are edges too.
    const int w = view.getWidth();
    const int h = view.getHeight();
    std::vector<juce::Rectangle<int>> visibleParts;
    visibleParts.reserve ((size_t) rectangles.getNumRectangles());
    std::vector<int> columnOf ((size_t) w + 1, 0), rowOf ((size_t) h + 1, 0);
    for (const auto& r : rectangles)
    {
        const auto visible = r.getIntersection (view).translated (-view.getX(), -view.getY());
        visibleParts.push_back (visible);
        if (visible.isEmpty())
            continue;
        columnOf[(size_t) visible.getX()] = columnOf[(size_t) visible.getRight()] = 1;
        rowOf[(size_t) visible.getY()] = rowOf[(size_t) visible.getBottom()] = 1;
    }

    // From edge marks to the column (row) a pixel lies in: the number of edges at or left
    // of it, not counting the view's left side. At a rectangle's right edge x the entry
    // is one past the rectangle's last column.
    const auto numberCells = [] (std::vector<int>& lookup)
    {
        lookup[0] = 0;
        for (size_t i = 1; i < lookup.size(); ++i)
            lookup[i] = lookup[i - 1] + lookup[i];
        lookup.back() = lookup[lookup.size() - 2] + 1; // the view's far side
    };
    numberCells (columnOf);
    numberCells (rowOf);
    const auto columns = (size_t) columnOf.back();
    const auto rows = (size_t) rowOf.back();
    jassert (columns <= (size_t) w && rows <= (size_t) h);

    std::vector<juce::uint8> blends (columns * rows, 0);
    juce::RectangleList<int> kept;
    int index = 0;
    for (const auto& r : rectangles)
    {
        const auto& visible = visibleParts[(size_t) index++];
        if (visible.isEmpty())
            continue; // out of view
        const auto left = (size_t) columnOf[(size_t) visible.getX()];
        const auto right = (size_t) columnOf[(size_t) visible.getRight()];
        const auto top = (size_t) rowOf[(size_t) visible.getY()];
        const auto bottom = (size_t) rowOf[(size_t) visible.getBottom()];

        bool showsMore = false;
        for (auto row = top; row < bottom && ! showsMore; ++row)
        {
            const auto* cells = blends.data() + row * columns;
            for (auto column = left; column < right; ++column)
                if (cells[column] < settled)
                {
                    showsMore = true;
                    break;
                }
        }
        if (! showsMore)
            continue;

        kept.addWithoutMerging (r);
        for (auto row = top; row < bottom; ++row)
        {
            auto* cells = blends.data() + row * columns;
            for (auto column = left; column < right; ++column)
                cells[column] = (juce::uint8) juce::jmin (settled, cells[column] + 1);
        }
    }
    rectangles.swapWith (kept);
}

// The translucent fills of the placed regions, one list of rectangles a colour, each
// list filled in one call. The rectangles are kept as they are (not merged), so where
// regions overlap their fills still stack as separate layers would. Every rectangle of
// one list is the same blend of its pixels, whatever its place in the list, so a
// rectangle that recurs in a list is filled no more often than its colour can still
// change a pixel (`limits`): the pixels are the same as with every copy filled; nor is
// a rectangle filled where other rectangles of its list already fill every pixel of it
// that often (leaveOutCoveredFills). Where the fills together cover more than the
// view, the lists are blended cell by cell instead (StackedRectangleBlends), in the
// same order and with the same pixels. A region whose outline is blended with its
// fill adds the fill inside its rings and each ring in its own colour.
void paintRegionFills (juce::Graphics& g, const std::vector<PlacedRegion>& placed, const FillLimits& limits)
{
    // In the order each colour first appears; a map from colour to its list keeps this
    // linear however many colours a controller uses.
    std::vector<std::pair<juce::Colour, juce::RectangleList<int>>> fills;
    std::unordered_map<juce::uint32, size_t> listOfColour;
    std::unordered_map<juce::uint64, int> copies; // by rectangle number and colour
    copies.reserve (placed.size());
    const auto add = [&] (juce::Colour colour, juce::Rectangle<int> box)
    {
        const auto [entry, added] = listOfColour.try_emplace (colour.getARGB(), fills.size());
        if (added)
            fills.emplace_back (colour, juce::RectangleList<int>());
        fills[entry->second].second.addWithoutMerging (box);
    };

    for (const auto& region : placed)
    {
        if (region.outlineWithFill)
        {
            // The fill inside the two rings, then each ring in its one blend.
            add (region.fill, region.pixels.reduced (2));
            const auto outer = blendedOver (region.edge, region.fill);
            const auto inner = blendedOver (innerRingColour (region.edge), region.fill);
            forEachOutlineRectangle (region.pixels, [&] (juce::Rectangle<int> rectangle, bool isInner)
                                     { add (isInner ? inner : outer, rectangle); });
            continue;
        }
        if (++copies[(juce::uint64) region.rectangle << 32 | region.fill.getARGB()] > limits.fillsWorthDrawing (region.fill))
            continue;
        add (region.fill, region.pixels);
    }

    if (limits.wholePixels && ! limits.everyFill)
    {
        const auto view = g.getClipBounds();
        // Fills that together cover more than the view (a stack of regions) are blended
        // cell by cell: each cell's run of colours, in the lists' order, worked out once.
        juce::int64 listedArea = 0;
        for (const auto& [colour, rectangles] : fills)
        {
            for (const auto& r : rectangles)
            {
                const auto visible = r.getIntersection (view);
                listedArea += (juce::int64) visible.getWidth() * visible.getHeight();
            }
        }
        if (listedArea > (juce::int64) view.getWidth() * view.getHeight())
        {
            StackedRectangleBlends cells;
            cells.reserve (placed.size());
            for (const auto& [colour, rectangles] : fills)
                for (const auto& r : rectangles)
                    cells.add (r, colour);
            if (cells.paint (g, view, {}, [&] (juce::Colour colour)
                             { return limits.fillsWorthDrawing (colour); }))
                return;
        }
        for (auto& [colour, rectangles] : fills)
            leaveOutCoveredFills (rectangles, view, limits.fillsWorthDrawing (colour));
    }

    for (const auto& [colour, rectangles] : fills)
    {
        g.setColour (colour);
        g.fillRectList (rectangles);
    }
}

// A root outside its region's keys: a small arrow just inside the nearer edge, pointing
// the way to the root, so that the sample's own pitch is seen to lie beyond the keys.
void paintRootBeyondRegion (juce::Graphics& g, const SampleMapRegion& region, juce::Rectangle<float> bounds)
{
    const auto arrow = getRootArrow (region, bounds);
    if (arrow.isEmpty())
        return;

    g.setColour (rootArrowColour);
    g.fillPath (arrow);
    g.setColour (rootArrowOutlineColour);
    g.strokePath (arrow, juce::PathStrokeType (1.0f));
}

// Which parts of what lies on a region's fill a paint draws.
struct OverFillParts
{
    bool outline = true; // the outline rings
    bool rest = true;    // the hatch, the gain label, the name and the root arrow
};

// The box the labels are centred in: the rectangle rounded to whole pixels, 6 pixels
// in at the sides and 4 at the top and bottom (empty when there is no room).
juce::Rectangle<int> textBoxOf (const PlacedRegion& placed)
{
    const auto box = roundedToWholePixels (placed.bounds);
    const int w0 = juce::jmax (0, box.getWidth() - 12);
    const int h0 = juce::jmax (0, box.getHeight() - 8);
    if (w0 <= 0 || h0 <= 0)
        return {};
    return { box.getX() + 6, box.getY() + 4, w0, h0 };
}

constexpr int gainLabelHeight = 9; // the figure's line; the "db" line under it fills up to 16
constexpr int gainLabelsHeight = 16;

// What lies on a region's fill: the hatch of a region without its audio, the outline,
// the gain label and the name, and the root arrow (the parts `parts` names).
void paintRegionOverFill (juce::Graphics& g,
                          const PlacedRegion& placed,
                          const SampleMapRegion& region,
                          bool showNames,
                          const Fonts& fonts,
                          LabelLayouts* layouts,
                          LabelGlyphs* glyphs,
                          OverFillParts parts,
                          const juce::RectangleList<int>* outlineArea)
{
    if (parts.rest && placed.missing)
        paintMissingHatch (g, placed.pixels.toFloat());

    if (parts.outline && ! placed.outlineWithFill)
        paintRegionOutline (g, placed.pixels, placed.edge, outlineArea);

    if (! parts.rest)
        return;

    // The text keeps its box from the rounded position and size.
    const auto textBox = textBoxOf (placed);
    if (! textBox.isEmpty())
    {
        const int x0 = textBox.getX(), y0 = textBox.getY(), w0 = textBox.getWidth(), h0 = textBox.getHeight();
        auto nameBox = textBox;
        if (placed.gainText.isNotEmpty())
        {
            const int numberHeight = juce::jmin (h0, gainLabelHeight);
            const int labelHeight = juce::jmin (h0, gainLabelsHeight);
            g.setFont (fonts.gain);
            drawCentredLine (g, layouts, glyphs, gainFigureLabel, gainLabelColour, placed.gainText, { x0, y0, w0, numberHeight });
            g.setFont (fonts.gainUnit);
            drawCentredLine (g, layouts, glyphs, gainUnitLabel, gainLabelColour, fonts.unit, { x0, y0 + numberHeight, w0, labelHeight - numberHeight });
            nameBox = { x0, y0 + labelHeight, w0, h0 - labelHeight };
        }

        if (showNames && region.name.isNotEmpty() && ! nameBox.isEmpty())
        {
            g.setFont (fonts.name);
            drawFittedLine (g, layouts, glyphs, juce::Colours::white.withAlpha ((juce::uint8) 0xe0), region.name, nameBox);
        }
    }

    paintRootBeyondRegion (g, region, placed.bounds);
}

// Whether two placed regions draw exactly the same over their fills (hatch, outline,
// gain label, name and root arrow).
bool drawsTheSameOverFill (const PlacedRegion& a, const PlacedRegion& b, const SampleMapRegionList& regions, bool showNames)
{
    const auto& ra = regions.getReference (a.index);
    const auto& rb = regions.getReference (b.index);
    return a.bounds == b.bounds && a.missing == b.missing && a.edge == b.edge && a.outlineWithFill == b.outlineWithFill
           && a.gainText == b.gainText && (! showNames || ra.name == rb.name)
           && (ra.rootNote < ra.lowNote) == (rb.rootNote < rb.lowNote) && (ra.rootNote > ra.highNote) == (rb.rootNote > rb.highNote);
}

// Whether all a region draws over its fill besides the outline keeps off the outline's
// two pixel rings: no hatch (it crosses the whole rectangle), no root arrow (its stroke
// reaches the inner ring), and every label line in a box at least as tall as its font,
// so that its glyphs stay inside the text box, 4 pixels or more inside the rectangle.
bool keepsOffItsOutline (const PlacedRegion& placed, const SampleMapRegion& region, bool showNames, const Fonts& fonts)
{
    if (placed.missing || ! getRootArrow (region, placed.bounds).isEmpty())
        return false;
    const auto textBox = textBoxOf (placed);
    if (textBox.isEmpty())
        return true;
    const int h0 = textBox.getHeight();
    int nameHeight = h0;
    if (placed.gainText.isNotEmpty())
    {
        if ((float) juce::jmin (h0, gainLabelHeight) < fonts.gain.getHeight()
            || (float) (juce::jmin (h0, gainLabelsHeight) - juce::jmin (h0, gainLabelHeight)) < fonts.gainUnit.getHeight())
            return false;
        nameHeight = h0 - juce::jmin (h0, gainLabelsHeight);
    }
    return ! showNames || region.name.isEmpty() || nameHeight <= 0 || (float) nameHeight >= fonts.name.getHeight();
}

// The placed regions gathered by their whole-pixel rectangle. A group is alone when
// nothing another group draws over the fills can reach a pixel the group draws on: the
// only blends its pixels receive after the fills are then its own regions' in their
// order, so a region that draws the same as the one before it in its group draws the
// same blends on the same pixels, however far apart the two lie in the map's order.
// Its outline is apart when every region of the group keeps off its outline rings, so
// its outlines and its labels blend on pixels of their own. The groups are swept from
// left to right; a place crossed by more than a few dozen groups leaves every group
// not alone, so the sweep stays linear in the regions.
struct RectangleGroups
{
    std::vector<int> groupOf; // a placed region's group
    std::vector<bool> alone;
    std::vector<bool> outlineApart;
};

RectangleGroups groupByRectangle (const std::vector<PlacedRegion>& placed,
                                  int rectangleCount,
                                  const SampleMapRegionList& regions,
                                  bool showNames,
                                  const Fonts& fonts)
{
    RectangleGroups groups;
    groups.groupOf.resize (placed.size());
    std::vector<juce::Rectangle<int>> reach ((size_t) rectangleCount); // the pixels a group's draws over the fills can reach
    groups.outlineApart.assign ((size_t) rectangleCount, true);
    std::vector<bool> seen ((size_t) rectangleCount, false);
    for (size_t k = 0; k < placed.size(); ++k)
    {
        const auto& p = placed[k];
        const int group = p.rectangle;
        groups.groupOf[k] = group;

        const bool apart = keepsOffItsOutline (p, regions.getReference (p.index), showNames, fonts);
        // Labels that keep off the outline lie inside the rectangle; others may stand out
        // above and below it by up to half a line, and the hatch is clipped to the
        // rectangle's whole-pixel container.
        const auto pixelsReached = apart ? p.pixels
                                         : p.pixels.getUnion (p.bounds.getSmallestIntegerContainer()).expanded (1, 9);
        auto& reached = reach[(size_t) group];
        reached = seen[(size_t) group] ? reached.getUnion (pixelsReached) : pixelsReached;
        seen[(size_t) group] = true;
        groups.outlineApart[(size_t) group] = groups.outlineApart[(size_t) group] && apart;
    }

    groups.alone.assign (reach.size(), true);
    std::vector<size_t> order (reach.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::sort (order.begin(), order.end(), [&] (size_t a, size_t b)
               { return reach[a].getX() < reach[b].getX(); });
    constexpr size_t mostGroupsAtOnePlace = 64;
    std::vector<size_t> crossing;
    for (const auto i : order)
    {
        const auto box = reach[i];
        crossing.erase (std::remove_if (crossing.begin(), crossing.end(), [&] (size_t j)
                                        { return reach[j].getRight() <= box.getX(); }),
                        crossing.end());
        for (const auto j : crossing)
            if (reach[j].intersects (box))
                groups.alone[i] = groups.alone[j] = false;
        crossing.push_back (i);
        if (crossing.size() > mostGroupsAtOnePlace)
        {
            groups.alone.assign (reach.size(), false);
            break;
        }
    }
    return groups;
}

// The pixels that what a region draws over its fill besides its outline (the hatch,
// the labels and the root arrow) can reach; empty when it draws none of them. Labels
// that keep off the outline stay in their lines' boxes, the name's line a font's height
// high about its box's middle (the fitted text centres its line); the rest is held as
// the region's group holds it (groupByRectangle). The name's line is no wider than its
// text (`nameWidth`: the width of the name's one line in the name font), centred as the
// fitted text centres it, or the box's width when the text is squeezed or cut to fit.
// Each with room for a glyph's smoothed edge and for what a glyph stands out of its
// place in the line.
template <typename NameWidth>
juce::Rectangle<int> reachOverFill (const PlacedRegion& placed, const SampleMapRegion& region, bool showNames, const Fonts& fonts, NameWidth&& nameWidth)
{
    const auto textBox = textBoxOf (placed);
    const bool gainLabel = ! textBox.isEmpty() && placed.gainText.isNotEmpty();
    const bool name = ! textBox.isEmpty() && showNames && region.name.isNotEmpty();
    const bool arrow = ! getRootArrow (region, placed.bounds).isEmpty();
    if (! gainLabel && ! name && ! arrow && ! placed.missing)
        return {};
    if (! keepsOffItsOutline (placed, region, showNames, fonts))
        return placed.pixels.getUnion (placed.bounds.getSmallestIntegerContainer()).expanded (3, 9);

    // Labels that keep off the outline: the gain lines in their boxes, and the name's
    // line centred in its box, a font's height high.
    juce::Rectangle<int> reach;
    auto nameBox = textBox;
    if (gainLabel)
    {
        const int labelsHeight = juce::jmin (textBox.getHeight(), gainLabelsHeight);
        reach = textBox.withHeight (labelsHeight).expanded (3);
        nameBox = textBox.withTrimmedTop (labelsHeight);
    }
    if (name && ! nameBox.isEmpty())
    {
        const float lineHeight = fonts.name.getHeight();
        const auto box = nameBox.toFloat();
        const float lineWidth = juce::jmin (box.getWidth(), nameWidth (region.name));
        const auto line = juce::Rectangle<float> (box.getCentreX() - lineWidth * 0.5f, box.getCentreY() - lineHeight * 0.5f, lineWidth, lineHeight)
                              .getSmallestIntegerContainer()
                              .expanded (3, 4);
        reach = reach.isEmpty() ? line : reach.getUnion (line);
    }
    return reach;
}

// The most rectangles the area the regions' labels, hatches and arrows reach may take
// for the outlines around it to be drawn cell by cell: each outline drawn in its turn is
// clipped to that area.
constexpr int mostRectanglesOverFill = 64;

// About as much work as cutting one rectangle of an outline into cells takes: so many
// pixels blended.
constexpr juce::int64 pixelsBlendedForEachRectangle = 16;

// Where the outlines of many regions overlap (those drawn region by region would
// cover more than the view), blends the outlines' pixels that nothing else drawn over
// the fills reaches cell by cell (StackedRectangleBlends), each as often as it can
// still change, and puts in `overFillArea` the area left to draw region by region, in
// the map's order. False,
// with nothing drawn, where the outlines are to be drawn region by region everywhere
// (the outlines mostly apart, the area over the fills in too many pieces, or their
// colours changing too often to tell).
bool paintOverlappingOutlines (juce::Graphics& g,
                               const std::vector<PlacedRegion>& placed,
                               const std::vector<OverFillParts>& parts,
                               const SampleMapRegionList& regions,
                               bool showNames,
                               const Fonts& fonts,
                               const FillLimits& limits,
                               juce::RectangleList<int>& overFillArea)
{
    // Worth it only where the outlines drawn region by region, after those that draw
    // nothing new are left out (parts), cover more than the view, and blend many
    // pixels for each rectangle of every outline that the cells are cut from.
    const auto view = g.getClipBounds();
    juce::int64 drawnArea = 0, rectangles = 0;
    for (size_t k = 0; k < placed.size(); ++k)
    {
        if (placed[k].outlineWithFill || ! placed[k].pixels.intersects (view))
            continue;
        const bool drawn = parts[k].outline;
        forEachOutlineBlend (placed[k].pixels, placed[k].edge, [&] (juce::Rectangle<int> rectangle, juce::Colour)
                             {
                                 const auto visible = rectangle.getIntersection (view);
                                 rectangles += visible.isEmpty() ? 0 : 1;
                                 drawnArea += drawn ? (juce::int64) visible.getWidth() * visible.getHeight() : 0; });
    }
    if (drawnArea <= (juce::int64) view.getWidth() * view.getHeight() || drawnArea <= pixelsBlendedForEachRectangle * rectangles)
        return false;

    StackedRectangleBlends outlines;
    outlines.reserve (placed.size() * 8); // up to eight rectangles an outline
    for (const auto& p : placed)
        if (! p.outlineWithFill && p.pixels.intersects (view))
            forEachOutlineBlend (p.pixels, p.edge, [&] (juce::Rectangle<int> rectangle, juce::Colour colour)
                                 { outlines.add (rectangle, colour); });

    // The area over the fills, made of rectangles apart from each other that hold every
    // reach. A map shows a few names many times: each name's width is measured once.
    std::unordered_map<juce::String, float, StringHash> nameWidths;
    const auto nameWidth = [&] (const juce::String& name)
    {
        const auto [entry, added] = nameWidths.try_emplace (name, 0.0f);
        if (added)
            entry->second = fonts.name.getStringWidthFloat (name.trim());
        return entry->second;
    };
    std::vector<juce::Rectangle<int>> reaches;
    for (const auto& p : placed)
    {
        const auto reach = reachOverFill (p, regions.getReference (p.index), showNames, fonts, nameWidth).getIntersection (view);
        if (! reach.isEmpty())
            reaches.push_back (reach);
    }
    std::sort (reaches.begin(), reaches.end(), [] (juce::Rectangle<int> a, juce::Rectangle<int> b)
               { return a.getX() < b.getX(); });
    // The reaches whose spans of columns overlap, gathered.
    std::vector<std::pair<juce::Range<int>, std::vector<juce::Rectangle<int>>>> clusters;
    for (const auto& reach : reaches)
    {
        if (clusters.empty() || reach.getX() >= clusters.back().first.getEnd())
            clusters.push_back ({ { reach.getX(), reach.getRight() }, {} });
        auto& [span, members] = clusters.back();
        span = span.getUnionWith ({ reach.getX(), reach.getRight() });
        members.push_back (reach);
    }

    // Over each row of a gathering, the columns from the leftmost to the rightmost reach
    // over it: the bands of rows with the same columns (`bands`), and the gathering's
    // whole span over each run of rows some reach lies over (`whole`).
    using Rectangles = std::vector<juce::Rectangle<int>>;
    const auto areasOf = [] (juce::Range<int> span, const Rectangles& members, Rectangles& bands, Rectangles& whole)
    {
        int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
        for (const auto& member : members)
        {
            top = juce::jmin (top, member.getY());
            bottom = juce::jmax (bottom, member.getBottom());
        }
        std::vector<juce::Range<int>> columns ((size_t) (bottom - top));
        for (const auto& member : members)
            for (int row = member.getY(); row < member.getBottom(); ++row)
            {
                auto& over = columns[(size_t) (row - top)];
                over = over.isEmpty() ? member.getHorizontalRange() : over.getUnionWith (member.getHorizontalRange());
            }
        for (int row = top; row < bottom;)
        {
            const auto over = columns[(size_t) (row - top)];
            int end = row + 1;
            while (end < bottom && columns[(size_t) (end - top)] == over)
                ++end;
            if (! over.isEmpty())
                bands.push_back ({ over.getStart(), row, over.getLength(), end - row });
            row = end;
        }
        for (int row = top; row < bottom;)
        {
            int end = row + 1;
            const bool covered = ! columns[(size_t) (row - top)].isEmpty();
            while (end < bottom && columns[(size_t) (end - top)].isEmpty() != covered)
                ++end;
            if (covered)
                whole.push_back ({ span.getStart(), row, span.getLength(), end - row });
            row = end;
        }
    };
    const auto areaOf = [] (const Rectangles& pieces)
    {
        juce::int64 covered = 0;
        for (const auto& r : pieces)
            covered += (juce::int64) r.getWidth() * r.getHeight();
        return covered;
    };

    // The bands where they leave out a quarter or more of the span's area (names of
    // different widths, a gain label's wider box), else the span in fewer rectangles,
    // which every outline drawn in its turn is clipped to. Past mostRectanglesOverFill,
    // the spans.
    Rectangles area, spans;
    for (const auto& [span, members] : clusters)
    {
        Rectangles whole, bands;
        areasOf (span, members, bands, whole);
        const auto& chosen = areaOf (bands) * 4 <= areaOf (whole) * 3 ? bands : whole;
        area.insert (area.end(), chosen.begin(), chosen.end());
        spans.insert (spans.end(), whole.begin(), whole.end());
    }
    if ((int) area.size() > mostRectanglesOverFill)
        area.swap (spans);
    if ((int) area.size() > mostRectanglesOverFill)
        return false;
    overFillArea.clear();
    for (const auto& r : area)
        overFillArea.addWithoutMerging (r);

    return outlines.paint (g, view, overFillArea, [&] (juce::Colour colour)
                           { return limits.fillsWorthDrawing (colour); });
}

juce::Font velocityReadoutFont()
{
    return juce::Font (12.0f, juce::Font::bold);
}

// The velocity readout a paint of `state` draws: its text and box; none while no
// velocity edge of a shown region is being dragged.
struct VelocityReadout
{
    juce::String text;
    juce::Rectangle<float> box;
};

std::optional<VelocityReadout> velocityReadoutOf (const SampleMapCanvasController& controller,
                                                  const CanvasPaintState& state,
                                                  float keyWidth,
                                                  juce::Rectangle<int> mapArea)
{
    const bool edgeDrag = state.dragMode == SampleMapDragMode::highVelocityEdge
                          || state.dragMode == SampleMapDragMode::lowVelocityEdge;
    if (! edgeDrag || ! state.dragMoved)
        return std::nullopt;

    const auto& regions = controller.getCanvasRegions();
    if (! juce::isPositiveAndBelow (state.draggedRegionIndex, regions.size()))
        return std::nullopt;
    const auto& region = regions.getReference (state.draggedRegionIndex);
    if (! controller.isCanvasRegionVisible (state.draggedRegionIndex, region))
        return std::nullopt;

    const bool high = state.dragMode == SampleMapDragMode::highVelocityEdge;
    VelocityReadout readout;
    readout.text = high ? "Hi " + juce::String (region.highVelocity) : "Lo " + juce::String (region.lowVelocity);
    const int textWidth = juce::roundToInt (velocityReadoutFont().getStringWidthFloat (readout.text));
    const auto bounds = geo::getRegionBounds (region, keyWidth, mapArea, state.window);
    readout.box = getVelocityReadoutBox (bounds, state.dragMode, textWidth, state.width, mapArea.getHeight());
    return readout;
}

void paintVelocityReadout (juce::Graphics& g,
                           const SampleMapCanvasController& controller,
                           const CanvasPaintState& state,
                           float keyWidth,
                           juce::Rectangle<int> mapArea)
{
    const auto readout = velocityReadoutOf (controller, state, keyWidth, mapArea);
    if (! readout.has_value())
        return;

    const auto box = readout->box;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xd1));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (readoutOutlineColour);
    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, box.getWidth() - 1.0f, 23.0f, 6.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xf2));
    g.setFont (velocityReadoutFont());
    g.drawText (readout->text, roundedToWholePixels (box), juce::Justification::centred, true);
}
} // namespace

void paintOctaveLines (juce::Graphics& g, juce::Rectangle<int> area, float keyWidth, juce::Colour colour)
{
    g.setColour (colour);
    if (area.getHeight() <= 0)
        return;
    for (int n = 0; n < geo::numNotes; n += 12)
        g.fillRect (area.getX() + (int) std::lround ((float) n * keyWidth), area.getY(), 1, area.getHeight()); // halves away from zero
    g.fillRect (area.getX() + area.getWidth() - 1, area.getY(), 1, area.getHeight());
}

juce::String formatGainLabel (float gainDb)
{
    // Compared in single precision, so a gain of exactly 0.05f draws no label.
    if (! (std::abs (gainDb) > 0.05f))
        return {};
    const juce::String number (gainDb, 1);
    return gainDb > 0.0f ? "+" + number : number;
}

juce::Path getRootArrow (const SampleMapRegion& region, juce::Rectangle<float> bounds)
{
    const bool below = region.rootNote < region.lowNote;
    const bool above = region.rootNote > region.highNote;
    if (! below && ! above)
        return {};

    // Half the arrow's height and its depth: at most 6 pixels, and small enough to stay
    // inside a narrow or short region with a pixel to spare at the edge.
    const float size = juce::jmin (6.0f, (bounds.getWidth() - 2.0f) * 0.5f, (bounds.getHeight() - 4.0f) * 0.5f);
    if (! (size >= 2.0f))
        return {};

    const float y = bounds.getCentreY();
    const float tip = below ? bounds.getX() + 2.0f : bounds.getRight() - 2.0f;
    const float back = below ? tip + size : tip - size;

    juce::Path arrow;
    arrow.addTriangle (tip, y, back, y - size, back, y + size);
    return arrow;
}

juce::Rectangle<int> getVelocityReadoutArea (const SampleMapCanvasController& controller,
                                             const CanvasPaintState& state,
                                             juce::Rectangle<int> mapArea)
{
    const auto readout = velocityReadoutOf (controller, state, geo::keyWidthForContentWidth (state.width), mapArea);
    return readout.has_value() ? readout->box.expanded (1.0f).getSmallestIntegerContainer() : juce::Rectangle<int>();
}

juce::Rectangle<float> getVelocityReadoutBox (juce::Rectangle<float> regionBounds,
                                              SampleMapDragMode mode,
                                              int textWidth,
                                              int contentWidth,
                                              int mapHeight)
{
    const float boxWidth = (float) (juce::jmax (textWidth, 24) + 20);
    constexpr float boxHeight = 24.0f;

    float x = regionBounds.getRight() + 8.0f;
    if (x + boxWidth > (float) contentWidth - 6.0f)
        x = regionBounds.getX() - boxWidth - 8.0f;
    x = juce::jmax (x, 6.0f);

    const float edge = mode == SampleMapDragMode::highVelocityEdge ? regionBounds.getY() : regionBounds.getBottom();
    const float y = edge - 12.0f < 4.0f ? 4.0f : juce::jmin (edge - 12.0f, (float) mapHeight - 28.0f);
    return { x, y, boxWidth, boxHeight };
}

void layOutLabel (juce::GlyphArrangement& line, const juce::Font& font, const juce::String& text, juce::Rectangle<int> box, LabelFit fit)
{
    const auto area = box.toFloat();
    if (fit == LabelFit::curtailed)
    {
        line.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), true);
        line.justifyGlyphs (0, line.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred);
    }
    else
    {
        line.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred, 1, 0.0f);
    }
}

namespace
{
// Places the unfitted line of a label's text (laid out from (0, 0)) in `box` as
// layOutLabel would, when that takes the same arithmetic: the same glyphs (the line
// is not cut, nor squeezed beyond the fitted text's own stretch) moved and stretched
// by the same operations in the same order, so every glyph gets the same position to
// the last bit. False when layOutLabel would cut or squeeze the line some other way.
bool placeUnfittedLine (std::optional<juce::GlyphArrangement>& placedLine,
                        const juce::GlyphArrangement& unfitted,
                        juce::Rectangle<int> box,
                        LabelFit fit)
{
    const int count = unfitted.getNumGlyphs();
    if (count == 0)
        return false;
    const auto area = box.toFloat();
    // A copy holds just the glyphs (a new arrangement makes room for 128).
    auto& placed = placedLine.emplace (unfitted);
    if (fit == LabelFit::curtailed)
    {
        // addCurtailedLineOfText keeps every glyph that ends within the width and one pixel.
        if ((unfitted.end() - 1)->getRight() > area.getWidth() + 1.0f)
            return false;
        placed.justifyGlyphs (0, count, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred);
        return true;
    }

    // addFittedText's single line: laid out at the box's corner, then stretched to the
    // width when it is wider (but no narrower than the smallest horizontal scale), and
    // centred.
    placed.moveRangeOfGlyphs (0, count, area.getX(), area.getY());
    const float lineWidth = placed.getGlyph (count - 1).getRight() - placed.getGlyph (0).getLeft();
    if (! (lineWidth > 0.0f) || ! (lineWidth * juce::Font::getDefaultMinimumHorizontalScaleFactor() < area.getWidth()))
        return false;
    if (lineWidth > area.getWidth())
        placed.stretchRangeOfGlyphs (0, count, area.getWidth() / lineWidth);
    placed.justifyGlyphs (0, count, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred);
    return true;
}
} // namespace

LabelLayouts::Line& LabelLayouts::lineFor (int kind, LabelFit fit, const juce::Font& font, const juce::String& text)
{
    auto [entry, added] = lines.try_emplace (TextKey { kind, text }, font);
    auto& line = entry->second;
    if (added || ! (line.font == font) || line.font.getTypefacePtr() != font.getTypefacePtr())
    {
        line.font = font;
        line.glyphs.clear();
        // As the Graphics calls do: a fitted line's text is trimmed first.
        line.glyphs.addLineOfText (font, fit == LabelFit::fitted ? text.trim() : text, 0.0f, 0.0f);
    }
    line.lastPaint = paintCount;
    return line;
}

LabelLayouts::Label& LabelLayouts::labelFor (int kind, LabelFit fit, const juce::Font& font, const juce::String& text, juce::Rectangle<int> box)
{
    auto [entry, added] = labels.try_emplace (Key { kind, box, text }, font);
    auto& label = entry->second;
    if (added || ! (label.font == font) || label.font.getTypefacePtr() != font.getTypefacePtr())
    {
        label.font = font;
        label.line.reset();
        // A text with a line break is laid out over several lines by the fitted text.
        label.unfitted = nullptr;
        if (fit == LabelFit::curtailed || ! text.containsAnyOf ("\r\n"))
            label.unfitted = &lineFor (kind, fit, font, text);
        if (label.unfitted == nullptr || ! placeUnfittedLine (label.line, label.unfitted->glyphs, box, fit))
            layOutLabel (label.line.emplace(), font, text, box, fit);
        label.firstPaint = paintCount;
        label.drawsPaint = paintCount;
        label.draws = 0;
        label.pictureMade = false;
        label.drawnDirectly = false;
        label.picture = {};
    }
    else if (label.unfitted != nullptr)
    {
        label.unfitted->lastPaint = paintCount; // kept while its labels are
    }
    label.lastPaint = paintCount;
    return label;
}

void LabelLayouts::draw (juce::Graphics& g,
                         int kind,
                         LabelFit fit,
                         juce::Colour colour,
                         const juce::String& text,
                         juce::Rectangle<int> box,
                         LabelGlyphs* glyphs)
{
    auto& label = labelFor (kind, fit, g.getCurrentFont(), text, box);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // A label new to this paint (all of them while a zoom moves every box) is drawn
    // glyph by glyph: a picture pays off only once the label stays where it is, or is
    // drawn again in the same paint (copies stacked on one box).
    if (label.drawsPaint != paintCount)
    {
        label.drawsPaint = paintCount;
        label.draws = 0;
    }
    ++label.draws;
    if (label.firstPaint == paintCount && label.draws == 1)
    {
        g.setColour (colour);
        drawGlyphs (g, glyphs, *label.line);
        return;
    }

    if (! label.pictureMade || label.pictureColour != colour || label.pictureScale != scale)
        makePicture (label, colour, scale, glyphs);

    if (label.drawnDirectly || ! label.pictureMade)
    {
        g.setColour (colour);
        drawGlyphs (g, glyphs, *label.line);
        return;
    }

    if (label.picture.isValid())
    {
        // The picture's pixels are blended as they are: the fill at full opacity.
        g.setColour (juce::Colours::black);
        if (scale == 1.0f)
            g.drawImageAt (label.picture, label.pictureOrigin.x, label.pictureOrigin.y);
        else
            g.drawImageTransformed (label.picture,
                                    juce::AffineTransform::translation (label.pictureOrigin.toFloat()).scaled (1.0f / scale));
    }
    g.setColour (colour);
}

void LabelLayouts::dropPicture (Label& label)
{
    picturePixels -= label.pixels;
    label.pixels = 0;
    label.picture = {};
    label.pictureMade = false;
}

void LabelLayouts::makePicture (Label& label, juce::Colour colour, float scale, LabelGlyphs* glyphs)
{
    dropPicture (label);

    // The glyphs' boxes in physical pixels with room for their smoothed edges on every
    // side. The picture's top left is on a whole physical pixel, so each glyph keeps its
    // place within a pixel.
    const auto bounds = label.line->getBoundingBox (0, -1, true);
    const auto area = (bounds * scale).getSmallestIntegerContainer().expanded (3);
    const auto pixelsNeeded = (juce::int64) area.getWidth() * area.getHeight();
    if (! area.isEmpty() && picturePixels + pixelsNeeded > pictureLimit)
        return; // no room: drawn glyph by glyph, and tried again at its next draw

    label.pictureMade = true;
    label.pictureColour = colour;
    label.pictureScale = scale;
    label.drawnDirectly = false;
    if (area.isEmpty() || label.line->getNumGlyphs() == 0)
        return;

    juce::Image drawn (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics pictureGraphics (drawn);
        pictureGraphics.addTransform (juce::AffineTransform::scale (scale).translated ((float) -area.getX(), (float) -area.getY()));
        pictureGraphics.setColour (colour);
        // At one physical pixel a unit the picture's graphics only moves the glyphs by
        // whole pixels: the kept glyph tables draw them there with the context's pixels.
        drawGlyphs (pictureGraphics, glyphs, *label.line);
    }

    // Only the pixels a glyph reached are kept (a clear pixel blends to what lies
    // under it). A glyph reaching the picture's edge may have been cut: such a label is
    // drawn glyph by glyph.
    const juce::Image::BitmapData pixels (drawn, juce::Image::BitmapData::readOnly);
    int left = area.getWidth(), right = -1, top = area.getHeight(), bottom = -1;
    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto* row = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));
        for (int x = 0; x < area.getWidth(); ++x)
        {
            if (row[x] == 0)
                continue;
            left = juce::jmin (left, x);
            right = juce::jmax (right, x);
            top = juce::jmin (top, y);
            bottom = juce::jmax (bottom, y);
        }
    }
    if (right < 0)
        return; // nothing drawn

    if (left == 0 || top == 0 || right == area.getWidth() - 1 || bottom == area.getHeight() - 1)
    {
        label.drawnDirectly = true;
        return;
    }

    const juce::Rectangle<int> reached (left, top, right - left + 1, bottom - top + 1);
    label.picture = drawn.getClippedImage (reached);
    label.pictureOrigin = area.getPosition() + reached.getPosition();
    label.pixels = pixelsNeeded;
    picturePixels += pixelsNeeded;
}

void LabelLayouts::endPaint()
{
    for (auto it = labels.begin(); it != labels.end();)
    {
        if (paintCount - it->second.lastPaint >= 2)
        {
            picturePixels -= it->second.pixels;
            it = labels.erase (it);
        }
        else
        {
            ++it;
        }
    }
    for (auto it = lines.begin(); it != lines.end();)
        it = paintCount - it->second.lastPaint >= 2 ? lines.erase (it) : std::next (it);
    keptGlyphs.endPaint();
    ++paintCount;
}

size_t LabelLayouts::KeyHash::operator() (const Key& key) const noexcept
{
    auto h = (size_t) key.text.hashCode64();
    for (const int v : { key.kind, key.box.getX(), key.box.getY(), key.box.getWidth(), key.box.getHeight() })
        h = h * 1000003u ^ (size_t) (juce::uint32) v;
    return h;
}

size_t LabelLayouts::TextKeyHash::operator() (const TextKey& key) const noexcept
{
    return (size_t) key.text.hashCode64() * 1000003u ^ (size_t) (juce::uint32) key.kind;
}

void paintCanvas (juce::Graphics& g, const SampleMapCanvasController& controller, const CanvasPaintState& state, LabelLayouts* labelLayouts)
{
    const auto mapArea = geo::getMapArea (state.width, state.height);
    const int W = mapArea.getWidth();
    const int H = mapArea.getHeight();

    if (! controller.hasCanvasSelectedLayer())
    {
        g.fillAll (noLayerBackground);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
        g.setFont (juce::Font (20.0f));
        g.drawText ("No Layer Selected", mapArea, juce::Justification::centred, true);
        return;
    }

    const float keyWidth = geo::keyWidthForContentWidth (state.width);
    const auto clip = g.getClipBounds();

    paintGrid (g, mapArea, keyWidth, clip);

    // Regions, in array order so that a later region's outline and text lie on top (as
    // the hit test expects). One outside the clip (with room for its edge stroke) draws
    // nothing.
    const auto& regions = controller.getCanvasRegions();
    const bool tiltPreview = controller.isCanvasTiltPreviewActive();
    const bool showNames = controller.isCanvasShowRegionNamesEnabled();
    const auto visibleArea = clip.toFloat().expanded (2.0f);
    const Fonts fonts;
    // The labels' glyphs, drawn from the tables kept between paints, or by the context
    // itself in the plain paint.
    LabelGlyphs paintsGlyphs;
    LabelGlyphs* const glyphs = state.drawEveryRegion ? nullptr : labelLayouts != nullptr ? &labelLayouts->getGlyphs()
                                                                                          : &paintsGlyphs;

    // One look-up table instead of a search of the selection for every region, so a
    // select-all of a large map paints as fast as a small selection.
    std::vector<bool> selected ((size_t) regions.size(), false);
    for (const int index : controller.getCanvasSelectedRegionIndices())
        if (juce::isPositiveAndBelow (index, regions.size()))
            selected[(size_t) index] = true;

    // A map holds a few different gains: each is formatted once a paint.
    std::unordered_map<juce::uint32, juce::String> gainTexts;
    const auto gainTextOf = [&gainTexts] (float gainDb)
    {
        juce::uint32 bits = 0;
        std::memcpy (&bits, &gainDb, sizeof (bits));
        const auto [entry, added] = gainTexts.try_emplace (bits);
        if (added)
            entry->second = formatGainLabel (gainDb);
        return entry->second;
    };

    const auto visible = controller.getCanvasRegionVisibility();
    std::vector<PlacedRegion> placed;
    placed.reserve ((size_t) regions.size());
    for (int i = 0; i < regions.size(); ++i)
    {
        const auto& region = regions.getReference (i);
        if (! (i < (int) visible.size() && visible[(size_t) i]))
            continue;

        auto bounds = geo::getRegionBounds (region, keyWidth, mapArea, state.window);
        if (controller.hasCanvasAnimatedRegionBounds (i))
            bounds = controller.getCanvasAnimatedRegionBounds (i, keyWidth, mapArea, bounds);
        if (! bounds.intersects (visibleArea))
            continue;

        PlacedRegion p;
        p.index = i;
        p.bounds = bounds;
        // Grid, fill and outline on the rectangle snapped to whole pixels.
        p.pixels = snappedToPixelEdges (bounds);
        p.selected = selected[(size_t) i];
        p.missing = sample_map_missing_audio::isMissing (region);
        // A region without its audio: the fill without its hue (crossed by light
        // diagonal lines later); the edge still tells the selection.
        const auto fill = controller.getCanvasRegionFillColour (i, region, p.selected);
        p.fill = p.missing ? fill.withSaturation (0.0f) : fill;
        p.edge = controller.getCanvasRegionEdgeColour (i, region, p.selected);
        p.gainText = gainTextOf (tiltPreview ? controller.getCanvasRegionProcessGainDb (i, region) : region.processGainDb);
        placed.push_back (p);
    }
    markOutlinesBlendedWithFills (placed);

    // Three passes: the regions' lighter grids, then all their translucent fills at
    // once (with the outlines of regions that overlap none), then what lies on each
    // fill. Regions that do not overlap (the map's usual tiling) look as when each was
    // painted whole in turn, their outline pixels to within two levels; where regions
    // overlap, every fill lies under every outline, label and name, so a region
    // underneath keeps its outline and name in sight.
    // The grid lines are opaque and a pixel's line colour depends on its place alone,
    // whichever region's grid draws it: a rectangle's grid is drawn once.
    int rectangleCount = 0;
    {
        std::unordered_map<RectangleKey, int, RectangleKeyHash> numbers;
        numbers.reserve (placed.size());
        for (auto& p : placed)
        {
            const auto [entry, added] = numbers.try_emplace ({ p.pixels, 0 }, rectangleCount);
            rectangleCount += added ? 1 : 0;
            p.rectangle = entry->second;
        }
    }
    if (state.drawEveryRegion)
    {
        for (const auto& p : placed)
            paintRegionGrid (g, mapArea, keyWidth, p.pixels);
    }
    else
    {
        paintRegionGrids (g, mapArea, keyWidth, placed, rectangleCount);
    }

    const FillLimits limits (g, state.drawEveryRegion);
    paintRegionFills (g, placed, limits);

    // A region that draws the same over its fill as the region before it in the map
    // (stacked copies) or in its alone group, is drawn blendsAPixelCanShow times in a
    // row at most; where a group's outline is apart, its outlines count on their own and
    // are drawn only as often as their colours can still change a pixel.
    // Where no two regions share a rectangle, none draws the same as another.
    std::vector<OverFillParts> parts (placed.size());
    if (! state.drawEveryRegion && rectangleCount < (int) placed.size())
    {
        const auto groups = groupByRectangle (placed, rectangleCount, regions, showNames, fonts);
        const auto outlinesWorthDrawing = [&] (juce::Colour edge)
        { return juce::jmax (limits.fillsWorthDrawing (edge), limits.fillsWorthDrawing (innerRingColour (edge))); };
        const size_t groupCount = groups.alone.size();
        std::vector<int> lastInGroup (groupCount, -1), sameRun (groupCount, 0), outlineRun (groupCount, 0);
        int run = 0;
        for (size_t k = 0; k < placed.size(); ++k)
        {
            const auto& p = placed[k];
            run = k > 0 && drawsTheSameOverFill (placed[k - 1], p, regions, showNames) ? run + 1 : 1;
            parts[k].outline = parts[k].rest = run <= blendsAPixelCanShow;

            const auto group = (size_t) groups.groupOf[k];
            if (groups.alone[group])
            {
                const int last = lastInGroup[group];
                lastInGroup[group] = (int) k;
                const auto* before = last >= 0 ? &placed[(size_t) last] : nullptr;
                sameRun[group] = before != nullptr && drawsTheSameOverFill (*before, p, regions, showNames) ? sameRun[group] + 1 : 1;
                parts[k].outline = parts[k].rest = sameRun[group] <= blendsAPixelCanShow;
                if (groups.outlineApart[group])
                {
                    const bool sameOutline = before != nullptr && before->edge == p.edge && before->outlineWithFill == p.outlineWithFill;
                    outlineRun[group] = sameOutline ? outlineRun[group] + 1 : 1;
                    parts[k].outline = outlineRun[group] <= outlinesWorthDrawing (p.edge);
                }
            }
        }
    }

    // The kept labels' pictures are made on the physical pixel grid, so they are put
    // down on whole pixels rather than resampled for a transform's rounding error.
    juce::Graphics::ScopedSaveState pictureQuality (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    juce::RectangleList<int> overFillArea;
    const bool outlinesInCells = limits.wholePixels && ! state.drawEveryRegion
                                 && paintOverlappingOutlines (g, placed, parts, regions, showNames, fonts, limits, overFillArea);
    if (outlinesInCells)
    {
        // The rest in the map's order, inside the area the labels, hatches and arrows reach.
        if (overFillArea.isEmpty())
            std::fill (parts.begin(), parts.end(), OverFillParts { false, false });
        else
            g.reduceClipRegion (overFillArea);
        for (size_t k = 0; k < placed.size(); ++k)
            parts[k].outline = parts[k].outline && overFillArea.intersectsRectangle (placed[k].pixels);
    }
    for (size_t k = 0; k < placed.size(); ++k)
        if (parts[k].outline || parts[k].rest)
            paintRegionOverFill (g, placed[k], regions.getReference (placed[k].index), showNames, fonts, labelLayouts, glyphs, parts[k],
                                 outlinesInCells ? &overFillArea : nullptr);

    const int playedNote = controller.getCanvasActivePlayedNote();
    const int playedVelocity = controller.getCanvasActivePlayedVelocity();
    if (juce::isPositiveAndBelow (playedNote, geo::numNotes) && playedVelocity > 0)
    {
        const float y = geo::velocityBoundaryY (playedVelocity + 1, state.window, mapArea);
        g.setColour (playedNoteColour);
        g.drawLine ((float) playedNote * keyWidth + 1.0f, y, (float) (playedNote + 1) * keyWidth - 1.0f, y, 2.5f);
    }

    if (tiltPreview)
    {
        const int tilt = sample_map_limits::tiltDb.clamp (controller.getCanvasTiltPreviewDb());
        const float ax = (float) controller.getCanvasTiltPreviewAnchorNote() * keyWidth;
        g.setColour (tiltAnchorColour);
        g.drawLine (ax, 0.0f, ax, (float) H, 1.0f);

        const float m = (float) (H / 2);
        const float s = (float) H * 0.18f * (float) tilt / 12.0f;
        juce::Path ramp;
        ramp.startNewSubPath (0.0f, m + s);
        ramp.lineTo (ax, m);
        ramp.lineTo ((float) W, m - s);
        g.setColour (tiltLineColour);
        g.strokePath (ramp, juce::PathStrokeType (1.5f));
    }

    if (state.marqueeActive)
    {
        const juce::Rectangle<float> marquee (state.marqueeStart, state.marqueeCurrent);
        g.setColour (marqueeFillColour);
        g.fillRect (marquee);
        g.setColour (marqueeEdgeColour);
        g.drawRect (marquee, 1.0f);
    }

    paintVelocityReadout (g, controller, state, keyWidth, mapArea);

    if (labelLayouts != nullptr)
        labelLayouts->endPaint();
}
} // namespace sample_map_canvas_painting
