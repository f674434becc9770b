#include "app/MainComponentLayout.h"

#include <gtest/gtest.h>

namespace layout = main_component_layout;

namespace
{
TEST (MainComponentLayout, ScaleAndOffsetForWindowSizes)
{
    struct Case
    {
        int width, height;
        float scale, offsetX;
    };

    const Case cases[] = {
        { 1500, 1006, 1.0f, 0.0f },          // the design size
        { 2000, 1006, 1.0f, 250.0f },        // wider: equal margins left and right
        { 3000, 1006, 1.0f, 750.0f },
        { 1500, 2012, 1.0f, 0.0f },          // taller: the extra space stays below
        { 750, 503, 0.5f, 0.0f },
        { 1200, 805, 0.8f, 0.0f },           // width ratio 0.8 is the smaller
        { 1800, 900, 900.0f / 1006.0f, (1800.0f - 1500.0f * (900.0f / 1006.0f)) / 2.0f },
        { 300, 100, 0.25f, -37.5f },         // below a quarter: cut off on both sides
        { 0, 0, 0.25f, -187.5f },
        { 20000, 20000, 8.0f, 4000.0f },     // clamped at 8
    };

    for (const auto& c : cases)
    {
        const auto t = layout::computeDesignTransform (c.width, c.height);
        EXPECT_NEAR (t.scale, c.scale, 1.0e-5f) << c.width << " x " << c.height;
        EXPECT_NEAR (t.offsetX, c.offsetX, 1.0e-3f) << c.width << " x " << c.height;

        // The transform maps the design space's top centre to the window's top centre.
        const auto topCentre = juce::Point<float> (750.0f, 0.0f).transformedBy (t.toAffineTransform());
        EXPECT_NEAR (topCentre.x, (float) c.width / 2.0f, 1.0e-2f);
        EXPECT_NEAR (topCentre.y, 0.0f, 1.0e-6f);
    }
}

TEST (MainComponentLayout, ChildrenInDesignUnits)
{
    const auto b = layout::computeDesignBounds();
    EXPECT_EQ (b.tabBar, juce::Rectangle<int> (8, 8, 306, 34));
    EXPECT_EQ (b.projectCaption, juce::Rectangle<int> (334, 8, 58, 34));
    EXPECT_EQ (b.projectNameHeader, juce::Rectangle<int> (400, 10, 230, 30));
    EXPECT_EQ (b.fileInfoCaption, juce::Rectangle<int> (650, 8, 64, 34));
    EXPECT_EQ (b.projectInfoDisplay, juce::Rectangle<int> (722, 10, 460, 30));
    EXPECT_EQ (b.logo, juce::Rectangle<int> (1198, 8, 294, 30));
    EXPECT_EQ (b.pages, juce::Rectangle<int> (0, 42, 1500, 964));
}
} // namespace
