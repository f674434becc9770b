#pragma once

#include "loopsearch/SampleMapLoopPromptValues.h"

#include <juce_core/juce_core.h>

// How the loop prompts turn their text fields into numbers and back. A text that is
// not a number reads as 0 and is then clamped, so no text makes a prompt fail. The
// prompts' components call these; they need no window, so they are tested headless.
namespace sample_map_loop_prompt_text
{
// The text's leading decimal number after any blanks ("12.7 %" is 12.7); 0 when it
// starts with no number.
double leadingDecimal (const juce::String& text);
// The text's leading whole number after any blanks ("12.7" is 12); 0 when none.
int leadingInteger (const juce::String& text);
// Whether the trimmed text is "auto" in any letter case.
bool isAutoWord (const juce::String& text);

//==============================================================================
// The auto-loop prompt ("Auto Find Loop" and "Quick Set Loop").

// The text a field shows for a slider value: "Auto" when autoWhenZero and the value is
// 0 or below, else the value rounded to a whole number.
juce::String autoLoopFieldText (double sliderValue, bool autoWhenZero);
// The slider value a typed text asks for: 0 for "auto" when autoWhenZero, else the
// leading decimal number. The slider keeps it inside its range and on whole steps.
double autoLoopSliderValue (const juce::String& text, bool autoWhenZero);
// The starting text of the third row: "Auto" when minLengthOrCrossfade x 100 is 0 or
// below, else that percentage rounded.
juce::String autoLoopThirdRowText (double minLengthOrCrossfade);

// The values the prompt confirms, read from its three texts (never from the sliders).
// mode: the set variant passes the remembered mode, the search variant the selected
// mode id, and any id outside 2..6 confirms as 1 (Auto) in the search variant.
// Start is clamped to 0..99, end to start + 1 .. 100. The third text is a percentage:
// "auto" confirms 0; the set variant clamps the fraction to 0..1; the search variant
// confirms 0 for 0 or below, else the fraction clamped to 0.05..1.
SampleMapAutoLoopPromptValues readAutoLoopValues (int mode, bool setVariant, const juce::String& startText,
                                                  const juce::String& endText, const juce::String& thirdText);

//==============================================================================
// The one-cycle prompt ("One Cycle Loop").

// Cycles and Position %: the slider value rounded; "Auto" when autoWhenZero and below 1.
juce::String cycleFieldText (double sliderValue, bool autoWhenZero);
// Cycles and Position %: "auto" (trimmed, any case) is 0 when autoWhenZero, else the
// leading whole number, clamped to minimum..maximum.
double cycleSliderValue (const juce::String& text, bool autoWhenZero, double minimum, double maximum);
// Crossfade: the slider value rounded; "Auto" for 0.
juce::String cycleCrossfadeFieldText (double sliderValue);
// Crossfade: exactly "auto" in any case (blanks are not trimmed) is 0, else the leading
// whole number, clamped to minimum..maximum.
double cycleCrossfadeSliderValue (const juce::String& text, double minimum, double maximum);

// The values the one-cycle prompt confirms: cycles 0..50 ("auto" is 0), position
// 0..100 and crossfade 0..100 as decimal numbers (an untrimmed "auto" crossfade is 0).
SampleMapCycleLoopPromptValues readCycleLoopValues (const juce::String& cyclesText, const juce::String& positionText,
                                                    const juce::String& crossfadeText);

inline constexpr int maximumCycles = 50;
} // namespace sample_map_loop_prompt_text
