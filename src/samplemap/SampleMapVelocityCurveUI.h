#pragma once

#include "transforms/SampleMapVelocityOperations.h"
#include "ui/CorvaneDialogStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The content of the "Velocity Curve" prompt: the curve amount, -100..100, as a slider
// and a text field that follow each other. Every change of either calls the preview
// callback at once with the amount. "OK" closes the enclosing dialog with result 1 and
// then, from a message posted after it, calls the apply callback with the amount the
// field reads. Whatever else removes the prompt ("Cancel", Escape, the window's close
// button, the dialog deleted at shutdown) calls the cancel callback, exactly once,
// from the destructor; OK never does. Message thread only.
class SampleMapVelocityCurvePromptComponent final : public juce::Component
{
public:
    using ValuesCallback = std::function<void (SampleMapVelocityCurvePromptValues)>;

    SampleMapVelocityCurvePromptComponent (const SampleMapVelocityCurvePromptValues& values, ValuesCallback onPreview,
                                           ValuesCallback onApply, std::function<void()> onCancel);
    ~SampleMapVelocityCurvePromptComponent() override;

    void resized() override;

    static constexpr int width = 420;
    static constexpr int height = 102;

    // The amount the field reads: its leading integer clamped to -100..100.
    int readAmount() const;
    // What "OK" does.
    void confirm();

    // Children, for tests.
    juce::Label& getCurveLabel() noexcept { return curveLabel; }
    juce::Slider& getCurveSlider() noexcept { return curveSlider; }
    juce::TextEditor& getCurveEditor() noexcept { return curveEditor; }
    juce::TextButton& getConfirmButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    const corvane::ui::dialog_style::DialogButtonLookAndFeel& getConfirmLookAndFeel() const noexcept { return okLookAndFeel; }
    const corvane::ui::dialog_style::DialogButtonLookAndFeel& getCancelLookAndFeel() const noexcept { return cancelLookAndFeel; }

private:
    void preview (int amount);

    juce::Label curveLabel;
    juce::TextEditor curveEditor;
    juce::Slider curveSlider;
    juce::TextButton okButton, cancelButton;
    ValuesCallback onPreview, onApply;
    std::function<void()> onCancel;
    bool finished = false;
    // Declared after the buttons, so they go first: the destructor detaches them.
    corvane::ui::dialog_style::DialogButtonLookAndFeel okLookAndFeel, cancelLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapVelocityCurvePromptComponent)
};
