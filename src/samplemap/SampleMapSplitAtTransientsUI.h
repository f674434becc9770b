#pragma once

#include "transforms/TransientDetector.h"
#include "ui/CorvaneDialogStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The values of the "Split at Transients" prompt: the gate's threshold (dBFS) and gate
// time (ms). Every opening starts from the defaults.
struct SampleMapTransientSplitPromptValues
{
    double thresholdDbfs = sample_map_transient_operations::defaultThresholdDbfs;
    double gateTimeMs = sample_map_transient_operations::defaultGateTimeMs;
    bool operator== (const SampleMapTransientSplitPromptValues&) const = default;
};

// The content of the "Split at Transients" prompt: "Transient Threshold" (-80..0 dBFS)
// and "Gate Time" (10..5000 ms) sliders with their value labels, "Split" and "Cancel".
// The preview callback hears both values once while the prompt is built and at the end
// of every slider drag (never on each step of one). "Split" closes the enclosing
// dialog with result 1 and then, from a message posted after it, calls the apply
// callback; whatever else removes the prompt calls the cancel callback once, from the
// destructor. Message thread only.
class SampleMapTransientSplitPromptComponent final : public juce::Component
{
public:
    using ValuesCallback = std::function<void (SampleMapTransientSplitPromptValues)>;

    SampleMapTransientSplitPromptComponent (SampleMapTransientSplitPromptValues initial, ValuesCallback onPreviewChange,
                                            ValuesCallback onApply, std::function<void()> onCancel);
    ~SampleMapTransientSplitPromptComponent() override;

    void resized() override;

    static constexpr int width = 420;
    static constexpr int height = 140;

    static void configureSlider (juce::Slider& slider, double minimum, double maximum, double value);
    void updateValueLabels();
    SampleMapTransientSplitPromptValues currentValues() const;
    // What "Split" does.
    void split();

    // Children, for tests.
    juce::Slider& getThresholdSlider() noexcept { return thresholdSlider; }
    juce::Slider& getGateTimeSlider() noexcept { return gateTimeSlider; }
    juce::Label& getThresholdValueLabel() noexcept { return thresholdValueLabel; }
    juce::Label& getGateTimeValueLabel() noexcept { return gateTimeValueLabel; }
    juce::TextButton& getSplitButton() noexcept { return splitButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void previewChanged();

    juce::Label thresholdNameLabel;
    juce::Slider thresholdSlider;
    juce::Label thresholdValueLabel;
    juce::Label gateTimeNameLabel;
    juce::Slider gateTimeSlider;
    juce::Label gateTimeValueLabel;
    juce::TextButton splitButton, cancelButton;
    corvane::ui::dialog_style::DialogButtonLookAndFeel splitLookAndFeel, cancelLookAndFeel;
    ValuesCallback onPreviewChange, onApply;
    std::function<void()> onCancel;
    bool answered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapTransientSplitPromptComponent)
};
