/*
 * Builds and lays out the content of the auto-loop prompt, and supplies the slider, label, field
 * and row styling that the one-cycle prompt also uses. The constructor fills the controls from the
 * incoming values and then ties each slider to its text field, so dragging rewrites the text and
 * typing moves the slider. The field texts, not the sliders, are what confirm() parses and passes
 * to the callback before it closes the dialog. The same three rows serve both variants; the set
 * variant relabels them and hides the mode row.
 */
#include "sampleeditor/SampleMapAutoLoopPromptComponent.h"

#include "loopsearch/SampleMapLoopPromptText.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/DialogDefaultButton.h"

namespace text = sample_map_loop_prompt_text;

namespace sample_map_loop_prompt_style
{
namespace
{
constexpr int gap = 10;
constexpr int labelWidth = 110;
constexpr int fieldWidth = 72;
constexpr int buttonWidth = 96;
constexpr int buttonGap = 8;
} // namespace

void configureSlider (juce::Slider& slider, double minimum, double maximum, double value)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The interval of 1.0 snaps values to whole numbers, so 33.4 is held as 33.
    slider.setRange (minimum, maximum, 1.0);
    // The range has to be set first: setValue limits the value to the current range, and a new
    // slider spans 0..10, so 80 would end up as 10.
    slider.setValue (value, juce::dontSendNotification);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffc88c46u));
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0xffc88c46u));
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff282828u));
}

void configureLabel (juce::Label& label, const juce::String& labelText)
{
    label.setText (labelText, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    label.setJustificationType (juce::Justification::centredLeft);
}

void configureField (juce::TextEditor& field, const juce::String& fieldText)
{
    field.setMultiLine (false);
    // Centred in its 28-unit row, level with the label's text.
    field.setJustification (juce::Justification::centredLeft);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff181818u));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff1e1e1eu));
    field.setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    // A text field keeps Escape to itself by default, and the field holding the focus
    // would stop Escape from closing the prompt.
    field.setEscapeAndReturnKeysConsumed (false);
    field.setText (fieldText, false);
}

void layoutRow (juce::Rectangle<int> row, juce::Label& label, juce::Slider& slider, juce::TextEditor& field)
{
    // Each removeFrom call cuts its strip off row itself, so the slider takes what remains: a
    // 388-wide row leaves 388 - 110 - 10 - 72 - 10 = 186.
    label.setBounds (row.removeFromLeft (labelWidth));
    row.removeFromLeft (gap);
    field.setBounds (row.removeFromRight (fieldWidth));
    row.removeFromRight (gap);
    slider.setBounds (row);
}

void layoutButtons (juce::Rectangle<int> row, juce::Button& confirmButton, juce::Button& cancelButton)
{
    // Placed from the right edge inwards: in a 388-wide row Cancel spans 292..388 and the confirm
    // button 188..284.
    cancelButton.setBounds (row.removeFromRight (buttonWidth));
    row.removeFromRight (buttonGap);
    confirmButton.setBounds (row.removeFromRight (buttonWidth));
}
} // namespace sample_map_loop_prompt_style

namespace style = sample_map_loop_prompt_style;

namespace
{
// The slider and its field follow each other; neither notifies the other back.
void bindSliderAndEditor (juce::Slider& slider, juce::TextEditor& field, bool autoWhenZero)
{
    // The captures are references, so slider and field must live equally long; here both are
    // members of the prompt.
    slider.onValueChange = [&slider, &field, autoWhenZero]
    {
        // The false argument suppresses the change message, which would otherwise run onTextChange
        // and set the slider again.
        field.setText (text::autoLoopFieldText (slider.getValue(), autoWhenZero), false);
    };

    field.onTextChange = [&slider, &field, autoWhenZero]
    {
        // With a notification the slider would rewrite the field while the user is still typing in
        // it.
        slider.setValue (text::autoLoopSliderValue (field.getText(), autoWhenZero), juce::dontSendNotification);
    };
}

// The region of the work area left below the rows laid out so far.
juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height, int gapBelow)
{
    // Cuts the row and then its gap off the caller's area, so successive calls walk down the
    // component. Both are capped at the height left: with 20 units remaining, a 28-unit row comes
    // back 20 high and the gap is 0.
    auto row = area.removeFromTop (juce::jmin (height, area.getHeight()));
    area.removeFromTop (juce::jmin (gapBelow, area.getHeight()));
    return row;
}
} // namespace

SampleMapAutoLoopPromptComponent::SampleMapAutoLoopPromptComponent (const SampleMapAutoLoopPromptValues& values,
                                                                    const juce::String& buttonText, bool isSetVariant,
                                                                    std::function<void (SampleMapAutoLoopPromptValues)> confirmCallback)
    : onConfirm (std::move (confirmCallback)),
      comboLookAndFeel (juce::Colour (0xffc88c46u)),
      rememberedMode (values.mode),
      setVariant (isSetVariant)
{
    style::configureLabel (modeLabel, "Mode");
    // The third row edits one stored value with two meanings: a crossfade in the set variant, a
    // minimum length in the search variant.
    style::configureLabel (startLabel, setVariant ? "Set Start %" : "Search Start %");
    style::configureLabel (endLabel, setVariant ? "Set End %" : "Search End %");
    style::configureLabel (thirdLabel, setVariant ? "Crossfade %" : "Min Length %");

    modeBox.clear (juce::dontSendNotification);
    // Ids start at 1 because a ComboBox uses 0 for no selection; id 4 is therefore names[3],
    // "Decay".
    modeBox.addItemList (modeNames(), 1);
    modeBox.setSelectedId (values.mode, juce::dontSendNotification);
    modeBox.setJustificationType (juce::Justification::centredLeft);
    corvane::ui::control_style::prepareDialogComboBox (modeBox, comboLookAndFeel, 14.0f);

    // A stored 12.6 appears as 13, and because confirm() reads the field, the fraction is dropped
    // even if nothing is edited.
    style::configureField (startField, juce::String (juce::roundToInt (values.startPercent)));
    style::configureField (endField, juce::String (juce::roundToInt (values.endPercent)));
    style::configureField (thirdField, text::autoLoopThirdRowText (values.minLengthOrCrossfade));

    // Start stops at 99 and end begins at 1, so each extreme leaves one percent of room for the
    // other.
    style::configureSlider (startSlider, 0.0, 99.0, values.startPercent);
    style::configureSlider (endSlider, 1.0, 100.0, values.endPercent);
    // This value is stored as a fraction while the slider works in percent: 0.25 becomes 25. Start
    // and end are percentages already.
    style::configureSlider (thirdSlider, 0.0, 100.0, values.minLengthOrCrossfade * 100.0);

    // Bound after the texts and slider values are in place, so filling the controls triggers none
    // of these callbacks. The flag goes to both text conversions, which keeps field and slider
    // agreed on how zero is written and read.
    bindSliderAndEditor (startSlider, startField, false);
    bindSliderAndEditor (endSlider, endField, false);
    bindSliderAndEditor (thirdSlider, thirdField, true);

    corvane::ui::control_style::prepareDialogActionButton (confirmButton, buttonLookAndFeel, buttonText);
    corvane::ui::dialog_style::setDefaultButton (confirmButton);
    corvane::ui::control_style::prepareDialogActionButton (cancelButton, buttonLookAndFeel, "Cancel");
    confirmButton.onClick = [this]
    { confirm(); };
    cancelButton.onClick = [this]
    { closeWithResult (0); };

    addChildComponent (modeLabel);
    addChildComponent (modeBox);
    modeLabel.setVisible (! setVariant);
    modeBox.setVisible (! setVariant);

    for (int row = 0; row < 3; ++row)
    {
        addAndMakeVisible (*rowLabels[row]);
        addAndMakeVisible (*rowSliders[row]);
        addAndMakeVisible (*rowFields[row]);
    }

    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);

    // Setting the size runs resized(), so the children and setVariant must be ready by now.
    setSize (sizeFor (setVariant).getWidth(), sizeFor (setVariant).getHeight());
}

SampleMapAutoLoopPromptComponent::~SampleMapAutoLoopPromptComponent()
{
    // The look-and-feels are members declared after the controls and die first.
    confirmButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
    modeBox.setLookAndFeel (nullptr);
}

juce::Rectangle<int> SampleMapAutoLoopPromptComponent::sizeFor (bool isSetVariant)
{
    // The set variant uses 2 * 16 of margin, 3 * 38 for rows with gaps and 28 for the buttons, 174
    // of its 178. The mode row adds another 38. Row heights changed in resized() have to be
    // matched here.
    return { 0, 0, 420, isSetVariant ? 178 : 216 };
}

const juce::StringArray& SampleMapAutoLoopPromptComponent::modeNames()
{
    // The position in this list decides the id that confirm() hands on, so inserting a name shifts
    // the meaning of every later id.
    static const juce::StringArray names { "Auto", "Waveform", "Sustain", "Decay", "Vibrato", "Tremolo" };
    return names;
}

void SampleMapAutoLoopPromptComponent::resized()
{
    auto area = getLocalBounds().reduced (16);

    if (! setVariant)
    {
        auto row = takeRow (area, 28, 10);
        // The same 110 and 10 as in layoutRow(), so the mode box starts in line with the sliders
        // below it.
        modeLabel.setBounds (row.removeFromLeft (juce::jmin (110, row.getWidth())));
        row.removeFromLeft (juce::jmin (10, row.getWidth()));
        modeBox.setBounds (row);
    }

    for (int row = 0; row < 3; ++row)
        style::layoutRow (takeRow (area, 28, 10), *rowLabels[row], *rowSliders[row], *rowFields[row]);

    style::layoutButtons (takeRow (area, 28, 0), confirmButton, cancelButton);
}

void SampleMapAutoLoopPromptComponent::confirm()
{
    // The hidden box is not asked in the set variant: its selected id would be 0 if the incoming
    // mode matched no item, whereas rememberedMode comes back unchanged.
    const auto mode = setVariant ? rememberedMode : modeBox.getSelectedId();
    const auto values = text::readAutoLoopValues (mode, setVariant, startField.getText(), endField.getText(),
                                                  thirdField.getText());

    // The callback may start a batch whose progress window opens over this prompt;
    // the prompt closes after it, as the user sees it go.
    if (onConfirm)
        onConfirm (values);

    // Also reached without a callback. The callback must leave this component alive, because it is
    // still used here.
    closeWithResult (1);
}

void SampleMapAutoLoopPromptComponent::closeWithResult (int result)
{
    corvane::ui::dialog_style::closeEnclosingDialog (*this, result);
}
