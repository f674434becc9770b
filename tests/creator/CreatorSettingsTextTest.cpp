// The arithmetic and text of the Creator's settings controls: typed-value parsers and
// formatters, the integer reading of typed text, the drag rule, the panel's edit and
// enabling rules, and the device-rate and recording-level texts.

#include "creator/CreatorSettingsText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace corvane::creator;
using namespace corvane::creator::settings_text;
} // namespace

// Lengths are held in tenths of a second, from 0 for drums to 200. Text with no number in it, such
// as "abc" or "nan", returns the current value, while "1e999" overflows and ends at the 200 limit.
// Halves round up, so "7.25" is 72.5 tenths and becomes 73, but anything under 0.1 s is drums:
// "0.05" gives 0, not 1. Reading stops at the first character that cannot continue the number, so
// "12.34.5" is 12.34 s, or 123.
TEST (CreatorSettingsText, LengthParserTable)
{
    const struct
    {
        const char* typed;
        int current, expected;
    } cases[] = {
        { "drums", 70, 0 },
        { "DRUMS", 70, 0 },
        { "  DrUmS ", 70, 0 },
        { "0.05", 70, 0 },
        { "7.5 sec", 1, 75 },
        { "7.5 Sec", 1, 75 },
        { "7.5SEC", 1, 75 },
        { "25", 70, 200 },
        { "abc", 42, 42 },
        { "", 42, 42 },
        { "sec", 42, 42 },
        { "0.1", 5, 1 },
        { "7.25", 0, 73 },
        { "-3", 70, 0 },
        { "1e1", 0, 100 },
        { "x5", 70, 0 },
        { "nan", 33, 33 },
        { "1e999", 33, 200 },
        { "3 secs", 0, 30 },
        { "12.34.5", 0, 123 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseLength (c.typed, c.current), c.expected) << '"' << c.typed << '"';
}

// Zero and negative values both show as the drums setting; other values are divided by ten and
// keep one decimal, so 70 is "7.0 Sec".
TEST (CreatorSettingsText, LengthFormatterTable)
{
    const std::pair<int, const char*> cases[] = { { 0, "Drums" }, { -4, "Drums" }, { 1, "0.1 Sec" }, { 70, "7.0 Sec" }, { 75, "7.5 Sec" }, { 200, "20.0 Sec" } };
    for (const auto& [tenths, shown] : cases)
        EXPECT_EQ (formatLength (tenths), juce::String (shown)) << tenths;
}

// The suffix is accepted in three spellings only, so "-90 Db" is refused and the current -80
// stays. What remains is read up to the first character that does not fit: "-5-3" gives -5, and a
// lone "-" gives 0. The result is then held within -120 to 0, which is why a number too large for
// an int also ends at 0.
TEST (CreatorSettingsText, ThresholdParserAndFormatterTables)
{
    const struct
    {
        const char* typed;
        int current, expected;
    } cases[] = {
        { "-90 dB", -80, -90 },
        { "-90db", -80, -90 },
        { "-90DB", -80, -90 },
        { "-150", -80, -120 },
        { "10", -80, 0 },
        { "loud", -80, -80 },
        { "-90 Db", -80, -80 },
        { "dB", -80, -80 },
        { "-", -80, 0 },
        { "-5-3", -80, -5 },
        { "--5", -80, 0 },
        { "99999999999999", -80, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseThreshold (c.typed, c.current), c.expected) << '"' << c.typed << '"';

    // The formatter applies the same limits itself, so an out-of-range stored value never appears
    // as typed text the parser would change.
    EXPECT_EQ (formatThreshold (-80), "-80 dB");
    EXPECT_EQ (formatThreshold (0), "0 dB");
    EXPECT_EQ (formatThreshold (-500), "-120 dB");
    EXPECT_EQ (formatThreshold (12), "0 dB");
}

// Values outside the int range stop at its ends instead of wrapping. The lowest int is written as
// a subtraction because 2147483648 does not fit in an int literal.
TEST (CreatorSettingsText, IntegerTextIsReadAsTheCLibraryReadsIt)
{
    const std::pair<const char*, int> cases[] = { { "42", 42 }, { "-17", -17 }, { "5-", 5 }, { "-", 0 }, { "", 0 }, { "007", 7 }, { "+9", 9 }, { "99999999999", 2147483647 }, { "-99999999999", -2147483647 - 1 } };
    for (const auto& [typed, value] : cases)
        EXPECT_EQ (readCInteger (typed), value) << '"' << typed << '"';

    // This check looks at which characters occur, not where: digits and minus signs pass, so
    // "12-3" is accepted, while "+5" is refused even though readCInteger accepts a plus sign.
    EXPECT_TRUE (isIntegerText ("12-3"));
    EXPECT_FALSE (isIntegerText (""));
    EXPECT_FALSE (isIntegerText ("12a"));
    EXPECT_FALSE (isIntegerText ("+5"));
}

// The value moves by (startY - y) / 5 in integer division, and up is positive because y grows
// downwards. From 300 to 280 is 20 pixels, 4 steps, so 37 becomes 41. Rounding down instead of
// toward zero would make 4 pixels down already cost a step.
TEST (CreatorSettingsText, DragStepsOncePerFivePixelsTruncatingTowardZero)
{
    const struct
    {
        int startValue, startY, y, expected;
    } cases[] = {
        { 4, 500, 488, 6 }, // 12 up
        { 4, 500, 496, 4 }, // 4 up: no step
        { 4, 500, 512, 2 }, // 12 down
        { 4, 500, 504, 4 }, // 4 down: truncated toward zero
        { 4, 500, 505, 3 },
        { 37, 300, 280, 41 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dragValue (c.startValue, c.startY, c.y), c.expected) << c.startY - c.y << " pixels up";
}

// A rate that is zero, negative or NaN falls back to 44100 Hz. Whole kilohertz values drop their
// decimal, and 44100.4 still reads as 44.1.
TEST (CreatorSettingsText, DeviceRateAndRecordingLevelTexts)
{
    const std::pair<double, const char*> rates[] = { { 0.0, "44.1 kHz" }, { -1.0, "44.1 kHz" }, { 44100.0, "44.1 kHz" }, { 48000.0, "48 kHz" }, { 88200.0, "88.2 kHz" }, { 96000.0, "96 kHz" }, { 44100.4, "44.1 kHz" }, { std::nan (""), "44.1 kHz" } };
    for (const auto& [rate, shown] : rates)
        EXPECT_EQ (sampleRateText (rate), juce::String (shown)) << rate;
    EXPECT_EQ (deviceRateOrDefault (-5.0), 44100.0);
    EXPECT_EQ (deviceRateOrDefault (96000.0), 96000.0);

    EXPECT_EQ (recordingLevelText (0.0), "0.0 dB");
    EXPECT_EQ (recordingLevelText (-3.5), "-3.5 dB");
    EXPECT_EQ (recordingLevelText (12.0), "12.0 dB");
    EXPECT_EQ (recordingLevelText (-24.0), "-24.0 dB");
    EXPECT_EQ (recordingLevelText (-0.3), "-0.3 dB");

    // The gain is 10^(dB / 20), so -3.5 dB gives about 0.668. At -100 dB the formula would give
    // 0.00001, but the result must be exactly 0.
    EXPECT_NEAR (recordingGainForDb (-3.5), 0.668, 0.0005);
    EXPECT_FLOAT_EQ (recordingGainForDb (0.0), 1.0f);
    EXPECT_NEAR (recordingGainForDb (12.0), 3.981, 0.001);
    EXPECT_EQ (recordingGainForDb (-100.0), 0.0f);
}

// Round robins, file rate, threshold and length are corrected on loading; start note, velocity
// layers and bit rate pass through even when out of range.
TEST (CreatorSettingsText, LoadingNormalisesOnlyTheFieldsThePanelKeeps)
{
    PlanSettings s;
    s.noteLengthSeconds = 7.25;
    s.roundRobinCount = 0;
    s.fileSampleRate = 48000;
    s.releaseThresholdDb = -500;
    s.startMidiNote = 200;
    s.velocityLayers = 50;
    s.fileBitRate = 20;
    auto n = normalisedForPanel (s);
    // The stored length keeps its exact 7.25 s, and only the editor's value is rounded to 73
    // tenths, so loading alone does not alter it.
    EXPECT_EQ (n.noteLengthSeconds, 7.25);
    EXPECT_EQ (lengthEditorValue (n.noteLengthSeconds), 73);
    EXPECT_EQ (n.roundRobinCount, 1);
    EXPECT_EQ (n.fileSampleRate, 0);
    EXPECT_EQ (n.releaseThresholdDb, -120);
    EXPECT_EQ (n.startMidiNote, 200);
    EXPECT_EQ (n.velocityLayers, 50);
    EXPECT_EQ (n.fileBitRate, 20);

    s.noteLengthSeconds = 0.05;
    EXPECT_EQ (normalisedForPanel (s).noteLengthSeconds, 0.0);
    s.noteLengthSeconds = 35.0;
    EXPECT_EQ (normalisedForPanel (s).noteLengthSeconds, 20.0);
    EXPECT_EQ (lengthEditorValue (35.0), 200);
    s.noteLengthSeconds = std::nan ("");
    EXPECT_EQ (normalisedForPanel (s).noteLengthSeconds, 0.0);
}

// When the two ends of the note range would cross, the edited end stops at the other one, which
// does not move: From 60 with To at 40 gives 40.
TEST (CreatorSettingsText, EditRules)
{
    PlanSettings s;
    s.endMidiNote = 40;
    applyNumberEdit (s, NumberControl::from, 60);
    EXPECT_EQ (s.startMidiNote, 40); // From never passes To
    s.startMidiNote = 70;
    s.endMidiNote = 90;
    applyNumberEdit (s, NumberControl::to, 50);
    EXPECT_EQ (s.endMidiNote, 70); // To never falls below From

    // Length edits arrive in tenths and are stored in seconds, so 75 becomes 7.5.
    applyNumberEdit (s, NumberControl::length, 0);
    EXPECT_EQ (s.noteLengthSeconds, 0.0);
    applyNumberEdit (s, NumberControl::length, 75);
    EXPECT_DOUBLE_EQ (s.noteLengthSeconds, 7.5);
    applyNumberEdit (s, NumberControl::threshold, -130);
    EXPECT_EQ (s.releaseThresholdDb, -120);
    applyNumberEdit (s, NumberControl::layers, 50);
    EXPECT_EQ (s.velocityLayers, 20);

    // An item id of 0 is what a JUCE combo box reports with nothing selected; it gives 24 bits and
    // direction 0.
    EXPECT_EQ (fileBitRateForItem (16), 16);
    EXPECT_EQ (fileBitRateForItem (32), 32);
    EXPECT_EQ (fileBitRateForItem (24), 24);
    EXPECT_EQ (fileBitRateForItem (0), 24);
    EXPECT_EQ (captureDirectionForItem (2), 1);
    EXPECT_EQ (captureDirectionForItem (1), 0);
    EXPECT_EQ (captureDirectionForItem (0), 0);

    // The threshold is enabled for drums or when the release is captured. The release toggle
    // itself needs a length above zero, which default settings have.
    PlanSettings drums;
    drums.noteLengthSeconds = 0.0;
    EXPECT_FALSE (enablingFor (drums).releaseToggleEnabled);
    EXPECT_TRUE (enablingFor (drums).thresholdEnabled);
    PlanSettings held;
    EXPECT_TRUE (enablingFor (held).releaseToggleEnabled);
    EXPECT_FALSE (enablingFor (held).thresholdEnabled);
    held.captureRelease = true;
    EXPECT_TRUE (enablingFor (held).thresholdEnabled);
}
