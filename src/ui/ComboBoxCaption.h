#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// A caption inside a combo box, at its left before the chosen value, for the boxes
// whose items alone do not say what they choose (a "Linear" crossfade beside a
// "Linear" filter sweep). Set on the box; PanelComboBoxLookAndFeel draws the caption
// in the look of a row's name and moves the value, right-aligned, beside it.
namespace corvane::ui::combo_caption
{
inline constexpr const char* propertyName = "corvaneComboCaption";

// Arrow area at the box's right and the gaps around the caption, in pixels.
inline constexpr int arrowWidth = 16;
inline constexpr int leftInset = 5;
inline constexpr int gap = 3;

inline juce::String of (const juce::Component& box)
{
    return box.getProperties()[propertyName].toString();
}

inline juce::Font captionFont()
{
    return juce::Font (11.0f);
}

inline juce::Font valueFont()
{
    return juce::Font (12.0f);
}

inline juce::Colour captionColour (bool enabled)
{
    return juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 0x99 : 0x40));
}

// Where a box of width w and height h draws its caption and its value label.
struct Layout
{
    juce::Rectangle<int> caption, value;
};

inline Layout layout (int width, int height, const juce::String& caption)
{
    const int captionWidth = (int) std::ceil (captionFont().getStringWidthFloat (caption));
    const int h = juce::jmax (0, height - 2);
    Layout result;
    result.caption = { leftInset, 1, juce::jmax (0, juce::jmin (captionWidth, width - leftInset)), h };
    const int valueX = result.caption.getRight() + gap;
    result.value = { valueX, 1, juce::jmax (1, width - arrowWidth - valueX), h };
    return result;
}

// Sets the caption and lays the box out again.
inline void set (juce::ComboBox& box, const juce::String& caption)
{
    box.getProperties().set (propertyName, caption);
    box.resized();
    box.repaint();
}
} // namespace corvane::ui::combo_caption
