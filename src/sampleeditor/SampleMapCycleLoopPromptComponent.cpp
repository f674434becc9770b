/*
 * Builds the one-cycle prompt from three slider-and-field rows in the styling shared with the
 * auto-loop prompt. Cycles and Position use one kind of binding, Crossfade another with its own
 * text conversions. Since sliders and fields mirror each other, confirm() reads the field texts
 * alone, passes the parsed values to the callback and then closes the dialog.
 */
#include "sampleeditor/SampleMapCycleLoopPromptComponent.h"

#include "sampleeditor/SampleMapAutoLoopPromptComponent.h"
#include "loopsearch/SampleMapLoopPromptText.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/DialogDefaultButton.h"

namespace text = sample_map_loop_prompt_text;
namespace style = sample_map_loop_prompt_style;

namespace
{
// Every slider of this prompt starts at 0.
void configureSlider (juce::Slider& slider, double maximum, double value)
{
    style::configureSlider (slider, 0.0, maximum, value);
}

// Cycles and Position %: whole numbers both ways; neither side notifies the other back.
void bindSliderAndEditor (juce::Slider& slider, juce::TextEditor& field, bool autoWhenZero)
{
    slider.onValueChange = [&slider, &field, autoWhenZero]
    {
        // Set without a change message, so the text just written is not parsed back into the
        // slider.
        field.setText (text::cycleFieldText (slider.getValue(), autoWhenZero), false);
    };

    field.onTextChange = [&slider, &field, autoWhenZero]
    {
        // The limits are read from the slider when the text changes, so one binding serves both
        // the cycle range and 0..100 percent.
        slider.setValue (text::cycleSliderValue (field.getText(), autoWhenZero, slider.getMinimum(), slider.getMaximum()),
                         juce::dontSendNotification);
    };
}

// Follows the same silent two-way scheme as bindSliderAndEditor(), but takes no flag for zero: the
// crossfade conversions are separate functions that receive just the value or text and the limits.
void bindCrossfade (juce::Slider& slider, juce::TextEditor& field)
{
    slider.onValueChange = [&slider, &field]
    {
        field.setText (text::cycleCrossfadeFieldText (slider.getValue()), false);
    };

    field.onTextChange = [&slider, &field]
    {
        slider.setValue (text::cycleCrossfadeSliderValue (field.getText(), slider.getMinimum(), slider.getMaximum()),
                         juce::dontSendNotification);
    };
}
} // namespace

SampleMapCycleLoopPromptComponent::SampleMapCycleLoopPromptComponent (const SampleMapCycleLoopPromptValues& values,
                                                                      std::function<void (SampleMapCycleLoopPromptValues)> confirmCallback)
    : onConfirm (std::move (confirmCallback))
{
    style::configureLabel (cyclesLabel, "Cycles");
    style::configureLabel (positionLabel, "Position %");
    style::configureLabel (crossfadeLabel, "Crossfade");

    // Zero and negative counts both appear as "Auto", while 3 appears as 3.
    style::configureField (cyclesField, values.cycles <= 0 ? juce::String ("Auto") : juce::String (values.cycles));
    style::configureField (positionField, juce::String (juce::roundToInt (values.positionPercent)));
    // The comparison is made before rounding: exactly 0.0 gives "Auto", 0.3 gives "0" and 12.6
    // gives "13".
    style::configureField (crossfadeField, values.crossfadePercent == 0.0 ? juce::String ("Auto")
                                                                          : juce::String (juce::roundToInt (values.crossfadePercent)));

    // The slider limits what it is given, so a negative cycle count sits at 0, in line with the
    // "Auto" in its field.
    configureSlider (cyclesSlider, text::maximumCycles, values.cycles);
    configureSlider (positionSlider, 100.0, values.positionPercent);
    configureSlider (crossfadeSlider, 100.0, values.crossfadePercent);

    // Bound once texts and sliders hold their starting values, so the "Auto" texts above are not
    // overwritten during construction.
    bindSliderAndEditor (cyclesSlider, cyclesField, true);
    bindSliderAndEditor (positionSlider, positionField, false);
    bindCrossfade (crossfadeSlider, crossfadeField);

    corvane::ui::control_style::prepareDialogActionButton (okButton, buttonLookAndFeel, "OK");
    corvane::ui::dialog_style::setDefaultButton (okButton);
    corvane::ui::control_style::prepareDialogActionButton (cancelButton, buttonLookAndFeel, "Cancel");
    okButton.onClick = [this]
    { confirm(); };
    cancelButton.onClick = [this]
    { corvane::ui::dialog_style::closeEnclosingDialog (*this, 0); };

    for (int row = 0; row < 3; ++row)
    {
        addAndMakeVisible (*rowLabels[row]);
        addAndMakeVisible (*rowSliders[row]);
        addAndMakeVisible (*rowFields[row]);
    }

    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    // Runs resized(), which positions the rows and buttons, so it comes after they have been
    // added.
    setSize (width, height);
}

SampleMapCycleLoopPromptComponent::~SampleMapCycleLoopPromptComponent()
{
    // The look-and-feel is a member declared after the buttons and dies first.
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void SampleMapCycleLoopPromptComponent::resized()
{
    // The margins leave 388 x 146 of the 420 x 178; three rows with gaps and the button row use 3
    // * 38 + 28 = 142 of that height.
    auto area = getLocalBounds().reduced (16);

    for (int row = 0; row < 3; ++row)
    {
        style::layoutRow (area.removeFromTop (28), *rowLabels[row], *rowSliders[row], *rowFields[row]);
        area.removeFromTop (10);
    }

    style::layoutButtons (area.removeFromTop (28), okButton, cancelButton);
}

void SampleMapCycleLoopPromptComponent::confirm()
{
    // Parsed into a local before the callback runs, so whatever the callback does to the controls
    // cannot alter the values it was given.
    const auto values = text::readCycleLoopValues (cyclesField.getText(), positionField.getText(), crossfadeField.getText());

    if (onConfirm)
        onConfirm (values);

    // Has to stay the last step: the dialog owns this component, and closing it can end the
    // component's life.
    corvane::ui::dialog_style::closeEnclosingDialog (*this, 1);
}
