/*
 * Scales only the alpha of a colour; halving shares the same rounding.
 */
#include "ui/vostrel/ColourArithmetic.h"

namespace vostrel::ui
{
juce::Colour withAlphaScaled (juce::Colour colour, float factor)
{
    const auto scaled = juce::roundToInt (juce::jmax (0.0f, factor) * (float) colour.getAlpha());
    // Limited before the cast: 0xd1 doubled is 418, which would wrap to 162.
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, scaled));
}

juce::Colour withAlphaHalved (juce::Colour colour)
{
    return withAlphaScaled (colour, 0.5f);
}
} // namespace vostrel::ui
