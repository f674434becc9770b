/*
 * Names the component and draws one centred label across its bounds.
 */
#include "samplemap/SampleMapPagePlaceholder.h"

SampleMapPagePlaceholder::SampleMapPagePlaceholder()
{
    setName ("Sample Map");
}

SampleMapPagePlaceholder::~SampleMapPagePlaceholder() = default;

void SampleMapPagePlaceholder::paint (juce::Graphics& g)
{
    // The cast picks withAlpha's 0..255 overload; 0x59 is 89, about 35% opaque.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.setFont (juce::Font (16.0f));
    g.drawFittedText ("Sample Map", getLocalBounds(), juce::Justification::centred, 1);
}
