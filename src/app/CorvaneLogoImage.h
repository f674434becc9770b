#pragma once

#include <juce_graphics/juce_graphics.h>

// The product's word mark shown at the right end of the header. Message thread.
namespace corvane::logo_image
{
// The logo, 1192 by 177 pixels with transparent margins, drawn once and then kept
// in the framework's image cache.
juce::Image load();

// The smallest part of the image that holds every pixel with alpha above 0; the
// image itself when that is all of it, or when no pixel is visible.
juce::Image cropToVisiblePixels (const juce::Image& image);
} // namespace corvane::logo_image
