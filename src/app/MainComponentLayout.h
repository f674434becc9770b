#pragma once

#include <juce_graphics/juce_graphics.h>

// The main component's fixed design space: every child is laid out in 1500 by 1006
// units and the whole is scaled by one factor, centred horizontally and aligned to
// the top. Any thread.
namespace main_component_layout
{
inline constexpr int designWidth = 1500;
inline constexpr int designHeight = 1006;
inline constexpr float minimumScale = 0.25f;
inline constexpr float maximumScale = 8.0f;

// The child rectangles, in design units.
struct DesignBounds
{
    juce::Rectangle<int> tabBar, projectCaption, projectNameHeader, fileInfoCaption, projectInfoDisplay, logo, pages;
};
DesignBounds computeDesignBounds();

// Scale s = min (width / 1500, height / 1006) in single precision, clamped to
// 0.25..8, and the horizontal offset (width - 1500 s) / 2 (negative when the
// content is wider than the component).
struct DesignTransform
{
    float scale = 1.0f;
    float offsetX = 0.0f;

    juce::AffineTransform toAffineTransform() const
    {
        return juce::AffineTransform::scale (scale).translated (offsetX, 0.0f);
    }
};
DesignTransform computeDesignTransform (int width, int height);
} // namespace main_component_layout
