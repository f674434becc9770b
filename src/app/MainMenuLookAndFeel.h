#pragma once

#include "ui/PanelComboBoxLookAndFeel.h"

// The look of the main window's menu bar and of every popup menu opened from it:
// a flat dark bar, popup rows lit in the accent, no ticks and no icons, shortcut
// texts rewritten into a compact form with arrow glyphs, and a small stroked
// chevron for sub-menus. The popup background, its frame and the menu font (plain,
// 15 high) come from the panel combo-box look.
//
// The main window's content owns one instance and sets it on its menu bar, which
// hands it to every menu it opens that has no look of its own. It holds no state
// between calls. Message thread only.
class MainMenuLookAndFeel : public PanelComboBoxLookAndFeel
{
public:
    // Accent 0xffc88c46, combo font height 15, popup font height left at 0.
    MainMenuLookAndFeel();
    ~MainMenuLookAndFeel() override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent&) override;

    static constexpr juce::uint32 accentColour = 0xffc88c46u;
    static constexpr juce::uint32 menuBarBackgroundColour = 0xff1e1e1eu;
    static constexpr float menuFontHeight = 15.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (MainMenuLookAndFeel)
};

// The text helpers of the menu look, free so that they can be checked on their own.
namespace corvane::menu_look
{
// The width in whole pixels (rounded up) of the text laid out on one line without
// a width limit or an ellipsis, whitespace included; 0 for an empty text.
int measureMenuTextWidth (const juce::Font& font, const juce::String& text);

// The text with every occurrence of `find` replaced, compared without regard to
// case. The search resumes after each inserted replacement, so a replacement that
// contains `find` cannot loop. An empty `find` returns the text unchanged.
juce::String replaceCaseInsensitive (juce::String text, const juce::String& find, const juce::String& replacement);

// A key description (such as JUCE's "ctrl + shift + cursor left") in the compact
// form a menu row shows: no blanks around plus signs, "Ctrl" for "Command" and
// "Control", arrow glyphs for "left", "right", "up" and "down", trimmed.
juce::String rewriteShortcutText (const juce::String& shortcut);
} // namespace corvane::menu_look
