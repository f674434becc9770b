#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vostrel::ui
{
// The shared colours of the dark views. The controls' own accent (0xffc88c46)
// is a different orange and lives in corvane::ui::control_palette.
struct Theme
{
    inline static const juce::Colour accentOrange { 0xffff8c42u };
    inline static const juce::Colour darkBg { 0xff141414u };
    // Dialogs and progress windows use it with alpha 0xf2 (dialogBackgroundAlpha).
    inline static const juce::Colour panelBg { 0xff141414u };
    inline static const juce::Colour panelOutline { 0xff1e1e1eu };

    static constexpr juce::uint8 dialogBackgroundAlpha = 0xf2;
};
} // namespace vostrel::ui
