/*
 * Regions are built in memory from synthetic tones or silence and handed to the automap job or to
 * the pitch-correction scan, and the outcome is compared with known values. Automap results are
 * read through a one-line text form, so order, root and velocity place are checked together. The
 * scan returns a corrected copy of the list; a separate write-back step then carries the
 * corrections into a list that may have changed since. Both jobs take a progress callback, and a
 * false return from it cancels them.
 */
#include "transforms/PitchTestTones.h"
#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapPitchOperations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

// The pitch automap's job and descriptors, and the pitch-correction scan, on tones
// whose frequencies are known; the expected orders and cents are worked out by hand.

namespace automap = sample_map_automap_operations;
namespace process = sample_map_process_operations;
using automap::RegionPitchAnalysis;
using pitch_test::Tone;

namespace
{
// An absent root shows as -1 and an absent velocity order as "-", so a missing value turns up in
// the compared text instead of being dereferenced. Region 2 on note 60 with order 64 reads
// "2@60/60 v64".
juce::String describe (const juce::Array<SampleMapAutomapDescriptor>& descriptors)
{
    juce::StringArray parts;
    for (const auto& d : descriptors)
        parts.add (juce::String (d.regionIndex) + "@" + juce::String (d.rootKey.value_or (-1)) + "/"
                   + juce::String (d.rootOverride.value_or (-1)) + " v"
                   + (d.velocityOrder.has_value() ? juce::String (*d.velocityOrder) : juce::String ("-")));
    return parts.joinIntoString (" ");
}

SampleMapRegionList tones (std::initializer_list<Tone> list, int frames = 44100)
{
    SampleMapRegionList regions;
    for (const auto& tone : list)
        regions.add (pitch_test::toneRegion (tone, frames));
    return regions;
}

SampleMapRegion silence (int frames) { return pitch_test::regionOf ({ std::vector<float> ((size_t) frames, 0.0f) }, 44100); }
} // namespace

TEST (SampleMapPitchOperations, DescriptorsStackEachNoteByLevelThenIndex)
{
    struct Case
    {
        const char* what;
        // The braces hold region index, detected note and level. Velocity orders are spread over
        // 0..127 by rank: with three regions the middle one is due 127 * 1 / 2 = 63.5 and 64 is
        // expected, so the value is rounded up, not cut off. A region alone on its note gets no
        // order.
        std::vector<RegionPitchAnalysis> analyses;
        const char* expected;
    };
    const Case cases[] = {
        { "three on one note", { { 0, 60, 0.3 }, { 1, 60, 0.1 }, { 2, 60, 0.2 } }, "1@60/60 v0 2@60/60 v64 0@60/60 v127" },
        { "two on one note", { { 4, 62, 0.5 }, { 2, 62, 0.4 } }, "2@62/62 v0 4@62/62 v127" },
        { "alone", { { 3, 70, 0.5 } }, "3@70/70 v-" },
        { "equal levels by index", { { 5, 60, 0.2 }, { 1, 60, 0.2 } }, "1@60/60 v0 5@60/60 v127" },
        { "notes ascending", { { 0, 64, 0.2 }, { 1, 60, 0.2 } }, "1@60/60 v- 0@64/64 v-" },
    };
    for (const auto& c : cases)
    {
        juce::Array<RegionPitchAnalysis> analyses;
        for (const auto& a : c.analyses)
            analyses.add (a);
        EXPECT_EQ (describe (automap::descriptorsFromPitchAnalyses (analyses)), c.expected) << c.what;
    }
}

TEST (SampleMapPitchOperations, AutomapJobDetectsEachRegionAndSkipsThoseWithoutPitch)
{
    auto regions = tones ({ { pitch_test::noteHz (60), 0.2 }, { pitch_test::noteHz (67), 0.5 }, { pitch_test::noteHz (60), 0.5 } });
    regions.add (silence (44100));
    regions.add (silence (1000));

    // Eight threads are more than the five valid regions. The same text is expected as with one
    // thread, so the result must not depend on which region is finished first.
    for (const int threads : { 1, 8 })
    {
        std::atomic<int> reports { 0 };
        // Starts below 0 so that a first report of 0.0 passes the check. Unlike the counter it is
        // a plain double, so the callback relies on its calls not overlapping.
        double last = -1.0;
        // 99 and -1 lie outside the five regions and are skipped without an error, and the
        // shuffled order must leave no trace in the result.
        const auto result = automap::buildPitchDetectionDescriptors (
            { 3, 2, 99, 1, 0, 4, -1 }, regions,
            [&] (double f)
            {
                ++reports;
                EXPECT_GE (f, last);
                last = f;
                return true;
            },
            threads);
        EXPECT_FALSE (result.cancelled);
        EXPECT_TRUE (result.error.isEmpty());
        // The quieter note-60 region takes the lower velocities; the silent ones are left out.
        EXPECT_EQ (describe (result.descriptors), "0@60/60 v0 2@60/60 v127 1@67/67 v-") << threads;
        EXPECT_EQ (last, 1.0);
        EXPECT_GT (reports.load(), 0);
    }
}

TEST (SampleMapPitchOperations, AutomapJobReportsNothingToDoAndCancel)
{
    const auto regions = tones ({ { 440.0 } });
    // Index 5 and -1 both miss the one-region list; the empty callback shows that progress
    // reporting is optional.
    EXPECT_EQ (automap::buildPitchDetectionDescriptors ({ 5, -1 }, regions, {}).error, "No valid regions are selected.");

    SampleMapRegionList quiet { silence (44100), silence (500) };
    EXPECT_EQ (automap::buildPitchDetectionDescriptors ({ 0, 1 }, quiet, {}).error,
               "Couldn't detect a stable pitch in the selected samples.");

    for (const int threads : { 1, 4 })
    {
        const auto cancelled = automap::buildPitchDetectionDescriptors (
            { 0 }, regions, [] (double)
            { return false; },
            threads);
        // A cancel is reported apart from failure: no descriptors and no message.
        EXPECT_TRUE (cancelled.cancelled);
        EXPECT_TRUE (cancelled.descriptors.isEmpty());
        EXPECT_TRUE (cancelled.error.isEmpty());
    }
    // Cancelled only at the closing report: still cancelled.
    const auto late = automap::buildPitchDetectionDescriptors ({ 0 }, regions, [] (double f)
                                                               { return f < 1.0; });
    EXPECT_TRUE (late.cancelled);
    EXPECT_TRUE (late.descriptors.isEmpty());
}

TEST (SampleMapPitchOperations, ScanStoresTheCentsThatTuneEachRegionToItsNote)
{
    struct Case
    {
        const char* what;
        double hz;
        // The stored cents make up what the fine tune leaves: 30 needed with 10 already set gives
        // 20, and with -90 set gives 120, which is limited to 100.
        int fineTune;
        int expected;
    };
    // 432.44 Hz is 30 cents below A4; 268.52 Hz is 45 cents above C4 (so down to C4).
    const Case cases[] = {
        { "30 cents flat", 432.44, 0, 30 },
        { "30 cents flat with 10 of fine tune", 432.44, 10, 20 },
        { "45 cents sharp", 268.52, 0, -45 },
        { "in tune", 440.0, 0, 0 },
        { "fine tune beyond the range", 432.44, -90, 100 },
    };
    for (const auto& c : cases)
    {
        auto regions = tones ({ { c.hz } });
        regions.getReference (0).fineTune = c.fineTune;
        const auto result = process::runPitchCorrectionScan ({ 0 }, regions, {});
        ASSERT_TRUE (result.success) << c.what;
        EXPECT_EQ (result.regions[0].pitchCorrectionCents, c.expected) << c.what;
        // Enabled even when the correction comes out as 0, as in the in-tune case.
        EXPECT_TRUE (result.regions[0].pitchCorrectionEnabled) << c.what;
        // The correction has its own field; the region's fine tune must survive.
        EXPECT_EQ (result.regions[0].fineTune, c.fineTune) << c.what;
    }
}

TEST (SampleMapPitchOperations, ScanWindowFollowsTheActiveRange)
{
    // 1000 active frames are too few; 1024 are analysed whole; 5000 from start + 100.
    auto regions = tones ({ { 432.44 }, { 432.44 }, { 432.44 } }, 1000);
    regions.set (1, pitch_test::toneRegion ({ 432.44 }, 1024));
    // Before frame 100 the third region holds a different note, after 5100 another one:
    // only frames 100..4999 of its range are heard.
    auto third = pitch_test::render ({ 432.44 }, 5000, 44100.0);
    const auto other = pitch_test::render ({ 600.0 }, 5000, 44100.0);
    // Puts 600 Hz into frames 0..99, so a window that began at the region's start would hear two
    // tones and could miss the exact 30 cents expected below.
    std::copy (other.begin(), other.begin() + 100, third.begin());
    regions.set (2, pitch_test::regionOf ({ third }, 44100));

    const auto result = process::runPitchCorrectionScan ({ 0, 1, 2 }, regions, {});
    EXPECT_TRUE (result.success);
    // One region without a usable window does not fail the scan: region 0 is left out and the
    // other two are still corrected.
    EXPECT_EQ (result.corrected, (juce::Array<int> { 1, 2 }));
    EXPECT_FALSE (result.regions[0].pitchCorrectionEnabled);
    // A window of 1024 samples holds only ten periods: the estimate is rougher.
    EXPECT_NEAR (result.regions[1].pitchCorrectionCents, 30, 12);
    EXPECT_EQ (result.regions[2].pitchCorrectionCents, 30);

    const auto none = process::runPitchCorrectionScan ({ 0 }, regions, {});
    EXPECT_FALSE (none.success);
    EXPECT_EQ (none.error,
               "Couldn't apply pitch correction. No sample pitch was detected in the analysis window near sample start.");
    EXPECT_EQ (process::runPitchCorrectionScan ({ 7 }, regions, {}).error, "No valid regions are selected.");

    const auto cancelled = process::runPitchCorrectionScan ({ 1 }, regions, [] (double)
                                                            { return false; });
    EXPECT_TRUE (cancelled.cancelled);
    EXPECT_FALSE (cancelled.success);
}

TEST (SampleMapPitchOperations, WriteBackTouchesOnlyTheCorrectionsOfTheSameRegions)
{
    auto regions = tones ({ { 432.44 }, { 440.0 } });
    regions.getReference (0).filePath = "/a.wav";
    regions.getReference (1).filePath = "/b.wav";
    const auto result = process::runPitchCorrectionScan ({ 0 }, regions, {});
    ASSERT_TRUE (result.success);

    auto page = regions;
    page.getReference (0).volume = -6; // changed meanwhile: kept
    juce::String error;
    ASSERT_TRUE (process::writeBackPitchCorrections (page, result, error));
    EXPECT_EQ (page[0].pitchCorrectionCents, 30);
    EXPECT_TRUE (page[0].pitchCorrectionEnabled);
    EXPECT_EQ (page[0].volume, -6);
    EXPECT_FALSE (page[1].pitchCorrectionEnabled);

    // Copied from the list without corrections, not from the one written above, so the two
    // disabled flags at the end show that a refused write-back switches on no correction.
    auto reordered = regions;
    reordered.swap (0, 1);
    EXPECT_FALSE (process::writeBackPitchCorrections (reordered, result, error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_FALSE (reordered[0].pitchCorrectionEnabled);
    EXPECT_FALSE (reordered[1].pitchCorrectionEnabled);
}
