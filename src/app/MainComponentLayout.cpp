#include "app/MainComponentLayout.h"

namespace main_component_layout
{
DesignBounds computeDesignBounds()
{
    DesignBounds b;
    b.tabBar = { 8, 8, 306, 34 };
    b.projectCaption = { b.tabBar.getRight() + 20, 8, 58, 34 };
    b.projectNameHeader = { b.tabBar.getRight() + 86, 10, 230, 30 };
    b.fileInfoCaption = { b.projectNameHeader.getRight() + 20, 8, 64, 34 };
    b.projectInfoDisplay = { b.fileInfoCaption.getRight() + 8, 10, 460, 30 };
    b.logo = { b.projectInfoDisplay.getRight() + 16, 8, juce::jmax (0, 1476 - b.projectInfoDisplay.getRight()), 30 };
    b.pages = { 0, 42, designWidth, 964 };
    return b;
}

DesignTransform computeDesignTransform (int width, int height)
{
    const float scale = juce::jlimit (minimumScale, maximumScale,
                                      juce::jmin ((float) width / (float) designWidth,
                                                  (float) height / (float) designHeight));
    return { scale, ((float) width - (float) designWidth * scale) / 2.0f };
}
} // namespace main_component_layout
