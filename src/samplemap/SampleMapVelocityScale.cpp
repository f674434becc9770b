#include "samplemap/SampleMapVelocityScale.h"

#include "samplemap/SampleMapCanvasGeometry.h"

namespace geo = sample_map_canvas_geometry;

namespace
{
constexpr float minLabelSpacing = 16.0f;
} // namespace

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

juce::Array<int> SampleMapVelocityScale::labelledVelocities (int low, int high, int mapHeight)
{
    juce::Array<int> labels;
    const auto window = geo::makeVelocityWindow (low, high);
    if (mapHeight <= 0)
        return labels;

    const float rowHeight = (float) mapHeight / (float) window.span();
    int step = 1;
    while (step < 64 && rowHeight * (float) step < minLabelSpacing)
        step *= 2;

    labels.add (window.lo);
    for (int v = (window.lo / step + 1) * step; v < window.hi; v += step)
        if ((float) (v - window.lo) * rowHeight >= minLabelSpacing * 0.5f
            && (float) (window.hi - v) * rowHeight >= minLabelSpacing * 0.5f)
            labels.add (v);
    labels.addIfNotAlreadyThere (window.hi);
    return labels;
}

void SampleMapVelocityScale::paint (juce::Graphics& g)
{
    const auto mapArea = geo::getMapArea (getWidth(), getHeight());
    if (mapArea.isEmpty())
        return;

    const auto window = geo::makeVelocityWindow (visibleLow, visibleHigh);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8c));
    g.setFont (juce::Font (11.0f));

    const float w = (float) getWidth();
    for (const int v : labelledVelocities (visibleLow, visibleHigh, mapArea.getHeight()))
    {
        // A label sits on the middle of its velocity's row, kept inside the map height.
        const float top = geo::velocityBoundaryY (v + 1, window, mapArea);
        const float bottom = geo::velocityBoundaryY (v, window, mapArea);
        const float centre = juce::jlimit (6.0f, (float) mapArea.getHeight() - 6.0f, (top + bottom) * 0.5f);
        g.fillRect (w - 5.0f, std::round (centre), 4.0f, 1.0f);
        g.drawText (juce::String (v), juce::Rectangle<float> (0.0f, centre - 6.0f, w - 7.0f, 12.0f),
                    juce::Justification::centredRight, false);
    }
}
