#include "samplemap/SampleMapVelocityRemapUI.h"

#include "ui/CorvaneControlStyle.h"
#include "ui/DialogDefaultButton.h"

namespace sample_map_velocity_prompt_style
{
namespace
{
constexpr int rowHeight = 28;
constexpr int gap = 10;
constexpr int labelWidth = 110;
constexpr int editorWidth = 72;
constexpr int buttonWidth = 96;
constexpr int buttonGap = 8;

juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int size)
{
    return area.removeFromLeft (juce::jmin (size, area.getWidth()));
}

juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int size)
{
    return area.removeFromRight (juce::jmin (size, area.getWidth()));
}
} // namespace

void configureLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    label.setJustificationType (juce::Justification::centredLeft);
}

void configureEditor (juce::TextEditor& editor, const juce::String& text)
{
    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centredLeft);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff181818u));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff1e1e1eu));
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    // A field keeps Escape to itself by default; the prompt's Escape must reach the dialog.
    editor.setEscapeAndReturnKeysConsumed (false);
    editor.setText (text, false);
}

void configureSlider (juce::Slider& slider, double minimum, double maximum, double value)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (minimum, maximum, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffc88c46u));
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0xffc88c46u));
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff282828u));
}

juce::Rectangle<int> takeRow (juce::Rectangle<int>& area)
{
    auto row = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));
    area.removeFromTop (juce::jmin (gap, area.getHeight()));
    return row;
}

void layoutRow (juce::Rectangle<int> row, juce::Label& label, juce::Slider& slider, juce::TextEditor& editor)
{
    label.setBounds (takeLeft (row, labelWidth));
    takeLeft (row, gap);
    editor.setBounds (takeRight (row, editorWidth));
    takeRight (row, gap);
    slider.setBounds (row);
}

void layoutButtons (juce::Rectangle<int> row, juce::Button& okButton, juce::Button& cancelButton)
{
    cancelButton.setBounds (takeRight (row, buttonWidth));
    takeRight (row, buttonGap);
    okButton.setBounds (takeRight (row, buttonWidth));
}
} // namespace sample_map_velocity_prompt_style

namespace style = sample_map_velocity_prompt_style;
namespace ops = sample_map_remap_operations;

SampleMapVelocityRemapPromptComponent::SampleMapVelocityRemapPromptComponent (const SampleMapVelocityRemapPromptValues& values,
                                                                              ApplyCallback applyCallback)
    : onApply (std::move (applyCallback))
{
    style::configureLabel (startLabel, "Start Velocity");
    style::configureLabel (stepLabel, "Velocity Step");
    style::configureLabel (endLabel, "End Velocity");

    style::configureEditor (startEditor, juce::String (values.startVelocity));
    style::configureEditor (stepEditor, juce::String (values.velocityStep));
    style::configureEditor (endEditor, juce::String (values.endVelocity));

    configureSlider (startSlider, 0.0, 127.0, values.startVelocity);
    configureSlider (endSlider, 0.0, 127.0, values.endVelocity);
    configureSlider (stepSlider, 0.0, 32.0, juce::jlimit (0, 32, values.velocityStep));
    if (juce::roundToInt (stepSlider.getValue()) < 1)
        stepEditor.setText (ops::velocityStepText (0), false);

    bindSliderAndEditor (startSlider, startEditor);
    bindSliderAndEditor (endSlider, endEditor);
    // The Start pair also narrows the End slider after either of its handlers.
    const auto startSliderChanged = startSlider.onValueChange;
    startSlider.onValueChange = [this, startSliderChanged]
    {
        startSliderChanged();
        syncEndVelocityRange();
    };
    const auto startTextChanged = startEditor.onTextChange;
    startEditor.onTextChange = [this, startTextChanged]
    {
        startTextChanged();
        syncEndVelocityRange();
    };
    bindVelocityStepControls();
    updateEndControlsEnabled();

    corvane::ui::control_style::prepareDialogActionButton (okButton, buttonLookAndFeel, "OK");
    corvane::ui::dialog_style::setDefaultButton (okButton);
    corvane::ui::control_style::prepareDialogActionButton (cancelButton, buttonLookAndFeel, "Cancel");
    buttonLookAndFeel.accent = juce::Colours::white.withAlpha ((juce::uint8) 0x26);
    okButton.onClick = [this]
    { confirm(); };
    cancelButton.onClick = [this]
    { corvane::ui::dialog_style::closeEnclosingDialog (*this, 0); };

    for (auto* label : { &startLabel, &stepLabel, &endLabel })
        addAndMakeVisible (*label);
    for (auto* slider : { &startSlider, &stepSlider, &endSlider })
        addAndMakeVisible (*slider);
    for (auto* editor : { &startEditor, &stepEditor, &endEditor })
        addAndMakeVisible (*editor);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    syncEndVelocityRange();
    setSize (width, height);
}

SampleMapVelocityRemapPromptComponent::~SampleMapVelocityRemapPromptComponent()
{
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void SampleMapVelocityRemapPromptComponent::resized()
{
    auto area = getLocalBounds().reduced (16);
    style::layoutRow (style::takeRow (area), startLabel, startSlider, startEditor);
    style::layoutRow (style::takeRow (area), stepLabel, stepSlider, stepEditor);
    style::layoutRow (style::takeRow (area), endLabel, endSlider, endEditor);
    style::layoutButtons (style::takeRow (area), okButton, cancelButton);
}

void SampleMapVelocityRemapPromptComponent::configureSlider (juce::Slider& slider, double minimum, double maximum, double value)
{
    style::configureSlider (slider, minimum, maximum, value);
}

void SampleMapVelocityRemapPromptComponent::syncEndVelocityRange()
{
    const int start = juce::roundToInt (startSlider.getValue());
    endSlider.setRange (start, 127.0, 1.0);
    endSlider.setValue (juce::jlimit ((double) start, 127.0, endSlider.getValue()), juce::dontSendNotification);
    endEditor.setText (juce::String (juce::roundToInt (endSlider.getValue())), false);
}

void SampleMapVelocityRemapPromptComponent::bindSliderAndEditor (juce::Slider& slider, juce::TextEditor& editor)
{
    slider.onValueChange = [&slider, &editor]
    {
        editor.setText (juce::String (juce::roundToInt (slider.getValue())), false);
    };
    editor.onTextChange = [&slider, &editor]
    {
        const auto value = juce::jlimit (slider.getMinimum(), slider.getMaximum(),
                                         (double) ops::parseLeadingInteger (editor.getText()));
        slider.setValue (value, juce::dontSendNotification);
    };
}

void SampleMapVelocityRemapPromptComponent::bindVelocityStepControls()
{
    stepSlider.onValueChange = [this]
    {
        stepEditor.setText (ops::velocityStepText (juce::roundToInt (stepSlider.getValue())), false);
        updateEndControlsEnabled();
    };
    stepEditor.onTextChange = [this]
    {
        const int step = ops::parseVelocityStepText (stepEditor.getText(), juce::roundToInt (stepSlider.getValue()));
        stepSlider.setValue (step, juce::dontSendNotification);
        const auto text = ops::velocityStepText (step);
        // Rewritten only when it reads otherwise, so the caret stays while typing digits.
        if (stepEditor.getText() != text)
            stepEditor.setText (text, false);
        updateEndControlsEnabled();
    };
}

void SampleMapVelocityRemapPromptComponent::updateEndControlsEnabled()
{
    const bool autoStep = juce::roundToInt (stepSlider.getValue()) < 1;
    for (auto* component : { (juce::Component*) &endLabel, (juce::Component*) &endSlider, (juce::Component*) &endEditor })
    {
        component->setEnabled (autoStep);
        component->setAlpha (autoStep ? 1.0f : 115.0f / 255.0f);
    }
}

SampleMapVelocityRemapPromptValues SampleMapVelocityRemapPromptComponent::readValues() const
{
    SampleMapVelocityRemapPromptValues values;
    values.startVelocity = juce::jlimit (0, 127, juce::roundToInt (startSlider.getValue()));
    values.endVelocity = juce::jlimit (values.startVelocity, 127, juce::roundToInt (endSlider.getValue()));
    values.velocityStep = juce::jlimit (0, 32, juce::roundToInt (stepSlider.getValue()));
    return values;
}

void SampleMapVelocityRemapPromptComponent::confirm()
{
    if (onApply && ! onApply (readValues()))
        return;
    corvane::ui::dialog_style::closeEnclosingDialog (*this, 1);
}
