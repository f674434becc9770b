/*
 * Draws a rectangular frame as two strokes, an outline on the area's edges and a bevel line inside
 * it. Both public border functions share one routine and differ only in which two sides the bevel
 * follows.
 */
#include "ui/vostrel/PanelFrameBorder.h"

namespace vostrel::ui
{
juce::Path makePanelFrameBevelPath (juce::Rectangle<float> area, bool raised)
{
    const auto left = area.getX() + 2.0f;
    const auto top = area.getY() + 2.0f;
    const auto right = area.getRight() - 2.0f;
    const auto bottom = area.getBottom() - 2.0f;

    juce::Path path;

    if (raised)
    {
        // The path stays open, so the other two sides get no bevel. A 100 x 40 area at the origin
        // gives (2, 38), (2, 2), (98, 2).
        path.startNewSubPath (left, bottom);
        path.lineTo (left, top);
        path.lineTo (right, top);
    }
    else
    {
        path.startNewSubPath (right, top);
        path.lineTo (right, bottom);
        path.lineTo (left, bottom);
    }

    return path;
}

namespace
{
void drawFrame (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour outline,
                juce::Colour bevel, float thickness, bool raised)
{
    // Written as a negated comparison so that a NaN thickness also draws nothing.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || ! (thickness > 0.0f))
        return;

    g.setColour (bevel);
    g.strokePath (makePanelFrameBevelPath (area, raised),
                  juce::PathStrokeType (0.5f * thickness, juce::PathStrokeType::mitered,
                                        juce::PathStrokeType::butt));

    // Drawn after the bevel so the outline stays crisp where the two meet.
    g.setColour (outline);
    // At thickness 1 the outline covers 0 to 1 and the bevel 1.75 to 2.25; they meet from
    // thickness 1.6 on.
    g.drawRect (area, thickness);
}
} // namespace

void drawPanelFrameBorder (juce::Graphics& g, juce::Rectangle<float> area,
                           juce::Colour outline, juce::Colour bevel, float thickness)
{
    drawFrame (g, area, outline, bevel, thickness, true);
}

void drawPanelFrameBorderNegative (juce::Graphics& g, juce::Rectangle<float> area,
                                   juce::Colour outline, juce::Colour bevel, float thickness)
{
    drawFrame (g, area, outline, bevel, thickness, false);
}
} // namespace vostrel::ui
