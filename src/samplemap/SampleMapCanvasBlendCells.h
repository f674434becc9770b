#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace sample_map_canvas_painting
{
// Solid rectangles on whole pixels, each to be blended in its colour after the ones
// added before it, painted with fewer fills and the same pixels. The edges of the
// rectangles cut the view into columns and rows; every pixel of one cell lies inside
// the same rectangles, so it receives the same colours in the same order. A colour
// blended again and again stops changing a pixel after a number of blends its caller
// gives (blendsWorthDrawing), so each run of one colour in a cell's order is cut to
// that number. Where the graphics context paints with the software renderer straight
// onto an image at one device pixel a unit and the pixels under a cell are opaque, the
// cell's blends are worked out on each different pixel under it, with the renderer's
// own pixel arithmetic, and the opaque outcome is filled once; elsewhere the cell is
// filled once for each of its blends left. Message thread.
class StackedRectangleBlends
{
public:
    // Makes room for this many rectangles.
    void reserve (size_t count) { rectangles.reserve (count); }

    // Adds a rectangle blended in `colour` after every one added before it.
    void add (juce::Rectangle<int> area, juce::Colour colour);

    bool isEmpty() const noexcept { return rectangles.empty(); }

    // Fills, through `g`, the pixels inside `view` and outside `leftOut` as blending
    // every rectangle in turn does there, and nothing else. `blendsWorthDrawing`
    // answers how many blends of a colour in a row can still change a pixel; it must
    // hold for the renderer `g` draws with (whole pixels, its own blend arithmetic).
    // False, with nothing drawn, when the cells' orders of blends take more than a
    // bounded amount of work to tell (colours alternating over thousands of rectangles
    // on one place): the caller then draws the rectangles one by one.
    bool paint (juce::Graphics& g,
                juce::Rectangle<int> view,
                const juce::RectangleList<int>& leftOut,
                const std::function<int (juce::Colour)>& blendsWorthDrawing) const;

private:
    struct Blend
    {
        juce::Rectangle<int> area;
        juce::Colour colour;
    };
    std::vector<Blend> rectangles;
};
} // namespace sample_map_canvas_painting
