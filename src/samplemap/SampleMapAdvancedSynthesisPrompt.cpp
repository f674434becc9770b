/*
 * Builds and runs the body of a small dialog that collects two whole numbers, each limited to
 * 0..12, and hands them to a completion callback. Each number has a slider and a text editor that
 * update each other silently, and the result is read from the editors' text alone, so a slider
 * takes effect by writing into its editor. After each such change the Create button is enabled or
 * disabled from those texts. Once either button has been used, Create does nothing more, so the
 * completion is posted at most once.
 */
#include "samplemap/SampleMapAdvancedSynthesisPrompt.h"

#include "ui/DialogDefaultButton.h"

#include <cstdlib>

namespace corvane::advanced_synthesis
{
namespace
{
constexpr int margin = 16, gap = 10, rowHeight = 28, labelWidth = 110, editorWidth = 72, buttonWidth = 96, buttonGap = 8;
const juce::Colour accent { 0xffc88c46u };
} // namespace

// The limit is applied to the long before the cast to int, so a huge number, which strtol
// saturates, ends at 12 instead of wrapping. For example "7st" gives 7, "-3" gives 0 and "40"
// gives 12.
int readPromptNumber (const juce::String& text)
{
    // The trimmed copy needs a name: strtol reads its raw UTF-8 bytes, which are valid only while
    // the string lives.
    const auto trimmed = text.trim();
    const auto value = std::strtol (trimmed.toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit (0L, 12L, value);
}

PromptComponent::PromptComponent (PromptValues initial, std::function<void (PromptValues)> completion)
    : onCreate (std::move (completion))
{
    upLabel.setText ("Synthesize Up", juce::dontSendNotification);
    downLabel.setText ("Synthesize Down", juce::dontSendNotification);
    for (auto* label : { &upLabel, &downLabel })
    {
        label->setJustificationType (juce::Justification::centredLeft);
        // The cast picks the 8-bit overload of withAlpha, since the other one takes a float from 0
        // to 1. 0xd1 is 209 of 255, about 82% opaque.
        label->setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    }

    upEditor.setText (juce::String (initial.up), juce::dontSendNotification);
    downEditor.setText (juce::String (initial.down), juce::dontSendNotification);
    for (auto* editor : { &upEditor, &downEditor })
    {
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff181818u));
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff1e1e1eu));
        editor->setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
        // Setting textColourId affects only text inserted later, so the number already in the
        // editor has to be recoloured explicitly.
        editor->applyColourToAllText (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    }

    // An initial value above 12 ends at 12 on both paths: the slider's range caps it here, and
    // currentValues() caps the editor's text when reading it.
    configureSlider (upSlider, 0, 12, initial.up);
    configureSlider (downSlider, 0, 12, initial.down);
    bindSliderAndEditor (upSlider, upEditor);
    bindSliderAndEditor (downSlider, downEditor);

    createButton.setButtonText ("Create");
    corvane::ui::dialog_style::setDefaultButton (createButton);
    cancelButton.setButtonText ("Cancel");
    for (auto* button : { &createButton, &cancelButton })
    {
        button->setLookAndFeel (&buttonLookAndFeel);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1e1e1eu));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff1e1e1eu));
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
        button->setColour (juce::TextButton::textColourOnId, juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    }
    createButton.onClick = [this]
    { create(); };
    cancelButton.onClick = [this]
    {
        answered = true;
        corvane::ui::dialog_style::closeEnclosingDialog (*this, 0);
    };

    // The texts were set without notification, so the button state is worked out once here;
    // opening with 0 and 0 leaves Create disabled.
    updateCreateState();

    for (auto* child : std::initializer_list<juce::Component*> { &upLabel, &downLabel, &upEditor, &downEditor, &upSlider,
                                                                 &downSlider, &createButton, &cancelButton })
        addAndMakeVisible (child);
    setSize (width, height);
}

PromptComponent::~PromptComponent()
{
    // The look-and-feel is declared after the buttons and is therefore destroyed before them, so
    // they must let go of it first.
    createButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

PromptValues PromptComponent::currentValues() const
{
    return { readPromptNumber (upEditor.getText()), readPromptNumber (downEditor.getText()) };
}

void PromptComponent::configureSlider (juce::Slider& slider, double minimum, double maximum, double value)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The range must precede the value, because setValue() constrains to the range in force at
    // that moment.
    slider.setRange (minimum, maximum, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.setColour (juce::Slider::trackColourId, accent);
    slider.setColour (juce::Slider::thumbColourId, accent);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff282828u));
}

void PromptComponent::bindSliderAndEditor (juce::Slider& slider, juce::TextEditor& editor)
{
    // Both callbacks write to the other control without notification, which keeps them from
    // triggering each other in a loop. They hold references to the two controls, so these must
    // live as long as the callbacks.
    slider.onValueChange = [this, &slider, &editor]
    {
        editor.setText (juce::String (juce::roundToInt (slider.getValue())), juce::dontSendNotification);
        updateCreateState();
    };
    editor.onTextChange = [this, &slider, &editor]
    {
        // The typed text is normalised at once: "15" becomes 12, "07" becomes 7, and an emptied
        // editor becomes 0. The text is replaced only when it differs, so ordinary typing is left
        // undisturbed.
        const auto value = juce::jlimit (slider.getMinimum(), slider.getMaximum(),
                                         editor.getText().trim().getDoubleValue());
        slider.setValue (value, juce::dontSendNotification);
        const auto text = juce::String (juce::roundToInt (value));
        if (editor.getText() != text)
            editor.setText (text, juce::dontSendNotification);
        updateCreateState();
    };
}

void PromptComponent::updateCreateState()
{
    const auto values = currentValues();
    createButton.setEnabled (values.up > 0 || values.down > 0);
}

void PromptComponent::create()
{
    if (answered)
        return;
    // The flag, the values and a copy of the callback are all settled before closing, since the
    // posted call must not depend on this component still existing.
    answered = true;
    const auto values = currentValues();
    auto completion = onCreate;
    corvane::ui::dialog_style::closeEnclosingDialog (*this, 1);
    // Runs once the dialog and the prompt are gone.
    if (completion)
        juce::MessageManager::callAsync ([completion, values]
                                         { completion (values); });
}

void PromptComponent::resized()
{
    // At 420 x 140 the inner area is 388 x 108. The three rows and two gaps use 104 of its height,
    // and each slider gets 388 - 110 - 10 - 72 - 10 = 186 in width. The jmin calls let pieces
    // shrink to zero when space runs out.
    auto area = getLocalBounds().reduced (margin);
    const auto take = [] (juce::Rectangle<int>& from, int amount, bool top)
    { return top ? from.removeFromTop (juce::jmin (amount, from.getHeight())) : from.removeFromBottom (juce::jmin (amount, from.getHeight())); };
    const auto layoutRow = [] (juce::Rectangle<int> row, juce::Label& label, juce::Slider& slider, juce::TextEditor& editor)
    {
        label.setBounds (row.removeFromLeft (juce::jmin (labelWidth, row.getWidth())));
        row.removeFromLeft (juce::jmin (gap, row.getWidth()));
        editor.setBounds (row.removeFromRight (juce::jmin (editorWidth, row.getWidth())));
        row.removeFromRight (juce::jmin (gap, row.getWidth()));
        slider.setBounds (row);
    };
    layoutRow (take (area, rowHeight, true), upLabel, upSlider, upEditor);
    take (area, gap, true);
    layoutRow (take (area, rowHeight, true), downLabel, downSlider, downEditor);
    take (area, gap, true);
    auto buttons = take (area, rowHeight, true);
    cancelButton.setBounds (buttons.removeFromRight (juce::jmin (buttonWidth, buttons.getWidth())));
    buttons.removeFromRight (juce::jmin (buttonGap, buttons.getWidth()));
    createButton.setBounds (buttons.removeFromRight (juce::jmin (buttonWidth, buttons.getWidth())));
}
} // namespace corvane::advanced_synthesis
