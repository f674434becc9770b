/*
 * Checks how a crossfade at the loop point is played, judged and chosen. The tests follow the way
 * a choice is made: a curve gives two gains, the gains blend the tail of the loop with the frames
 * before its start, the blend gets a risk value, and refineCandidateCrossfade compares the risks
 * over a list of lengths and curves. Small tables with hand-worked numbers cover the single steps.
 * The last test runs the whole refinement and uses the list and the risk function again to confirm
 * its result, so a change in those steps shows there too.
 */
#include "loopsearch/LoopTestSignals.h"
#include "loopsearch/WaveformCrossfadeRefinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using corvane::CrossfadeCurve;
// The risk reported for a loop that cannot be judged. As the largest double it loses against a
// loop with an ordinary risk value.
constexpr double cannotJudge = std::numeric_limits<double>::max();

// Linear and S-curve gains add up to 1, while the squares of the equal power gains do.
TEST (WaveformCrossfadeRefinement, CurveGains)
{
    // The S-curve is t x t x (3 - 2t): at 0.1 that is 0.01 x 2.8 = 0.028, leaving 0.972 for the
    // old signal. Equal power takes cosine and sine of a quarter turn, so its gain at t = 1 may
    // miss 0 by a rounding error, which the small tolerance allows.
    const struct
    {
        CrossfadeCurve curve;
        double t, fadeOut, fadeIn;
    } cases[] = {
        { CrossfadeCurve::linear, 0.0, 1.0, 0.0 },
        { CrossfadeCurve::linear, 0.25, 0.75, 0.25 },
        { CrossfadeCurve::linear, 1.0, 0.0, 1.0 },
        { CrossfadeCurve::sCurve, 0.5, 0.5, 0.5 },
        { CrossfadeCurve::sCurve, 0.1, 0.972, 0.028 },
        { CrossfadeCurve::sCurve, 1.0, 0.0, 1.0 },
        { CrossfadeCurve::equalPower, 0.5, std::sqrt (0.5), std::sqrt (0.5) },
        { CrossfadeCurve::equalPower, 1.0, 0.0, 1.0 },
        { (CrossfadeCurve) 7, 0.25, 0.75, 0.25 }, // unknown ids are linear
        { (CrossfadeCurve) 0, 0.5, 0.5, 0.5 },
    };
    for (const auto& c : cases)
    {
        const auto g = waveform_autoloop::crossfadeGains (c.curve, c.t);
        EXPECT_NEAR (g.fadeOut, c.fadeOut, 1e-12) << (int) c.curve << " at " << c.t;
        EXPECT_NEAR (g.fadeIn, c.fadeIn, 1e-12) << (int) c.curve << " at " << c.t;
    }
}

// The loop must run on smoothly when it jumps back: its last frame has to sound like the frame
// just before loopStart, because loopStart is what plays next.
TEST (WaveformCrossfadeRefinement, PlayedTailBlendsTheFramesBeforeTheLoopStart)
{
    // x[i] = i, so a played value tells which frames were mixed.
    std::vector<float> ramp (400);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;

    // The fade position counts from 1: with 10 frames before the end at 200, frame 190 has t = 0.1
    // and frame 199 has t = 1, so only frame 99 is heard there. A start at 5 leaves room for 5
    // frames, so the fade begins at 195 with t = 0.2 and mixes in frame 0. A loop of 4 frames
    // shortens the fade to 4, and frame 100 gets t = 0.25.
    const struct
    {
        const char* name;
        int64_t sampleStart, loopStart, loopEnd, crossfade, position;
        CrossfadeCurve curve;
        double expected;
    } cases[] = {
        { "inside the loop, before the crossfade", 0, 100, 200, 10, 150, CrossfadeCurve::linear, 150.0 },
        { "the frame before the crossfade", 0, 100, 200, 10, 189, CrossfadeCurve::linear, 189.0 },
        { "first crossfade frame", 0, 100, 200, 10, 190, CrossfadeCurve::linear, 190.0 * 0.9 + 90.0 * 0.1 },
        { "middle of the crossfade", 0, 100, 200, 10, 195, CrossfadeCurve::linear, 195.0 * 0.4 + 95.0 * 0.6 },
        { "last loop frame plays the frame before the start", 0, 100, 200, 10, 199, CrossfadeCurve::linear, 99.0 },
        { "S-curve", 0, 100, 200, 10, 190, CrossfadeCurve::sCurve, 190.0 * 0.972 + 90.0 * 0.028 },
        { "equal power", 0, 100, 200, 10, 195, CrossfadeCurve::equalPower,
          195.0 * std::cos (0.3 * std::numbers::pi) + 95.0 * std::sin (0.3 * std::numbers::pi) },
        { "equal power, last frame", 0, 100, 200, 10, 199, CrossfadeCurve::equalPower, 99.0 },
        { "unknown curve is linear", 0, 100, 200, 10, 190, (CrossfadeCurve) 9, 190.0 * 0.9 + 90.0 * 0.1 },
        { "past the loop end", 0, 100, 200, 10, 200, CrossfadeCurve::linear, 200.0 },
        { "no crossfade", 0, 100, 200, 0, 199, CrossfadeCurve::linear, 199.0 },
        { "negative crossfade", 0, 100, 200, -4, 199, CrossfadeCurve::linear, 199.0 },
        { "limited to the room before the start", 0, 5, 200, 10, 199, CrossfadeCurve::linear, 4.0 },
        { "limited room, first frame", 0, 5, 200, 10, 195, CrossfadeCurve::linear, 195.0 * 0.8 },
        { "limited room, before it", 0, 5, 200, 10, 194, CrossfadeCurve::linear, 194.0 },
        { "loop at the clip start has no room", 100, 100, 200, 10, 199, CrossfadeCurve::linear, 199.0 },
        { "limited to the loop length", 0, 100, 104, 10, 100, CrossfadeCurve::linear, 100.0 * 0.75 + 96.0 * 0.25 },
        { "empty loop", 0, 100, 100, 10, 99, CrossfadeCurve::linear, 99.0 },
        { "reads outside the data are limited", 0, 100, 200, 10, 1000, CrossfadeCurve::linear, 399.0 },
    };
    for (const auto& c : cases)
    {
        WaveformClipPoints clip;
        // The room for the fade is counted from here and not from frame 0, so a loop starting at
        // this frame plays without a crossfade.
        clip.sampleStart = c.sampleStart;
        clip.sampleEnd = 399;
        EXPECT_NEAR (waveform_autoloop::renderCrossfadedLoopTailSample (ramp, clip, c.loopStart, c.loopEnd, c.crossfade, c.position, c.curve),
                     c.expected,
                     1e-9)
            << c.name;
    }
    // With no samples there is nothing to limit a read to, so the result is plain silence and no
    // access may happen.
    EXPECT_EQ (waveform_autoloop::renderCrossfadedLoopTailSample ({}, {}, 1, 10, 4, 5, CrossfadeCurve::linear), 0.0);
}

// Uses a sine with a period of 100 frames, so the loop length alone tells how well the two ends
// fit.
TEST (WaveformCrossfadeRefinement, AudibleRisk)
{
    const auto x = loop_test_signals::sine (100.0, 100000);
    WaveformClipPoints clip;
    clip.sampleEnd = 99999;
    const auto risk = [&] (int64_t s, int64_t e, int64_t c, CrossfadeCurve curve)
    { return waveform_autoloop::evaluateCrossfadeAudibleRisk (x, clip, s, e, c, curve); };

    // Judging needs a frame before the loop start and at least three frames in the loop. Start 1
    // with end 4 is the smallest loop that passes both limits.
    const struct
    {
        const char* name;
        int64_t s, e;
    } unjudged[] = {
        { "loop start 0", 0, 30000 },
        { "two frames", 20000, 20002 },
        { "one frame", 20000, 20001 },
        { "end before start", 20000, 10000 },
    };
    // Both fades are tried so that neither the plain jump nor the blend can get past the limits.
    for (const auto& c : unjudged)
        for (const int64_t fade : { 0, 512 })
            EXPECT_EQ (risk (c.s, c.e, fade, CrossfadeCurve::sCurve), cannotJudge) << c.name << ", crossfade " << fade;
    EXPECT_EQ (waveform_autoloop::evaluateCrossfadeAudibleRisk ({}, clip, 10, 100, 0, CrossfadeCurve::sCurve), cannotJudge);
    EXPECT_LT (risk (1, 4, 0, CrossfadeCurve::sCurve), cannotJudge); // three frames can be judged

    // Without a crossfade the curve plays no part.
    const double plain = risk (20000, 50025, 0, CrossfadeCurve::sCurve);
    // Exact equality is meant: a length of zero or less must take the same path whatever the curve
    // is, and -7 must not be read as a fade.
    EXPECT_EQ (risk (20000, 50025, 0, CrossfadeCurve::linear), plain);
    EXPECT_EQ (risk (20000, 50025, -7, CrossfadeCurve::equalPower), plain);

    // Whole periods loop quietly; a quarter period off jumps by the full amplitude.
    EXPECT_LT (risk (20000, 50000, 0, CrossfadeCurve::sCurve), 0.1);
    // 50025 - 20000 is 300.25 periods, so the ends are a quarter period apart. The loop to 50000
    // has exactly 300 periods and stays below 0.1.
    EXPECT_GT (plain, 0.5);
    // A linear crossfade over whole periods blends identical material and plays it
    // unchanged; equal power over the same material swells by up to 3 dB, which counts.
    const double linearFade = risk (20000, 50000, 1024, CrossfadeCurve::linear);
    EXPECT_LT (linearFade, 0.1);
    // In the middle of the fade both equal power gains are 0.707, and for identical material they
    // add up to 1.414.
    EXPECT_GT (risk (20000, 50000, 1024, CrossfadeCurve::equalPower), linearFade + 0.05);
}

TEST (WaveformCrossfadeRefinement, LengthsToTry)
{
    // Each list starts with 0, the plain jump, rises without repeats and stays within the room and
    // within 12288 frames. A room below 12288 is itself tried, even when it is only 2 frames.
    // Apart from such a room, nothing between 0 and 512 is listed: a room of 300 gives just 0 and
    // 300.
    const struct
    {
        const char* name;
        int64_t loopLength, room;
        std::vector<int64_t> expected;
    } cases[] = {
        { "long loop far from the clip start", 100000, 100000, { 0, 512, 1024, 2048, 4096, 6144, 8192, 12288 } },
        { "room 300", 10000, 300, { 0, 300 } },
        { "no room", 50000, 0, { 0 } },
        { "room 600", 1000, 600, { 0, 512, 600 } },
        { "preferred, half and double", 4000, 4000, { 0, 512, 600, 1024, 1200, 2048, 4000 } },
        { "preferred equals the room", 20000, 3000, { 0, 512, 1024, 1500, 2048, 3000 } },
        { "two-frame loop", 2, 2, { 0, 2 } },
        { "short loop", 10, 10, { 0, 10 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (waveform_autoloop::crossfadeLengthsToTry (c.loopLength, c.room), c.expected) << c.name;
}

TEST (WaveformCrossfadeRefinement, ChoiceBetweenNearlyEqualRisks)
{
    using waveform_autoloop::CrossfadeChoice;
    // A gap of 0.005 counts as nearly equal, and then length or curve decides instead of risk; a
    // gap of 0.010 goes to the lower risk. So 0.105 may replace 0.100, and 0.100 may fail to
    // replace 0.105. With the same length and curve the earlier choice stays. Two loops that
    // cannot be judged have the same risk, so the longer fade is taken.
    const struct
    {
        const char* name;
        CrossfadeChoice tried, best;
        bool replaces;
    } cases[] = {
        { "0.005 apart, same curve: the longer wins", { 0.100, 512, CrossfadeCurve::sCurve }, { 0.105, 256, CrossfadeCurve::sCurve }, true },
        { "0.005 apart, same curve, shorter", { 0.100, 256, CrossfadeCurve::sCurve }, { 0.105, 512, CrossfadeCurve::sCurve }, false },
        { "equal power shorter beats S-curve longer", { 0.100, 1024, CrossfadeCurve::sCurve }, { 0.105, 512, CrossfadeCurve::equalPower }, false },
        { "equal power replaces a nearly equal other curve", { 0.105, 1024, CrossfadeCurve::equalPower }, { 0.100, 512, CrossfadeCurve::linear }, true },
        { "both equal power: the longer", { 0.104, 2048, CrossfadeCurve::equalPower }, { 0.100, 1024, CrossfadeCurve::equalPower }, true },
        { "clearly lower risk wins", { 0.090, 512, CrossfadeCurve::linear }, { 0.100, 1024, CrossfadeCurve::equalPower }, true },
        { "clearly higher risk loses", { 0.200, 2048, CrossfadeCurve::equalPower }, { 0.100, 512, CrossfadeCurve::linear }, false },
        { "same length and curve", { 0.100, 512, CrossfadeCurve::sCurve }, { 0.101, 512, CrossfadeCurve::sCurve }, false },
        { "nothing judged yet", { cannotJudge, 512, CrossfadeCurve::sCurve }, { cannotJudge, 0, CrossfadeCurve::sCurve }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (waveform_autoloop::crossfadeChoiceReplaces (c.tried, c.best), c.replaces) << c.name;
}

// The refinement may change the crossfade, the curve and the score of a candidate but not its loop
// points.
TEST (WaveformCrossfadeRefinement, RefinedCrossfade)
{
    const auto x = loop_test_signals::sine (100.0, 100000);
    const std::vector<float> silence (100000, 0.0f);
    const auto loop = [] (int64_t s, int64_t e)
    { return WaveformAutoLoopCandidate { 0.25, s, e, 0, CrossfadeCurve::sCurve }; };
    // Measures a risk independently of the refinement. The clip must start where the refined one
    // did, since that decides how much room the fade has.
    const auto riskOf = [] (const std::vector<float>& samples, int64_t ss, int64_t s, int64_t e, int64_t c, CrossfadeCurve curve)
    {
        WaveformClipPoints clip;
        clip.sampleStart = ss;
        clip.sampleEnd = (int64_t) samples.size() - 1;
        return waveform_autoloop::evaluateCrossfadeAudibleRisk (samples, clip, s, e, c, curve);
    };

    // The room is the smaller of the loop length and the distance from the clip start. It is 0 in
    // the first row, where both are 20000, and 2 for the loop of two frames. That loop cannot be
    // judged, so both tried lengths tie and the longer one stays.
    const struct
    {
        const char* name;
        const std::vector<float>* samples;
        int64_t sampleStart;
        WaveformAutoLoopCandidate candidate;
        // Risks are not negative, so -1 can mark a row whose score is worked out after the
        // refinement.
        double score; // < 0: the risk of the chosen crossfade
        int64_t crossfade;
        CrossfadeCurve curve;
    } cases[] = {
        { "loop at the clip start keeps no crossfade", &x, 20000, loop (20000, 50025),
          riskOf (x, 20000, 20000, 50025, 0, CrossfadeCurve::sCurve), 0, CrossfadeCurve::sCurve },
        { "two-frame loop takes its room", &x, 0, loop (20000, 20002), cannotJudge, 2, CrossfadeCurve::sCurve },
        { "loop start before frame 1 takes its room", &x, 0, loop (0, 30000), cannotJudge, 0, CrossfadeCurve::sCurve },
        // Silence counts as uneven level (its level is taken as at least 1e-6), so the
        // plain jump is not tried; every crossfade judges alike and the longest wins.
        { "silence", &silence, 0, loop (20000, 50000), -1.0, 12288, CrossfadeCurve::linear },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformClipPoints clip;
        clip.sampleStart = c.sampleStart;
        clip.sampleEnd = 99999;
        const auto r = waveform_autoloop::refineCandidateCrossfade (*c.samples, clip, c.candidate);
        EXPECT_EQ (r.loopStart, c.candidate.loopStart);
        EXPECT_EQ (r.loopEnd, c.candidate.loopEnd);
        EXPECT_EQ (r.crossfadeLength, c.crossfade);
        EXPECT_EQ (r.curve, c.curve);
        const double expectedScore = c.score >= 0.0 ? c.score : riskOf (*c.samples, c.sampleStart, r.loopStart, r.loopEnd, r.crossfadeLength, r.curve);
        // Exact equality holds because the same function gets the same arguments; a score left at
        // the candidate's 0.25 would show here.
        EXPECT_EQ (r.score, expectedScore);
    }

    // Loops that are not loops come back unchanged.
    const WaveformAutoLoopCandidate odd { 0.5, 300, 300, 7, CrossfadeCurve::equalPower };
    // Start and end are both 300, so there is no loop to refine. The odd crossfade of 7 and the
    // score of 0.5 must survive, which shows that nothing is cleaned up on the way.
    EXPECT_EQ (waveform_autoloop::refineCandidateCrossfade (x, {}, odd), odd);
    const WaveformAutoLoopCandidate none;
    EXPECT_EQ (waveform_autoloop::refineCandidateCrossfade (x, {}, none), none);

    // Room 300: only 0 and 300 are tried.
    {
        WaveformClipPoints clip;
        clip.sampleEnd = 99999;
        // The loop has 10025 frames, but only 300 lie before it. As 100.25 periods it does not fit
        // well, so the refinement has a reason to look for a longer fade.
        const auto r = waveform_autoloop::refineCandidateCrossfade (x, clip, loop (300, 10325));
        EXPECT_TRUE (r.crossfadeLength == 0 || r.crossfadeLength == 300) << r.crossfadeLength;
    }

    // Wherever a loop lies, the choice is a pair that was tried, scored with its risk,
    // and no tried pair is lower by more than the 0.006 that decides near-ties.
    const struct
    {
        // The lengths are 300, 300.25, 89.83 and 892 periods, so both fitting and badly fitting
        // ends occur. The last loop starts at 800, which keeps its fades short.
        int64_t s, e;
    } loops[] = { { 20000, 50000 }, { 20000, 50025 }, { 30017, 39000 }, { 800, 90000 } };
    for (const auto& l : loops)
    {
        WaveformClipPoints clip;
        clip.sampleEnd = 99999;
        const auto r = waveform_autoloop::refineCandidateCrossfade (x, clip, loop (l.s, l.e));
        // The clip starts at 0, so the loop start is itself the number of frames before the loop.
        const auto room = std::min (l.s, l.e - l.s);
        const auto lengths = waveform_autoloop::crossfadeLengthsToTry (l.e - l.s, room);
        EXPECT_NE (std::find (lengths.begin(), lengths.end(), r.crossfadeLength), lengths.end());
        // With no crossfade the curve has no effect on the risk, so any curve gives the same value
        // for that case.
        EXPECT_EQ (r.score, riskOf (x, 0, l.s, l.e, r.crossfadeLength, r.crossfadeLength == 0 ? CrossfadeCurve::sCurve : r.curve));
        for (const auto c : lengths)
        {
            // The plain jump is left out because the refinement does not try it for signals of
            // uneven level, so its risk may be lower than the chosen one.
            if (c == 0)
                continue;
            // The score may lie up to 0.006 above a tried risk: 0.105 can be chosen over 0.100 for
            // its length or curve. A larger gap would mean that a clearly better pair was passed
            // over.
            for (const auto curve : { CrossfadeCurve::linear, CrossfadeCurve::sCurve, CrossfadeCurve::equalPower })
                EXPECT_GE (riskOf (x, 0, l.s, l.e, c, curve), r.score - 0.006) << l.s << ".." << l.e << " c " << c;
        }
        std::printf ("[ refine ] loop %lld..%lld: crossfade %lld, curve %d, risk %.4f\n",
                     (long long) l.s,
                     (long long) l.e,
                     (long long) r.crossfadeLength,
                     (int) r.curve,
                     r.score);
    }
}
} // namespace
