#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Integer conversion of metadata text the way the C library's atoll and atoi read it
// (leading white space, an optional sign, then the leading digits; anything else
// gives 0), except that values beyond the type's range saturate instead of being
// undefined.
namespace metadata_integer_text
{
int64_t toInt64 (const juce::String& text) noexcept;
int toInt (const juce::String& text) noexcept;

// True when every character of the text is one of "0123456789-" (an empty text passes).
bool hasOnlyDigitsAndMinus (const juce::String& text) noexcept;

// Narrows with saturation.
int saturateToInt (int64_t value) noexcept;
} // namespace metadata_integer_text
