#include "ui/CorvaneDialogStyle.h"

#include "ui/vostrel/ColourArithmetic.h"
#include "ui/vostrel/PanelFrameBorder.h"

namespace corvane::ui::dialog_style
{
namespace
{
bool isPressed (const juce::Button& button, bool shouldDrawButtonAsDown)
{
    return shouldDrawButtonAsDown || button.getState() == juce::Button::buttonDown;
}
} // namespace

DialogButtonLookAndFeel::DialogButtonLookAndFeel() = default;
DialogButtonLookAndFeel::~DialogButtonLookAndFeel() = default;

juce::Colour DialogButtonLookAndFeel::faceColour (juce::Colour buttonFace, juce::Colour accentColour,
                                                  bool enabled, bool pressed)
{
    return enabled && pressed && ! accentColour.isTransparent() ? accentColour : buttonFace;
}

juce::Colour DialogButtonLookAndFeel::textColour (juce::Colour textOff, juce::Colour textOn, juce::Colour accentColour,
                                                  bool toggledOn, bool enabled, bool pressed)
{
    const auto colour = toggledOn ? textOn : textOff;

    if (! enabled)
        return vostrel::ui::withAlphaHalved (colour);

    if (pressed && ! accentColour.isTransparent())
        return accentColour.contrasting (0.95f).withAlpha ((juce::uint8) 0xeb);

    return colour;
}

void DialogButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                    const juce::Colour& backgroundColour,
                                                    bool /*shouldDrawButtonAsHighlighted*/,
                                                    bool shouldDrawButtonAsDown)
{
    const juce::Rectangle<float> faceArea (0.5f, 0.5f, (float) juce::jmax (0, button.getWidth() - 1),
                                           (float) juce::jmax (0, button.getHeight() - 1));

    if (faceArea.isEmpty())
        return;

    g.setColour (faceColour (backgroundColour, accent, button.isEnabled(), isPressed (button, shouldDrawButtonAsDown)));
    g.fillRect (faceArea);
    vostrel::ui::drawPanelFrameBorder (g, faceArea, control_palette::frameOutline, control_palette::frameBevel,
                                       vostrel::ui::panelFrameThickness);
}

void DialogButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                              bool /*shouldDrawButtonAsHighlighted*/,
                                              bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    g.setFont (juce::Font (fontHeight, juce::Font::bold));
    g.setColour (textColour (button.findColour (juce::TextButton::textColourOffId),
                             button.findColour (juce::TextButton::textColourOnId),
                             accent, button.getToggleState(), button.isEnabled(),
                             isPressed (button, shouldDrawButtonAsDown)));
    g.drawFittedText (button.getButtonText(), juce::Rectangle<int> (8, 0, juce::jmax (0, w - 16), juce::jmax (0, h)),
                      juce::Justification::centred, 1);
}
} // namespace corvane::ui::dialog_style
