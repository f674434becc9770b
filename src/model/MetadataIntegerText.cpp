/*
 * Reads the leading integer of a text and clamps it to the range of the result. toInt goes through
 * toInt64 and then saturateToInt, so a number too large for either type ends at the limit of int.
 */
#include "model/MetadataIntegerText.h"

#include <limits>

namespace metadata_integer_text
{
int64_t toInt64 (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    // Only one sign is taken: in "--5" the second one stops the digit loop and the result is 0.
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    // Accumulate towards the sign so that the most negative value is reachable.
    int64_t value = 0;
    constexpr auto maxValue = std::numeric_limits<int64_t>::max();
    constexpr auto minValue = std::numeric_limits<int64_t>::min();

    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < '0' || c > '9')
            break;

        const auto digit = static_cast<int64_t> (c - '0');

        // The limit is tested before multiplying, so nothing overflows. Once saturated, a value
        // stays at the limit through further digits.
        if (negative)
            value = value < (minValue + digit) / 10 ? minValue : value * 10 - digit;
        else
            value = value > (maxValue - digit) / 10 ? maxValue : value * 10 + digit;
    }

    return value;
}

int saturateToInt (int64_t value) noexcept
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();

    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    return static_cast<int> (value);
}

int toInt (const juce::String& text) noexcept
{
    return saturateToInt (toInt64 (text));
}

bool hasOnlyDigitsAndMinus (const juce::String& text) noexcept
{
    // Only the characters are checked, not their order: "1-2" passes, though toInt64 reads it as
    // 1.
    return text.containsOnly ("0123456789-");
}
} // namespace metadata_integer_text
