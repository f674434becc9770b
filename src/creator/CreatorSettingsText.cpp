/*
 * Turns capture settings into editor text and back, and brings values into range on the way in.
 * The length and threshold parsers yield whole-number editor values (tenths of a second, decibels)
 * or hand back the current one; applyNumberEdit takes such values and stores them in PlanSettings,
 * turning tenths back into seconds. lengthEditorValue makes the reverse trip for a stored length.
 * A length under 0.1 s collapses to 0, and enablingFor derives control states from that same
 * limit. Nothing is kept between calls.
 */
#include "creator/CreatorSettingsText.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace corvane::creator::settings_text
{
namespace
{
juce::String beforeFirst (const juce::String& text, const char* marker)
{
    const int index = text.indexOf (marker);
    return index < 0 ? text : text.substring (0, index);
}

bool hasDecimalDigit (const juce::String& text)
{
    return text.containsAnyOf ("0123456789");
}
} // namespace

bool isIntegerText (const juce::String& text)
{
    // Characters are checked, not their order: "-" passes too, and readCInteger reads it as 0.
    return text.isNotEmpty() && text.containsOnly ("0123456789-");
}

int readCInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 magnitude = 0;
    // One above the largest int, so that -2147483648 stays reachable. Capping after each digit
    // also keeps the 64-bit product from overflowing, however many digits follow.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    while (*p >= '0' && *p <= '9')
    {
        magnitude = juce::jmin (limit, magnitude * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    const juce::int64 value = negative ? -magnitude : magnitude;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

int dragValue (int dragStartValue, int dragStartScreenY, int screenY) noexcept
{
    // Screen y grows downwards: a drag from 300 up to 288 gives 12 / 5 = 2 steps.
    return dragStartValue + (dragStartScreenY - screenY) / 5;
}

juce::String formatLength (int tenths)
{
    if (tenths < 1)
        return "Drums";
    return juce::String (tenths / 10) + "." + juce::String (tenths % 10) + " Sec";
}

int parseLength (const juce::String& text, int current)
{
    auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase ("drums"))
        return 0;

    for (const char* marker : { "sec", "Sec", "SEC" })
        trimmed = beforeFirst (trimmed, marker).trim();

    // strtod returns 0 when it finds no number, which would turn stray text into "Drums", so text
    // without a digit is turned away first.
    if (! hasDecimalDigit (trimmed))
        return current;

    const std::string utf8 = trimmed.toStdString();
    const double number = std::strtod (utf8.c_str(), nullptr);
    if (std::isnan (number))
        return current;
    if (number < 0.1)
        return 0;
    // Capping before scaling bounds the result at 200: "2.56" gives 26, "1e9" gives 200.
    return (int) std::lround (juce::jmin (number, 20.0) * 10.0);
}

juce::String formatThreshold (int decibels)
{
    return juce::String (juce::jlimit (-120, 0, decibels)) + " dB";
}

int parseThreshold (const juce::String& text, int current)
{
    auto trimmed = text.trim();
    for (const char* marker : { "db", "dB", "DB" })
        trimmed = beforeFirst (trimmed, marker).trim();

    // "-45 dB" arrives here as "-45" and passes; "-4.5" fails on the point and keeps the current
    // value.
    if (! isIntegerText (trimmed))
        return current;
    return juce::jlimit (-120, 0, readCInteger (trimmed));
}

double deviceRateOrDefault (double rate) noexcept
{
    return (std::isfinite (rate) && rate > 0.0) ? rate : 44100.0;
}

juce::String sampleRateText (double rate)
{
    // The cap keeps a huge finite rate within the range of llround.
    const auto rounded = (juce::int64) std::llround (juce::jmin (deviceRateOrDefault (rate), 1.0e12));
    if (rounded % 1000 == 0)
        return juce::String (rounded / 1000) + " kHz";
    return juce::String ((double) rounded / 1000.0, 1) + " kHz";
}

juce::String recordingLevelText (double decibels)
{
    // Rounding before the sign is split off makes -0.04 show as "0.0 dB" rather than "-0.0 dB".
    const auto tenths = std::lround (decibels * 10.0);
    const auto magnitude = std::labs (tenths);
    return juce::String (tenths < 0 ? "-" : "") + juce::String ((juce::int64) (magnitude / 10)) + "."
           + juce::String ((juce::int64) (magnitude % 10)) + " dB";
}

float recordingGainForDb (double decibels) noexcept
{
    if (decibels <= -100.0)
        return 0.0f;
    return std::pow (10.0f, 0.05f * (float) decibels);
}

int lengthEditorValue (double seconds) noexcept
{
    // Written as a negated comparison so that NaN, which fails it, also gives 0.
    if (! (seconds >= 0.1))
        return 0;
    return (int) std::lround (juce::jmin (seconds, 20.0) * 10.0);
}

PlanSettings normalisedForPanel (const PlanSettings& settings)
{
    auto result = settings;
    result.fileSampleRate = 0;
    if (! (result.noteLengthSeconds >= 0.1))
        result.noteLengthSeconds = 0.0;
    else if (result.noteLengthSeconds > 20.0)
        result.noteLengthSeconds = 20.0;
    result.roundRobinCount = juce::jlimit (1, 10, result.roundRobinCount);
    result.releaseThresholdDb = juce::jlimit (-120, 0, result.releaseThresholdDb);
    return result;
}

void applyNumberEdit (PlanSettings& settings, NumberControl control, int value)
{
    switch (control)
    {
        case NumberControl::from:
            // The other end of the range is the bound: with endMidiNote 60, a value of 72 is
            // stored as 60. The jmax keeps the upper limit from falling below the lower one, which
            // jlimit requires.
            settings.startMidiNote = juce::jlimit (0, juce::jmax (0, settings.endMidiNote), value);
            break;
        case NumberControl::to:
            settings.endMidiNote = juce::jlimit (juce::jmin (settings.startMidiNote, 127), 127, value);
            break;
        case NumberControl::layers:
            settings.velocityLayers = juce::jlimit (1, 20, value);
            break;
        case NumberControl::count:
            settings.roundRobinCount = juce::jlimit (1, 10, value);
            break;
        case NumberControl::noteStep:
            settings.noteStep = juce::jlimit (1, 12, value);
            break;
        case NumberControl::curve:
            settings.velocityCurveAmount = juce::jlimit (-100, 100, value);
            break;
        case NumberControl::length:
            settings.noteLengthSeconds = value <= 0 ? 0.0 : juce::jmin ((double) value / 10.0, 20.0);
            break;
        case NumberControl::threshold:
            settings.releaseThresholdDb = juce::jlimit (-120, 0, value);
            break;
    }
}

int fileBitRateForItem (int itemId) noexcept
{
    return itemId == 16 ? 16 : (itemId == 32 ? 32 : 24);
}

int captureDirectionForItem (int itemId) noexcept
{
    return itemId == 2 ? 1 : 0;
}

Enabling enablingFor (const PlanSettings& settings) noexcept
{
    const bool shortLength = ! (settings.noteLengthSeconds >= 0.1);
    // A short length leaves the stored captureRelease as it is; it just stops mattering for the
    // threshold.
    return { ! shortLength, shortLength || settings.captureRelease };
}
} // namespace corvane::creator::settings_text
