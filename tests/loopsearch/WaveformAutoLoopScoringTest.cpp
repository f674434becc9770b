#include "loopsearch/LoopTestSignals.h"
#include "loopsearch/WaveformAutoLoopScoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace
{
constexpr double cannotJudge = std::numeric_limits<double>::max();

double directRms (const std::vector<float>& x, int64_t begin, int64_t end)
{
    begin = std::max<int64_t> (begin, 0);
    end = std::min<int64_t> (end, (int64_t) x.size());
    double sum = 0.0;
    for (auto i = begin; i < end; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return end > begin ? std::sqrt (sum / (double) (end - begin)) : 0.0;
}

// The loop score written out plainly, one point after another, in double precision,
// as an independent check of the vectorised one.
double plainLoopScore (const std::vector<float>& x, int64_t ss, int64_t a, int64_t b, int64_t ref)
{
    const auto at = [&x] (int64_t i)
    { return (double) x[(size_t) std::clamp<int64_t> (i, 0, (int64_t) x.size() - 1)]; };
    const auto len = std::max<int64_t> (b - a, 1);
    const double ratio = (double) len / (double) std::max<int64_t> (ref, 1);
    if (ratio > 11.0)
        return cannotJudge;
    const auto w = std::clamp<int64_t> (len / 4, 64, 2048);
    const auto s0 = std::max (a - w, ss);
    const auto e0 = std::max (b - w, a);
    const auto n = std::min (b - e0, a - s0);
    if (n < 17)
        return cannotJudge;
    const auto stride = std::max<int64_t> (n / 512, 1);
    const auto steps = (n - 1) / stride;
    double d = 0.0;
    double g = 0.0;
    for (int64_t k = 0; k <= steps * stride; k += stride)
    {
        d += std::pow (at (s0 + k) - at (e0 + k), 2.0);
        if (k >= stride)
            g += std::pow ((at (s0 + k) - at (s0 + k - stride)) - (at (e0 + k) - at (e0 + k - stride)), 2.0);
    }
    d /= (double) (steps + 1);
    g /= (double) steps;
    const double rmsA = directRms (x, s0, s0 + n);
    const double rmsB = directRms (x, e0, e0 + n);
    const double meanRms = (rmsA + rmsB) / 2.0 + 1e-9;
    const double norm = meanRms * meanRms + 1e-9;
    // The loop start against the frame that would have followed the loop's last one.
    const double junction = (0.7 * std::abs (at (b) - at (a)) + 0.3 * std::abs ((at (b - 1) - at (b - 2)) - (at (a + 1) - at (a)))) / meanRms;
    return 0.4 * d / norm + 0.18 * g / norm + 0.7 * std::abs (rmsA - rmsB) / meanRms + 0.2 * junction + 0.02 * std::abs (ratio - 1.0);
}

struct ScoreCase
{
    const char* name;
    int64_t sampleStart, loopStart, loopEnd, referenceLength;
};

const ScoreCase scoreCases[] = {
    { "whole periods, long windows (stride 4)", 0, 20000, 20000 + 300 * 100, 30000 },
    { "half a period off", 0, 20000, 20000 + 300 * 100 + 50, 30000 },
    { "window of 1023 points (stride 1)", 0, 20000, 24092, 4000 },
    { "window of 1024 points (stride 2)", 0, 20000, 24096, 4000 },
    { "shortest window, 64 frames", 0, 20000, 20200, 200 },
    { "loop shorter than its window", 0, 20000, 20040, 40 },
    { "window limited by the clip start", 19900, 20000, 40000, 20000 },
    { "ten times the reference", 0, 20000, 40000, 2000 },
    { "eleven times the reference", 0, 20000, 42000, 2000 },
    { "twelve times the reference", 0, 20000, 44000, 2000 },
    { "loop 10 frames after the clip start", 19990, 20000, 40000, 20000 },
    { "loop end at the last frame", 0, 50000, 100000, 50000 },
};

TEST (WaveformAutoLoopScoring, LoopScoreMatchesThePlainFormula)
{
    loop_test_signals::Tone tone;
    tone.periodFrames = 100.0;
    tone.partials = 4;
    tone.decayFrames = 200000.0;
    tone.noiseRms = 0.01;
    tone.frames = 100000;
    tone.seed = 4242;
    std::printf ("[ score ] noise seed %u\n", tone.seed);
    const auto x = loop_test_signals::render (tone);

    for (const auto& c : scoreCases)
    {
        SCOPED_TRACE (c.name);
        WaveformClipPoints clip;
        clip.sampleStart = c.sampleStart;
        clip.sampleEnd = (int64_t) x.size() - 1;
        const auto table = waveform_autoloop::buildEnergyTable (x, c.sampleStart, (int64_t) x.size());
        const double expected = plainLoopScore (x, c.sampleStart, c.loopStart, c.loopEnd, c.referenceLength);
        const double actual = waveform_autoloop::evaluateLoopCandidate (x, clip, table, c.loopStart, c.loopEnd, c.referenceLength);
        if (expected == cannotJudge)
            EXPECT_EQ (actual, cannotJudge);
        else
            EXPECT_NEAR (actual, expected, 1e-6 * std::max (1.0, expected));
    }
}

TEST (WaveformAutoLoopScoring, LoopScoreEdgeCases)
{
    const auto x = loop_test_signals::sine (100.0, 100000);
    const auto table = waveform_autoloop::buildEnergyTable (x, 0, 100000);
    WaveformClipPoints clip;
    clip.sampleEnd = 99999;

    const struct
    {
        const char* name;
        int64_t sampleStart, loopStart, loopEnd, referenceLength;
        bool judged;
    } cases[] = {
        { "10 x the reference is scored", 0, 20000, 40000, 2000, true },
        { "11 x the reference is scored", 0, 20000, 42000, 2000, true },
        { "12 x the reference is not", 0, 20000, 44000, 2000, false },
        { "windows of 10 frames are not", 19990, 20000, 40000, 20000, false },
        { "windows of 17 frames are", 19983, 20000, 40000, 20000, true },
        { "windows of 16 frames are not", 19984, 20000, 40000, 20000, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto clipHere = clip;
        clipHere.sampleStart = c.sampleStart;
        const auto tableHere = waveform_autoloop::buildEnergyTable (x, c.sampleStart, 100000);
        const double score = waveform_autoloop::evaluateLoopCandidate (x, clipHere, tableHere, c.loopStart, c.loopEnd, c.referenceLength);
        EXPECT_EQ (score < cannotJudge, c.judged) << score;
    }

    // A loop of whole periods of a pure tone scores almost nothing: the frame after the
    // loop is the loop's first frame, and only the slope term's second difference
    // remains (about 2 x (2 pi / 100)^2 of the amplitude against its RMS, x 0.3 x 0.2:
    // under 0.001). A loop one frame short of whole periods repeats nothing and keeps
    // the waveform's shape, but its seam is a frame out of phase: x[b] is one step of
    // the sine (2 pi / 100 of the amplitude at most) away from x[a], so it scores
    // higher. Half a period off, the waveform term dominates.
    const double whole = waveform_autoloop::evaluateLoopCandidate (x, clip, table, 20000, 50000, 30000);
    const double oneShort = waveform_autoloop::evaluateLoopCandidate (x, clip, table, 20000, 49999, 30000);
    const double off = waveform_autoloop::evaluateLoopCandidate (x, clip, table, 20000, 50050, 30000);
    EXPECT_LT (whole, 0.001);
    EXPECT_GT (oneShort, whole);
    EXPECT_GT (off, 1.0);

    // The score does not change with the gain: the same tone 30 dB quieter.
    std::vector<float> quiet (x);
    for (auto& v : quiet)
        v *= 0.031622776f;
    const auto quietTable = waveform_autoloop::buildEnergyTable (quiet, 0, 100000);
    for (const int64_t end : { 50000, 49999, 50050, 61234 })
        EXPECT_NEAR (waveform_autoloop::evaluateLoopCandidate (quiet, clip, quietTable, 20000, end, 30000),
                     waveform_autoloop::evaluateLoopCandidate (x, clip, table, 20000, end, 30000),
                     1e-4)
            << end;

    // A level step: the tone 1 dB quieter from frame 40000 on. A loop [20000, 50000)
    // compares windows of 2048 frames before 20000 (full level) and before 50000
    // (-1 dB, 0.891 of the level): the level term alone is 0.7 x 0.109 / 0.946, about
    // 0.08, and the waveform term adds 0.4 x 0.109^2 / 0.946^2, about 0.005.
    std::vector<float> stepped (x);
    for (size_t i = 40000; i < stepped.size(); ++i)
        stepped[i] *= 0.891251f;
    const auto steppedTable = waveform_autoloop::buildEnergyTable (stepped, 0, 100000);
    EXPECT_NEAR (waveform_autoloop::evaluateLoopCandidate (stepped, clip, steppedTable, 20000, 50000, 30000) - whole, 0.086, 0.006);

    // Silence: no level to compare against, only the length term remains.
    const std::vector<float> silence (100000, 0.0f);
    const auto silentTable = waveform_autoloop::buildEnergyTable (silence, 0, 100000);
    EXPECT_NEAR (waveform_autoloop::evaluateLoopCandidate (silence, clip, silentTable, 20000, 50000, 20000), 0.02 * 0.5, 1e-12);
}

TEST (WaveformAutoLoopScoring, SeamMismatchIsTheLevelMatchedJumpAtTheSeam)
{
    using waveform_autoloop::detail::evaluateSeamMismatch;
    using waveform_autoloop::detail::seamLevel;
    // A sine of period 32 (the 64 frames compared hold two whole periods) decaying by e
    // over 20000 frames: across 32000 frames (1000 periods) the level falls by e^1.6, and
    // the level at each side (the RMS of a window centred on it) falls by exactly as
    // much, so the whole-period loop continues the waveform.
    loop_test_signals::Tone tone;
    tone.periodFrames = 32.0;
    tone.decayFrames = 20000.0;
    tone.frames = 100000;
    const auto x = loop_test_signals::render (tone);
    const auto table = waveform_autoloop::buildEnergyTable (x, 0, 100000);
    const auto level = [&] (int64_t p)
    { return seamLevel (x, table, 0, p); };

    EXPECT_LT (evaluateSeamMismatch (x, 20000, 52000, level (20000), level (52000)), 1e-6);
    // One frame long: each frame after the end is 2 pi / 32 of the phase ahead of its
    // partner, a difference of 2 sin (pi / 32) times the amplitude, whose mean square
    // over whole periods against the mean square level is 4 sin^2 (pi / 32) (about 0.038).
    const double oneFrame = 4.0 * std::pow (std::sin (std::numbers::pi / 32.0), 2.0);
    EXPECT_NEAR (evaluateSeamMismatch (x, 20000, 52001, level (20000), level (52001)), oneFrame, 0.02 * oneFrame);
    // Half a period off: the waveform runs on upside down, a difference of twice the
    // signal, 4 against the level.
    EXPECT_NEAR (evaluateSeamMismatch (x, 20000, 52016, level (20000), level (52016)), 4.0, 0.02 * 4.0);
    // Certain to exceed the limit: gives up.
    EXPECT_EQ (evaluateSeamMismatch (x, 20000, 52016, level (20000), level (52016), 1.0), std::numeric_limits<double>::infinity());

    // Silence, or a stretch that reaches outside the data, cannot be judged.
    const std::vector<float> silence (100000, 0.0f);
    const auto silentTable = waveform_autoloop::buildEnergyTable (silence, 0, 100000);
    EXPECT_EQ (evaluateSeamMismatch (silence, 20000, 50000, seamLevel (silence, silentTable, 0, 20000), seamLevel (silence, silentTable, 0, 50000)),
               cannotJudge);
    EXPECT_EQ (evaluateSeamMismatch (x, 10, 50000, level (10), level (50000)), cannotJudge);
    EXPECT_EQ (evaluateSeamMismatch (x, 20000, 99990, level (20000), level (99990)), cannotJudge);
}

TEST (WaveformAutoLoopScoring, CutoffGivesUpOnlyOnPairsThatCannotRankAboveTheLimit)
{
    loop_test_signals::Tone tone;
    tone.periodFrames = 123.4;
    tone.partials = 3;
    tone.noiseRms = 0.02;
    tone.frames = 60000;
    tone.seed = 777;
    std::printf ("[ cutoff ] noise seed %u, pair seed 99\n", tone.seed);
    const auto x = loop_test_signals::render (tone);
    const auto table = waveform_autoloop::buildEnergyTable (x, 0, 60000);
    WaveformClipPoints clip;
    clip.sampleEnd = 59999;

    std::mt19937 rng (99);
    std::uniform_int_distribution<int64_t> startDist (100, 20000);
    std::uniform_int_distribution<int64_t> lengthDist (20, 30000);
    int gaveUp = 0;
    for (int i = 0; i < 500; ++i)
    {
        const auto a = startDist (rng);
        const auto b = a + lengthDist (rng);
        const double exact = waveform_autoloop::evaluateLoopCandidate (x, clip, table, a, b, 15000);
        for (const double limit : { 0.05, 0.3, 1.0, 5.0 })
        {
            waveform_autoloop::detail::LoopScoreCutoff cutoff;
            cutoff.penalty = 0.01;
            cutoff.rankOffset = -0.02;
            cutoff.rankLimit = limit;
            const double pruned = waveform_autoloop::detail::evaluateLoopCandidate (x, clip, table, a, b, 15000, cutoff);
            if (std::isinf (pruned))
            {
                ++gaveUp;
                EXPECT_GT ((exact + cutoff.penalty) + cutoff.rankOffset, limit) << a << ".." << b;
            }
            else
            {
                EXPECT_EQ (pruned, exact) << a << ".." << b; // bit for bit
            }
        }
    }
    EXPECT_GT (gaveUp, 0);
}

TEST (WaveformAutoLoopScoring, EnergyTableHoldsPrefixSums)
{
    const std::vector<float> x { 1.0f, -2.0f, 3.0f, 0.5f };
    EXPECT_EQ (waveform_autoloop::buildEnergyTable (x, 0, 4), (std::vector<double> { 0.0, 1.0, 5.0, 14.0, 14.25 }));
    EXPECT_EQ (waveform_autoloop::buildEnergyTable (x, 1, 3), (std::vector<double> { 0.0, 4.0, 13.0 }));
    EXPECT_EQ (waveform_autoloop::buildEnergyTable (x, 2, 6), (std::vector<double> { 0.0, 9.0, 9.25, 9.25, 9.25 }));
    EXPECT_EQ (waveform_autoloop::buildEnergyTable (x, 3, 3), (std::vector<double> { 0.0 }));
}

TEST (WaveformAutoLoopScoring, PatternPenalty)
{
    // A carrier of 20 frames under a level bump that repeats every `period` frames:
    // a loop of three bumps consists of three identical parts.
    const auto bumps = [] (int64_t period, int64_t frames)
    {
        std::vector<float> x ((size_t) frames);
        for (int64_t i = 0; i < frames; ++i)
        {
            const double bump = 0.5 - 0.45 * std::cos (2.0 * std::numbers::pi * (double) i / (double) period);
            x[(size_t) i] = (float) (bump * std::sin (2.0 * std::numbers::pi * (double) i / 20.0));
        }
        return x;
    };
    const auto shortBumps = bumps (300, 5000);
    const auto longBumps = bumps (4096, 40000);
    const auto steady = loop_test_signals::sine (64.0, 40000);

    const auto loop = [] (int64_t start, int64_t length)
    { return WaveformAutoLoopCandidate { 0.0, start, start + length, 0, corvane::CrossfadeCurve::sCurve }; };

    const struct
    {
        const char* name;
        const std::vector<float>* samples;
        WaveformAutoLoopCandidate loop;
        double low, high; // expected range, inclusive
    } cases[] = {
        { "511 frames: exactly 0.6", &steady, loop (1000, 511), 0.6, 0.6 },
        // Three identical parts of 300 frames: 0.04 x 0 + 0.03 x 1 = 0.03, and no
        // envelope stage below 1024 frames despite the three bumps.
        { "900 frames of three bumps: repetition only", &shortBumps, loop (1000, 900), 0.03, 0.03 },
        { "600 frames of two bumps: two identical halves", &shortBumps, loop (1000, 600), 0.0, 1e-6 },
        // The same three bumps over 12288 frames: the odd bump count adds at least 0.46.
        { "three bumps over 12288 frames", &longBumps, loop (4096, 12288), 0.03 + 0.46, 1.0 },
        { "a steady tone of whole periods", &steady, loop (1024, 64 * 300), 0.0, 0.001 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double p = waveform_autoloop::evaluateLoopPatternPenalty (*c.samples, c.loop);
        EXPECT_GE (p, c.low - 1e-9);
        EXPECT_LE (p, c.high + 1e-9);
    }
}

TEST (WaveformAutoLoopScoring, PatternPenaltyFromTheEnergyTableMatchesTheDirectOne)
{
    loop_test_signals::Tone tone;
    tone.periodFrames = 48000.0 / 146.83;
    tone.partials = 5;
    tone.decayFrames = 60000.0;
    tone.noiseRms = 0.002;
    tone.frames = 200000;
    tone.seed = 5150;
    std::printf ("[ pattern ] noise seed %u\n", tone.seed);
    const auto x = loop_test_signals::render (tone);

    const struct
    {
        int64_t tableFirst, start, length;
    } cases[] = {
        { 0, 1000, 600 },
        { 0, 1000, 5000 },
        { 0, 30000, 150000 },
        { 20000, 20000, 100000 },
        { 50000, 20000, 100000 }, // the loop starts before the table: direct levels there
        { 0, 190000, 20000 },     // the loop runs past the data
    };
    for (const auto& c : cases)
    {
        const auto table = waveform_autoloop::buildEnergyTable (x, c.tableFirst, (int64_t) x.size());
        const WaveformAutoLoopCandidate loop { 0.0, c.start, c.start + c.length, 0, corvane::CrossfadeCurve::sCurve };
        EXPECT_NEAR (waveform_autoloop::detail::evaluateLoopPatternPenalty (x, loop, table, c.tableFirst),
                     waveform_autoloop::evaluateLoopPatternPenalty (x, loop),
                     1e-9)
            << c.start << " + " << c.length;
    }
}

TEST (WaveformAutoLoopScoring, EnvelopeSimilarityAndBins)
{
    const auto x = loop_test_signals::sine (100.0, 10000);

    const struct
    {
        const char* name;
        int64_t a, b, n;
        bool judged;
        double expected;
    } similarity[] = {
        { "identical segments", 1000, 3000, 1000, true, 0.0 },
        { "256 frames", 1000, 3000, 256, true, 0.0 },
        { "255 frames", 1000, 3000, 255, false, 0.0 },
        { "negative start", -100, 3000, 1000, false, 0.0 },
        { "past the end", 1000, 9500, 1000, false, 0.0 },
        { "ending at the last frame", 1000, 9000, 1000, true, 0.0 },
    };
    for (const auto& c : similarity)
    {
        SCOPED_TRACE (c.name);
        const double v = waveform_autoloop::evaluateEnvelopeSegmentSimilarity (x, c.a, c.b, c.n);
        if (c.judged)
            EXPECT_NEAR (v, c.expected, 1e-6);
        else
            EXPECT_EQ (v, cannotJudge);
    }
    EXPECT_EQ (waveform_autoloop::evaluateEnvelopeSegmentSimilarity ({}, 0, 0, 1000), cannotJudge);

    // A rising level against a falling one: clearly dissimilar.
    std::vector<float> ramps (4000);
    for (size_t i = 0; i < 2000; ++i)
    {
        const float carrier = (i % 2 == 0) ? 1.0f : -1.0f;
        ramps[i] = carrier * (float) i / 2000.0f;
        ramps[i + 2000] = carrier * (float) (2000 - i) / 2000.0f;
    }
    EXPECT_GT (waveform_autoloop::evaluateEnvelopeSegmentSimilarity (ramps, 0, 2000, 2000), 0.5);

    // Bins: four blocks of 25 frames at levels 0.1, 0.2, 0.3 and 0.4.
    std::vector<float> blocks (100);
    for (size_t i = 0; i < 100; ++i)
        blocks[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 0.1f * (float) (i / 25 + 1);

    const struct
    {
        const char* name;
        const std::vector<float>* samples;
        int64_t start, length;
        int maxBins;
        int expectedCount;
    } binCases[] = {
        { "1000 frames, at most 96: 5 bins", &x, 0, 1000, 96, 5 },
        { "100 frames: 4 bins", &blocks, 0, 100, 96, 4 },
        { "9600 frames: 50 bins", &x, 0, 9600, 96, 50 },
        { "capped by the maximum", &x, 0, 9600, 32, 32 },
        { "no frames", &x, 0, 0, 96, 0 },
        { "no samples", nullptr, 0, 1000, 96, 0 },
    };
    const std::vector<float> none;
    for (const auto& c : binCases)
    {
        SCOPED_TRACE (c.name);
        const auto bins = waveform_autoloop::buildLoopEnvelopeBins (c.samples != nullptr ? *c.samples : none, c.start, c.length, c.maxBins);
        EXPECT_EQ (bins.size(), c.expectedCount);
    }

    const auto levels = waveform_autoloop::buildLoopEnvelopeBins (blocks, 0, 100, 96);
    ASSERT_EQ (levels.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (levels[i], 0.1 * (i + 1), 1e-6);

    // Bins past the data are silent; a bin keeps at least one frame.
    const auto tail = waveform_autoloop::buildLoopEnvelopeBins (blocks, 90, 40, 96);
    ASSERT_EQ (tail.size(), 4);
    EXPECT_NEAR (tail[0], 0.4, 1e-6);
    EXPECT_EQ (tail[3], 0.0);
}
} // namespace
