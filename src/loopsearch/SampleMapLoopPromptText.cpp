#include "loopsearch/SampleMapLoopPromptText.h"

#include <cmath>
#include <limits>

namespace sample_map_loop_prompt_text
{
namespace
{
const juce::String autoText { "Auto" };

// The text after leading blanks and one sign, and whether that sign was a minus.
juce::String afterSign (const juce::String& text, bool& negative)
{
    auto rest = text.trimStart();
    negative = rest.startsWithChar ('-');

    if (negative || rest.startsWithChar ('+'))
        rest = rest.substring (1);

    return rest;
}
} // namespace

double leadingDecimal (const juce::String& text)
{
    // Only digits start a number: JUCE's reader would also take the words "nan" and
    // "inf", and a NaN would slip through every clamp after it.
    bool negative = false;
    const auto rest = afterSign (text, negative);
    const auto first = rest[0];
    const auto second = rest[1];

    if (! (juce::CharacterFunctions::isDigit (first) || (first == '.' && juce::CharacterFunctions::isDigit (second))))
        return 0.0;

    const auto value = text.getDoubleValue();
    // Digits too many for a double overflow to an infinity, which the clamps after it
    // bring back to their bounds.
    return std::isnan (value) ? 0.0 : value;
}

int leadingInteger (const juce::String& text)
{
    // Saturates instead of wrapping round as JUCE's reader does on long digit runs.
    bool negative = false;
    const auto rest = afterSign (text, negative);
    constexpr juce::int64 limit = std::numeric_limits<int>::max();
    juce::int64 value = 0;

    for (int i = 0; i < rest.length() && juce::CharacterFunctions::isDigit (rest[i]); ++i)
        value = juce::jmin (limit, value * 10 + (rest[i] - '0'));

    return (int) (negative ? -value : value);
}

bool isAutoWord (const juce::String& text)
{
    return text.trim().equalsIgnoreCase ("auto");
}

//==============================================================================
juce::String autoLoopFieldText (double sliderValue, bool autoWhenZero)
{
    if (autoWhenZero && sliderValue <= 0.0)
        return autoText;

    return juce::String (juce::roundToInt (sliderValue));
}

double autoLoopSliderValue (const juce::String& text, bool autoWhenZero)
{
    const auto trimmed = text.trim();

    if (autoWhenZero && isAutoWord (trimmed))
        return 0.0;

    return leadingDecimal (trimmed);
}

juce::String autoLoopThirdRowText (double minLengthOrCrossfade)
{
    const auto percent = minLengthOrCrossfade * 100.0;
    return percent <= 0.0 ? autoText : juce::String (juce::roundToInt (percent));
}

SampleMapAutoLoopPromptValues readAutoLoopValues (int mode, bool setVariant, const juce::String& startText,
                                                  const juce::String& endText, const juce::String& thirdText)
{
    SampleMapAutoLoopPromptValues values;
    values.mode = setVariant ? mode : (mode >= 2 && mode <= 6 ? mode : 1);

    double third = 0.0;

    if (! isAutoWord (thirdText))
    {
        const auto typed = leadingDecimal (thirdText.trim());
        const auto fraction = typed * 0.01;

        if (setVariant)
            third = juce::jlimit (0.0, 1.0, fraction);
        else
            third = typed <= 0.0 ? 0.0 : juce::jlimit (0.05, 1.0, fraction);
    }

    values.startPercent = juce::jlimit (0.0, 99.0, leadingDecimal (startText));
    // The lower bound wins: a start of 99 leaves an end of 100 at the least.
    values.endPercent = juce::jmax (values.startPercent + 1.0, juce::jmin (100.0, leadingDecimal (endText)));
    values.minLengthOrCrossfade = third;
    return values;
}

//==============================================================================
juce::String cycleFieldText (double sliderValue, bool autoWhenZero)
{
    const auto n = juce::roundToInt (sliderValue);
    return autoWhenZero && n < 1 ? autoText : juce::String (n);
}

double cycleSliderValue (const juce::String& text, bool autoWhenZero, double minimum, double maximum)
{
    const auto trimmed = text.trim();

    if (autoWhenZero && isAutoWord (trimmed))
        return juce::jlimit (minimum, maximum, 0.0);

    return juce::jlimit (minimum, maximum, (double) leadingInteger (trimmed));
}

juce::String cycleCrossfadeFieldText (double sliderValue)
{
    const auto n = juce::roundToInt (sliderValue);
    return n == 0 ? autoText : juce::String (n);
}

double cycleCrossfadeSliderValue (const juce::String& text, double minimum, double maximum)
{
    if (text.toUpperCase() == "AUTO")
        return juce::jlimit (minimum, maximum, 0.0);

    return juce::jlimit (minimum, maximum, (double) leadingInteger (text));
}

SampleMapCycleLoopPromptValues readCycleLoopValues (const juce::String& cyclesText, const juce::String& positionText,
                                                    const juce::String& crossfadeText)
{
    SampleMapCycleLoopPromptValues values;
    values.cycles = isAutoWord (cyclesText) ? 0 : juce::jlimit (0, maximumCycles, leadingInteger (cyclesText.trim()));
    values.positionPercent = juce::jlimit (0.0, 100.0, leadingDecimal (positionText));
    // Untrimmed on purpose: " auto" reads as the number 0, which asks for the same
    // optimised crossfade.
    values.crossfadePercent = crossfadeText.toUpperCase() == "AUTO"
                                  ? 0.0
                                  : juce::jlimit (0.0, 100.0, leadingDecimal (crossfadeText));
    return values;
}
} // namespace sample_map_loop_prompt_text
