#include "app/MainComponentLayout.h"

#include <gtest/gtest.h>

namespace layout = main_component_layout;

namespace
{
TEST (MainComponentLayout, ScaleAndOffsetForWindowSizes)
{
    // Worked out by hand: s = min (w / 1500, h / 1006) within 0.25..8, offset (w - 1500 s) / 2.
    const struct
    {
        const char* working;
        int width, height;
        float scale, offsetX;
    } cases[] = {
        { "the design size", 1500, 1006, 1.0f, 0.0f },
        { "wider: (2000 - 1500) / 2 either side", 2000, 1006, 1.0f, 250.0f },
        { "wider still", 3000, 1006, 1.0f, 750.0f },
        { "taller: the extra space stays below", 1500, 2012, 1.0f, 0.0f },
        { "half", 750, 503, 0.5f, 0.0f },
        { "1200 / 1500 = 0.8 < 805 / 1006 = 0.8002", 1200, 805, 0.8f, 0.0f },
        { "900 / 1006 = 0.894632 < 1.2; (1800 - 1341.948) / 2", 1800, 900, 0.894632f, 229.026f },
        { "below a quarter: 0.25, (300 - 375) / 2", 300, 100, 0.25f, -37.5f },
        { "nothing: 0.25, (0 - 375) / 2", 0, 0, 0.25f, -187.5f },
        { "above 8: 8, (20000 - 12000) / 2", 20000, 20000, 8.0f, 4000.0f },
    };

    for (const auto& c : cases)
    {
        const auto t = layout::computeDesignTransform (c.width, c.height);
        EXPECT_NEAR (t.scale, c.scale, 1.0e-5f) << c.working;
        EXPECT_NEAR (t.offsetX, c.offsetX, 1.0e-3f) << c.working;
    }

    // Whatever the size between the limits: the scaled design fits the window, fills it
    // in one direction, and sits in the middle of it horizontally, at its top.
    for (int width = 400; width <= 4000; width += 173)
        for (int height = 300; height <= 3000; height += 157)
        {
            const auto t = layout::computeDesignTransform (width, height).toAffineTransform();
            const auto topLeft = juce::Point<float> (0.0f, 0.0f).transformedBy (t);
            const auto bottomRight = juce::Point<float> (1500.0f, 1006.0f).transformedBy (t);
            const auto scaledWidth = bottomRight.x - topLeft.x, scaledHeight = bottomRight.y - topLeft.y;

            EXPECT_NEAR (topLeft.y, 0.0f, 1.0e-4f);
            EXPECT_LE (scaledWidth, (float) width + 0.01f) << width << " x " << height;
            EXPECT_LE (scaledHeight, (float) height + 0.01f) << width << " x " << height;
            EXPECT_TRUE (std::abs (scaledWidth - (float) width) < 0.01f || std::abs (scaledHeight - (float) height) < 0.01f)
                << width << " x " << height;
            EXPECT_NEAR (topLeft.x, (float) width - bottomRight.x, 0.01f) << "equal margins at " << width << " x " << height;
        }
}

TEST (MainComponentLayout, HeaderRowAndPagesFitTogether)
{
    const auto b = layout::computeDesignBounds();
    const juce::Rectangle<int> design (0, 0, 1500, 1006);

    // The header row: tab bar, "Project", name, "File Info", display, logo, left to
    // right, none overlapping: 20 before each caption, 8 between a caption and its
    // field, 16 before the logo.
    const juce::Rectangle<int> row[] = { b.tabBar, b.projectCaption, b.projectNameHeader, b.fileInfoCaption,
                                         b.projectInfoDisplay, b.logo };
    const int gaps[] = { 20, 8, 20, 8, 16 };
    for (size_t i = 0; i + 1 < std::size (row); ++i)
        EXPECT_EQ (row[i + 1].getX() - row[i].getRight(), gaps[i]) << "after child " << i;

    // The row keeps the same margin of 8 at both ends: the tab bar 8 in from the left
    // edge and the top, the logo ending 8 before the right edge, its top on the tab bar's.
    EXPECT_EQ (b.tabBar.getPosition(), juce::Point<int> (8, 8));
    EXPECT_EQ (b.logo.getRight(), design.getRight() - 8);
    EXPECT_EQ (b.logo.getY(), b.tabBar.getY());

    // The captions stand as tall as the tab bar; the two text fields (30 high) are
    // centred on its middle line, 8 + 34 / 2 = 25.
    for (const auto& caption : { b.projectCaption, b.fileInfoCaption })
    {
        EXPECT_EQ (caption.getY(), b.tabBar.getY());
        EXPECT_EQ (caption.getHeight(), b.tabBar.getHeight());
    }
    for (const auto& field : { b.projectNameHeader, b.projectInfoDisplay })
        EXPECT_EQ (field.getCentreY(), 25) << field.toString();

    for (const auto& r : row)
        EXPECT_TRUE (design.contains (r)) << r.toString();

    // The pages take everything below the header: full width, from the tab bar's bottom
    // edge to the bottom of the design.
    EXPECT_EQ (b.pages, design.withTop (b.tabBar.getBottom()));
    for (const auto& r : row)
        EXPECT_FALSE (r.intersects (b.pages)) << r.toString();
}
} // namespace
