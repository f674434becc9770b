#pragma once

#include "synthesis/CorvaneAdvancedSynthesis.h"
#include "ui/CorvaneDialogStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane::advanced_synthesis
{
// The "Advanced Synthesis" prompt for one region, a titled dialog: how many semitones
// to fill above ("Synthesize Up") and below ("Synthesize Down") its root key, 0..12 each, as a slider
// and an editor per row that follow each other. "Create" (enabled while either value
// is above 0) closes the dialog and then calls the completion with the values;
// "Cancel" and Escape close it and call nothing. The editors' texts are the state.
class PromptComponent final : public juce::Component
{
public:
    PromptComponent (PromptValues initial, std::function<void (PromptValues)> onCreate);
    ~PromptComponent() override;

    PromptValues currentValues() const;
    static void configureSlider (juce::Slider& slider, double minimum, double maximum, double value);
    void bindSliderAndEditor (juce::Slider& slider, juce::TextEditor& editor);
    void resized() override;

    static constexpr int width = 420;
    static constexpr int height = 140;

    // Children, for tests.
    juce::Slider& getUpSlider() noexcept { return upSlider; }
    juce::Slider& getDownSlider() noexcept { return downSlider; }
    juce::TextEditor& getUpEditor() noexcept { return upEditor; }
    juce::TextEditor& getDownEditor() noexcept { return downEditor; }
    juce::TextButton& getCreateButton() noexcept { return createButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Label& getUpLabel() noexcept { return upLabel; }
    juce::Label& getDownLabel() noexcept { return downLabel; }

private:
    void updateCreateState();
    void create();

    std::function<void (PromptValues)> onCreate;
    juce::Label upLabel, downLabel;
    juce::TextEditor upEditor, downEditor;
    juce::Slider upSlider, downSlider;
    juce::TextButton createButton, cancelButton;
    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;
    bool answered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptComponent)
};

// A number as the prompt reads an editor: leading digits as atoi reads them (0 when
// there are none), limited to 0..12.
int readPromptNumber (const juce::String& text);
} // namespace corvane::advanced_synthesis
