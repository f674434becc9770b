#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vostrel::ui
{
// The thickness every frame of the system is drawn with: a 1-unit outline and a
// 0.5-unit bevel line. Other values scale both strokes in proportion.
inline constexpr float panelFrameThickness = 1.0f;

// Raised frame: a bevel line along the left and top edges, 2 units inside the
// area, under an outline drawn along the inside of the area's edges. An empty
// area (or a thickness of 0 or less) draws nothing. Leaves the context's colour
// at the outline colour. Message thread, inside paint.
void drawPanelFrameBorder (juce::Graphics& g, juce::Rectangle<float> area,
                           juce::Colour outline, juce::Colour bevel, float thickness);

// Sunken frame: as drawPanelFrameBorder with the bevel along the right and bottom edges.
void drawPanelFrameBorderNegative (juce::Graphics& g, juce::Rectangle<float> area,
                                   juce::Colour outline, juce::Colour bevel, float thickness);

// The open bevel path of either frame: raised runs (x + 2, bottom - 2) -> (x + 2, y + 2)
// -> (right - 2, y + 2); sunken runs (right - 2, y + 2) -> (right - 2, bottom - 2)
// -> (x + 2, bottom - 2).
juce::Path makePanelFrameBevelPath (juce::Rectangle<float> area, bool raised);
} // namespace vostrel::ui
