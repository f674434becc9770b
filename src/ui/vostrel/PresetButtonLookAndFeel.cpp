/*
 * Draws a button's label with a font sized from the button's height and a colour chosen from its
 * toggle and enabled states. The size and colour rules are static functions of plain values, so
 * other code can apply them without a button.
 */
#include "ui/vostrel/PresetButtonLookAndFeel.h"

#include "ui/vostrel/ColourArithmetic.h"

namespace vostrel::ui
{
PresetButtonLookAndFeel::PresetButtonLookAndFeel() = default;
PresetButtonLookAndFeel::~PresetButtonLookAndFeel() = default;

float PresetButtonLookAndFeel::fontHeightForButtonHeight (int buttonHeight)
{
    // A height of 24 gives 13.2; 14 gives 7.7, raised to 8, and 73 gives 40.15, cut to 40.
    return juce::jlimit (8.0f, 40.0f, 0.55f * (float) buttonHeight);
}

juce::Colour PresetButtonLookAndFeel::textColour (juce::Colour textOff, juce::Colour textOn, bool toggledOn, bool enabled)
{
    const auto colour = toggledOn ? textOn : textOff;
    return enabled ? colour : withAlphaHalved (colour);
}

void PresetButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                              bool /*shouldDrawButtonAsHighlighted*/,
                                              bool /*shouldDrawButtonAsDown*/)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    g.setFont (juce::Font (fontHeightForButtonHeight (h), juce::Font::bold));
    g.setColour (textColour (button.findColour (juce::TextButton::textColourOffId),
                             button.findColour (juce::TextButton::textColourOnId),
                             button.getToggleState(), button.isEnabled()));
    // Width plays no part in the font size, so a long text is squeezed or shortened to fit between
    // the 6-pixel margins.
    g.drawFittedText (button.getButtonText(), juce::Rectangle<int> (6, 0, juce::jmax (0, w - 12), juce::jmax (0, h)),
                      juce::Justification::centred, 1);
}
} // namespace vostrel::ui
