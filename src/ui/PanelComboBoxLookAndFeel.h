#pragma once

#include "ui/CorvaneControlPalette.h"
#include "ui/vostrel/ComboBoxLookAndFeel.h"

// The look of every combo box of the system and of the popup menus that open
// from them: flat framed boxes, square-lit menu items, popup items and fonts
// scaled to the size at which the box appears on screen, and a cog glyph in
// place of the arrow on the Creator's plug-in pickers.
//
// Owned as a member by the component whose boxes use it; it must outlive
// them. One object may serve boxes shown at different scales: each popup
// opens at the scale of the box that opened it. Message thread only.
class PanelComboBoxLookAndFeel : public vostrel::ui::ComboBoxLookAndFeel
{
public:
    explicit PanelComboBoxLookAndFeel (juce::Colour accentColour = corvane::ui::control_palette::accent);
    ~PanelComboBoxLookAndFeel() override;

    // Popup font height worked out when the last popup opened; 0 until then.
    float popupFontHeight = 0.0f;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // Text colour of a popup item: black at 0xeb when lit (highlighted or
    // ticked), else the item's own colour or white at 0xd1; an inactive item
    // has that alpha multiplied by 0.35.
    static juce::Colour popupItemTextColour (bool lit, bool active, const juce::Colour* itemColour);

    // Popup font height for a box shown at on-screen scale s: comboFontHeight x s within 10..40.
    static float popupFontHeightForScale (float fontHeight, float scale);

    // Popup item height for a box of the given height at on-screen scale s:
    // max(22, round(max(1, boxHeight) x s)).
    static int popupItemHeightForScale (int boxHeight, float scale);

    // The cog glyph of a plug-in picker of width w and height h.
    struct CogGeometry
    {
        float centreX = 0, centreY = 0;
        float size = 0;            // s = min(h - 4, 14)
        float diameter = 0;        // d = max(min(s, 18) - 3, 8)
        float outerRadius = 0;     // R = d / 2, end of the spokes
        float innerRadius = 0;     // r = 0.44 R, hub radius and start of the spokes
        float strokeThickness = 0; // max(0.1 d, 1.15)
        float dotRadius = 0;       // 0.2 R
    };

    static CogGeometry getCogGeometry (int width, int height);

    // Cog colour: dim when the picker (or a parent) is disabled, lit when a
    // plug-in is selected, otherwise faint.
    static juce::Colour cogColour (bool enabled, bool pluginSelected);

    // The label bounds of a plug-in picker: (1, 1, max(1, w - 30), h - 2).
    static juce::Rectangle<int> pluginPickerLabelBounds (int width, int height);

    // The label font height of a plug-in picker: min(comboFontHeight, 0.62 h within 6..40).
    static float pluginPickerFontHeight (float fontHeight, int height);

private:
    void drawCog (juce::Graphics&, int width, int height, juce::ComboBox&) const;

    JUCE_DECLARE_NON_COPYABLE (PanelComboBoxLookAndFeel)
};
