#pragma once

#include "ui/CorvaneDialogStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The values of the "Leveling" prompt: the part of each region's active range that is
// measured, in percent.
struct SampleMapLevelingPromptValues
{
    double scanStartPercent = 0.0;
    double scanEndPercent = 100.0;
};

// The content of the "Leveling" prompt: "Scan from %" and "Scan to %", each a slider
// and a field that follow each other, and "Scan" and "Cancel". "Scan" reads both
// fields (start within 0..99, end within start + 1..100), calls onScan with them and
// closes the enclosing dialog; "Cancel" only closes it. Message thread only.
class SampleMapLevelingPromptComponent final : public juce::Component
{
public:
    SampleMapLevelingPromptComponent (SampleMapLevelingPromptValues initial,
                                      std::function<void (SampleMapLevelingPromptValues)> onScan);
    ~SampleMapLevelingPromptComponent() override;

    void resized() override;

    static constexpr int width = 420;
    static constexpr int height = 140;

    static void configureSlider (juce::Slider& slider, double minimum, double maximum, double value);
    static void bindSliderAndEditor (juce::Slider& slider, juce::TextEditor& editor);

    // The values "Scan" takes from the fields.
    SampleMapLevelingPromptValues readValues() const;
    // What "Scan" does.
    void scan();

    // Children, for tests.
    juce::Slider& getStartSlider() noexcept { return startSlider; }
    juce::Slider& getEndSlider() noexcept { return endSlider; }
    juce::TextEditor& getStartEditor() noexcept { return startEditor; }
    juce::TextEditor& getEndEditor() noexcept { return endEditor; }
    juce::TextButton& getScanButton() noexcept { return scanButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::Label startLabel, endLabel;
    juce::TextEditor startEditor, endEditor;
    juce::Slider startSlider, endSlider;
    juce::TextButton scanButton, cancelButton;
    std::function<void (SampleMapLevelingPromptValues)> onScan;
    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapLevelingPromptComponent)
};
