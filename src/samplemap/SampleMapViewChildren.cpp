#include "samplemap/SampleMapViewChildren.h"

namespace
{
const juce::Colour accent { 0xffc88c46 };
const juce::Colour sliderBackground { 0xff242424 };
const juce::Colour panelBackground { 0xff1c1c1c };

juce::String formatDb (double db)
{
    return juce::String (juce::roundToInt (db)) + " dB";
}
} // namespace

//==============================================================================
SampleMapLayerPanel::SampleMapLayerPanel()
{
    // The layer list arrives with its own panel; until then the stack selector is the
    // only control here.
    addAndMakeVisible (stackSelector);
    stackSelector.onChange = [this]
    {
        const int chosen = stackSelector.getSelectedItemIndex();
        if (chosen >= 0 && onStackChosen)
            onStackChosen (chosen);
    };
    setStackOptions (0, 0);
}

void SampleMapLayerPanel::setStackOptions (int count, int active)
{
    stackCount = juce::jmax (0, count);
    activeStack = juce::jlimit (0, stackCount, active);

    stackSelector.clear (juce::dontSendNotification);
    stackSelector.addItem ("All", 1);
    for (int stack = 1; stack <= stackCount; ++stack)
        stackSelector.addItem ("Stack " + juce::String (stack), stack + 1);
    stackSelector.setSelectedItemIndex (activeStack, juce::dontSendNotification);
    stackSelector.setEnabled (stackCount >= 2);
}

void SampleMapLayerPanel::resized()
{
    stackSelector.setBounds (getLocalBounds().reduced (6).removeFromTop (24));
}

void SampleMapLayerPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);
}

//==============================================================================
SampleMapInstrumentPanel::SampleMapInstrumentPanel()
{
    envelope = { 0, 0, 5000, 100, 35 };

    const auto captionColour = juce::Colours::white.withAlpha ((juce::uint8) 0xd1);
    const auto valueColour = juce::Colours::white.withAlpha ((juce::uint8) 0xb8);

    for (auto [caption, text] : { std::pair { &volumeCaption, "Volume" }, std::pair { &velocityCaption, "Velocity" } })
    {
        addAndMakeVisible (*caption);
        caption->setText (text, juce::dontSendNotification);
        caption->setJustificationType (juce::Justification::centredLeft);
        caption->setColour (juce::Label::textColourId, captionColour);
    }

    for (auto* value : { &volumeValueLabel, &velocityValueLabel })
    {
        addAndMakeVisible (*value);
        value->setJustificationType (juce::Justification::centredRight);
        value->setColour (juce::Label::textColourId, valueColour);
    }

    for (auto* slider : { &volumeSlider, &velocitySlider })
    {
        addAndMakeVisible (*slider);
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setRange (-60.0, 0.0, 1.0);
        slider->setColour (juce::Slider::thumbColourId, accent);
        slider->setColour (juce::Slider::trackColourId, accent);
        slider->setColour (juce::Slider::backgroundColourId, sliderBackground);
    }

    addAndMakeVisible (drumsToggle);
    drumsToggle.setColour (juce::ToggleButton::textColourId, captionColour);
    drumsToggle.setColour (juce::ToggleButton::tickColourId, accent);
    drumsToggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x40));

    volumeSlider.onDragStart = [this] { if (onEditGestureStarted) onEditGestureStarted(); };
    velocitySlider.onDragStart = [this] { if (onEditGestureStarted) onEditGestureStarted(); };
    volumeSlider.onValueChange = [this]
    {
        volumeValueLabel.setText (formatDb (volumeSlider.getValue()), juce::dontSendNotification);
        if (onInstrumentVolumeChanged)
            onInstrumentVolumeChanged (juce::roundToInt (volumeSlider.getValue()));
    };
    velocitySlider.onValueChange = [this]
    {
        velocityValueLabel.setText (formatDb (velocitySlider.getValue()), juce::dontSendNotification);
        if (onVelocitySensitivityChanged)
            onVelocitySensitivityChanged ((float) velocitySlider.getValue());
    };
    drumsToggle.onClick = [this]
    {
        if (onEditGestureStarted)
            onEditGestureStarted();
        if (onDrumsPercussionModeChanged)
            onDrumsPercussionModeChanged (drumsToggle.getToggleState());
    };

    setInstrumentVolumeDb (0);
    setVelocitySensitivityDb (-30.0f);

    // The instrument's controls reach the sampler once the panel is wired; until then
    // they show the values but take no edits.
    for (juce::Component* control : { (juce::Component*) &volumeSlider, (juce::Component*) &velocitySlider,
                                      (juce::Component*) &drumsToggle })
        control->setEnabled (false);
}

void SampleMapInstrumentPanel::setInstrumentVolumeDb (int db)
{
    volumeSlider.setValue (db, juce::dontSendNotification);
    volumeValueLabel.setText (formatDb (volumeSlider.getValue()), juce::dontSendNotification);
}

void SampleMapInstrumentPanel::setVelocitySensitivityDb (float db)
{
    velocitySlider.setValue (db, juce::dontSendNotification);
    velocityValueLabel.setText (formatDb (velocitySlider.getValue()), juce::dontSendNotification);
}

void SampleMapInstrumentPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);
}

void SampleMapInstrumentPanel::resized()
{
    auto area = getLocalBounds().reduced (8);
    area.removeFromTop (juce::jmax (0, area.getHeight() - 84));
    for (auto [caption, value, slider] : { std::tuple { &volumeCaption, &volumeValueLabel, &volumeSlider },
                                          std::tuple { &velocityCaption, &velocityValueLabel, &velocitySlider } })
    {
        auto row = area.removeFromTop (28);
        caption->setBounds (row.removeFromLeft (64));
        value->setBounds (row.removeFromRight (56));
        slider->setBounds (row);
    }
    drumsToggle.setBounds (area.removeFromTop (24));
}
