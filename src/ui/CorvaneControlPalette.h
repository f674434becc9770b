#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of the styled controls (combo boxes, popup menus, buttons,
// toggles, progress windows), all ARGB. The accent here is not
// vostrel::ui::Theme::accentOrange: both oranges appear on screen.
namespace corvane::ui::control_palette
{
// Pressed dialog buttons, switched-on toggle text, ticks, combo arrows,
// lit popup items, the progress bar.
inline const juce::Colour accent { 0xffc88c46u };
// Dialog button face, dialog combo outline, selected toggle face.
inline const juce::Colour face { 0xff1e1e1eu };
// Dialog combo background, progress bar background.
inline const juce::Colour comboBackground { 0xff181818u };
inline const juce::Colour unselectedToggleFace { 0xff161616u };

// Frames (vostrel::ui::drawPanelFrameBorder) of buttons, panels and combo boxes.
inline const juce::Colour frameOutline { 0xff050505u };
inline const juce::Colour frameBevel { 0xcc464646u };
// Frame outline of popup menus.
inline const juce::Colour popupFrameOutline { 0xff0f0f0fu };
inline const juce::Colour popupBackground { 0xf2181818u };

// Alphas of white text.
inline constexpr juce::uint8 normalTextAlpha = 0xd1;
inline constexpr juce::uint8 switchedOnTextAlpha = 0xeb;
inline constexpr juce::uint8 disabledToggleTextAlpha = 0x57;
inline constexpr juce::uint8 switchedOffSettingsTextAlpha = 0x73;

inline juce::Colour whiteAt (juce::uint8 alpha)
{
    return juce::Colours::white.withAlpha (alpha);
}

inline juce::Colour normalText()
{
    return whiteAt (normalTextAlpha);
}

inline juce::Colour switchedOnText()
{
    return whiteAt (switchedOnTextAlpha);
}
} // namespace corvane::ui::control_palette
