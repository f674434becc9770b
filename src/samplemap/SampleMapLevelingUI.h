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
// and a field that follow each other; a legend of the red gain figures that the canvas
// shows on leveled regions (one such figure beside the words that say what it means);
// and "Scan" and "Cancel". "Scan" reads both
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
    static constexpr int height = 180;

    // The colour of the gain figures on the canvas's regions, and of the legend's figure.
    static juce::Colour gainFigureColour() { return juce::Colour (0xffff0000u); }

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
    juce::Label& getLegendFigure() noexcept { return legendFigure; }
    juce::Label& getLegendWords() noexcept { return legendWords; }

private:
    juce::Label startLabel, endLabel, legendFigure, legendWords;
    juce::TextEditor startEditor, endEditor;
    juce::Slider startSlider, endSlider;
    juce::TextButton scanButton, cancelButton;
    std::function<void (SampleMapLevelingPromptValues)> onScan;
    corvane::ui::dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapLevelingPromptComponent)
};
