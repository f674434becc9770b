#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vostrel::ui
{
// The shared text drawing of framed buttons: bold text sized to the button,
// centred, on one line, dimmed when the button or a parent is disabled.
// Message thread only.
class PresetButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetButtonLookAndFeel();
    ~PresetButtonLookAndFeel() override;

    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Bold text height for a button of the given height: 0.55 x h within 8..40.
    static float fontHeightForButtonHeight (int buttonHeight);

    // The text-on colour when the button is on, else the text-off colour; its
    // alpha halved when the button is disabled.
    static juce::Colour textColour (juce::Colour textOff, juce::Colour textOn, bool toggledOn, bool enabled);

private:
    JUCE_DECLARE_NON_COPYABLE (PresetButtonLookAndFeel)
};
} // namespace vostrel::ui
