#include "samplemap/SampleMapVelocityScale.h"

#include <cmath>
#include <iterator>

SampleMapVelocityScale::SampleMapVelocityScale()
{
    setInterceptsMouseClicks (false, false);
}

SampleMapVelocityScale::~SampleMapVelocityScale() = default;

void SampleMapVelocityScale::setVisibleVelocityRange (int low, int high)
{
    if (low == visibleLow && high == visibleHigh)
        return;
    visibleLow = low;
    visibleHigh = high;
    repaint();
}

juce::Array<int> SampleMapVelocityScale::labelledVelocities (int low, int high)
{
    const double d = high - low < 1 ? 0.0 : (double) (high - low);
    const double candidates[] = { (double) high, low + 0.75 * d, low + 0.5 * d, low + 0.25 * d, (double) low };

    juce::Array<int> labels;
    int previous = 0;
    for (size_t i = 0; i < std::size (candidates); ++i)
    {
        const int value = (int) std::nearbyint (candidates[i]); // halves to even
        if (i == 0 || value != previous)
            labels.add (value);
        previous = value;
    }
    return labels;
}

int SampleMapVelocityScale::labelTop (int value, int low, int high, int mapHeight)
{
    const double hm = (double) juce::jmax (mapHeight, 0);
    const double d = high - low < 1 ? 0.0 : (double) (high - low);
    const double line = d == 0.0 ? hm : hm - ((double) (value - low) / d) * hm;
    double y = line - 7.0;
    if (y < 2.0)
        y = 2.0;
    else
        y = juce::jmin (y, hm - 14.0);
    return (int) std::round (y); // halves away from zero
}

void SampleMapVelocityScale::paint (juce::Graphics& g)
{
    const int mapHeight = juce::jmax (getHeight() - 96, 0);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8c));
    g.setFont (juce::Font (11.0f));

    for (const int v : labelledVelocities (visibleLow, visibleHigh))
        g.drawText (juce::String (v), juce::Rectangle<int> (2, labelTop (v, visibleLow, visibleHigh, mapHeight), getWidth() - 4, 16),
                    juce::Justification::centredLeft, false);
}
