#pragma once

#include "loopsearch/SampleMapLoopPromptValues.h"
#include "ui/CorvaneDialogStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The content of the "One Cycle Loop" prompt: how many waveform cycles the loop spans,
// where it sits and how long its crossfade is, each with a slider and a text field that
// follow each other. "OK" reads the texts, hands the values to onConfirm and then closes
// the enclosing dialog with result 1; "Cancel", Escape and the window's close button
// close it with result 0 and confirm nothing. Message thread only.
class SampleMapCycleLoopPromptComponent final : public juce::Component
{
public:
    SampleMapCycleLoopPromptComponent (const SampleMapCycleLoopPromptValues& values,
                                       std::function<void (SampleMapCycleLoopPromptValues)> onConfirm);
    ~SampleMapCycleLoopPromptComponent() override;

    void resized() override;

    static constexpr int width = 420;
    static constexpr int height = 178;

    // Reads the texts and confirms, as "OK" does.
    void confirm();

    // Children, for tests: rows 0 Cycles, 1 Position %, 2 Crossfade.
    juce::Label& getRowLabel (int row) noexcept { return *rowLabels[row]; }
    juce::TextEditor& getRowField (int row) noexcept { return *rowFields[row]; }
    juce::Slider& getRowSlider (int row) noexcept { return *rowSliders[row]; }
    juce::TextButton& getConfirmButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::Label cyclesLabel, positionLabel, crossfadeLabel;
    juce::TextEditor cyclesField, positionField, crossfadeField;
    juce::Slider cyclesSlider, positionSlider, crossfadeSlider;
    juce::TextButton okButton, cancelButton;
    std::function<void (SampleMapCycleLoopPromptValues)> onConfirm;
    // Declared after the controls, so it goes first: the destructor detaches it.
    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;

    juce::Label* const rowLabels[3] = { &cyclesLabel, &positionLabel, &crossfadeLabel };
    juce::TextEditor* const rowFields[3] = { &cyclesField, &positionField, &crossfadeField };
    juce::Slider* const rowSliders[3] = { &cyclesSlider, &positionSlider, &crossfadeSlider };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapCycleLoopPromptComponent)
};
