/*
 * Sets up the row labels and the look used by the settings pages. Both take their translucent
 * whites from whiteAt(). The look fills in colours and font heights that the inherited combo box
 * and popup drawing reads, and replaces only the toggle drawing and two font getters.
 */
#include "ui/CorvaneSettingsLayout.h"

#include "ui/CorvaneControlPalette.h"

namespace corvane::ui::settings_layout
{
namespace
{
juce::Colour whiteAt (int alpha)
{
    // The clamp comes before the cast because 256 would otherwise wrap to 0 and turn the text
    // invisible. The cast also selects the 8-bit overload of withAlpha() rather than the one
    // taking a 0..1 float.
    return juce::Colours::white.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}
} // namespace

void initialiseLabel (juce::Label& label, const juce::String& text, float alpha)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    // For example, an alpha of 0.82 gives 209.1, which rounds to 209.
    label.setColour (juce::Label::textColourId, whiteAt (juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f)));
}

SelectorLookAndFeel::SelectorLookAndFeel() : PanelComboBoxLookAndFeel (juce::Colour (0xffc88c46u))
{
    comboFontHeight = 15.0f;
    // Zero makes getPopupMenuFont() fall back to comboFontHeight until a combo box popup sets a
    // scaled height.
    popupFontHeight = 0.0f;
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff181818u));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff1e1e1eu));
    setColour (juce::ComboBox::textColourId, whiteAt (0xd1));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffc88c46u));
    setColour (juce::Label::textColourId, whiteAt (0xd6));
    setColour (juce::ToggleButton::textColourId, whiteAt (0xd1));
    setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffc88c46u));
    setColour (juce::ToggleButton::tickDisabledColourId, whiteAt (0x40));
}

SelectorLookAndFeel::~SelectorLookAndFeel() = default;

void SelectorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The text shrinks with low buttons and stops growing at 15. A height of 16 gives a font of 12
    // and a tick box of 13.2, placed 1.4 from the top.
    const float fontSize = juce::jmin (0.75f * (float) button.getHeight(), 15.0f);
    const float tickSide = 1.1f * fontSize;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickSide) * 0.5f, tickSide, tickSide,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    auto colour = button.findColour (juce::ToggleButton::textColourId);

    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (juce::Font (fontSize, juce::Font::plain));

    // The box starts at 4, so adding 14 to its side leaves a gap of about 10 before the text; a
    // side of 13.2 puts the text at 27.
    const int textX = juce::roundToInt (tickSide + 14.0f);
    g.drawFittedText (button.getButtonText(), textX, 0, juce::jmax (0, button.getWidth() - textX - 2), button.getHeight(),
                      juce::Justification::centredLeft, 1);
}

juce::Font SelectorLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // A fixed height, not read from comboFontHeight, so the two must be changed together.
    return juce::Font (15.0f, juce::Font::plain);
}

juce::Font SelectorLookAndFeel::getLabelFont (juce::Label&)
{
    return juce::Font (15.0f, juce::Font::plain);
}
} // namespace corvane::ui::settings_layout
