/*
 * Shows a threshold and a gate time slider and turns the user's actions into three callbacks.
 * Moving a slider refreshes only the value labels, while the end of a drag sends both values to
 * the preview callback. The answered flag links the ways out: split() sets it before closing the
 * dialog and posts the apply callback, and the destructor reports a cancel when it is still unset.
 */
#include "samplemap/SampleMapSplitAtTransientsUI.h"

#include "ui/CorvaneControlStyle.h"
#include "ui/DialogDefaultButton.h"

namespace
{
void configureNameLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xdb));
    label.setJustificationType (juce::Justification::centredLeft);
}

void configureValueLabel (juce::Label& label)
{
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xb8));
    label.setJustificationType (juce::Justification::centredRight);
}

constexpr int margin = 16, gap = 10, rowHeight = 28, nameWidth = 110, valueWidth = 72, buttonWidth = 96, buttonGap = 8;
} // namespace

// Sets up the children, then the size that lays them out, and calls the preview callback last.
// That callback runs before the constructor returns, so it must not rely on the caller already
// holding the prompt.
SampleMapTransientSplitPromptComponent::SampleMapTransientSplitPromptComponent (SampleMapTransientSplitPromptValues initial,
                                                                                ValuesCallback previewCallback,
                                                                                ValuesCallback applyCallback,
                                                                                std::function<void()> cancelCallback)
    : onPreviewChange (std::move (previewCallback)), onApply (std::move (applyCallback)), onCancel (std::move (cancelCallback))
{
    namespace ops = sample_map_transient_operations;
    configureNameLabel (thresholdNameLabel, "Transient Threshold");
    configureNameLabel (gateTimeNameLabel, "Gate Time");
    configureValueLabel (thresholdValueLabel);
    configureValueLabel (gateTimeValueLabel);
    configureSlider (thresholdSlider, ops::minimumThresholdDbfs, ops::maximumThresholdDbfs, initial.thresholdDbfs);
    configureSlider (gateTimeSlider, ops::minimumGateTimeMs, ops::maximumGateTimeMs, initial.gateTimeMs);
    // The sliders got their starting values without notification, so the labels need this first
    // fill.
    updateValueLabels();

    for (auto* slider : { &thresholdSlider, &gateTimeSlider })
    {
        slider->onValueChange = [this]
        { updateValueLabels(); };
        slider->onDragEnd = [this]
        { previewChanged(); };
    }

    corvane::ui::control_style::prepareDialogActionButton (splitButton, splitLookAndFeel, "Split");
    corvane::ui::dialog_style::setDefaultButton (splitButton);
    corvane::ui::control_style::prepareDialogActionButton (cancelButton, cancelLookAndFeel, "Cancel");
    splitButton.onClick = [this]
    { split(); };
    // Cancel only closes with result 0; its callback follows when the prompt is destroyed.
    cancelButton.onClick = [this]
    { corvane::ui::dialog_style::closeEnclosingDialog (*this, 0); };

    for (auto* child : std::initializer_list<juce::Component*> { &thresholdNameLabel, &thresholdSlider, &thresholdValueLabel,
                                                                 &gateTimeNameLabel, &gateTimeSlider, &gateTimeValueLabel,
                                                                 &splitButton, &cancelButton })
        addAndMakeVisible (child);
    setSize (width, height);

    previewChanged();
}

SampleMapTransientSplitPromptComponent::~SampleMapTransientSplitPromptComponent()
{
    // The look-and-feel members are declared after the buttons and so are destroyed before them;
    // detaching here keeps the buttons from pointing at dead objects.
    splitButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
    if (! answered)
    {
        answered = true;
        if (onCancel)
            onCancel();
    }
}

void SampleMapTransientSplitPromptComponent::configureSlider (juce::Slider& slider, double minimum, double maximum, double value)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The range goes in before the value, because the slider limits a value to its range and snaps
    // it to the interval: a start of 12.4 ms becomes 12.
    slider.setRange (minimum, maximum, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffc88c46u));
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0xe6c88c46u));
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff2d2d2du));
}

void SampleMapTransientSplitPromptComponent::updateValueLabels()
{
    thresholdValueLabel.setText (juce::String (juce::roundToInt (thresholdSlider.getValue())) + " dBFS", juce::dontSendNotification);
    gateTimeValueLabel.setText (juce::String (juce::roundToInt (gateTimeSlider.getValue())) + " ms", juce::dontSendNotification);
}

SampleMapTransientSplitPromptValues SampleMapTransientSplitPromptComponent::currentValues() const
{
    return { thresholdSlider.getValue(), gateTimeSlider.getValue() };
}

void SampleMapTransientSplitPromptComponent::previewChanged()
{
    if (onPreviewChange)
        onPreviewChange (currentValues());
}

void SampleMapTransientSplitPromptComponent::split()
{
    if (answered)
        return;
    // Set before closing, since closing may destroy this component and its destructor would then
    // call the cancel callback too.
    answered = true;
    // Values and callback are copied while the members still exist; the posted lambda captures
    // these copies and not this.
    const auto values = currentValues();
    auto apply = onApply;
    corvane::ui::dialog_style::closeEnclosingDialog (*this, 1);
    // Runs after the dialog and the prompt are gone.
    if (apply)
        juce::MessageManager::callAsync ([apply, values]
                                         { apply (values); });
}

void SampleMapTransientSplitPromptComponent::resized()
{
    // At 420 by 140 the margin leaves 388 by 108. The rows start at y 16, 54 and 92, and the gap
    // after the last one finds just 4 pixels left.
    auto area = getLocalBounds().reduced (margin);
    const auto takeRow = [&area]
    {
        auto row = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));
        area.removeFromTop (juce::jmin (gap, area.getHeight()));
        return row;
    };
    const auto layoutRow = [] (juce::Rectangle<int> row, juce::Label& name, juce::Slider& slider, juce::Label& value)
    {
        // The name and value columns are cut first and the slider gets the rest: 388 - 110 - 72 -
        // 2 * 10 = 186 pixels. In a narrow row the slider is the first to vanish.
        name.setBounds (row.removeFromLeft (juce::jmin (nameWidth, row.getWidth())));
        value.setBounds (row.removeFromRight (juce::jmin (valueWidth, row.getWidth())));
        row.removeFromLeft (juce::jmin (gap, row.getWidth()));
        row.removeFromRight (juce::jmin (gap, row.getWidth()));
        slider.setBounds (row);
    };
    layoutRow (takeRow(), thresholdNameLabel, thresholdSlider, thresholdValueLabel);
    layoutRow (takeRow(), gateTimeNameLabel, gateTimeSlider, gateTimeValueLabel);
    auto buttons = takeRow();
    // Cut from the right, so Cancel spans x 308 to 404 and Split, 8 pixels further left, 204 to
    // 300.
    cancelButton.setBounds (buttons.removeFromRight (juce::jmin (buttonWidth, buttons.getWidth())));
    buttons.removeFromRight (juce::jmin (buttonGap, buttons.getWidth()));
    splitButton.setBounds (buttons.removeFromRight (juce::jmin (buttonWidth, buttons.getWidth())));
}
