#pragma once

#include "ui/CorvaneControlPalette.h"
#include "ui/vostrel/PresetButtonLookAndFeel.h"

namespace corvane::ui::dialog_style
{
// The framed action buttons of every dialog: a square face with the raised
// panel frame, turning to the accent while pressed, with bold text.
// Owned by the component whose buttons use it; must outlive them.
// Message thread only.
class DialogButtonLookAndFeel : public vostrel::ui::PresetButtonLookAndFeel
{
public:
    DialogButtonLookAndFeel();
    ~DialogButtonLookAndFeel() override;

    // Height of the bold button text.
    float fontHeight = 13.0f;
    // Face colour while pressed; a fully transparent accent turns the pressed look off.
    juce::Colour accent = control_palette::accent;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The face: the accent when the button is enabled, pressed and the accent
    // is not fully transparent; otherwise the face colour the button passes.
    static juce::Colour faceColour (juce::Colour buttonFace, juce::Colour accentColour, bool enabled, bool pressed);

    // The text: the text-on colour when the button is on, else the text-off
    // colour; disabled, its alpha halved; else, pressed with a visible accent,
    // the accent's contrasting colour (amount 0.95) at alpha 0xeb.
    static juce::Colour textColour (juce::Colour textOff, juce::Colour textOn, juce::Colour accentColour,
                                    bool toggledOn, bool enabled, bool pressed);

private:
    JUCE_DECLARE_NON_COPYABLE (DialogButtonLookAndFeel)
};
} // namespace corvane::ui::dialog_style
