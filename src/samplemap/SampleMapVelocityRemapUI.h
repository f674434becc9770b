#pragma once

#include "transforms/SampleMapVelocityOperations.h"
#include "ui/CorvaneDialogStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The content of the "Remap Velocities" prompt: "Start Velocity", "Velocity Step" (0 is
// "Auto") and "End Velocity" (used only with Auto, disabled otherwise), each with a
// slider and a text field that follow each other. "OK" reads the sliders and hands the
// values to the apply callback; a false answer keeps the prompt open with the user's
// values, otherwise the enclosing dialog closes with result 1. "Cancel", Escape and the
// window's close button close it with result 0 and apply nothing. Message thread only.
class SampleMapVelocityRemapPromptComponent final : public juce::Component
{
public:
    using ApplyCallback = std::function<bool (SampleMapVelocityRemapPromptValues)>;

    SampleMapVelocityRemapPromptComponent (const SampleMapVelocityRemapPromptValues& values, ApplyCallback onApply);
    ~SampleMapVelocityRemapPromptComponent() override;

    void resized() override;

    static constexpr int width = 420;
    static constexpr int height = 178;

    // The values "OK" would apply: each slider rounded, start 0..127, end start..127,
    // step 0..32.
    SampleMapVelocityRemapPromptValues readValues() const;
    // What "OK" does.
    void confirm();

    // Children, for tests.
    juce::Label& getStartLabel() noexcept { return startLabel; }
    juce::Label& getStepLabel() noexcept { return stepLabel; }
    juce::Label& getEndLabel() noexcept { return endLabel; }
    juce::Slider& getStartSlider() noexcept { return startSlider; }
    juce::Slider& getStepSlider() noexcept { return stepSlider; }
    juce::Slider& getEndSlider() noexcept { return endSlider; }
    juce::TextEditor& getStartEditor() noexcept { return startEditor; }
    juce::TextEditor& getStepEditor() noexcept { return stepEditor; }
    juce::TextEditor& getEndEditor() noexcept { return endEditor; }
    juce::TextButton& getConfirmButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    const corvane::ui::dialog_style::DialogButtonLookAndFeel& getButtonLookAndFeel() const noexcept { return buttonLookAndFeel; }

private:
    // Linear horizontal, no text box, minimum..maximum in steps of 1, the value set
    // without notification, in the prompt's colours.
    static void configureSlider (juce::Slider& slider, double minimum, double maximum, double value);
    // The End slider's range becomes the rounded start..127, its value clamped into it
    // (quietly) and shown in the End field.
    void syncEndVelocityRange();
    // The slider writes its rounded value into the field; the field sets the slider to
    // the integer its text begins with, clamped into the slider's range. Neither
    // notifies the other back, and the field's text is never rewritten.
    void bindSliderAndEditor (juce::Slider& slider, juce::TextEditor& editor);
    // The step: "Auto" or the number both ways; a text that is neither is undone.
    void bindVelocityStepControls();
    // The End row is usable only with the Auto step.
    void updateEndControlsEnabled();

    juce::Label startLabel, stepLabel, endLabel;
    juce::TextEditor startEditor, stepEditor, endEditor;
    juce::Slider startSlider, stepSlider, endSlider;
    juce::TextButton okButton, cancelButton;
    ApplyCallback onApply;
    // Declared after the buttons, so it goes first: the destructor detaches it.
    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapVelocityRemapPromptComponent)
};

// The look shared by the two velocity prompts (labels, fields, sliders, rows).
namespace sample_map_velocity_prompt_style
{
void configureLabel (juce::Label& label, const juce::String& text);
void configureEditor (juce::TextEditor& editor, const juce::String& text);
void configureSlider (juce::Slider& slider, double minimum, double maximum, double value);
// The row at the top of `area` (28 high or what is left), and the gap of 10 below it.
juce::Rectangle<int> takeRow (juce::Rectangle<int>& area);
// Label 110 wide at the left, gap 10, the slider, gap 10, the field 72 wide at the right.
void layoutRow (juce::Rectangle<int> row, juce::Label& label, juce::Slider& slider, juce::TextEditor& editor);
// "Cancel" 96 wide at the right edge, "OK" 96 wide 8 to its left.
void layoutButtons (juce::Rectangle<int> row, juce::Button& okButton, juce::Button& cancelButton);
} // namespace sample_map_velocity_prompt_style
