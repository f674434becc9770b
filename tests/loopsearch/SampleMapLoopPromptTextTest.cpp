/*
 * Runs tables of typed field texts through the readers of two loop prompts and compares each
 * resulting value struct, then checks the small converters between slider positions and field
 * texts. The first two tests feed whole sets of fields, because one field can move another's
 * result, as start does with end. The third calls the converters directly, down to the number
 * parsers. The tests share no state and need no order.
 */
#include "loopsearch/SampleMapLoopPromptText.h"

#include <gtest/gtest.h>

#include <climits>

// The loop prompts' reading of their text fields: every text confirms something, each
// value inside its bounds.

namespace text = sample_map_loop_prompt_text;

// The expected rows fix these rules: start is held to 0..99 and end to start + 1..100, so the
// range never closes. With start "120" and end "90", start becomes 99 and end is lifted to 100;
// with no numbers at all the result is 0 and 1.
TEST (SampleMapLoopPromptText, AutoLoopTextsConfirmClampedValues)
{
    struct Case
    {
        const char* what;
        // The search variant accepts 1 to 6 here and turns 0 and 7 into 1; the set variant passes
        // the number through, even 9.
        int mode;
        bool setVariant;
        const char* start;
        const char* end;
        // Zero stands for Auto in both variants, so "0", "-7" and "long" all end at 0.0 and are
        // not raised to the 0.05 minimum.
        const char* third;
        SampleMapAutoLoopPromptValues expected;
    };

    // The third text is a percentage: 3 % is 0.03, which the search variant raises
    // to its least minimum length of 5 %, 0.05; 250 % is cut to the whole range, 1.
    const Case cases[] = {
        { "first opening", 1, false, "25", "90", "Auto", { 1, 25.0, 90.0, 0.0 } },
        { "auto, any case, blanks", 2, false, "25", "90", "  aUtO ", { 2, 25.0, 90.0, 0.0 } },
        { "search 3 %", 1, false, "25", "90", "3", { 1, 25.0, 90.0, 0.05 } },
        { "search 1 %", 1, false, "25", "90", "1", { 1, 25.0, 90.0, 0.05 } },
        { "search 4 %", 1, false, "25", "90", "4", { 1, 25.0, 90.0, 0.05 } },
        { "search 250 %", 1, false, "25", "90", "250", { 1, 25.0, 90.0, 1.0 } },
        { "search 40 %", 1, false, "25", "90", "40", { 1, 25.0, 90.0, 0.4 } },
        { "search 0", 1, false, "25", "90", "0", { 1, 25.0, 90.0, 0.0 } },
        { "search negative", 1, false, "25", "90", "-7", { 1, 25.0, 90.0, 0.0 } },
        { "search not a number", 1, false, "25", "90", "long", { 1, 25.0, 90.0, 0.0 } },
        { "set 3 %", 1, true, "25", "90", "3", { 1, 25.0, 90.0, 0.03 } },
        { "set 250 %", 1, true, "25", "90", "250", { 1, 25.0, 90.0, 1.0 } },
        { "set negative", 1, true, "25", "90", "-7", { 1, 25.0, 90.0, 0.0 } },
        { "set auto", 1, true, "25", "90", "AUTO", { 1, 25.0, 90.0, 0.0 } },
        { "start 99, end 50: end 100", 1, false, "99", "50", "Auto", { 1, 99.0, 100.0, 0.0 } },
        { "start 120: 99", 1, false, "120", "90", "Auto", { 1, 99.0, 100.0, 0.0 } },
        { "end 130: 100", 1, false, "10", "130", "Auto", { 1, 10.0, 100.0, 0.0 } },
        { "negative start", 1, false, "-5", "90", "Auto", { 1, 0.0, 90.0, 0.0 } },
        { "no numbers", 1, false, "x", "", "Auto", { 1, 0.0, 1.0, 0.0 } },
        { "decimals and trailing text", 1, false, " 12.7 %", "60.25", "12.5", { 1, 12.7, 60.25, 0.125 } },
        { "nan is not a number", 1, false, "nan", "inf", "nan", { 1, 0.0, 1.0, 0.0 } },
        { "overflowing digits", 1, false, "1e999", "90", "Auto", { 1, 99.0, 100.0, 0.0 } },
        { "search mode 6", 6, false, "25", "90", "Auto", { 6, 25.0, 90.0, 0.0 } },
        { "search without a mode: Auto", 0, false, "25", "90", "Auto", { 1, 25.0, 90.0, 0.0 } },
        { "search mode 7: Auto", 7, false, "25", "90", "Auto", { 1, 25.0, 90.0, 0.0 } },
        { "set keeps its remembered mode", 2, true, "25", "90", "Auto", { 2, 25.0, 90.0, 0.0 } },
        { "set keeps even an unknown mode", 9, true, "25", "90", "Auto", { 9, 25.0, 90.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        // All cases share the same EXPECT lines, so the case name is what tells which row failed.
        SCOPED_TRACE (c.what);
        const auto v = text::readAutoLoopValues (c.mode, c.setVariant, c.start, c.end, c.third);
        EXPECT_EQ (v.mode, c.expected.mode);
        // Allows a few units in the last place, since texts such as "12.7" and divisions by 100
        // have no exact binary value.
        EXPECT_DOUBLE_EQ (v.startPercent, c.expected.startPercent);
        EXPECT_DOUBLE_EQ (v.endPercent, c.expected.endPercent);
        EXPECT_DOUBLE_EQ (v.minLengthOrCrossfade, c.expected.minLengthOrCrossfade);
    }
}

TEST (SampleMapLoopPromptText, CycleTextsConfirmClampedValues)
{
    struct Case
    {
        const char* what;
        const char* cycles;
        const char* position;
        const char* crossfade;
        SampleMapCycleLoopPromptValues expected;
    };

    // Cycles are cut to a whole number in 0..50, while position and crossfade keep their decimals
    // within 0..100. An unreadable position becomes 0, not the 50 of the first opening. The
    // twenty-digit text exceeds even a 64-bit integer, so the parser must saturate rather than
    // wrap.
    const Case cases[] = {
        { "first opening", "Auto", "50", "Auto", { 0, 50.0, 0.0 } },
        { "cycles auto, blanks", " auto ", "50", "Auto", { 0, 50.0, 0.0 } },
        { "cycles 0", "0", "50", "Auto", { 0, 50.0, 0.0 } },
        { "cycles 75: 50", "75", "50", "Auto", { 50, 50.0, 0.0 } },
        { "cycles -3: 0", "-3", "50", "Auto", { 0, 50.0, 0.0 } },
        { "cycles are whole", "7.9", "50", "Auto", { 7, 50.0, 0.0 } },
        { "cycles, endless digits", "99999999999999999999", "50", "Auto", { 50, 50.0, 0.0 } },
        { "position 12.7 stays 12.7", "4", "12.7", "Auto", { 4, 12.7, 0.0 } },
        { "position limits", "4", "150", "-2", { 4, 100.0, 0.0 } },
        { "crossfade any case", "4", "50", "aUtO", { 4, 50.0, 0.0 } },
        // Untrimmed: " auto" is no "AUTO" and reads as the number 0, the same request.
        { "crossfade with a blank", "4", "50", " auto", { 4, 50.0, 0.0 } },
        { "crossfade decimals", "4", "50", "30.5", { 4, 50.0, 30.5 } },
        { "crossfade 250: 100", "4", "50", "250", { 4, 50.0, 100.0 } },
        { "not numbers", "many", "mid", "soft", { 0, 0.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto v = text::readCycleLoopValues (c.cycles, c.position, c.crossfade);
        EXPECT_EQ (v.cycles, c.expected.cycles);
        EXPECT_DOUBLE_EQ (v.positionPercent, c.expected.positionPercent);
        EXPECT_DOUBLE_EQ (v.crossfadePercent, c.expected.crossfadePercent);
    }
}

TEST (SampleMapLoopPromptText, SlidersAndFieldsTranslateBothWays)
{
    // Auto-loop rows: the field shows the slider rounded, or "Auto" at 0 in the third row.
    EXPECT_EQ (text::autoLoopFieldText (0.0, true), "Auto");
    EXPECT_EQ (text::autoLoopFieldText (0.0, false), "0");
    EXPECT_EQ (text::autoLoopFieldText (12.6, false), "13");
    EXPECT_EQ (text::autoLoopFieldText (1.0, true), "1");
    EXPECT_DOUBLE_EQ (text::autoLoopSliderValue (" AUTO ", true), 0.0);
    // Reading keeps the decimals although the field shows whole numbers: 12.7 would be displayed
    // as "13", but typing "12.7" gives 12.7.
    EXPECT_DOUBLE_EQ (text::autoLoopSliderValue ("12.7", false), 12.7);
    EXPECT_DOUBLE_EQ (text::autoLoopSliderValue ("auto", false), 0.0);
    EXPECT_EQ (text::autoLoopThirdRowText (0.0), "Auto");
    EXPECT_EQ (text::autoLoopThirdRowText (-0.2), "Auto");
    // This converter takes a fraction of the range, not a percentage: 0.333 x 100 is 33.3, shown
    // as "33".
    EXPECT_EQ (text::autoLoopThirdRowText (0.333), "33");
    EXPECT_EQ (text::autoLoopThirdRowText (0.05), "5");

    // One-cycle rows: whole numbers both ways, clamped to the slider's range.
    EXPECT_EQ (text::cycleFieldText (0.4, true), "Auto");
    // The word depends on the rounded value: 0.4 rounds to 0 and shows "Auto", 0.6 rounds to 1.
    EXPECT_EQ (text::cycleFieldText (0.6, true), "1");
    EXPECT_EQ (text::cycleFieldText (0.0, false), "0");
    // Typed text is truncated, unlike the rounding used for display, so "12.7" gives 12 and not
    // 13.
    EXPECT_DOUBLE_EQ (text::cycleSliderValue ("12.7", false, 0.0, 100.0), 12.0);
    EXPECT_DOUBLE_EQ (text::cycleSliderValue ("75", true, 0.0, 50.0), 50.0);
    EXPECT_DOUBLE_EQ (text::cycleSliderValue ("-3", true, 0.0, 50.0), 0.0);
    EXPECT_DOUBLE_EQ (text::cycleSliderValue (" Auto", true, 0.0, 50.0), 0.0);
    EXPECT_EQ (text::cycleCrossfadeFieldText (0.0), "Auto");
    EXPECT_EQ (text::cycleCrossfadeFieldText (0.4), "Auto");
    EXPECT_EQ (text::cycleCrossfadeFieldText (3.0), "3");
    EXPECT_DOUBLE_EQ (text::cycleCrossfadeSliderValue ("aUTo", 0.0, 100.0), 0.0);
    EXPECT_DOUBLE_EQ (text::cycleCrossfadeSliderValue ("40 ms", 0.0, 100.0), 40.0);
    EXPECT_DOUBLE_EQ (text::cycleCrossfadeSliderValue ("400", 0.0, 100.0), 100.0);

    EXPECT_EQ (text::leadingInteger ("99999999999"), INT_MAX);
    // The negative limit mirrors the positive one and is -INT_MAX, one above INT_MIN.
    EXPECT_EQ (text::leadingInteger ("-99999999999"), -INT_MAX);
    EXPECT_EQ (text::leadingInteger ("+12x"), 12);
    EXPECT_DOUBLE_EQ (text::leadingDecimal (".5"), 0.5);
    EXPECT_DOUBLE_EQ (text::leadingDecimal ("-.5"), -0.5);
    // The standard strtod would accept this word as infinity; here a number needs digits, so the
    // text counts as 0.
    EXPECT_DOUBLE_EQ (text::leadingDecimal ("Infinity"), 0.0);
}
