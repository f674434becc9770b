/*
 * Paints the header panel's background and its text with free functions that keep no state between
 * calls.
 */
#include "app/HeaderPanelPainting.h"

namespace corvane::header_panel
{
juce::Font makeFont (float height)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

void paintBackground (juce::Graphics& g, int w, int h)
{
    // Half-pixel offsets centre the one-pixel outlines on pixel rows: for w = 100 the outer
    // rectangle runs from 0.5 to 99.5 and its stroke covers 0 to 100. The clamp keeps a size of 0
    // from going negative.
    const float width = (float) juce::jmax (w - 1, 0);
    const float height = (float) juce::jmax (h - 1, 0);
    constexpr float radius = 6.0f;
    const juce::Rectangle<float> outer (0.5f, 0.5f, width, height);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3c3c3cu), width / 2.0f + 0.5f, 0.5f,
                                             juce::Colour (0xff191919u), width / 2.0f + 0.5f, height + 0.5f,
                                             false));
    g.fillRoundedRectangle (outer, radius);

    g.setColour (juce::Colour (0xff050505u));
    g.drawRoundedRectangle (outer, radius, 1.0f);

    // The inner outline sits one pixel further in on each side, directly inside the dark one.
    g.setColour (juce::Colour (0xbf586a68u));
    g.drawRoundedRectangle ({ 1.5f, 1.5f, juce::jmax (width - 2.0f, 0.0f), juce::jmax (height - 2.0f, 0.0f) },
                            radius, 1.0f);
}

void drawGlowText (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& text,
                   juce::Justification justification, juce::Colour colour, juce::uint8 shadowAlpha)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0 || text.isEmpty())
        return;

    g.setFont (makeFont (glowFontHeight));
    // The shadow goes first so that the text covers it; withAlpha replaces the colour's own alpha.
    g.setColour (colour.withAlpha (shadowAlpha));
    g.drawFittedText (text, area.translated (0, 1), justification, 1);
    g.setColour (colour);
    g.drawFittedText (text, area, justification, 1);
}
} // namespace corvane::header_panel
