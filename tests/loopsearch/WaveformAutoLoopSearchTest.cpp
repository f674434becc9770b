/*
 * Runs the automatic loop search on generated signals whose right answer is known beforehand and
 * checks where the loops land. Tones come from one shared table, are rendered, and go to
 * findAutoLoop with a clip over the whole signal; the result is then held against the range from
 * describeSearch, the tone's period and a bound on the splice error. Where progress and cancelling
 * matter, ProgressLog supplies the callback and keeps the reports. The later tests leave out the
 * full search and call its steps with hand-made numbers: range and lengths, snapping to zero
 * crossings, ranking in buckets and the final choice.
 */
#include "loopsearch/LoopSpliceError.h"
#include "loopsearch/LoopTestSignals.h"
#include "loopsearch/WaveformAutoLoop.h"
#include "loopsearch/WaveformAutoLoopScoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using waveform_autoloop::findAutoLoop;
using Intent = WaveformAutoLoopSearchIntent;

// sampleEnd is the index of the last frame, so 96000 frames give 95999 and an empty signal gives
// -1. describeSearch measures a clip as sampleEnd - sampleStart, which makes the searched range
// one frame shorter than the data.
WaveformClipPoints wholeClip (const std::vector<float>& x)
{
    WaveformClipPoints clip;
    clip.sampleEnd = (int64_t) x.size() - 1;
    return clip;
}

using loop_splice_error::relativeSpliceError;

// The intent of a row goes both to the search and to describeSearch, so the minimum length that a
// loop is checked against belongs to the same kind of search.
struct ToneCase
{
    const char* name;
    loop_test_signals::Tone tone;
    Intent intent;
};

using loop_splice_error::spliceBound;

// Periods are in frames, written as 48000 / frequency to match the sample rate given to
// findAutoLoop. 220 Hz is 218.18 frames, so even the best loop length has to be rounded to a
// frame. Other tests take rows 0 and 3 by index; a row inserted before them would change the
// signal those tests run on.
const ToneCase toneCases[] = {
    { "pure 220 Hz", { 48000.0 / 220.0, 1, 0.0, 0.0, 0.5, 96000, 11 }, Intent::general },
    { "pure, odd period 100.7", { 100.7, 1, 0.0, 0.0, 0.5, 72000, 12 }, Intent::general },
    { "pure 55 Hz", { 48000.0 / 55.0, 1, 0.0, 0.0, 0.5, 144000, 13 }, Intent::general },
    { "harmonic 196 Hz", { 48000.0 / 196.0, 6, 0.0, 0.0, 0.4, 96000, 14 }, Intent::general },
    { "harmonic 196 Hz sustain", { 48000.0 / 196.0, 6, 0.0, 0.0, 0.4, 96000, 15 }, Intent::longSustain },
    { "harmonic decaying", { 48000.0 / 130.81, 8, 3.0 * 48000.0, 0.0, 0.4, 144000, 16 }, Intent::general },
    { "harmonic decaying sustain", { 48000.0 / 130.81, 8, 3.0 * 48000.0, 0.0, 0.4, 144000, 17 }, Intent::longSustain },
    { "harmonic with noise", { 48000.0 / 261.63, 5, 0.0, 0.004, 0.4, 96000, 18 }, Intent::general },
    { "pure decaying with noise", { 48000.0 / 440.0, 1, 4.0 * 48000.0, 0.003, 0.5, 96000, 19 }, Intent::general },
};

// No exact loop points are expected, since many positions on a steady tone are equally good. The
// test asks instead for properties a good loop must have: inside the range, a whole number of
// periods long, a small splice error, and a crossfade that has room.
TEST (WaveformAutoLoopSearch, FindsWholePeriodLoopsOnTonesOfKnownPeriod)
{
    for (const auto& c : toneCases)
    {
        SCOPED_TRACE (c.name);
        std::printf ("[ tone ] %s: noise seed %u\n", c.name, c.tone.seed);
        const auto x = loop_test_signals::render (c.tone);
        const auto clip = wholeClip (x);
        // Must get the same fractions and intent as the findAutoLoop call below, or the bounds
        // would describe another search. The 0.0 before the intent asks for the automatic minimum
        // length.
        const auto range = waveform_autoloop::detail::describeSearch ((int64_t) x.size(), clip, 0.0, 1.0, 0.0, c.intent);

        const auto r = findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, {}, c.intent);
        // The checks below measure the loop, so they mean nothing on a failed result. A failed
        // ASSERT leaves the whole test function, which also skips the remaining rows of the table.
        ASSERT_TRUE (r.success);
        EXPECT_FALSE (r.cancelled);
        EXPECT_FALSE (r.hasHiCut);
        ASSERT_GE (r.loopStart, range.rangeStart);
        ASSERT_GT (r.loopEnd, r.loopStart);
        ASSERT_LE (r.loopEnd, range.rangeEnd); // exclusive end

        const auto length = r.loopEnd - r.loopStart;
        // Rounding gives the nearest whole number of periods, and the length may miss it by one
        // frame. With 218.18 frames per period, 10 periods are 2181.8 frames: 2182 passes, 2183 is
        // 1.2 off and fails. The check for at least one period is needed because a one-frame loop
        // would otherwise pass as zero periods.
        const auto periods = std::round ((double) length / c.tone.periodFrames);
        EXPECT_GE (periods, 1.0);
        EXPECT_LE (std::abs ((double) length - periods * c.tone.periodFrames), 1.0)
            << "length " << length << " is not a whole number of periods of " << c.tone.periodFrames;
        // Half the minimum is enough here, so a loop that ends up somewhat shorter than minLength
        // still passes. For 96000 frames and the general intent the minimum is about 4800, which
        // makes the bound about 2400.
        EXPECT_GE (length, range.minLength / 2);

        const auto splice = relativeSpliceError (x, r.loopStart, r.loopEnd);
        EXPECT_LT (splice, spliceBound);

        // The crossfade fits in front of the loop and inside it.
        EXPECT_GE (r.crossfadeLength, 0);
        // A crossfade of C frames mixes the last C frames of the loop with the C frames before
        // loopStart. A loop starting 500 frames into the clip can therefore have 500 at most,
        // however long it is.
        EXPECT_LE (r.crossfadeLength, std::min (r.loopStart - clip.sampleStart, length));
        // The curve is checked through its number, and an id of 0 fails.
        EXPECT_GE ((int) r.curve, 1);
        EXPECT_LE ((int) r.curve, 3);

        std::printf ("[ tone ] %s: loop %lld..%lld (%.3f periods), splice %.4f, crossfade %lld curve %d\n",
                     c.name,
                     (long long) r.loopStart,
                     (long long) r.loopEnd,
                     (double) length / c.tone.periodFrames,
                     splice,
                     (long long) r.crossfadeLength,
                     (int) r.curve);
    }
}

// Runs both forms on the same input and compares whole results with ==, without a tolerance. A
// change to the fast forms may therefore not move the chosen loop or crossfade by even one frame.
TEST (WaveformAutoLoopSearch, FastFormsChooseTheSameLoopAndCrossfadeAsThePlainOnes)
{
    waveform_autoloop::detail::SearchOptions reference;
    reference.fastForms = false;

    for (const auto& c : toneCases)
    {
        SCOPED_TRACE (c.name);
        const auto x = loop_test_signals::render (c.tone);
        const auto clip = wholeClip (x);
        const auto fast = findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, {}, c.intent);
        const auto slow = waveform_autoloop::detail::findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, {}, c.intent, reference);
        EXPECT_EQ (fast, slow);
    }

    // A part of the clip and an explicit minimum length, too.
    const auto x = loop_test_signals::render (toneCases[3].tone);
    // The clip now runs from 1000 to 95999. The fractions 0.2 and 0.9 place the range at about
    // 20000 to 86500, and the minimum of 0.3 is taken of that range, about 19950 frames.
    auto clip = wholeClip (x);
    clip.sampleStart = 1000;
    const auto fast = findAutoLoop (x, clip, 48000, 0.2, 0.9, 0.3, {}, Intent::general);
    const auto slow = waveform_autoloop::detail::findAutoLoop (x, clip, 48000, 0.2, 0.9, 0.3, {}, Intent::general, reference);
    // Two failed results would also compare equal, so success has to be checked on its own.
    EXPECT_TRUE (fast.success);
    EXPECT_EQ (fast, slow);
}

// The search returns an end one past the last loop frame, while clip points name the last frame
// itself. Forgetting the conversion would make the played loop one frame too long and put it off
// the period.
TEST (WaveformAutoLoopSearch, TheExclusiveEndBecomesTheInclusiveEndWhenApplied)
{
    const auto& tone = toneCases[0].tone;
    const auto x = loop_test_signals::render (tone);
    const auto r = findAutoLoop (x, wholeClip (x), 48000, 0.0, 1.0, 0.0, {}, Intent::general);
    ASSERT_TRUE (r.success);

    WaveformClipPoints applied;
    applied.loopStart = r.loopStart;
    applied.loopEnd = inclusiveLoopEndFromExclusive (r.loopEnd);
    EXPECT_EQ (applied.loopEnd, r.loopEnd - 1);
    // An inclusive loop of L frames spans loopEnd - loopStart + 1 frames.
    const auto periods = (double) (applied.loopEnd - applied.loopStart + 1) / tone.periodFrames;
    // The tolerance is one frame expressed in periods, about 0.0046 for this tone. As an example
    // of the count, a loop from 1000 to the exclusive end 3182 is applied as 1000 to 3181, and
    // 3181 - 1000 + 1 gives back 2182 frames, or 10.001 periods.
    EXPECT_NEAR (periods, std::round (periods), 1.0 / tone.periodFrames);
}

// Records the progress reports and can ask for cancelling at a chosen one. The callback holds a
// pointer to this object, so the log must stay alive and in place until the search has returned.
struct ProgressLog
{
    std::vector<double> calls;
    // Zero-based number of the report that is answered with false, which cancels the search. No
    // report has the number -1, so by default the search runs to its end.
    int answerFalseAtCall = -1;

    waveform_autoloop::ProgressCallback callback()
    {
        return [this] (double f)
        {
            calls.push_back (f);
            // The value is stored before the comparison, so size() - 1 is the number of the
            // current report, and the report that cancels is in the log as well.
            return (int) calls.size() - 1 != answerFalseAtCall;
        };
    }
};

TEST (WaveformAutoLoopSearch, OutcomesOfSignalsThatHoldNoTone)
{
    // The two short rows fail because the range is below 2048 frames. The second of them has
    // exactly 2048 samples, but wholeClip ends it at 2047, so its range is one frame too short.
    // Missing samples and a sample rate of 0 fail earlier, before the first progress report.
    const struct
    {
        const char* name;
        std::vector<float> samples;
        int sampleRate;
        bool success;
        std::vector<double> progress; // expected calls; empty: only checked to run 0 .. 1
    } cases[] = {
        { "no samples", {}, 48000, false, {} },
        { "sample rate 0", std::vector<float> (96000, 0.1f), 0, false, {} },
        { "1000 frames", loop_test_signals::sine (100.0, 1000), 48000, false, { 0.0, 1.0 } },
        { "range shorter than 2048 frames", loop_test_signals::sine (100.0, 2048), 48000, false, { 0.0, 1.0 } },
        { "silence", std::vector<float> (96000, 0.0f), 48000, true, {} },
        { "DC", std::vector<float> (96000, 0.25f), 48000, true, {} },
        { "negative DC", std::vector<float> (96000, -0.25f), 48000, true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProgressLog log;
        const auto clip = wholeClip (c.samples);
        const auto r = findAutoLoop (c.samples, clip, c.sampleRate, 0.0, 1.0, 0.0, log.callback(), Intent::general);
        EXPECT_EQ (r.success, c.success);
        EXPECT_FALSE (r.cancelled);

        if (! c.success)
        {
            EXPECT_EQ (r, WaveformAutoLoopOperationResult::failure());
            // For a failing row the list is compared exactly, so an empty one means that no report
            // may come at all. Only for a successful row does empty leave the reports open.
            EXPECT_EQ (log.calls, c.progress);
            continue;
        }

        // Without a tone every loop is as good as any other: the search still returns
        // one inside the range. Every crossfade judges alike (silence even counts as
        // uneven level, so the plain jump is not preferred), so the longest length
        // tried wins with the first curve.
        const auto range = waveform_autoloop::detail::describeSearch ((int64_t) c.samples.size(), clip, 0.0, 1.0, 0.0, Intent::general);
        EXPECT_GE (r.loopStart, range.rangeStart);
        EXPECT_GE (r.loopEnd - r.loopStart, range.minLength / 2);
        EXPECT_LE (r.loopEnd, range.rangeEnd);
        // The loop position is not fixed by the test, so the expected crossfade is worked out from
        // the loop that was found. With a room of 5000 frames it is 5000; from 12288 on it stays
        // at 12288. The type is spelled out for std::min because int64_t and int would not deduce
        // to one type.
        const auto room = std::min (r.loopStart - clip.sampleStart, r.loopEnd - r.loopStart);
        EXPECT_EQ (r.crossfadeLength, std::min<int64_t> (room, 12288));
        EXPECT_EQ (r.curve, corvane::CrossfadeCurve::linear);
        // front() and back() are undefined on an empty vector, so the test must stop here if
        // nothing was reported.
        ASSERT_FALSE (log.calls.empty());
        EXPECT_EQ (log.calls.front(), 0.0);
        EXPECT_EQ (log.calls.back(), 1.0);
    }
}

// A full run first shows how many reports there are. The cancelled runs repeat the same call with
// the same input, so report numbers from the full run are valid for them too.
TEST (WaveformAutoLoopSearch, ProgressRisesFromZeroToOneAndCancelStopsTheSearch)
{
    const auto x = loop_test_signals::render (toneCases[3].tone);
    const auto clip = wholeClip (x);

    ProgressLog full;
    const auto done = findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, full.callback(), Intent::general);
    ASSERT_TRUE (done.success);
    // With three reports the cancel points 0, 1 and size - 2 all exist and lie before the final
    // one. Fewer would make the last of them fall on the first report or below it.
    ASSERT_GE (full.calls.size(), 3u);
    EXPECT_EQ (full.calls.front(), 0.0);
    EXPECT_EQ (full.calls.back(), 1.0);
    // Equal neighbours are allowed; progress may stand still but never go back.
    for (size_t i = 1; i < full.calls.size(); ++i)
        EXPECT_GE (full.calls[i], full.calls[i - 1]);
    // The report before the last stays at or below 0.95, so a value near 1 is not shown while work
    // remains.
    EXPECT_EQ (full.calls[full.calls.size() - 2] <= 0.95, true);

    // Cancelling at the first report, at the second and at the last before the end.
    for (const int cancelAt : { 0, 1, (int) full.calls.size() - 2 })
    {
        SCOPED_TRACE (cancelAt);
        ProgressLog log;
        log.answerFalseAtCall = cancelAt;
        const auto r = findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, log.callback(), Intent::general);
        // The whole result is compared, so cancelling gives the same outcome whether it came at
        // the first report or just before the end.
        EXPECT_EQ (r, WaveformAutoLoopOperationResult::cancelledResult());
        EXPECT_EQ ((int) log.calls.size(), cancelAt + 1); // no final 1.0 report
    }
}

// Checks how fractions of the clip become frames: start and end are fractions of the clip length,
// while the minimum and the reference length are fractions of the range between them.
TEST (WaveformAutoLoopSearch, SearchRangeAndLengthsFollowTheFractions)
{
    using waveform_autoloop::detail::describeSearch;
    WaveformClipPoints clip;
    // A start other than 0 shows whether the offset is added: fraction 0.5 must give 51000, not
    // 50000. The round length of 100000 makes the expected values easy to read.
    clip.sampleStart = 1000;
    clip.sampleEnd = 101000; // clip length 100000

    // The automatic minimum is 0.05 of the range, or 0.7 for long sustain, and at least 2048
    // frames even if the range has only 1000. An explicit minimum is limited to 0.05 .. 1 without
    // that floor, so 0.5 of 1000 frames stays 500. The reference is half the range; an explicit
    // minimum above it raises it, as with 2.0 giving 100000, but an automatic one does not.
    const struct
    {
        const char* name;
        double start, end, minFraction;
        Intent intent;
        int64_t rangeStart, rangeEnd, minLength, referenceLength;
    } cases[] = {
        { "whole clip, automatic", 0.0, 1.0, 0.0, Intent::general, 1000, 101000, 5000, 50000 },
        { "automatic long sustain", 0.0, 1.0, 0.0, Intent::longSustain, 1000, 101000, 70000, 50000 },
        { "end before start searches 0.01", 0.5, 0.4, 0.0, Intent::general, 51000, 52000, 2048, 500 },
        { "start above 0.99", 1.2, 1.0, 0.0, Intent::general, 100000, 101000, 2048, 500 },
        { "negative start", -0.3, 0.5, 0.0, Intent::general, 1000, 51000, 2500, 25000 },
        { "end above 1", 0.0, 1.7, 0.0, Intent::general, 1000, 101000, 5000, 50000 },
        { "minimum 0.01 raised to 0.05", 0.0, 1.0, 0.01, Intent::general, 1000, 101000, 5000, 50000 },
        { "minimum 2.0 lowered to 1", 0.0, 1.0, 2.0, Intent::general, 1000, 101000, 100000, 100000 },
        { "explicit minimum 0.3", 0.0, 1.0, 0.3, Intent::general, 1000, 101000, 30000, 50000 },
        { "explicit minimum on a short range", 0.0, 0.001, 0.5, Intent::general, 1000, 2000, 500, 500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 200000 frames are more than the clip needs, so these rows test the fractions alone and
        // no limit from the data comes in.
        const auto r = describeSearch (200000, clip, c.start, c.end, c.minFraction, c.intent);
        EXPECT_EQ (r.rangeStart, c.rangeStart);
        EXPECT_EQ (r.rangeEnd, c.rangeEnd);
        EXPECT_EQ (r.minLength, c.minLength);
        EXPECT_EQ (r.referenceLength, c.referenceLength);
    }

    // A clip that claims more frames than there are is searched within the data.
    const auto r = describeSearch (50000, clip, 0.0, 1.0, 0.0, Intent::general);
    // The limit is the number of frames and not the last index, which fits rangeEnd being
    // exclusive.
    EXPECT_EQ (r.clip.sampleEnd, 50000);
    EXPECT_EQ (r.rangeEnd, 50000);

    // Candidate lengths: seven fractions, the reference and the minimum, each once.
    const auto whole = describeSearch (200000, clip, 0.0, 1.0, 0.0, Intent::general);
    const auto lengths = waveform_autoloop::detail::candidateLengths (whole);
    // The fractions 1, 0.85, 0.7, 0.55, 0.4, 0.25 and 0.125 of 100000 come first, then the
    // reference 50000 and the minimum 5000. The order is part of the check; the array is not
    // sorted.
    EXPECT_EQ (lengths, (juce::Array<int64_t> { 100000, 85000, 70000, 55000, 40000, 25000, 12500, 50000, 5000 }));
    const auto sustain = describeSearch (200000, clip, 0.0, 1.0, 0.0, Intent::longSustain);
    // The minimum of 70000 removes the shorter fractions and the reference of 50000. It equals the
    // 0.7 fraction and is not listed twice.
    EXPECT_EQ (waveform_autoloop::detail::candidateLengths (sustain), (juce::Array<int64_t> { 100000, 85000, 70000 }));
}

TEST (WaveformAutoLoopSearch, LoopsStartAtRisingZeroCrossings)
{
    // Rising crossings: 0 -> 1 at frame 3, -1 -> 2 at frame 6, 0 -> 0.5 at frame 8;
    // none from positive to positive or from 0 to 0.
    const std::vector<float> x { 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, -1.0f, 2.0f, 0.0f, 0.5f, 0.5f };
    // The window end is exclusive: 4..8 leaves out the crossing at 8. Bounds outside the data are
    // cut to it. In 6..7 the crossing at 6 is found although the frame it rises from, 5, lies
    // before the window. Frame 0 is positive but has no frame before it, so it does not count.
    const struct
    {
        int64_t first, end;
        std::vector<int64_t> expected;
    } indexCases[] = {
        { 0, 10, { 3, 6, 8 } },
        { -5, 100, { 3, 6, 8 } },
        { 4, 8, { 6 } },
        { 6, 7, { 6 } },
        { 7, 8, {} },
    };
    for (const auto& c : indexCases)
        EXPECT_EQ (waveform_autoloop::buildPositiveZeroCrossingIndex (x, c.first, c.end), c.expected) << c.first << ".." << c.end;

    using waveform_autoloop::detail::snapToCrossing;
    const std::vector<int64_t> crossings { 1000, 2000, 6000, 10000 };
    // A point moves to the nearest allowed crossing at most 2048 frames away, or stays where it
    // is. The upper limit is exclusive: 1900 with limit 2000 goes back 900 frames to 1000 although
    // 2000 is only 100 away. From 9900 with limit 10000 the next choice is 6000, which is 3900
    // away, so the point stays.
    const struct
    {
        const char* name;
        int64_t p, low, high, expected;
    } snapCases[] = {
        { "exactly between snaps to the later", 1500, 0, 20000, 2000 },
        { "nearer earlier crossing", 1400, 0, 20000, 1000 },
        { "on a crossing", 2000, 0, 20000, 2000 },
        { "2048 away is used", 3952, 2001, 20000, 6000 },
        { "2049 away is not", 3951, 2001, 20000, 3951 },
        { "earlier crossing 2049 away is not", 8049, 0, 10000, 8049 },
        { "outside the window of validity", 1900, 0, 2000, 1000 },
        { "end must lie after the loop start", 1100, 1001, 20000, 2000 },
        { "end must lie before the range end", 9900, 0, 10000, 9900 },
        { "before the first crossing", 500, 0, 20000, 1000 },
    };
    for (const auto& c : snapCases)
        EXPECT_EQ (snapToCrossing (crossings, c.p, c.low, c.high), c.expected) << c.name;
    EXPECT_EQ (snapToCrossing ({}, 1234, 0, 20000), 1234);

    // A signal with no rising crossing (DC) is searched at unsnapped positions.
    EXPECT_TRUE (waveform_autoloop::buildPositiveZeroCrossingIndex (std::vector<float> (5000, 0.3f), 0, 5000).empty());
}

TEST (WaveformAutoLoopSearch, BucketsKeepTheirRankOrder)
{
    using waveform_autoloop::insertRankedCandidate;
    const auto candidate = [] (double score, int64_t start, int64_t end)
    { return WaveformAutoLoopCandidate { score, start, end, 0, corvane::CrossfadeCurve::sCurve }; };

    // The rank key is the score minus a bonus for length, and the lowest key comes first. In the
    // long sustain row 0.12 - 0.08 = 0.04 beats 0.05; with the general bonus it would be 0.08 and
    // lose. The length fraction stops at 1, so loops of 1200 and 1500 frames in a range of 1000
    // both have the key 0.16, and only then does the longer one go first.
    const struct
    {
        const char* name;
        Intent intent;
        int maximum;
        std::vector<WaveformAutoLoopCandidate> inserts;
        std::vector<WaveformAutoLoopCandidate> expected;
    } cases[] = {
        { "lower score first",
          Intent::general,
          3,
          { candidate (0.3, 0, 500), candidate (0.1, 0, 500), candidate (0.2, 0, 500) },
          { candidate (0.1, 0, 500), candidate (0.2, 0, 500), candidate (0.3, 0, 500) } },
        { "trimmed to the maximum, worst dropped",
          Intent::general,
          2,
          { candidate (0.3, 0, 500), candidate (0.1, 0, 500), candidate (0.2, 0, 500) },
          { candidate (0.1, 0, 500), candidate (0.2, 0, 500) } },
        { "a full bucket refuses a worse candidate",
          Intent::general,
          2,
          { candidate (0.1, 0, 500), candidate (0.2, 0, 500), candidate (0.5, 0, 500) },
          { candidate (0.1, 0, 500), candidate (0.2, 0, 500) } },
        { "longer loops gain 0.04 x fraction (general)",
          Intent::general,
          3,
          // rank keys 0.09, 0.125 - 0.04 and 0.1 - 0.02
          { candidate (0.09, 0, 0), candidate (0.125, 0, 1000), candidate (0.1, 0, 500) },
          { candidate (0.1, 0, 500), candidate (0.125, 0, 1000), candidate (0.09, 0, 0) } },
        { "longer loops gain 0.08 x fraction (long sustain)",
          Intent::longSustain,
          3,
          { candidate (0.05, 0, 0), candidate (0.12, 0, 1000) },
          { candidate (0.12, 0, 1000), candidate (0.05, 0, 0) } },
        { "equal key and score: longer first", // both span more than the range
          Intent::general,
          3,
          { candidate (0.2, 100, 1300), candidate (0.2, 100, 1300), candidate (0.2, 0, 1500) },
          { candidate (0.2, 0, 1500), candidate (0.2, 100, 1300), candidate (0.2, 100, 1300) } },
        { "full tie keeps the order of arrival and fills a free slot",
          Intent::general,
          2,
          { candidate (0.2, 1, 501), candidate (0.2, 2, 502), candidate (0.2, 3, 503) },
          { candidate (0.2, 1, 501), candidate (0.2, 2, 502) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        waveform_autoloop::CandidateBucket bucket;
        // The 1000 is the range length that the loop lengths are divided by for the bonus.
        for (const auto& insert : c.inserts)
            insertRankedCandidate (bucket, insert, c.maximum, 1000, c.intent);
        // A bucket with too many entries would make the loop below read past the end of the
        // expected list, so a wrong size ends the test.
        ASSERT_EQ (bucket.size(), (int) c.expected.size());
        for (int i = 0; i < bucket.size(); ++i)
            EXPECT_EQ (bucket[i], c.expected[(size_t) i]) << "at " << i;
    }

    // Buckets 1 and 3 stay empty to show that gaps are skipped.
    waveform_autoloop::LengthBuckets buckets;
    buckets[0].add (candidate (0.1, 0, 10));
    buckets[2].add (candidate (0.2, 0, 20));
    buckets[2].add (candidate (0.3, 0, 21));
    buckets[4].add (candidate (0.4, 0, 40));
    // The longest class comes first, but inside a bucket the rank order is kept: the loop ending
    // at 20 stays ahead of the longer one ending at 21.
    const auto flat = waveform_autoloop::flattenAnyLengthBuckets (buckets);
    ASSERT_EQ (flat.size(), 4);
    EXPECT_EQ (flat[0].loopEnd, 40);
    EXPECT_EQ (flat[1].loopEnd, 20);
    EXPECT_EQ (flat[2].loopEnd, 21);
    EXPECT_EQ (flat[3].loopEnd, 10);

    // The classes change at 0.35, 0.5, 0.65 and 0.8 of the range length, and a length right on a
    // boundary belongs to the higher class. Lengths beyond the range stay in class 4.
    const struct
    {
        int64_t length;
        int bucket;
    } bucketCases[] = { { 0, 0 }, { 349, 0 }, { 350, 1 }, { 499, 1 }, { 500, 2 }, { 649, 2 }, { 650, 3 }, { 799, 3 }, { 800, 4 }, { 5000, 4 } };
    for (const auto& c : bucketCases)
        EXPECT_EQ (waveform_autoloop::lengthBucketIndex (c.length, 1000), c.bucket) << c.length;
}

TEST (WaveformAutoLoopSearch, FinalChoiceByIntent)
{
    using waveform_autoloop::detail::chooseLoop;
    // A steady sine: every loop of whole periods has the same small pattern penalty
    // (the lengths below are whole numbers of 100-frame periods).
    const auto x = loop_test_signals::sine (100.0, 200000);
    const auto candidate = [] (double score, int64_t start, int64_t end)
    { return WaveformAutoLoopCandidate { score, start, end, 0, corvane::CrossfadeCurve::sCurve }; };
    // Repeats the sum the final choice is expected to compare, so the test can confirm that its
    // candidates stand in the intended relation. Only long sustain takes a bonus for length here;
    // general choice favours long loops through their length class instead.
    const auto adjusted = [&] (const WaveformAutoLoopCandidate& c, int64_t rangeLength, Intent intent)
    {
        const double f = std::min ((double) c.length() / (double) rangeLength, 1.0);
        return c.score + 0.34 * waveform_autoloop::evaluateLoopPatternPenalty (x, c)
               + waveform_autoloop::detail::earlyStartPenalty (c.loopStart, 0, rangeLength)
               - (intent == Intent::longSustain ? 0.08 * f : 0.0);
    };

    const int64_t range = 100000;
    // 80000 of 100000 frames is exactly 0.8 and so just reaches class 4, while 40000 frames are
    // 0.4 and fall in class 1.
    const auto longer = candidate (0.085, 20000, 100000); // bucket 4
    const auto shorter = candidate (0.05, 20000, 60000);  // bucket 1

    // Long sustain: within the tolerance the longer loop wins even with a higher score.
    {
        // The bonuses are 0.08 x 0.7 and 0.08 x 0.65, so apart from the shared pattern penalty the
        // sums are -0.001 and -0.002. The longer loop is still the worse one by 0.001, and the
        // ASSERT below makes sure of it; otherwise it could win by its sum alone.
        const auto slightlyWorse = candidate (0.055, 20000, 90000);
        const auto best = candidate (0.05, 20000, 85000);
        waveform_autoloop::CandidateBucket list { best, slightlyWorse };
        ASSERT_GT (adjusted (slightlyWorse, range, Intent::longSustain), adjusted (best, range, Intent::longSustain));
        EXPECT_EQ (chooseLoop (x, list, 0, range, Intent::longSustain), slightlyWorse);
    }

    // General: the highest length class within max(0.35 x best, 0.04) of the best.
    {
        waveform_autoloop::CandidateBucket list { longer, shorter };
        const double best = std::min (adjusted (longer, range, Intent::general), adjusted (shorter, range, Intent::general));
        const bool longerWithin = adjusted (longer, range, Intent::general) <= best + std::max (0.35 * best, 0.04);
        EXPECT_EQ (chooseLoop (x, list, 0, range, Intent::general), longerWithin ? longer : shorter);
        // The two sums differ by 0.035 and the tolerance is at least 0.04, so the longer loop must
        // be within it. Without this check the expectation above could quietly switch to the
        // shorter loop and test nothing about classes.
        EXPECT_TRUE (longerWithin);

        const auto muchWorse = candidate (0.5, 20000, 100000);
        // Here the sums differ by 0.45, far outside the tolerance, so the higher length class does
        // not help.
        waveform_autoloop::CandidateBucket list2 { muchWorse, shorter };
        EXPECT_EQ (chooseLoop (x, list2, 0, range, Intent::general), shorter);
    }

    // Early starts pay again in the final choice.
    {
        // Both loops are in class 4, so the class cannot decide. The early one comes to 0.05 +
        // 0.14 = 0.19 and loses to 0.17; without the penalty it would win clearly.
        const auto early = candidate (0.05, 0, 90000); // +0.14 twice in effect
        const auto later = candidate (0.17, 10000, 90000);
        EXPECT_NEAR (waveform_autoloop::detail::earlyStartPenalty (0, 0, range), 0.14, 1e-12);
        EXPECT_EQ (waveform_autoloop::detail::earlyStartPenalty (8000, 0, range), 0.0);
        waveform_autoloop::CandidateBucket list { early, later };
        EXPECT_EQ (chooseLoop (x, list, 0, range, Intent::general), later);
    }
}
} // namespace
