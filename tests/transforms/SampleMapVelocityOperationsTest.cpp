/*
 * Checks the velocity operations by building small region lists in memory, running an operation on
 * them and comparing every band with a literal table. The helpers below supply the selection, the
 * starting layers and the read-back. A successful remap is validated first and then applied in
 * place, and a second run with the same values has to report no change. In the failing cases the
 * validator's message is compared word for word, and the operation must then refuse by itself and
 * leave the regions as they were. The last test covers the text parsers, which need no regions.
 */
#include "transforms/SampleMapVelocityOperations.h"
#include "model/SampleMapRegionList.h"
#include "transforms/TransformTestLayouts.h"

#include <gtest/gtest.h>

#include <vector>

// The velocity groups, the remap and the curve on layouts whose bands were worked out
// by hand (the tables below), their messages word for word, and the prompts' text
// readers.

using transform_test::describe;
using transform_test::layout;
using transform_test::region;

namespace ops = sample_map_remap_operations;

namespace
{
using Band = std::pair<int, int>;

// Selects the whole list as indices 0 to size - 1. An empty list gives an empty selection, which
// is how the "No valid sample-map regions" cases come about.
juce::Array<int> allOf (const SampleMapRegionList& regions)
{
    juce::Array<int> indices;
    for (int i = 0; i < regions.size(); ++i)
        indices.add (i);
    return indices;
}

// `count` layers on one key position, each with the band 0..127.
SampleMapRegionList stack (int count, int low = 60, int high = 60, int root = 60)
{
    // All regions get the same keys, root and band, so they form one group and nothing but their
    // index tells them apart. The expected tables therefore also require equal bands to be handed
    // out in index order.
    SampleMapRegionList regions;
    for (int i = 0; i < count; ++i)
        regions.add (region (low, high, root, 0, 127));
    return regions;
}

// Layers on one key whose bands are given (in index order).
SampleMapRegionList layers (const std::vector<Band>& bands)
{
    SampleMapRegionList regions;
    for (const auto& [low, high] : bands)
        regions.add (region (60, 60, 60, low, high));
    return regions;
}

// Bands come back in list order and are not sorted, so a comparison also checks which region
// received which band.
std::vector<Band> bandsOf (const SampleMapRegionList& regions)
{
    std::vector<Band> bands;
    for (const auto& r : regions)
        bands.push_back ({ r.lowVelocity, r.highVelocity });
    return bands;
}

// 0: [0, 1], then one velocity each: [2, 2] ... [127, 127] (127 layers over 128 velocities).
std::vector<Band> widthOneFromTwo()
{
    // Shared by the remap and the curve. With 127 layers over 128 velocities one velocity is left
    // over, and in both operations it goes to the first layer.
    std::vector<Band> bands { { 0, 1 } };
    for (int v = 2; v <= 127; ++v)
        bands.push_back ({ v, v });
    return bands;
}
} // namespace

TEST (SampleMapVelocityGroups, SamePositionWhateverTheLayerInKeyOrderLowestBandFirst)
{
    // 0 and 3 share keys and root across layers; 1 has the same keys but another root;
    // 2 lies lower on the keyboard; 4 is outside the array; 3 is listed twice.
    auto regions = layout ({ region (60, 64, 62, 64, 127, 1), region (60, 64, 63, 0, 127, 1), region (40, 40, 40),
                             region (60, 64, 62, 0, 63, 2) });
    // At this point the list holds four regions, so 4 and -1 are out of range and must be dropped,
    // and the second 3 must not add a duplicate. The groups are ordered by key first, 40 before
    // 60, and then by root, 62 before 63.
    const auto groups = ops::getVelocityCurveRegionGroups ({ 0, 1, 2, 3, 4, 3, -1 }, regions);
    // Stops the test here on a wrong count, since the lines below index three groups.
    ASSERT_EQ (groups.size(), 3);
    EXPECT_EQ (groups[0], (juce::Array<int> { 2 }));
    EXPECT_EQ (groups[1], (juce::Array<int> { 3, 0 })); // 3 has the lower band
    EXPECT_EQ (groups[2], (juce::Array<int> { 1 }));
    EXPECT_TRUE (ops::getVelocityCurveRegionGroups ({ 7, -1 }, regions).isEmpty());

    // Names as the keyboard gives them under either middle-C setting (note 60 is C4 or
    // C3), sharps, one key or a range; the lowest and highest keys too.
    regions.add (region (61, 61, 61));
    // With the two additions index 4 is now the single key 61 and index 5 the full keyboard, which
    // the name checks below rely on.
    regions.add (region (0, 127, 60));
    struct Names
    {
        MiddleCStandard middleC;
        const char *e40, *range60to64, *cSharp61, *everyKey;
    };
    // Both rows describe the same four groups. Changing the middle-C setting moves each octave
    // number by one and leaves the note letters alone.
    const Names names[] = {
        { MiddleCStandard::c4, "note E2", "note range C4-E4", "note C#4", "note range C-1-G9" },
        { MiddleCStandard::c3, "note E1", "note range C3-E3", "note C#3", "note range C-2-G8" },
    };
    for (const auto& n : names)
    {
        SCOPED_TRACE (n.middleC == MiddleCStandard::c4 ? "C4" : "C3");
        EXPECT_EQ (ops::getVelocityCurveGroupDescription ({ 2 }, regions, n.middleC), n.e40);
        EXPECT_EQ (ops::getVelocityCurveGroupDescription ({ 0 }, regions, n.middleC), n.range60to64);
        EXPECT_EQ (ops::getVelocityCurveGroupDescription ({ 4 }, regions, n.middleC), n.cSharp61);
        EXPECT_EQ (ops::getVelocityCurveGroupDescription ({ 5 }, regions, n.middleC), n.everyKey);
        // An empty group has no region to take a name from and gives empty text.
        EXPECT_EQ (ops::getVelocityCurveGroupDescription ({}, regions, n.middleC), "");
    }
}

TEST (SampleMapVelocityRemap, BandsWorkedOutByHand)
{
    // `layers` is the number of regions stacked on key 60, and `expected` holds one band for each
    // in index order. A step of 0 means Auto.
    struct Case
    {
        const char* name;
        int layers, start, end, step;
        std::vector<Band> expected;
    };
    std::vector<Band> ones, eights;
    for (int v = 0; v <= 127; ++v)
        ones.push_back ({ v, v });
    for (int i = 0; i < 16; ++i)
        eights.push_back ({ i * 8, i * 8 + 7 });

    // With a fixed step, layer i starts at start + i * step and the end value plays no part; a
    // band running past 127 is cut, as in 116 + 15 = 131. Auto divides start..end evenly and gives
    // the remainder to the first layers, one velocity each: 128 over three is 42 with 2 left, so
    // the widths are 43, 43 and 42.
    const std::vector<Case> cases = {
        { "one layer, step 8", 1, 0, 127, 8, { { 0, 7 } } },
        { "one layer, Auto", 1, 0, 127, 0, { { 0, 127 } } },
        { "step 16 from 100: the last band cut at 127", 2, 100, 127, 16, { { 100, 115 }, { 116, 127 } } },
        { "step 32 from 0 fills exactly four bands", 4, 0, 127, 32, { { 0, 31 }, { 32, 63 }, { 64, 95 }, { 96, 127 } } },
        { "16 layers of 8", 16, 0, 127, 8, eights },
        { "Auto 0..127 over three", 3, 0, 127, 0, { { 0, 42 }, { 43, 85 }, { 86, 127 } } },
        { "Auto 10..19 over four: the first two wider", 4, 10, 19, 0, { { 10, 12 }, { 13, 15 }, { 16, 17 }, { 18, 19 } } },
        { "Auto 5..5, one layer", 1, 5, 5, 0, { { 5, 5 } } },
        { "128 layers of one velocity, step 1", 128, 0, 127, 1, ones },
        { "128 layers, Auto 0..127", 128, 0, 127, 0, ones },
        { "127 layers, Auto 0..127: the first two velocities wide", 127, 0, 127, 0, widthOneFromTwo() },
        { "step 1 from 127", 1, 127, 127, 1, { { 127, 127 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built anew for each case because the remap changes the list in place.
        auto regions = stack (c.layers);
        const SampleMapVelocityRemapPromptValues values { c.start, c.end, c.step };
        juce::String message;
        ASSERT_TRUE (ops::validateSelectedVelocityRemap (allOf (regions), regions, c.start, c.end, c.step, MiddleCStandard::c3, &message)) << message;
        // The result is not checked here because a valid remap may change nothing: one layer on
        // Auto over 0..127 already has the band it is given.
        ops::remapSelectedVelocities (allOf (regions), regions, values);
        EXPECT_EQ (bandsOf (regions), c.expected);
        // Keys and roots stay.
        for (const auto& r : regions)
            EXPECT_EQ (juce::String (r.lowNote) + "-" + juce::String (r.highNote) + "@" + juce::String (r.rootNote), "60-60@60");
        // The same values again change nothing.
        EXPECT_FALSE (ops::remapSelectedVelocities (allOf (regions), regions, values));
    }
}

TEST (SampleMapVelocityRemap, EachGroupStartsAtTheStartAndKeepsItsLayerOrder)
{
    // Three layers on C3..E3 (root D3), listed with their bands swapped, and five on
    // F3..A3; two regions of one position in different layers are one group.
    auto regions = layout ({ region (60, 64, 62, 80, 127, 1), region (60, 64, 62, 0, 40, 1), region (60, 64, 62, 41, 79, 2) });
    for (int i = 0; i < 5; ++i)
        regions.add (region (65, 69, 67, 0, 127, i % 2 + 1));

    // Both groups are remapped in one call, and the result is true because bands really change.
    EXPECT_TRUE (ops::remapSelectedVelocities (allOf (regions), regions, { 0, 127, 8 }));
    // Sorted by their old low velocity the first three are index 1 (0), index 2 (41) and index 0
    // (80), so they receive 0-7, 8-15 and 16-23 in that order. The second group starts again at 0
    // instead of continuing at 24, and its equal bands keep index order although the layers
    // alternate.
    EXPECT_EQ (describe (regions),
               juce::StringArray ({ "60-64@62 v16-23", "60-64@62 v0-7", "60-64@62 v8-15", "65-69@67 v0-7", "65-69@67 v8-15",
                                    "65-69@67 v16-23", "65-69@67 v24-31", "65-69@67 v32-39" }));
}

TEST (SampleMapVelocityRemap, MessagesNameWhatDoesNotFitAndNothingChanges)
{
    struct Case
    {
        const char* name;
        SampleMapRegionList regions;
        int start, end, step;
        juce::String message;
    };
    // Two groups: key 60 with two layers, key 62 (D3 with middle C as C3) with twenty.
    auto twoGroups = stack (2);
    // The two layers on key 60 would fit into 0..15 and only key 62 fails, so this case also shows
    // that no group is changed when another one doesn't fit.
    twoGroups.addArray (stack (20, 62, 62, 62));

    // The number in a message is how many layers fit. For a fixed step it counts the bands that
    // start at or below 127: from 120 in steps of 8 that is one, from 0 it is 16. For Auto it is
    // end - start + 1, so 0..15 gives 16. The note is named in the case with two groups, where the
    // count alone would not tell which one is too full.
    const std::vector<Case> cases = {
        { "start below 0", stack (1), -1, 127, 8, "Start Velocity must stay between 0 and 127." },
        { "start above 127", stack (1), 128, 127, 8, "Start Velocity must stay between 0 and 127." },
        { "step above 32", stack (1), 0, 127, 33, "Velocity Step must stay between Auto and 32." },
        { "step below Auto", stack (1), 0, 127, -1, "Velocity Step must stay between Auto and 32." },
        { "nothing valid selected", {}, 0, 127, 8, "No valid sample-map regions are selected." },
        { "step 8 from 120, two layers", stack (2), 120, 127, 8,
          "Those settings only fit 1 sample into MIDI velocity range 0-127. Lower Start Velocity or Velocity Step." },
        { "step 1, 129 layers", stack (129), 0, 127, 1,
          "Those settings only fit 128 samples into MIDI velocity range 0-127. Lower Start Velocity or Velocity Step." },
        { "Auto 5..5, two layers", stack (2), 5, 5, 0,
          "Those settings only fit 1 sample between Start Velocity and End Velocity without overlap." },
        { "Auto end above 127", stack (1), 0, 128, 0, "End Velocity must stay between 0 and 127." },
        { "Auto end below start", stack (1), 10, 9, 0,
          "End Velocity must be greater than or equal to Start Velocity when Velocity Step is Auto." },
        { "Auto 0..15, key 62 holds twenty", twoGroups, 0, 15, 0,
          "Those settings only fit 16 samples for note D3 between Start Velocity and End Velocity without overlap." },
        { "step 8 from 0 ignores the end", stack (17), 0, 3, 8,
          "Those settings only fit 16 samples into MIDI velocity range 0-127. Lower Start Velocity or Velocity Step." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto regions = c.regions;
        // A text snapshot of keys, roots and bands; layer ids are not part of it.
        const auto before = describe (regions);
        juce::String message;
        EXPECT_FALSE (ops::validateSelectedVelocityRemap (allOf (regions), regions, c.start, c.end, c.step, MiddleCStandard::c3, &message));
        EXPECT_EQ (message, c.message);
        // The message pointer is optional, and the verdict must be the same without it.
        EXPECT_FALSE (ops::validateSelectedVelocityRemap (allOf (regions), regions, c.start, c.end, c.step, MiddleCStandard::c3, nullptr));
        // The remap is called directly with the bad values, so it has to reject them without
        // relying on the caller to have validated.
        EXPECT_FALSE (ops::remapSelectedVelocities (allOf (regions), regions, { c.start, c.end, c.step }));
        EXPECT_EQ (describe (regions), before);
    }
}

TEST (SampleMapVelocityCurve, BandsWorkedOutByHand)
{
    struct Case
    {
        const char* name;
        std::vector<Band> before;
        int amount;
        std::vector<Band> expected;
    };
    // Only the outer edges, 0 and 127, and the order of these layers matter to the curve; the
    // uneven inner boundaries are replaced.
    const std::vector<Band> four { { 0, 10 }, { 11, 20 }, { 21, 30 }, { 31, 127 } };
    std::vector<Band> many (127, { 0, 127 });
    std::vector<Band> lowOnes;
    for (int v = 0; v <= 125; ++v)
        lowOnes.push_back ({ v, v });
    // 126 layers of one velocity use up 0 to 125, and the 127th takes the remaining two.
    lowOnes.push_back ({ 126, 127 });

    // Positive amounts widen the low layers and negative ones the high layers. The -100 row for
    // four layers agrees with 127 * x^4 at x = 1/4, 1/2 and 3/4: 0.5, 7.9 and 40.2 round to the
    // highs 0, 8 and 40. Each high must also leave one velocity for every layer above it, hence
    // 126 for the third of four, and each layer keeps at least one velocity itself.
    const std::vector<Case> cases = {
        // Four layers over 0..127: amount 0 re-spaces uneven layers evenly.
        { "four at 0", four, 0, { { 0, 32 }, { 33, 64 }, { 65, 95 }, { 96, 127 } } },
        { "four at 100: the third capped at 126", four, 100, { { 0, 87 }, { 88, 119 }, { 120, 126 }, { 127, 127 } } },
        { "four at 50", four, 50, { { 0, 65 }, { 66, 105 }, { 106, 123 }, { 124, 127 } } },
        { "four at -50", four, -50, { { 0, 4 }, { 5, 22 }, { 23, 62 }, { 63, 127 } } },
        { "four at -100", four, -100, { { 0, 0 }, { 1, 8 }, { 9, 40 }, { 41, 127 } } },
        { "amounts beyond 100 count as 100", four, 250, { { 0, 87 }, { 88, 119 }, { 120, 126 }, { 127, 127 } } },
        // 0.5 * 127 = 63.5 rounds away from zero.
        { "two at 0", { { 0, 127 }, { 0, 127 } }, 0, { { 0, 64 }, { 65, 127 } } },
        // Three layers over 40..60 only; the rest stays uncovered.
        { "three over 40..60 at -100", { { 40, 45 }, { 46, 50 }, { 51, 60 } }, -100, { { 40, 40 }, { 41, 44 }, { 45, 60 } } },
        { "one layer keeps its band", { { 20, 90 } }, 100, { { 20, 90 } } },
        { "one layer keeps its band at -100", { { 20, 90 } }, -100, { { 20, 90 } } },
        // 127 layers over 128 velocities: at 0 and 100 each boundary hits the cap.
        { "127 at 0", many, 0, widthOneFromTwo() },
        { "127 at 100", many, 100, widthOneFromTwo() },
        // At -100 every boundary falls at or below the previous high: one velocity each,
        // the last takes what is left.
        { "127 at -100", many, -100, lowOnes },
        // As many layers as velocities: one each at any amount.
        { "three over 0..2", { { 0, 2 }, { 0, 2 }, { 0, 2 } }, 100, { { 0, 0 }, { 1, 1 }, { 2, 2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto regions = layers (c.before);
        // The result is ignored because the one-layer cases are valid and still change nothing.
        ops::curveSelectedVelocities (allOf (regions), regions, c.amount);
        EXPECT_EQ (bandsOf (regions), c.expected);
        // Repeating is stable because the curve keeps the group's lowest and highest velocity, so
        // the second run works on the same span.
        EXPECT_FALSE (ops::curveSelectedVelocities (allOf (regions), regions, c.amount)) << "a second run changes nothing";
    }
}

TEST (SampleMapVelocityCurve, EveryGroupWithinItsOwnRangeOrNoneWhenOneDoesNotFit)
{
    // Key 60: two layers over 0..127; key 64: two over 20..29.
    auto regions = layout ({ region (60, 60, 60, 0, 50), region (60, 60, 60, 51, 127), region (64, 64, 64, 20, 21),
                             region (64, 64, 64, 22, 29) });
    // Each group is spread over its own span, so key 64 stays within 20..29 and is not stretched
    // to 0..127.
    EXPECT_TRUE (ops::curveSelectedVelocities (allOf (regions), regions, 0));
    // 20 + round (0.5 * 9) = 25 (4.5 rounds up).
    EXPECT_EQ (describe (regions),
               juce::StringArray ({ "60-60@60 v0-64", "60-60@60 v65-127", "64-64@64 v20-25", "64-64@64 v26-29" }));

    // Five layers on key 62 spanning four velocities: the whole command fails.
    for (int i = 0; i < 5; ++i)
        regions.add (region (62, 62, 62, 10, 13));
    // Makes key 60 uneven again, so a curve applied to that group alone would show up in the
    // comparison with `before`.
    regions.getReference (0).highVelocity = 30;
    const auto before = describe (regions);
    juce::String message;
    EXPECT_FALSE (ops::validateSelectedVelocityCurve (allOf (regions), regions, MiddleCStandard::c4, &message));
    // 10..13 holds four velocities for five layers. Several groups are selected, so the message
    // names the failing one; note 62 is D4 with middle C as C4.
    EXPECT_EQ (message, "The selected velocity span for note D4 only fits 4 layers without overlap.");
    EXPECT_FALSE (ops::curveSelectedVelocities (allOf (regions), regions, 50));
    EXPECT_EQ (describe (regions), before);
}

TEST (SampleMapVelocityCurve, Messages)
{
    struct Case
    {
        const char* name;
        SampleMapRegionList regions;
        juce::String message;
    };
    // The only layer ends up with its low above its high, so the group has no span to divide. That
    // must give its own message and not a count of layers that fit.
    auto inverted = layers ({ { 90, 20 } });
    inverted.getReference (0).lowVelocity = 127; // lo 127 above hi 20
    const std::vector<Case> cases = {
        { "nothing valid", {}, "No valid sample-map regions are selected." },
        { "two layers on one velocity", layers ({ { 5, 5 }, { 5, 5 } }), "The selected velocity span only fits 1 layer without overlap." },
        { "four layers on three", layers ({ { 5, 7 }, { 5, 7 }, { 5, 7 }, { 5, 7 } }),
          "The selected velocity span only fits 3 layers without overlap." },
        { "no range", inverted, "Couldn't determine a valid velocity range for the selected samples." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String message;
        // Validation only reads the regions, so the const list of the case is passed without a
        // copy.
        EXPECT_FALSE (ops::validateSelectedVelocityCurve (allOf (c.regions), c.regions, MiddleCStandard::c4, &message));
        EXPECT_EQ (message, c.message);
    }
    // An empty group is refused as well, here with no message requested.
    EXPECT_FALSE (ops::validateVelocityCurveGroup ({}, {}, {}, nullptr));
}

TEST (SampleMapVelocityPromptText, LeadingIntegerAndStepTexts)
{
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // not a digit. Text without a leading number gives 0, so the result alone can't tell "abc"
    // from "0". Values too large are limited to 2147483647 in either direction, which for negative
    // numbers is one short of the smallest int.
    const std::vector<std::pair<const char*, int>> integers = {
        { "42", 42 },
        { "  17abc", 17 },
        { "-5", -5 },
        { "+8", 8 },
        { "abc", 0 },
        { "", 0 },
        { "--3", 0 },
        { "12 34", 12 },
        { "200", 200 },
        { "99999999999999", 2147483647 },
        { "-99999999999999", -2147483647 },
    };
    for (const auto& [text, value] : integers)
        EXPECT_EQ (ops::parseLeadingInteger (text), value) << text;

    // Each row is the typed text, the current step and the step expected. Auto is recognised in
    // any case with blanks around it, and numbers above 32 are limited to 32. Text that is not
    // purely digits keeps the current step: "1a" gives 5 and not the 1 that parseLeadingInteger
    // would read, and "-3" is not raised to 0.
    const std::vector<std::tuple<const char*, int, int>> steps = {
        { "AUTO", 8, 0 },
        { " auto ", 8, 0 },
        { "0", 8, 0 },
        { "12", 8, 12 },
        { "40", 8, 32 },
        { "a", 8, 8 },
        { "1a", 5, 5 },
        { "-3", 5, 5 },
        { "", 5, 5 },
        { "007", 0, 7 },
    };
    for (const auto& [text, current, value] : steps)
        EXPECT_EQ (ops::parseVelocityStepText (text, current), value) << text;

    // Step 0 is shown as the word that parseVelocityStepText reads back as 0, so displayed text
    // can be parsed again.
    EXPECT_EQ (ops::velocityStepText (0), "Auto");
    EXPECT_EQ (ops::velocityStepText (16), "16");
}
