// Stacks of solid rectangles painted cell by cell, checked pixel for pixel against the
// same rectangles filled one after another through juce::Graphics.

#include "samplemap/SampleMapCanvasBlendCells.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace painting = sample_map_canvas_painting;

namespace
{
// As the canvas counts them: how many blends of a colour in a row can still change a
// pixel of the software renderer, worked out over every channel value with the
// renderer's own blend.
int blendsUntilSettled (juce::Colour colour)
{
    const auto over = colour.getPixelARGB();
    int most = 0;
    for (int start = 0; start < 256; ++start)
    {
        auto pixel = juce::PixelARGB ((juce::uint8) start, (juce::uint8) start, (juce::uint8) start, (juce::uint8) start);
        for (int steps = 0;; ++steps)
        {
            auto next = pixel;
            next.blend (over);
            if (next.getNativeARGB() == pixel.getNativeARGB())
            {
                most = juce::jmax (most, steps);
                break;
            }
            pixel = next;
        }
    }
    return most;
}

struct Stack
{
    std::vector<std::pair<juce::Rectangle<int>, juce::Colour>> rectangles;
};

// Rectangles over a 160 x 120 area: thin rows and columns (as outline rings) and boxes,
// many over one another, in a few colours that take from a handful to a hundred blends
// to settle, alternating in the order.
Stack makeStack (unsigned seed, int count)
{
    std::mt19937 random (seed);
    const juce::Colour colours[] { juce::Colour (0xb26ea0dcu), juce::Colour (0x246ea0dcu), juce::Colour (0xb2c88c46u),
                                   juce::Colour (0x03d6d6d6u), juce::Colour (0xff102030u) };
    Stack stack;
    for (int i = 0; i < count; ++i)
    {
        const int kind = (int) (random() % 3);
        const int x = (int) (random() % 150), y = (int) (random() % 110);
        const int left = 20 + 40 * (int) (random() % 3);
        juce::Rectangle<int> area;
        if (kind == 0)
            area = { left, y, 40, 1 }; // a row across one of three columns of boxes
        else if (kind == 1)
            area = { left + (int) (random() % 2), 5 + (int) (random() % 20), 1, 40 + (int) (random() % 70) }; // a side
        else
            area = { x, y, 1 + (int) (random() % 30), 1 + (int) (random() % 30) };
        // Mostly one colour, as a map's unselected outlines are.
        const auto colour = random() % 8 == 0 ? colours[random() % 5] : colours[i % 2 == 0 ? 0 : 1];
        stack.rectangles.push_back ({ area, colour });
    }
    return stack;
}

// Paints the backdrop (opaque, or see-through over a clear image) with a few grid lines,
// then either every rectangle in turn or the stack cell by cell, through a clip that
// may leave parts out, at an origin that may be moved.
struct Setting
{
    juce::Image::PixelFormat format;
    bool opaqueBackdrop;
    juce::Point<int> origin;
    juce::RectangleList<int> clip; // in the moved coordinates; empty: the whole image
};

juce::Image paint (const Stack& stack, const Setting& setting, bool cellByCell)
{
    juce::Image image (setting.format, 200, 150, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (setting.opaqueBackdrop ? juce::Colour (0xff181818u) : juce::Colour (0x40181818u));
    g.setColour (juce::Colour (0xff282828u));
    for (int x = 10; x < 200; x += 13)
        g.fillRect (x, 0, 1, 150);
    g.fillRect (0, 61, 200, 1);
    g.setOrigin (setting.origin);
    if (! setting.clip.isEmpty())
        g.reduceClipRegion (setting.clip);

    if (! cellByCell)
    {
        for (const auto& [area, colour] : stack.rectangles)
        {
            g.setColour (colour);
            g.fillRect (area);
        }
        return image;
    }

    painting::StackedRectangleBlends blends;
    for (const auto& [area, colour] : stack.rectangles)
        blends.add (area, colour);
    EXPECT_TRUE (blends.paint (g, g.getClipBounds(), {}, blendsUntilSettled));
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b, const std::string& what)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y) && ++differing < 4)
                ADD_FAILURE() << what << " at " << x << ", " << y << ": " << a.getPixelAt (x, y).toDisplayString (true) << " against "
                              << b.getPixelAt (x, y).toDisplayString (true);
    return differing;
}
} // namespace

// Over an opaque backdrop the cells' outcomes are worked out on the pixels under them
// and filled once; over a see-through one each blend is filled. Either way, on RGB and
// ARGB images, through clips and at a moved origin, every pixel is what filling every
// rectangle in turn gives.
TEST (SampleMapCanvasBlendCells, CellByCellGivesThePixelsOfEveryRectangleInTurn)
{
    juce::RectangleList<int> twoWindows;
    twoWindows.add ({ 0, 0, 70, 150 });
    twoWindows.add ({ 95, 30, 60, 60 });
    const Setting settings[] {
        { juce::Image::ARGB, true, {}, {} },
        { juce::Image::RGB, true, {}, {} },
        { juce::Image::ARGB, false, {}, {} },
        { juce::Image::ARGB, true, { 17, -9 }, twoWindows },
        { juce::Image::RGB, true, { -3, 12 }, juce::RectangleList<int> ({ 31, 7, 97, 88 }) },
    };

    for (const unsigned seed : { 1u, 2u, 3u })
    {
        for (const int count : { 1, 40, 3000 })
        {
            const auto stack = makeStack (seed, count);
            for (size_t s = 0; s < std::size (settings); ++s)
            {
                const auto what = "seed " + std::to_string (seed) + ", " + std::to_string (count) + " rectangles, setting " + std::to_string (s);
                const auto inTurn = paint (stack, settings[s], false);
                const auto inCells = paint (stack, settings[s], true);
                EXPECT_EQ (differingPixels (inCells, inTurn, what), 0) << what;
            }
        }
    }
}

// What the caller leaves out is not touched: the pixels there stay as they were, and
// every other pixel is what filling the rectangles in turn gives.
TEST (SampleMapCanvasBlendCells, PixelsLeftOutAreLeftAsTheyWere)
{
    const auto stack = makeStack (7, 2000);
    const Setting plain { juce::Image::ARGB, true, {}, {} };
    const auto inTurn = paint (stack, plain, false);
    const auto untouched = paint (Stack {}, plain, false);

    juce::RectangleList<int> leftOut;
    leftOut.add ({ 26, 0, 28, 150 });
    leftOut.add ({ 100, 40, 15, 30 });

    juce::Image image (juce::Image::ARGB, 200, 150, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.drawImageAt (untouched, 0, 0);
        painting::StackedRectangleBlends blends;
        for (const auto& [area, colour] : stack.rectangles)
            blends.add (area, colour);
        ASSERT_TRUE (blends.paint (g, g.getClipBounds(), leftOut, blendsUntilSettled));
    }

    int differing = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto expected = leftOut.containsPoint (juce::Point<int> (x, y)) ? untouched.getPixelAt (x, y) : inTurn.getPixelAt (x, y);
            if (image.getPixelAt (x, y) != expected && ++differing < 4)
                ADD_FAILURE() << x << ", " << y << ": " << image.getPixelAt (x, y).toDisplayString (true) << " against "
                              << expected.toDisplayString (true);
        }
    EXPECT_EQ (differing, 0);
}
