#pragma once

#include <juce_graphics/juce_graphics.h>

// The rounded, softly lit panel behind the project name and the file information,
// and the glowing monospaced text drawn on them. Message thread, inside paint.
namespace corvane::header_panel
{
inline constexpr float glowFontHeight = 12.5f;
inline const juce::Colour glowTextColour { 0xff78ffdcu };

// The typeface the header texts use: the platform's monospaced font.
juce::Font makeFont (float height);

// Fills and frames a panel of size (w, h): a vertical gradient from 0xff3c3c3c to
// 0xff191919 in a rectangle with corner radius 6, a dark outline and an inner
// green-grey outline.
void paintBackground (juce::Graphics& g, int w, int h);

// One line of text with a dim copy 1 pixel below it. Draws nothing for an empty
// area or text.
void drawGlowText (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& text,
                   juce::Justification justification, juce::Colour colour, juce::uint8 shadowAlpha);
} // namespace corvane::header_panel
