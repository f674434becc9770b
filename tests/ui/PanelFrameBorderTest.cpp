/*
 * Checks the panel frame's geometry and its rendered pixels. The bevel path is first compared
 * point by point, then raised and sunken frames are drawn over a plain face and probed at chosen
 * pixels, where the two must light opposite edges. Further tests pin down that degenerate input
 * draws nothing and that the outline colour stays set in the graphics context afterwards. The last
 * one fixes the theme's shared colours.
 */
#include "ui/LookTestImages.h"

#include "ui/vostrel/PanelFrameBorder.h"
#include "ui/vostrel/Theme.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace look_test;

const juce::Colour face { 0xff1e1e1eu };
const juce::Colour outline { 0xff050505u };
// Alpha 0xcc is 0.8, so over the face a channel becomes about 0.2 * 30 + 0.8 * 70 = 62, which
// stands clear of both the face and the outline.
const juce::Colour bevel { 0xcc464646u };

// Takes the first coordinate pair of each element, which is the end point for moves and lines. A
// curve would give its control point instead, so this suits straight-line paths. subPaths is reset
// here, whatever the caller passes.
std::vector<juce::Point<float>> pathPoints (const juce::Path& path, int& subPaths)
{
    std::vector<juce::Point<float>> points;
    subPaths = 0;

    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++subPaths;

        points.emplace_back (it.x1, it.y1);
    }

    return points;
}

// Points are compared in drawing order: raised runs from bottom left up and across to top right,
// sunken from top right down and back to bottom left. In the third case the right edge is 0.5 + 95
// - 2 = 93.5 and the bottom 0.5 + 27 - 2 = 25.5.
TEST (PanelFrameBorder, BevelRunsTwoUnitsInsideTheArea)
{
    struct Case
    {
        juce::Rectangle<float> area;
        bool raised;
        std::vector<juce::Point<float>> expected;
    };

    const Case cases[] = {
        { { 0, 0, 100, 40 }, true, { { 2, 38 }, { 2, 2 }, { 98, 2 } } },
        { { 0, 0, 100, 40 }, false, { { 98, 2 }, { 98, 38 }, { 2, 38 } } },
        { { 0.5f, 0.5f, 95, 27 }, true, { { 2.5f, 25.5f }, { 2.5f, 2.5f }, { 93.5f, 2.5f } } },
        { { 10, 20, 50, 30 }, false, { { 58, 22 }, { 58, 48 }, { 12, 48 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString() + (c.raised ? " raised" : " sunken"));
        int subPaths = 0;
        const auto points = pathPoints (vostrel::ui::makePanelFrameBevelPath (c.area, c.raised), subPaths);
        EXPECT_EQ (subPaths, 1);
        // Must stop the test on a mismatch, as the loop below indexes both lists by the same
        // counter.
        ASSERT_EQ (points.size(), c.expected.size());

        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ (points[i], c.expected[i]) << "point " << i;
    }
}

// The face fills the whole 100 by 40 units whatever the area is, so pixels the frame leaves alone
// have the face colour and images of different areas can be compared.
juce::Image drawFrame (juce::Rectangle<float> area, bool raised, float thickness = vostrel::ui::panelFrameThickness)
{
    return renderDrawing (100, 40, [&] (juce::Graphics& g)
                          {
        g.setColour (face);
        g.fillRect (juce::Rectangle<float> (0, 0, 100, 40));

        if (raised)
            vostrel::ui::drawPanelFrameBorder (g, area, outline, bevel, thickness);
        else
            vostrel::ui::drawPanelFrameBorderNegative (g, area, outline, bevel, thickness); });
}

TEST (PanelFrameBorder, RaisedAndSunkenFramesLightOppositeEdges)
{
    const juce::Rectangle<float> area (0, 0, 100, 40);
    const auto raised = drawFrame (area, true);
    const auto sunken = drawFrame (area, false);

    // Written ahead of the probes, so the pictures are there to look at when one of them fails.
    Gallery gallery ("panel-frames");
    gallery.add ("raised", raised);
    gallery.add ("sunken", sunken);
    gallery.write();

    const auto lit = over (face, bevel);

    // x and y are in units, dx and dy in pixels. The left bevel's 2 is pixel 8, and dx -1 picks
    // pixel 7, the line's outer half; on the right, 98 is pixel 392, already the outer half. The
    // mitre probes use the outermost corner pixel, which is fully lit only if the joint is a sharp
    // corner.
    struct Probe
    {
        const char* where;
        float x, y;
        int dx, dy;
        juce::Colour raisedColour, sunkenColour;
    };

    // Pixels are 0.25 units: the bevel line at 2 +- 0.25 covers the two pixels
    // before and after the unit line; the outline covers the 4 outer pixels.
    const Probe probes[] = {
        { "left outline", 0.5f, 20, 0, 0, outline, outline },
        { "top outline", 50, 0.5f, 0, 0, outline, outline },
        { "right outline", 99.5f, 20, 0, 0, outline, outline },
        { "bottom outline", 50, 39.5f, 0, 0, outline, outline },
        { "left bevel", 2, 20, -1, 0, lit, face },
        { "top bevel", 50, 2, 0, -1, lit, face },
        { "top-left mitre", 2, 2, -1, -1, lit, face },
        { "right bevel", 98, 20, 0, 0, face, lit },
        { "bottom bevel", 50, 38, 0, 0, face, lit },
        { "bottom-right mitre", 98, 38, 0, 0, face, lit },
        { "below the raised bevel's butt end", 2, 38, 0, 0, face, lit },
        { "inside", 50, 20, 0, 0, face, face },
    };

    for (const auto& p : probes)
    {
        SCOPED_TRACE (p.where);
        // The tolerance of 2 leaves room for rounding when the translucent bevel is blended.
        EXPECT_TRUE (coloursNear (pixelAt (raised, p.x, p.y, p.dx, p.dy), p.raisedColour, 2)) << "raised";
        EXPECT_TRUE (coloursNear (pixelAt (sunken, p.x, p.y, p.dx, p.dy), p.sunkenColour, 2)) << "sunken";
    }
}

TEST (PanelFrameBorder, EmptyAreaOrNoThicknessDrawsNothing)
{
    // The reference has both an empty area and zero thickness, while the cases below have just one
    // of them degenerate.
    const auto untouched = drawFrame ({}, true, 0.0f);

    const struct
    {
        const char* what;
        juce::Rectangle<float> area;
        float thickness;
    } cases[] = {
        { "zero width", { 10, 10, 0, 20 }, 1.0f },
        { "zero height", { 10, 10, 50, 0 }, 1.0f },
        { "negative width", { 10, 10, -5, 20 }, 1.0f },
        { "zero thickness", { 10, 10, 50, 20 }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (imagesEqual (drawFrame (c.area, true, c.thickness), untouched));
        EXPECT_TRUE (imagesEqual (drawFrame (c.area, false, c.thickness), untouched));
    }
}

TEST (PanelFrameBorder, LeavesTheOutlineColourSet)
{
    // A fill after the frame, without a colour of its own, comes out in the outline colour.
    const auto image = renderDrawing (40, 20, [] (juce::Graphics& g)
                                      {
        // Red is set first so that a frame that restored the caller's colour would show up as a
        // red fill.
        g.setColour (juce::Colours::red);
        vostrel::ui::drawPanelFrameBorder (g, { 0, 0, 20, 20 }, outline, bevel, 1.0f);
        g.fillRect (juce::Rectangle<float> (25, 5, 10, 10)); });

    // The centre of the filled square, clear of the frame, which ends at x = 20. The outline is
    // opaque, so the match has to be exact.
    EXPECT_TRUE (coloursNear (pixelAt (image, 30, 10), outline, 0));
}

TEST (Theme, ColoursAreTheSharedConstants)
{
    using vostrel::ui::Theme;
    EXPECT_EQ (Theme::accentOrange.getARGB(), 0xffff8c42u);
    EXPECT_EQ (Theme::darkBg.getARGB(), 0xff141414u);
    EXPECT_EQ (Theme::panelBg.getARGB(), 0xff141414u);
    EXPECT_EQ (Theme::panelOutline.getARGB(), 0xff1e1e1eu);
    // Alpha 0xf2 is 242 of 255, about 0.95. The result is the same colour the combo-box look is
    // expected to use behind its popup menus.
    EXPECT_EQ (Theme::panelBg.withAlpha (Theme::dialogBackgroundAlpha).getARGB(), 0xf2141414u);
}
} // namespace
