#include "LoopSpliceError.h"
#include "LoopTestSignals.h"

#include "model/WaveformProcessingWorker.h"
#include "loopsearch/WaveformExactAutoLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace
{
using waveform_exact_autoloop::computeAutoLoopWaveformExact;
using waveform_exact_autoloop::computeOptimizedCrossfadeForCurrentLoop;

WaveformClipPoints wholeClip (const std::vector<float>& x)
{
    WaveformClipPoints clip;
    clip.sampleEnd = (int64_t) x.size() - 1;
    return clip;
}

std::vector<float> toneAt (double rate, double hz, int partials, double seconds, uint32_t seed, double noise = 0.0)
{
    loop_test_signals::Tone t;
    t.periodFrames = rate / hz;
    t.partials = partials;
    t.frames = (int64_t) (seconds * rate);
    t.noiseRms = noise;
    t.seed = seed;
    return loop_test_signals::render (t);
}

TEST (WaveformExactAutoLoop, A440At44100GivesThirtyPeriodsOf3007Frames)
{
    // 440 Hz at 44100 Hz: a period of 44100 / 440 = 100.227 frames; 30 periods are
    // 3006.8 frames, from one rising crossing to the one 30 periods on, which rounds to
    // 3007. The loop end is inclusive: start + 3006.
    const auto x = toneAt (44100.0, 440.0, 1, 2.0, 1);
    const auto clip = wholeClip (x);
    for (const int root : { 69, -1 }) // from the pitch, and measured
    {
        SCOPED_TRACE (root);
        const auto r = computeAutoLoopWaveformExact (x, clip, 44100, 25.0, 90.0, root, 0, 0, {});
        ASSERT_TRUE (r.success);
        EXPECT_FALSE (r.cancelled);
        EXPECT_EQ (r.loopEnd - r.loopStart + 1, 3007);
        // The first rising crossing at or after 25 % of the sample (frame 22050).
        EXPECT_GE (r.loopStart, 22050);
        EXPECT_LE (r.loopStart, 22050 + 101);
        EXPECT_LE (std::abs (x[(size_t) r.loopStart]), 0.5 * std::sin (2.0 * std::numbers::pi / 100.227) + 1e-6);
        EXPECT_EQ (r.crossfadeLength, 100);
        EXPECT_EQ (r.curve, corvane::CrossfadeCurve::sCurve);
        EXPECT_FALSE (r.hasHiCut);
    }
    EXPECT_NEAR (waveform_exact_autoloop::pitchPeriodFrames (44100, 69, 0, 0), 100.227, 0.001);
    EXPECT_NEAR (waveform_exact_autoloop::measurePeriodFrames (x, 22050, (int64_t) x.size(), 44100), 100.227, 0.05);
}

TEST (WaveformExactAutoLoop, LoopsHoldWholePeriodsOnPureAndHarmonicTones)
{
    const struct
    {
        const char* name;
        double rate;
        double hz;
        int partials;
        int root, tune, cents; // the region's pitch; root -1: none
        double noise;
    } cases[] = {
        { "pure 261.63 Hz at 44.1 kHz, pitch", 44100.0, 261.63, 1, 60, 0, 0, 0.0 },
        { "pure 261.63 Hz at 44.1 kHz, measured", 44100.0, 261.63, 1, -1, 0, 0, 0.0 },
        { "pure 97.99 Hz at 48 kHz, pitch", 48000.0, 97.99, 1, 43, 0, 0, 0.0 },
        { "pure 1046.5 Hz at 48 kHz, measured", 48000.0, 1046.5, 1, -1, 0, 0, 0.0 },
        { "harmonic 196 Hz at 48 kHz, pitch", 48000.0, 196.0, 6, 55, 0, 0, 0.003 },
        { "harmonic 196 Hz at 48 kHz, measured", 48000.0, 196.0, 6, -1, 0, 0, 0.003 },
        { "harmonic 110 Hz at 44.1 kHz, pitch", 44100.0, 110.0, 8, 45, 0, 0, 0.003 },
        { "harmonic 110 Hz at 44.1 kHz, measured", 44100.0, 110.0, 8, -1, 0, 0, 0.003 },
        // A region tuned 12 cents flat of its tone: 30 periods of the pitch miss the
        // tone's by 0.2 of a period, and the crossing found is the tone's own.
        { "harmonic 440 Hz at 48 kHz, pitch 12 cents off", 48000.0, 440.0 * std::pow (2.0, 12.0 / 1200.0), 5, 69, 0, 0, 0.003 },
        // Root 57 tuned +12 semitones names A4 too.
        { "harmonic 440 Hz at 44.1 kHz, root 57 tune +12", 44100.0, 440.0, 5, 57, 12, 0, 0.003 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto x = toneAt (c.rate, c.hz, c.partials, 1.5, 7, c.noise);
        const auto clip = wholeClip (x);
        const auto r = computeAutoLoopWaveformExact (x, clip, (int) c.rate, 40.0, 100.0, c.root, c.tune, c.cents, {});
        ASSERT_TRUE (r.success);
        const auto length = r.loopEnd - r.loopStart + 1;
        const double period = c.rate / c.hz;
        const double periods = (double) length / period;
        const double splice = loop_splice_error::relativeSpliceError (x, r.loopStart, r.loopEnd + 1);
        std::printf ("[ exact ] %s: loop %lld..%lld, %lld frames = %.4f periods, splice %.4f\n",
                     c.name,
                     (long long) r.loopStart,
                     (long long) r.loopEnd,
                     (long long) length,
                     periods,
                     splice);
        EXPECT_NEAR ((double) length, 30.0 * period, 1.0);
        EXPECT_LT (splice, loop_splice_error::spliceBound);
    }
}

TEST (WaveformExactAutoLoop, AMeasuredPeriodFarFromThePitchReplacesIt)
{
    // A tone of period 150 frames on a region whose pitch says 100 frames (480 Hz at
    // 48 kHz is not a note; 44100 Hz and A4 gives 100.227): the measured period differs
    // by 50 %, more than 35 %, and wins: 30 x 150 = 4500 frames.
    const auto x = loop_test_signals::sine (150.0, 48000);
    const auto r = computeAutoLoopWaveformExact (x, wholeClip (x), 44100, 10.0, 100.0, 69, 0, 0, {});
    ASSERT_TRUE (r.success);
    EXPECT_NEAR ((double) (r.loopEnd - r.loopStart + 1), 4500.0, 1.0);

    // Within 35 % the pitch holds: a tone of period 110 against 100.227 (9.7 % off)
    // takes the crossing nearest to 30 pitch periods (3006.8), which for crossings 110
    // apart is 27 periods, 2970 frames.
    const auto y = loop_test_signals::sine (110.0, 48000);
    const auto s = computeAutoLoopWaveformExact (y, wholeClip (y), 44100, 10.0, 100.0, 69, 0, 0, {});
    ASSERT_TRUE (s.success);
    EXPECT_NEAR ((double) (s.loopEnd - s.loopStart + 1), 2970.0, 1.0);
}

TEST (WaveformExactAutoLoop, WithoutPitchOrMeasurementTheCrossingIntervalsDecide)
{
    // 1000 frames of a 20-frame sine: too short to measure (under 1024 frames after the
    // start), no pitch: the loop spans 30 crossing intervals, 600 frames.
    const auto x = loop_test_signals::sine (20.0, 1000);
    EXPECT_EQ (waveform_exact_autoloop::measurePeriodFrames (x, 0, 1000, 48000), 0.0);
    const auto r = computeAutoLoopWaveformExact (x, wholeClip (x), 48000, 0.0, 100.0, -1, 0, 0, {});
    ASSERT_TRUE (r.success);
    EXPECT_EQ (r.loopEnd - r.loopStart + 1, 600);
    EXPECT_EQ (r.loopStart, 0);       // the sine rises from exactly 0 at frame 0
    EXPECT_EQ (r.crossfadeLength, 0); // nothing before the loop to blend in

    // Root 128 is no pitch either.
    EXPECT_EQ (waveform_exact_autoloop::pitchPeriodFrames (48000, 128, 0, 0), 0.0);
    EXPECT_EQ (waveform_exact_autoloop::pitchPeriodFrames (48000, 11, 0, 0), 0.0);
    EXPECT_EQ (waveform_exact_autoloop::pitchPeriodFrames (0, 69, 0, 0), 0.0);
}

TEST (WaveformExactAutoLoop, FailuresAndTheSearchEnd)
{
    const auto x = toneAt (48000.0, 220.0, 3, 2.0, 3);
    const auto clip = wholeClip (x);

    // A start of 150 % is 100 %: nothing after it.
    EXPECT_EQ (computeAutoLoopWaveformExact (x, clip, 48000, 150.0, 100.0, 57, 0, 0, {}), WaveformAutoLoopOperationResult::failure());
    EXPECT_EQ (computeAutoLoopWaveformExact ({}, {}, 48000, 0.0, 100.0, 57, 0, 0, {}), WaveformAutoLoopOperationResult::failure());
    // Silence has no crossings.
    const std::vector<float> silence (48000, 0.0f);
    EXPECT_EQ (computeAutoLoopWaveformExact (silence, wholeClip (silence), 48000, 0.0, 100.0, 57, 0, 0, {}),
               WaveformAutoLoopOperationResult::failure());

    // The search end bounds the loop: 30 periods of 220 Hz are 6545 frames; from 50 %
    // (frame 48000) they need an end of at least 54545 / 95999 = 56.9 %.
    EXPECT_FALSE (computeAutoLoopWaveformExact (x, clip, 48000, 50.0, 56.0, 57, 0, 0, {}).success);
    const auto r = computeAutoLoopWaveformExact (x, clip, 48000, 50.0, 58.0, 57, 0, 0, {});
    ASSERT_TRUE (r.success);
    EXPECT_LE (r.loopEnd, std::llround (0.58 * 95999.0));
    // An end before the start counts as start + 1 %: too short for 30 periods.
    EXPECT_FALSE (computeAutoLoopWaveformExact (x, clip, 48000, 50.0, 10.0, 57, 0, 0, {}).success);
}

// A sine of exactly 100 frames a period whose rising zero crossings lie a quarter of a
// frame after every multiple of 100: the crossing between frames 100k and 100k + 1
// rounds to frame 100k, and no crossing lies near a rounding tie.
std::vector<float> quarterShiftedSine (int64_t frames)
{
    std::vector<float> x ((size_t) frames);
    for (int64_t i = 0; i < frames; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * ((double) i - 0.25) / 100.0));
    return x;
}

TEST (WaveformExactAutoLoop, ThePercentagesAreOfTheClipAndTheLoopStaysInsideIt)
{
    // 48000 frames; no pitch, so the period is measured: 100 frames, 30 periods 3000.
    // The start position is sampleStart + round (percent x (sampleEnd - sampleStart));
    // the loop starts at the first multiple of 100 at or after it.
    const auto x = quarterShiftedSine (48000);
    const struct
    {
        const char* name;
        int64_t sampleStart, sampleEnd;
        double start, end;
        int64_t loopStart, crossfade;
    } cases[] = {
        // 0.25 x 47999 = 11999.75: position 12000.
        { "whole sample, 25..90 %", 0, 47999, 25.0, 90.0, 12000, 100 },
        // 20000 + 0.25 x 10000 = 22500; the range ends at 20000 + 9000.
        { "trimmed 20000..30000, 25..90 %", 20000, 30000, 25.0, 90.0, 22500, 100 },
        // At the clip's start: no room before the loop for a crossfade.
        { "trimmed 20000..30000, 0..100 %", 20000, 30000, 0.0, 100.0, 20000, 0 },
        // 10150 + 15000 = 25150: the next crossing is at 25200.
        { "trimmed 10150..40150, 50..100 %", 10150, 40150, 50.0, 100.0, 25200, 100 },
        // 5000 + round (0.1 x 42999 = 4299.9) = 9300.
        { "trimmed 5000..47999, 10..100 %", 5000, 47999, 10.0, 100.0, 9300, 100 },
        // 0 + round (0.5 x 12000) = 6000: the clip's end bounds the loop, not the sample's.
        { "trimmed 0..12000, 50..100 %", 0, 12000, 50.0, 100.0, 6000, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformClipPoints clip;
        clip.sampleStart = c.sampleStart;
        clip.sampleEnd = c.sampleEnd;
        const auto r = computeAutoLoopWaveformExact (x, clip, 48000, c.start, c.end, -1, 0, 0, {});
        ASSERT_TRUE (r.success);
        EXPECT_EQ (r.loopStart, c.loopStart);
        EXPECT_EQ (r.loopEnd, c.loopStart + 2999); // 30 periods, inclusive end
        EXPECT_EQ (r.crossfadeLength, c.crossfade);
        EXPECT_GE (r.loopStart, c.sampleStart);
        EXPECT_LE (r.loopEnd, c.sampleEnd);
    }
}

TEST (WaveformExactAutoLoop, AClipWithoutRoomForThirtyPeriodsOrEvenOneFails)
{
    // The whole sample has room to spare; the clip does not. A failure, never a loop
    // squeezed into the clip.
    const auto x = quarterShiftedSine (48000);
    const struct
    {
        const char* name;
        int64_t sampleStart, sampleEnd;
        double start, end;
    } cases[] = {
        // 20500..21800: 1300 frames, 13 periods.
        { "2000-frame clip, 25..90 %", 20000, 22000, 25.0, 90.0 },
        // 20000..20080 holds a single rising crossing: not even one period.
        { "80-frame clip", 20000, 20080, 0.0, 100.0 },
        { "80-frame clip from its middle", 20000, 20080, 50.0, 100.0 },
        // One frame.
        { "one-frame clip", 30000, 30000, 0.0, 100.0 },
        // 47900..47999 at the sample's end.
        { "last 100 frames", 47900, 47999, 0.0, 100.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformClipPoints clip;
        clip.sampleStart = c.sampleStart;
        clip.sampleEnd = c.sampleEnd;
        for (const int root : { -1, 69 })
            EXPECT_EQ (computeAutoLoopWaveformExact (x, clip, 48000, c.start, c.end, root, 0, 0, {}),
                       WaveformAutoLoopOperationResult::failure())
                << root;
    }
}

TEST (WaveformExactAutoLoop, TheCrossfadeFitsBeforeTheLoopUpTo100Frames)
{
    const auto x = toneAt (48000.0, 220.0, 1, 1.0, 5);
    auto clip = wholeClip (x);
    const auto r = computeAutoLoopWaveformExact (x, clip, 48000, 50.0, 100.0, 57, 0, 0, {});
    ASSERT_TRUE (r.success);

    // The percentages are of the clip: each start below is the position a few frames
    // before the same crossing (a period is 218 frames), so the loop stays where it was.
    const auto percentFor = [&] (int64_t position)
    { return 100.0 * (double) (position - clip.sampleStart) / (double) (clip.sampleEnd - clip.sampleStart); };
    clip.sampleStart = r.loopStart - 40;
    const auto near = computeAutoLoopWaveformExact (x, clip, 48000, percentFor (r.loopStart - 5), 100.0, 57, 0, 0, {});
    EXPECT_EQ (near.loopStart, r.loopStart);
    EXPECT_EQ (near.crossfadeLength, 40);
    clip.sampleStart = r.loopStart - 1000;
    const auto far = computeAutoLoopWaveformExact (x, clip, 48000, percentFor (r.loopStart - 5), 100.0, 57, 0, 0, {});
    EXPECT_EQ (far.loopStart, r.loopStart);
    EXPECT_EQ (far.crossfadeLength, 100);
}

TEST (WaveformExactAutoLoop, ProgressAndCancelling)
{
    const auto x = toneAt (48000.0, 220.0, 1, 1.0, 5);
    std::vector<double> reports;
    const auto r = computeAutoLoopWaveformExact (x, wholeClip (x), 48000, 20.0, 100.0, 57, 0, 0, [&] (double p)
                                                 {
        reports.push_back (p);
        return true; });
    ASSERT_TRUE (r.success);
    EXPECT_EQ (reports, (std::vector<double> { 0.1, 1.0 }));

    const auto cancelled = computeAutoLoopWaveformExact (x, wholeClip (x), 48000, 20.0, 100.0, 57, 0, 0, [] (double)
                                                         { return false; });
    EXPECT_EQ (cancelled, WaveformAutoLoopOperationResult::cancelledResult());
}

TEST (WaveformExactAutoLoop, ALoopInANoteLiesWhereTheNoteSounds)
{
    // The held note (sustain 0.05..2.05 s, release to 2.55 s, then -1 LSB): a start in
    // the sustain keeps the loop there; a range from the release's start on keeps it in
    // the release's first 30 dB, not the near-silence after it.
    const auto note = loop_test_signals::heldNote (-6.0, 71);
    const auto clip = wholeClip (note.samples);
    const auto last = (double) note.samples.size() - 1.0;
    const auto sustain = computeAutoLoopWaveformExact (note.samples, clip, 48000, 100.0 * 48000.0 / last, 100.0, 57, 0, 0, {});
    ASSERT_TRUE (sustain.success);
    EXPECT_GE (sustain.loopStart, 48000);
    EXPECT_LT (sustain.loopEnd, note.loopZoneEnd);
    EXPECT_LT (loop_splice_error::relativeSpliceError (note.samples, sustain.loopStart, sustain.loopEnd + 1), loop_splice_error::spliceBound);

    const auto release = computeAutoLoopWaveformExact (note.samples, clip, 48000, 100.0 * (double) note.loopZoneEnd / last, 100.0, 57, 0, 0, {});
    ASSERT_TRUE (release.success);
    EXPECT_GE (release.loopStart, note.loopZoneEnd);
    EXPECT_LT (release.loopEnd, note.loopZoneEnd + 12000 + 2048); // 30 dB into the 60 dB release
}

TEST (WaveformExactAutoLoop, OptimisedCrossfadeKeepsTheLoopAndReturnsItsInclusiveEnd)
{
    const auto x = toneAt (48000.0, 200.0, 4, 1.0, 9, 0.002);
    auto clip = wholeClip (x);
    clip.loopStart = 1000;
    clip.loopEnd = 4999;
    clip.crossfadeLength = 300;
    const auto r = computeOptimizedCrossfadeForCurrentLoop (x, clip);
    ASSERT_TRUE (r.success);
    EXPECT_EQ (r.loopStart, 1000);
    EXPECT_EQ (r.loopEnd, 4999);
    EXPECT_GE (r.crossfadeLength, 0);
    EXPECT_LE (r.crossfadeLength, 1000); // room before the loop
    EXPECT_FALSE (r.hasHiCut);

    auto noLoop = clip;
    noLoop.loopStart = -1;
    noLoop.loopEnd = -1;
    EXPECT_EQ (computeOptimizedCrossfadeForCurrentLoop (x, noLoop), WaveformAutoLoopOperationResult::failure());
    auto backwards = clip;
    backwards.loopEnd = 900;
    EXPECT_EQ (computeOptimizedCrossfadeForCurrentLoop (x, backwards), WaveformAutoLoopOperationResult::failure());
    EXPECT_EQ (computeOptimizedCrossfadeForCurrentLoop ({}, clip), WaveformAutoLoopOperationResult::failure());

    // A loop from the sample start has no room for a crossfade.
    auto atStart = clip;
    atStart.loopStart = 0;
    const auto none = computeOptimizedCrossfadeForCurrentLoop (x, atStart);
    EXPECT_TRUE (none.success);
    EXPECT_EQ (none.crossfadeLength, 0);
}

TEST (WaveformExactAutoLoop, RunsOnTheSampleModelsAnalysisChannel)
{
    const auto x = toneAt (44100.0, 440.0, 1, 1.0, 1);
    WaveformProcessingWorker worker;
    ASSERT_TRUE (worker.loadFromChannelSamples ({ x }, 44100));
    const auto r = computeAutoLoopWaveformExact (worker, 25.0, 100.0, 69, 0, 0, {});
    ASSERT_TRUE (r.success);
    EXPECT_EQ (r.loopEnd - r.loopStart + 1, 3007);
    const auto before = worker.clipPoints;
    worker.clipPoints.loopStart = 1000;
    worker.clipPoints.loopEnd = 4999;
    const auto c = computeOptimizedCrossfadeForCurrentLoop (worker);
    EXPECT_TRUE (c.success);
    EXPECT_EQ (c.loopEnd, 4999);

    WaveformProcessingWorker empty;
    EXPECT_FALSE (computeAutoLoopWaveformExact (empty, 25.0, 100.0, 69, 0, 0, {}).success);
    EXPECT_FALSE (computeOptimizedCrossfadeForCurrentLoop (empty).success);
    (void) before;
}
} // namespace
