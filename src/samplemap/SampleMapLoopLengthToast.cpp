#include "samplemap/SampleMapLoopLengthToast.h"

#include <cmath>

SampleMapLoopLengthToastOverlay::SampleMapLoopLengthToastOverlay()
{
    setInterceptsMouseClicks (false, false);
}

SampleMapLoopLengthToastOverlay::~SampleMapLoopLengthToastOverlay() = default;

void SampleMapLoopLengthToastOverlay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
    g.fillRoundedRectangle (bounds.toFloat(), 16.0f);

    const juce::Rectangle<int> textArea (20, 12, juce::jmax (0, bounds.getWidth() - 40), juce::jmax (0, bounds.getHeight() - 24));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawFittedText (text, textArea, juce::Justification::centred, 1);
}

namespace sample_map_loop_length_toast
{
std::optional<float> alphaAt (double elapsedMs)
{
    if (elapsedMs >= endMs)
        return std::nullopt;

    double alpha = 1.0;
    if (elapsedMs < fadeInMs)
        alpha = elapsedMs / fadeInMs;
    else if (elapsedMs >= holdEndMs)
        alpha = 1.0 - (elapsedMs - holdEndMs) / (endMs - holdEndMs);
    return (float) juce::jlimit (0.0, 1.0, alpha);
}

float componentAlpha (float alpha)
{
    return (float) std::lround (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f) / 255.0f;
}

juce::Rectangle<int> placement (juce::Rectangle<int> canvasBounds)
{
    const int w = canvasBounds.getWidth();
    const int h = canvasBounds.getHeight();
    const int width = juce::jmin (juce::jmax (w, 200) - 40, 360);
    const int height = juce::jmin (juce::jmax (h, 92) - 40, 84);
    // Integer division truncates towards zero, as the placement asks.
    return { canvasBounds.getX() + (w - width) / 2, canvasBounds.getY() + (h - height) / 2, width, height };
}
} // namespace sample_map_loop_length_toast
