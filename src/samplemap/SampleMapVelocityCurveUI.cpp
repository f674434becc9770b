/*
 * Runs a small prompt in which a slider and a text field edit one amount. The field is the source
 * of truth: the slider writes its value there, and both the preview and OK read it through
 * readAmount. `finished` links confirm() and the destructor, so that closing the prompt leads to
 * either the apply or the cancel callback.
 */
#include "samplemap/SampleMapVelocityCurveUI.h"

#include "samplemap/SampleMapVelocityRemapUI.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/DialogDefaultButton.h"

namespace style = sample_map_velocity_prompt_style;
namespace ops = sample_map_remap_operations;

namespace
{
int clampAmount (int amount)
{
    return juce::jlimit (-100, 100, amount);
}
} // namespace

SampleMapVelocityCurvePromptComponent::SampleMapVelocityCurvePromptComponent (const SampleMapVelocityCurvePromptValues& values,
                                                                              ValuesCallback previewCallback,
                                                                              ValuesCallback applyCallback,
                                                                              std::function<void()> cancelCallback)
    : onPreview (std::move (previewCallback)), onApply (std::move (applyCallback)), onCancel (std::move (cancelCallback))
{
    style::configureLabel (curveLabel, "Curve");
    style::configureEditor (curveEditor, juce::String (values.curve));
    style::configureSlider (curveSlider, -100.0, 100.0, values.curve);

    corvane::ui::control_style::prepareDialogActionButton (okButton, okLookAndFeel, "OK");
    corvane::ui::dialog_style::setDefaultButton (okButton);
    corvane::ui::control_style::prepareDialogActionButton (cancelButton, cancelLookAndFeel, "Cancel");
    okLookAndFeel.accent = juce::Colours::white.withAlpha ((juce::uint8) 0x26);
    cancelLookAndFeel.accent = juce::Colours::transparentBlack;

    // Installed after the initial values, so none of them fires during construction.
    curveSlider.onValueChange = [this]
    {
        // Passing false keeps onTextChange from firing, so a slider move previews once.
        curveEditor.setText (juce::String (juce::roundToInt (curveSlider.getValue())), false);
        preview (readAmount());
    };
    curveEditor.onTextChange = [this]
    {
        // The field's text is left alone while the user types: entering 250 moves the slider to
        // 100 and previews 100. The slider is set without notification, or its callback would
        // overwrite the text.
        const int amount = readAmount();
        curveSlider.setValue (amount, juce::dontSendNotification);
        preview (amount);
    };
    okButton.onClick = [this]
    { confirm(); };
    cancelButton.onClick = [this]
    { corvane::ui::dialog_style::closeEnclosingDialog (*this, 0); };

    addAndMakeVisible (curveLabel);
    addAndMakeVisible (curveSlider);
    addAndMakeVisible (curveEditor);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    setSize (width, height);
}

SampleMapVelocityCurvePromptComponent::~SampleMapVelocityCurvePromptComponent()
{
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
    if (! finished)
    {
        finished = true;
        if (onCancel)
            onCancel();
    }
}

void SampleMapVelocityCurvePromptComponent::resized()
{
    // Of the 420 by 102 pixels, the margin leaves 388 by 70 for the two rows, controls first and
    // buttons below.
    auto area = getLocalBounds().reduced (16);
    style::layoutRow (style::takeRow (area), curveLabel, curveSlider, curveEditor);
    style::layoutButtons (style::takeRow (area), okButton, cancelButton);
}

int SampleMapVelocityCurvePromptComponent::readAmount() const
{
    return clampAmount (ops::parseLeadingInteger (curveEditor.getText()));
}

void SampleMapVelocityCurvePromptComponent::preview (int amount)
{
    if (onPreview)
        onPreview ({ amount });
}

void SampleMapVelocityCurvePromptComponent::confirm()
{
    // Ignores a second OK, which would otherwise post the apply callback twice.
    if (finished)
        return;

    // The amount and the callback are copied before closing, since the component may be gone when
    // the message runs; the lambda therefore must not capture `this`. `finished` is set before the
    // close so that the destructor skips the cancel callback.
    const SampleMapVelocityCurvePromptValues values { readAmount() };
    auto apply = onApply;
    finished = true;
    corvane::ui::dialog_style::closeEnclosingDialog (*this, 1);
    // Runs after the dialog and the prompt are gone.
    if (apply)
        juce::MessageManager::callAsync ([apply, values]
                                         { apply (values); });
}
