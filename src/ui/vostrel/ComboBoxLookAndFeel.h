#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vostrel::ui
{
// The shared base of the combo-box looks: semi-transparent popup windows
// without border or shadow, the popup colours, the combo-box font and the
// down arrow. The system instantiates only PanelComboBoxLookAndFeel and its
// subclasses; the drawing here is this library's plain variant.
// Message thread only.
class ComboBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit ComboBoxLookAndFeel (juce::Colour accentColour);
    ~ComboBoxLookAndFeel() override;

    // Highlight of popup items.
    juce::Colour accent;
    // Height of the combo-box text; kept within 8..40 by whoever sets it.
    float comboFontHeight = 12.0f;
    // Factor from comboFontHeight to this class's own popup font.
    float popupFontScale = 0.85f;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    int getMenuWindowFlags() override;
    int getPopupMenuBorderSize() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // The down arrow centred in the box's button area: a closed triangle 7 wide
    // and 3.375 high around (buttonX + buttonW / 2, buttonY + buttonH / 2),
    // halved in integers.
    static juce::Path makeComboBoxArrow (int buttonX, int buttonY, int buttonW, int buttonH);

private:
    JUCE_DECLARE_NON_COPYABLE (ComboBoxLookAndFeel)
};
} // namespace vostrel::ui
