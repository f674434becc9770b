#pragma once

#include "project/CreatorPlanSettings.h"

#include <juce_core/juce_core.h>

// The arithmetic and text of the Creator's settings controls, apart from the
// components: the formatters and parsers of typed values, the drag rule of the number
// editors, the panel's edit rules and its enabling rule, the device-rate and
// recording-level texts. Plain functions of their arguments; any thread.
namespace corvane::creator::settings_text
{
// True when the text is not empty and consists only of "0123456789-".
bool isIntegerText (const juce::String& text);

// The text read as the C library's integer conversion reads it: an optional sign,
// then digits up to the first other character; nothing readable gives 0. A value
// beyond the int range gives the nearest int.
int readCInteger (const juce::String& text);

// The value a drag reaches: one step per 5 pixels moved, upwards raising it,
// truncated toward zero. Not clamped.
int dragValue (int dragStartValue, int dragStartScreenY, int screenY) noexcept;

// Length in tenths of a second: below 1 "Drums", else "<value / 10 with one decimal> Sec".
juce::String formatLength (int tenths);
// "drums" (any letter case) gives 0; text before "sec", "Sec" or "SEC" is read as a
// decimal number: below 0.1 gives 0, else round (min (number, 20) * 10). Text with no
// decimal digit, or that reads as not a number, gives `current`.
int parseLength (const juce::String& text, int current);

// Threshold in dB: the value clamped to -120..0 and " dB".
juce::String formatThreshold (int decibels);
// Text before "db", "dB" or "DB", trimmed: when it is made only of "0123456789-" it is
// read as an integer and clamped to -120..0; anything else gives `current`.
int parseThreshold (const juce::String& text, int current);

// The device rate the panel keeps: 44100 for a rate that is not above 0 or not finite.
double deviceRateOrDefault (double rate) noexcept;
// "44.1 kHz", "48 kHz": the rounded rate in kHz, one decimal unless a whole number.
juce::String sampleRateText (double rate);

// "-3.5 dB": the recording level with one decimal.
juce::String recordingLevelText (double decibels);
// 10^(0.05 dB) in single precision; 0 at -100 dB and below.
float recordingGainForDb (double decibels) noexcept;

// The Length editor's value for a length in seconds: 0 below 0.1 s, else
// round (min (length, 20) * 10).
int lengthEditorValue (double seconds) noexcept;

// The settings as the panel keeps them after loading: the file rate 0, the length 0
// below 0.1 s and at most 20 s, round robins 1..10, threshold -120..0; the rest as given.
PlanSettings normalisedForPanel (const PlanSettings& settings);

enum class NumberControl
{
    from,
    to,
    layers,
    count,
    noteStep,
    curve,
    length,
    threshold
};

// What one number edit (a value already within the editor's range) does to the settings.
void applyNumberEdit (PlanSettings& settings, NumberControl control, int value);

// The combo edits: bit depth 16 for id 16, 32 for id 32, 24 for any other; a direction
// is 1 for item id 2 and 0 for anything else (item 1 or no selection).
int fileBitRateForItem (int itemId) noexcept;
int captureDirectionForItem (int itemId) noexcept;

// The enabling rule: a length below 0.1 s ("Drums") disables the "Capture Release"
// toggle; the threshold is in use for such a length or with release capture.
struct Enabling
{
    bool releaseToggleEnabled = true;
    bool thresholdEnabled = false;
};
Enabling enablingFor (const PlanSettings& settings) noexcept;
} // namespace corvane::creator::settings_text
