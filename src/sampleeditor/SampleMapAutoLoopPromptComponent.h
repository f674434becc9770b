#pragma once

#include "loopsearch/SampleMapLoopPromptValues.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/PanelComboBoxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The content of the "Auto Find Loop" (search variant: a mode and the range to search)
// and "Quick Set Loop" (set variant: the range the loop is set to) prompts. Each value
// has a slider and a text field that follow each other; confirming reads the texts,
// hands the values to onConfirm and then closes the enclosing dialog with result 1.
// "Cancel", Escape and the window's close button close it with result 0 and confirm
// nothing. Return confirms nothing either. Message thread only.
class SampleMapAutoLoopPromptComponent final : public juce::Component
{
public:
    SampleMapAutoLoopPromptComponent (const SampleMapAutoLoopPromptValues& values, const juce::String& buttonText,
                                      bool setVariant, std::function<void (SampleMapAutoLoopPromptValues)> onConfirm);
    ~SampleMapAutoLoopPromptComponent() override;

    void resized() override;

    // 420 x 216 with the mode row (search variant), 420 x 178 without it.
    static juce::Rectangle<int> sizeFor (bool setVariant);

    // The mode list: ids 1..6 for "Auto", "Waveform", "Sustain", "Decay", "Vibrato", "Tremolo".
    static const juce::StringArray& modeNames();

    // Reads the texts and confirms, as the confirm button does.
    void confirm();

    // Children, for tests.
    juce::ComboBox& getModeBox() noexcept { return modeBox; }
    juce::Label& getModeLabel() noexcept { return modeLabel; }
    juce::Label& getRowLabel (int row) noexcept { return *rowLabels[row]; }
    juce::TextEditor& getRowField (int row) noexcept { return *rowFields[row]; }
    juce::Slider& getRowSlider (int row) noexcept { return *rowSliders[row]; }
    juce::TextButton& getConfirmButton() noexcept { return confirmButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void closeWithResult (int result);

    juce::Label modeLabel, startLabel, endLabel, thirdLabel;
    juce::ComboBox modeBox;
    juce::TextEditor startField, endField, thirdField;
    juce::Slider startSlider, endSlider, thirdSlider;
    juce::TextButton confirmButton, cancelButton;
    std::function<void (SampleMapAutoLoopPromptValues)> onConfirm;
    // Declared after the controls, so they go first: the destructor detaches them.
    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;
    PanelComboBoxLookAndFeel comboLookAndFeel;
    int rememberedMode = 1;
    bool setVariant = false;

    juce::Label* const rowLabels[3] = { &startLabel, &endLabel, &thirdLabel };
    juce::TextEditor* const rowFields[3] = { &startField, &endField, &thirdField };
    juce::Slider* const rowSliders[3] = { &startSlider, &endSlider, &thirdSlider };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapAutoLoopPromptComponent)
};

// Shared by both loop prompts: the colours and behaviour of their rows.
namespace sample_map_loop_prompt_style
{
// Linear horizontal, no text box, minimum..maximum in whole steps, the value set
// without notification; thumb and track 0xffc88c46 on 0xff282828.
void configureSlider (juce::Slider& slider, double minimum, double maximum, double value);
// White at alpha 0xd1, centred left.
void configureLabel (juce::Label& label, const juce::String& text);
// Background 0xff181818, outline 0xff1e1e1e, text white at alpha 0xd9. Escape and
// Return are not consumed, so Escape reaches the dialog and closes it.
void configureField (juce::TextEditor& field, const juce::String& text);
// Lays out one value row: label 110 wide on the left, text field 72 wide on the right,
// the slider between, gaps of 10.
void layoutRow (juce::Rectangle<int> row, juce::Label& label, juce::Slider& slider, juce::TextEditor& field);
// The button row: "Cancel" 96 wide at the right edge, gap 8, the confirm button 96 wide.
void layoutButtons (juce::Rectangle<int> row, juce::Button& confirmButton, juce::Button& cancelButton);
} // namespace sample_map_loop_prompt_style
