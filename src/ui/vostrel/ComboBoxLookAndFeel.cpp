/*
 * Paints a combo box and the popup menu it opens. The window flags and the zero border shape the
 * popup window, then the background and the rows are painted into it. Sizes come from
 * comboFontHeight and popupFontScale, read at each call, so a change shows at the next layout or
 * repaint. The row text asks the virtual getPopupMenuFont, so a subclass can change the font
 * without redrawing the rows.
 */
#include "ui/vostrel/ComboBoxLookAndFeel.h"

namespace vostrel::ui
{
ComboBoxLookAndFeel::ComboBoxLookAndFeel (juce::Colour accentColour)
    : accent (accentColour)
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xf2141414u));
    setColour (juce::PopupMenu::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    // Copied once: a later change of accent reaches the rows drawn below but not this colour id.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff000000u));
}

ComboBoxLookAndFeel::~ComboBoxLookAndFeel() = default;

void ComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Fixed values, so setting backgroundColourId later does not change this fill.
    g.fillAll (juce::Colour (0xf2141414u));
    g.setColour (juce::Colour (0xff1e1e1eu));
    g.drawRect (0, 0, width, height, 1);
}

void ComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             bool isSeparator, bool isActive, bool isHighlighted,
                                             bool /*isTicked*/, bool /*hasSubMenu*/,
                                             const juce::String& text,
                                             const juce::String& /*shortcutKeyText*/,
                                             const juce::Drawable* /*icon*/,
                                             const juce::Colour* textColour)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    if (isSeparator)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
        g.drawHorizontalLine (y + juce::jmax (0, h) / 2, (float) (x + 6), (float) (x + 6 + juce::jmax (0, w - 12)));
        return;
    }

    // A disabled row under the mouse gets neither the highlight nor the black text.
    const auto lit = isHighlighted && isActive;

    if (lit)
    {
        g.setColour (accent);
        // The inset of 2 keeps the highlight off the 1-pixel frame, as rows reach the window's
        // edge without a border. A 100 x 24 row gives a 96 x 20 highlight.
        g.fillRoundedRectangle (juce::Rectangle<int> (x + 2, y + 2, juce::jmax (0, w - 4), juce::jmax (0, h - 4)).toFloat(), 3.0f);
    }

    // An item's own colour replaces the default, but a lit row overrides both.
    auto colour = textColour != nullptr ? *textColour : juce::Colours::white.withAlpha ((juce::uint8) 0xcc);

    if (lit)
        colour = juce::Colours::black;
    else if (! isActive)
        colour = colour.withAlpha ((juce::uint8) 0x66);

    g.setColour (colour);
    g.setFont (getPopupMenuFont());
    g.drawFittedText (text, juce::Rectangle<int> (x + 12, y, juce::jmax (0, w - 24), juce::jmax (0, h)),
                      juce::Justification::centredLeft, 1);
}

juce::Font ComboBoxLookAndFeel::getPopupMenuFont()
{
    // Limited after scaling: 12 gives 10.2, while 8 gives 6.8 and is raised to 8.
    return juce::Font (juce::jlimit (8.0f, 40.0f, comboFontHeight * popupFontScale), juce::Font::plain);
}

int ComboBoxLookAndFeel::getMenuWindowFlags()
{
    // Semi-transparent and without the drop shadow JUCE would add.
    return juce::ComponentPeer::windowIsSemiTransparent;
}

int ComboBoxLookAndFeel::getPopupMenuBorderSize()
{
    return 0;
}

void ComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                                        int buttonX, int buttonY, int buttonW, int buttonH,
                                        juce::ComboBox& box)
{
    // The half-pixel inset lets the 1-unit stroke cover whole pixels: its left edge fills x from 0
    // to 1. A width or height of 1 or less leaves the body empty.
    const juce::Rectangle<float> body (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));

    if (! body.isEmpty())
    {
        g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
        g.fillRoundedRectangle (body, 4.0f);
        g.setColour (juce::Colour (0xff1e1e1eu));
        g.drawRoundedRectangle (body, 4.0f, 1.0f);
    }

    g.setColour (box.findColour (juce::ComboBox::buttonColourId));
    g.fillPath (makeComboBoxArrow (buttonX, buttonY, buttonW, buttonH));
}

juce::Font ComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (comboFontHeight, juce::Font::plain);
}

void ComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The V4 method also sets the label's font from getComboBoxFont; a replacement that skips it
    // must set the font itself.
    juce::LookAndFeel_V4::positionComboBoxText (box, label);
}

juce::PopupMenu::Options ComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);
}

juce::Path ComboBoxLookAndFeel::makeComboBoxArrow (int buttonX, int buttonY, int buttonW, int buttonH)
{
    const auto cx = (float) (buttonX + buttonW / 2);
    const auto cy = (float) (buttonY + buttonH / 2);

    juce::Path arrow;
    // The tip lies twice as far from cy as the top edge, which puts the centroid on (cx, cy).
    arrow.addTriangle (cx - 3.5f, cy - 1.125f, cx + 3.5f, cy - 1.125f, cx, cy + 2.25f);
    return arrow;
}
} // namespace vostrel::ui
