#include "loopsearch/WaveformCycleLoop.h"
#include "model/SampleMapRegionList.h"

#include "model/ProgressCancelledMarker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using waveform_cycle_loop::compute;
using waveform_cycle_loop::findNearestCrossingIndex;

namespace
{
// A sine of `period` frames whose rising zero crossings (x[i - 1] <= 0 < x[i]) lie
// exactly at firstCrossing + k × period for whole periods.
std::vector<float> sineWithCrossingsAt (double period, int64_t frames, double firstCrossing)
{
    std::vector<float> x ((size_t) frames);
    for (int64_t i = 0; i < frames; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * ((double) i - firstCrossing + 0.5) / period));
    return x;
}

WaveformClipPoints clipOf (int64_t start, int64_t end)
{
    return { start, end, -1, -1, 0, 0, 0 };
}

bool risesAt (const std::vector<float>& x, int64_t i)
{
    return i > 0 && i < (int64_t) x.size() && x[(size_t) (i - 1)] <= 0.0f && x[(size_t) i] > 0.0f;
}
} // namespace

TEST (WaveformCycleLoop, NearestCrossingPrefersTheLaterOneOnATie)
{
    const std::vector<int64_t> crossings { 10, 20, 30 };
    const std::pair<int64_t, int> cases[] = {
        { -5, 0 },
        { 5, 0 },
        { 10, 0 },
        { 14, 0 },
        { 15, 1 }, // 15 is 5 from both: the one after
        { 16, 1 },
        { 25, 2 },
        { 29, 2 },
        { 30, 2 },
        { 99, 2 },
    };
    for (const auto& [position, expected] : cases)
        EXPECT_EQ (findNearestCrossingIndex (crossings, position), expected) << position;
    EXPECT_EQ (findNearestCrossingIndex ({}, 5), -1);
    EXPECT_EQ (findNearestCrossingIndex ({ 7 }, 1000), 0);
}

TEST (WaveformCycleLoop, EveryFailureHasItsSentence)
{
    const auto sine = sineWithCrossingsAt (100.0, 2000, 50.0);
    const std::vector<float> constant (2000, 0.5f);

    // Two crossings only (at 1 and 998): the one candidate's end is 2 frames from the
    // sample's end, so nothing can be judged.
    std::vector<float> twoCrossings (1000, -0.5f);
    for (int i = 1; i <= 500; ++i)
        twoCrossings[(size_t) i] = 0.5f;
    twoCrossings[998] = twoCrossings[999] = 0.5f;

    // A 20-frame sine read as a note of 440 Hz at 44 kHz (nominal period 100): its gaps
    // lie outside 25..400, so the period stays 100 and 12 cycles need 1200 frames while
    // there are 60 crossings (1, 21, 41, ...).
    const auto fast = sineWithCrossingsAt (20.0, 1400, 1.0);

    struct Case
    {
        const char* what;
        const std::vector<float>* samples;
        WaveformClipPoints clip;
        int rate, cycles, root;
        const char* text;
    };
    const std::vector<float> none;
    const Case cases[] = {
        { "no samples", &none, clipOf (0, 1999), 44100, 0, 69, "No sample is loaded." },
        { "negative count", &sine, clipOf (0, 1999), 44100, -1, 69, "Cycle count must be Auto or positive." },
        { "one-frame range", &sine, clipOf (0, 1), 44100, 0, 69, "The active sample range is too short for a cycle loop." },
        { "empty range", &sine, clipOf (700, 700), 44100, 0, 69, "The active sample range is too short for a cycle loop." },
        { "infinite frequency", &sine, clipOf (0, 1999), 44100, 0, 100000, "Couldn't derive a valid base frequency for the selected sample." },
        { "zero frequency", &sine, clipOf (0, 1999), 44100, 0, -100000, "Couldn't derive a valid base frequency for the selected sample." },
        { "no crossings", &constant, clipOf (0, 1999), 44100, 0, 69, "Couldn't find enough zero crossings for a cycle loop." },
        // Crossings 50, 150, ..., 1950: 20 of them.
        { "count equal to the crossings", &sine, clipOf (0, 1999), 44100, 20, 69, "Couldn't find enough zero crossings for a cycle loop." },
        { "loop as long as the range", &fast, clipOf (0, 1200), 44000, 12, 69, "12 cycle loop doesn't fit inside the active sample range." },
        { "nothing to judge", &twoCrossings, clipOf (0, 999), 44100, 0, 69, "Couldn't find a stable cycle loop in the active sample range." },
    };
    for (const auto& c : cases)
    {
        const auto r = compute (*c.samples, c.clip, c.rate, 50.0, c.cycles, c.root, 0, 0, 0.0, {});
        EXPECT_FALSE (r.success) << c.what;
        EXPECT_EQ (r.errorMessage, juce::String (c.text)) << c.what;
        EXPECT_EQ (r.loopStart, -1) << c.what;
        EXPECT_EQ (r.loopEnd, -1) << c.what;
    }

    // One fewer cycle than crossings, and one frame more than the loop, can succeed.
    EXPECT_TRUE (compute (sine, clipOf (0, 1999), 44100, 50.0, 19, 69, 0, 0, 10.0, {}).success);
    EXPECT_TRUE (compute (fast, clipOf (0, 1201), 44000, 50.0, 12, 69, 0, 0, 10.0, {}).success);
}

TEST (WaveformCycleLoop, AutoTakesTheCyclesOf25MsAtLeastTen)
{
    struct Case
    {
        double hz;
        int root;
        int64_t cycles;
    };
    // 440 Hz: ceil (11) = 11 cycles of 100.23 frames; 100 Hz: ceil (2.5) = 3, raised to
    // 10, of 441 frames; 1000 Hz (root 83 + 0.2 cents): ceil (25) = 25 of 44.1 frames.
    const Case cases[] = { { 440.0, 69, 11 }, { 100.0, 43, 10 } };
    for (const auto& c : cases)
    {
        const double period = 44100.0 / c.hz;
        const auto x = sineWithCrossingsAt (period, 44100, 0.3 * period);
        const double fine = 100.0 * (12.0 * std::log2 (c.hz / 440.0) - (c.root - 69)); // cents to the exact pitch
        const auto r = compute (x, clipOf (0, 44099), 44100, 50.0, 0, c.root, 0, (int) std::lround (fine), 10.0, {});
        ASSERT_TRUE (r.success) << c.hz;
        const int64_t length = r.loopEnd + 1 - r.loopStart;
        EXPECT_NEAR ((double) length, (double) c.cycles * period, 1.0) << c.hz;
        EXPECT_TRUE (risesAt (x, r.loopStart)) << c.hz;
        EXPECT_TRUE (risesAt (x, r.loopEnd + 1)) << "the loop ends on the frame before the crossing that ends the last period";
        EXPECT_EQ (r.curve, corvane::CrossfadeCurve::sCurve);
    }
}

TEST (WaveformCycleLoop, ThePositionPlacesTheLoopAndTheCrossfadeShareIsLimitedByTheRoom)
{
    // Period 100 frames, crossings at 50, 150, ..., 1950; five cycles = 500 frames.
    const auto x = sineWithCrossingsAt (100.0, 2000, 50.0);
    const auto clip = clipOf (0, 1999);

    // 0 %: the loop starts at the earliest crossing whose 125 frames before it lie in
    // the sample (the one at 50 has only 50, and its comparison reads a clamped
    // frame), so at 150. 100 %: the desired start is 1999 - 500 = 1499, whose latest
    // crossing is 1450, ending at 1950.
    const auto first = compute (x, clip, 44000, 0.0, 5, 69, 0, 0, 10.0, {});
    ASSERT_TRUE (first.success);
    EXPECT_EQ (first.loopStart, 150);
    EXPECT_EQ (first.loopEnd, 649);
    // 10 % of 500 = 50 frames, within half the loop and the 150 frames before it.
    EXPECT_EQ (first.crossfadeLength, 50);

    const auto last = compute (x, clip, 44000, 100.0, 5, 69, 0, 0, 10.0, {});
    ASSERT_TRUE (last.success);
    EXPECT_EQ (last.loopStart, 1450);
    EXPECT_EQ (last.loopEnd, 1949);

    // A 1000-frame loop at 300 (crossings 100, 200, 300, ...; the centre 800 is asked
    // for): 50 % would be 500 frames, limited to the 300 frames before the loop.
    const auto y = sineWithCrossingsAt (100.0, 3000, 100.0);
    const auto placed = compute (y, clipOf (0, 2999), 44000, 800.0 / 2999.0 * 100.0, 10, 69, 0, 0, 50.0, {});
    ASSERT_TRUE (placed.success);
    EXPECT_EQ (placed.loopStart, 300);
    EXPECT_EQ (placed.loopEnd, 1299);
    EXPECT_EQ (placed.crossfadeLength, 300);
    EXPECT_EQ (placed.curve, corvane::CrossfadeCurve::sCurve);

    // 0 %: the crossfade with the lowest audible risk, within the room before the loop.
    const auto optimised = compute (y, clipOf (0, 2999), 44000, 800.0 / 2999.0 * 100.0, 10, 69, 0, 0, 0.0, {});
    ASSERT_TRUE (optimised.success);
    EXPECT_EQ (optimised.loopStart, 300);
    EXPECT_LE (optimised.crossfadeLength, 300);
    EXPECT_GE ((int) optimised.curve, 1);
    EXPECT_LE ((int) optimised.curve, 3);
}

TEST (WaveformCycleLoop, ProgressRunsFromZeroToOneAndFalseCancelsAtOnce)
{
    const auto x = sineWithCrossingsAt (100.0, 44100, 50.0);
    std::vector<double> reports;
    const auto r = compute (x, clipOf (0, 44099), 44100, 50.0, 0, 69, 0, 0, 10.0, [&reports] (double p)
                            {
        reports.push_back (p);
        return true; });
    ASSERT_TRUE (r.success);
    ASSERT_GE (reports.size(), 3u);
    EXPECT_EQ (reports.front(), 0.0);
    EXPECT_EQ (reports.back(), 1.0);
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE (reports[i], reports[i - 1]);

    for (const int stopAt : { 1, 2, 20 })
    {
        int calls = 0;
        const auto stopped = compute (x, clipOf (0, 44099), 44100, 50.0, 0, 69, 0, 0, 10.0, [&] (double)
                                      { return ++calls < stopAt; });
        EXPECT_FALSE (stopped.success);
        EXPECT_EQ (stopped.errorMessage, sample_map_batch_progress_ui::cancelledMarker);
        EXPECT_EQ (calls, stopAt) << "no report after the one that answered false";
    }
}

TEST (WaveformCycleLoop, TheRegionJobUsesTheRegionsPitchAndLeavesTheWorkerAloneOnFailure)
{
    auto regions = std::make_shared<SampleMapRegionList>();
    SampleMapRegion region;
    region.rootNote = 69;
    regions->add (region);
    const auto job = waveform_cycle_loop::makeRegionJob (regions, { 5, 0.0, 10.0 });

    WaveformProcessingWorker worker;
    ASSERT_TRUE (worker.loadFromChannelSamples ({ sineWithCrossingsAt (100.0, 2000, 50.0) }, 44000));
    worker.crossfadeCurve = 1;

    juce::String error;
    EXPECT_FALSE (job (worker, 1, error, {}));
    EXPECT_EQ (error, "Invalid region selection.");
    EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 0, 1999, -1, -1, 0, 0, 0 }));

    error = {};
    const auto tooMany = waveform_cycle_loop::makeRegionJob (regions, { 50, 0.0, 10.0 });
    EXPECT_FALSE (tooMany (worker, 0, error, {}));
    EXPECT_EQ (error, "Couldn't find enough zero crossings for a cycle loop.");
    EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 0, 1999, -1, -1, 0, 0, 0 }));

    error = {};
    ASSERT_TRUE (job (worker, 0, error, {}));
    EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 0, 1999, 150, 649, 50, 0, 0 }));
    EXPECT_EQ (worker.crossfadeCurve, 2) << "the S-curve of a percentage crossfade";
}
