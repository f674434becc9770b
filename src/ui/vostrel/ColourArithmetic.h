#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vostrel::ui
{
// The colour with its alpha multiplied by factor (factor >= 0), rounded to the
// nearest integer (ties to even, as juce::roundToInt rounds) and kept within 0..255.
juce::Colour withAlphaScaled (juce::Colour colour, float factor);

// The dimming of a disabled control's text: alpha halved, so white at 0xd1 becomes 0x68.
juce::Colour withAlphaHalved (juce::Colour colour);
} // namespace vostrel::ui
