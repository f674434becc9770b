#include "creator/CreatorPagePlaceholder.h"

CreatorPagePlaceholder::CreatorPagePlaceholder()
{
    setName ("Creator");
}

CreatorPagePlaceholder::~CreatorPagePlaceholder() = default;

void CreatorPagePlaceholder::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.setFont (juce::Font (16.0f));
    g.drawFittedText ("Creator", getLocalBounds(), juce::Justification::centred, 1);
}
