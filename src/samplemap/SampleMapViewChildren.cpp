#include "samplemap/SampleMapViewChildren.h"

namespace
{
const juce::Colour accent { 0xffc88c46 };
const juce::Colour panelBackground { 0xff1c1c1c };
} // namespace

//==============================================================================
SampleMapRegionPropertiesPanel::SampleMapRegionPropertiesPanel()
{
    for (auto* toggle : { &zeroCrossingToggle, &zoomWaveformToggle })
    {
        addChildComponent (*toggle);
        toggle->setColour (juce::ToggleButton::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
        toggle->setColour (juce::ToggleButton::tickColourId, accent);
    }

    zeroCrossingToggle.onClick = [this]
    {
        if (onZeroCrossingChanged)
            onZeroCrossingChanged (zeroCrossingToggle.getToggleState());
    };
    zoomWaveformToggle.onClick = [this]
    {
        if (onZoomWaveformChanged)
            onZoomWaveformChanged (zoomWaveformToggle.getToggleState());
    };
}

void SampleMapRegionPropertiesPanel::setLayoutMode (int mode)
{
    layoutMode = mode;
    zeroCrossingToggle.setVisible (layoutMode == 1);
    zoomWaveformToggle.setVisible (layoutMode == 1);
    resized();
    repaint();
}

void SampleMapRegionPropertiesPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);
}

void SampleMapRegionPropertiesPanel::resized()
{
    auto area = getLocalBounds().reduced (8).removeFromBottom (24);
    zeroCrossingToggle.setBounds (area.removeFromLeft (140));
    zoomWaveformToggle.setBounds (area.removeFromLeft (140));
}
