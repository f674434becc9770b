#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the context menus of the waveform view, the Sample Map page and
// the prompts' read-only text: JUCE's V4 popup menus whose font and rows follow
// the scale at which the menu's owner appears on screen. The owner sets
// menuScale before it opens a menu. Message thread only.
class WaveformContextMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    WaveformContextMenuLookAndFeel();
    ~WaveformContextMenuLookAndFeel() override;

    // The scale of the owner on screen (1 unscaled).
    float menuScale = 1.0f;

    // The dark panel with its frame.
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    // A thin line for a separator; otherwise the row with its highlight, tick or icon,
    // text, shortcut and sub-menu arrow, all measured in menuScale.
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    // Plain, 15 × menuScale high.
    juce::Font getPopupMenuFont() override;

    // Items at least round(24 × menuScale) high, separators round(14 × menuScale);
    // both at least 1.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE (WaveformContextMenuLookAndFeel)
};
