#pragma once

#include "ui/PanelComboBoxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the pages of the settings dialog share: their row labels and the look of
// their combo boxes, lists and toggles. Message thread only.
namespace corvane::ui::settings_layout
{
// Text without notification, 15 pt plain, centred left, white at alpha x 255 to the
// nearest integer (alpha held to 0..1).
void initialiseLabel (juce::Label& label, const juce::String& text, float alpha);

// The settings pages' look: the panel combo boxes (15 pt) and a toggle drawn as a tick
// box with its text beside it.
class SelectorLookAndFeel : public PanelComboBoxLookAndFeel
{
public:
    SelectorLookAndFeel();
    ~SelectorLookAndFeel() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (SelectorLookAndFeel)
};
} // namespace corvane::ui::settings_layout
