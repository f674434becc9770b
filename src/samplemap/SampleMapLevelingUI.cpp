/*
 * Builds the small form that asks which part of each region to measure for leveling, and hands the
 * chosen percentages to a callback. Each percentage lives in a slider and a text field that update
 * one another, but the fields are what counts: readValues() takes its numbers from their text. The
 * constructor clamps and fills in the initial values, and scan() reads them back, runs the
 * callback and then closes the dialog.
 */
#include "samplemap/SampleMapLevelingUI.h"

#include "transforms/SampleMapLevelingOperations.h"
#include "samplemap/SampleMapVelocityRemapUI.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/DialogDefaultButton.h"

namespace style = sample_map_velocity_prompt_style;

namespace
{
// In pixels. With the prompt's width of 420 and a margin of 16 on both sides, the legend words get
// 420 - 32 - 62 - 10 = 316, and wrap within the height of 34.
constexpr int legendHeight = 34;
constexpr int legendFigureWidth = 62;
constexpr int legendGap = 10;
} // namespace

SampleMapLevelingPromptComponent::SampleMapLevelingPromptComponent (SampleMapLevelingPromptValues initial,
                                                                    std::function<void (SampleMapLevelingPromptValues)> scanCallback)
    : onScan (std::move (scanCallback))
{
    // Clamped as a pair, because the limits of the end depend on the start.
    const auto start = sample_map_process_operations::clampScanPercent (initial.scanStartPercent, initial.scanEndPercent);
    style::configureLabel (startLabel, "Scan from %");
    style::configureLabel (endLabel, "Scan to %");
    // A fixed specimen, not a measured gain; it shares gainFigureColour() with the canvas so that
    // the two match.
    legendFigure.setText ("-6.0 dB", juce::dontSendNotification);
    legendFigure.setFont (juce::Font (13.0f, juce::Font::bold));
    legendFigure.setColour (juce::Label::textColourId, gainFigureColour());
    legendFigure.setJustificationType (juce::Justification::centred);
    style::configureLabel (legendWords, "Red figures on the regions: the dB each sample is turned down to match "
                                        "the quietest one.");
    legendWords.setFont (juce::Font (12.5f));
    // A scale of 1 stops the label from squeezing its text, so the long sentence wraps.
    legendWords.setMinimumHorizontalScale (1.0f);
    style::configureEditor (startEditor, juce::String (juce::roundToInt (start.start)));
    style::configureEditor (endEditor, juce::String (juce::roundToInt (start.end)));
    configureSlider (startSlider, 0.0, 99.0, start.start);
    configureSlider (endSlider, 1.0, 100.0, start.end);
    bindSliderAndEditor (startSlider, startEditor);
    bindSliderAndEditor (endSlider, endEditor);

    corvane::ui::control_style::prepareDialogActionButton (scanButton, buttonLookAndFeel, "Scan");
    corvane::ui::dialog_style::setDefaultButton (scanButton);
    corvane::ui::control_style::prepareDialogActionButton (cancelButton, buttonLookAndFeel, "Cancel");
    scanButton.onClick = [this]
    { scan(); };
    cancelButton.onClick = [this]
    { corvane::ui::dialog_style::closeEnclosingDialog (*this, 0); };

    // A control missing from this list would still get bounds in resized() but would not appear.
    for (auto* child : std::initializer_list<juce::Component*> { &startLabel, &endLabel, &startSlider, &endSlider,
                                                                 &startEditor, &endEditor, &legendFigure, &legendWords,
                                                                 &scanButton, &cancelButton })
        addAndMakeVisible (child);
    // Comes last because it triggers resized(), which lays out the controls configured above.
    setSize (width, height);
}

SampleMapLevelingPromptComponent::~SampleMapLevelingPromptComponent()
{
    // The look-and-feel is declared after the buttons and so destroyed before them; they must let
    // go of it first.
    scanButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void SampleMapLevelingPromptComponent::configureSlider (juce::Slider& slider, double minimum, double maximum, double value)
{
    style::configureSlider (slider, minimum, maximum, value);
}

// Neither direction triggers the other: the field's text is set without a change message, and the
// slider's value without a notification. Typed text is therefore not rewritten while the user
// edits it. Dragging to 12.4 puts "12" in the field, and 12 is what a scan uses. The lambdas hold
// references, so slider and field must live equally long.
void SampleMapLevelingPromptComponent::bindSliderAndEditor (juce::Slider& slider, juce::TextEditor& editor)
{
    slider.onValueChange = [&slider, &editor]
    { editor.setText (juce::String (juce::roundToInt (slider.getValue())), false); };
    editor.onTextChange = [&slider, &editor]
    { slider.setValue (editor.getText().getDoubleValue(), juce::dontSendNotification); };
}

void SampleMapLevelingPromptComponent::resized()
{
    auto area = getLocalBounds().reduced (16);
    style::layoutRow (style::takeRow (area), startLabel, startSlider, startEditor);
    style::layoutRow (style::takeRow (area), endLabel, endSlider, endEditor);
    auto legend = area.removeFromTop (juce::jmin (legendHeight, area.getHeight()));
    area.removeFromTop (juce::jmin (legendGap, area.getHeight()));
    legendFigure.setBounds (legend.removeFromLeft (juce::jmin (legendFigureWidth, legend.getWidth())));
    legend.removeFromLeft (juce::jmin (legendGap, legend.getWidth()));
    legendWords.setBounds (legend);
    style::layoutButtons (style::takeRow (area), scanButton, cancelButton);
}

// The fields accept free text, hence the second clamp. Text that is not a number, or an empty
// field, counts as 0 before clamping.
SampleMapLevelingPromptValues SampleMapLevelingPromptComponent::readValues() const
{
    const auto clamped = sample_map_process_operations::clampScanPercent (startEditor.getText().getDoubleValue(),
                                                                          endEditor.getText().getDoubleValue());
    return { clamped.start, clamped.end };
}

void SampleMapLevelingPromptComponent::scan()
{
    const auto values = readValues();
    // A local copy keeps the function alive during the call even if onScan is replaced. The
    // component itself must survive the callback, since the dialog is closed through it
    // afterwards.
    auto callback = onScan;
    if (callback)
        callback (values);
    corvane::ui::dialog_style::closeEnclosingDialog (*this, 1);
}
