#include "audio/SampleAudioSource.h"
#include "audio/SampleAudioSourcePlaybackConfig.h"
#include "audio/SampleWindowedSincReader.h"
#include "audio/SampleAudioSourceTestSupport.h"
#include "support/AudioThreadAllocationCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using namespace sample_audio_source_test;
using corvane::LoopMode;

// Both rates 48 kHz: step 1, and the click ramp is 10 ms = 480 frames.
constexpr double rate48k = 48000.0;
constexpr int ramp48k = 480;

void prepare (SampleAudioSource& source, double deviceRate, const std::vector<float>& mono, int dataRate)
{
    source.prepareToPlay (256, deviceRate);
    source.setSamples ({ mono }, dataRate);
}

//==============================================================================
// Requests made before one block are applied in the order they were made.

TEST (SampleAudioSourceRequests, StartThenSeekStartsAndThenSeeksWithRamps)
{
    SampleAudioSource source;
    prepare (source, rate48k, rampSample (4000), 48000);
    source.requestStart (false);
    source.requestSeek (1000);

    const auto out = render (source, 1200).left;

    // Start at frame 0 at full level, then the seek ramps down over 480 frames: frame j
    // (j < 480) is x[j] x (1 - j/480). After frame 479 the gain is 0 and the playhead
    // jumps to 1000; the ramp back up gives frame 480 + k the value (1000 + k) x k/480,
    // and from frame 960 on the playhead plays 1480, 1481, ... at full level.
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_NEAR (out[240], 240.0f * 0.5f, 0.01f);
    EXPECT_NEAR (out[479], 479.0f / 480.0f, 0.01f);
    EXPECT_EQ (out[480], 0.0f);
    EXPECT_NEAR (out[720], 1240.0f * 0.5f, 0.05f);
    for (int k = 0; k < 200; ++k)
        ASSERT_EQ (out[(size_t) (2 * ramp48k + k)], (float) (1000 + ramp48k + k)) << "frame " << 2 * ramp48k + k;
}

TEST (SampleAudioSourceRequests, SeekThenStartBeginsAtTheStartFrame)
{
    SampleAudioSource source;
    prepare (source, rate48k, rampSample (4000), 48000);
    source.setPlaybackConfig (plainWindow (0, 4000), true, 500);
    source.requestSeek (1000);
    source.requestStart (false);

    // The seek applies first; the start then places the playhead on the start frame at
    // full level and drops the pending seek: 500, 501, ... with no ramp.
    const auto out = render (source, 1500).left;
    for (int k = 0; k < 1500; ++k)
        ASSERT_EQ (out[(size_t) k], (float) (500 + k)) << "frame " << k;
}

TEST (SampleAudioSourceRequests, OfTwoConfigurationsOnlyTheNewerApplies)
{
    SampleAudioSource source;
    prepare (source, rate48k, rampSample (4000), 48000);
    source.setPlaybackConfig (loopedWindow (0, 2000, 200, 300, LoopMode::forward), true, 100);
    source.setPlaybackConfig (plainWindow (1000, 3000), true, 1500);
    source.requestStart (false);

    const auto out = render (source, 1600).left;
    const auto state = source.getPlayState();
    EXPECT_EQ (state.windowStart, 1000);
    EXPECT_EQ (state.windowEnd, 3000);
    EXPECT_FALSE (state.loopEnabled);

    // 1500 ... 2999, then the window ends: silence and no longer playing.
    for (int k = 0; k < 1500; ++k)
        ASSERT_EQ (out[(size_t) k], (float) (1500 + k)) << "frame " << k;
    for (int k = 1500; k < 1600; ++k)
        ASSERT_EQ (out[(size_t) k], 0.0f);
    EXPECT_FALSE (source.isPlaying());
}

TEST (SampleAudioSourceRequests, DataAfterConfigurationGivesTheNeutralState)
{
    SampleAudioSource source;
    prepare (source, rate48k, rampSample (4000), 48000);
    render (source, 32);

    auto config = loopedWindow (1000, 2000, 1200, 1300, LoopMode::alternating, 50);
    config.fadeInLength = 100;
    config.fadeOutLength = 100;
    config.hiCutStartHz = 500;
    source.setPlaybackConfig (config, true, 1500);

    std::vector<float> second (3000);
    for (int i = 0; i < 3000; ++i)
        second[(size_t) i] = 10000.0f + (float) i;
    source.setSamples ({ second }, 48000);
    source.requestStart (false);

    const auto out = render (source, 3000).left;
    const auto state = source.getPlayState();
    EXPECT_EQ (state.windowStart, 0);
    EXPECT_EQ (state.windowEnd, 3000);
    EXPECT_FALSE (state.loopEnabled);
    EXPECT_EQ (state.crossfadeLength, 0);
    EXPECT_EQ (state.fadeInLength, 0);
    EXPECT_EQ (state.fadeOutLength, 0);

    // The whole new sample from its first frame, no fades, no loop.
    for (int k = 0; k < 3000; ++k)
        ASSERT_EQ (out[(size_t) k], 10000.0f + (float) k) << "frame " << k;
}

//==============================================================================

TEST (SampleAudioSourcePlayback, RampPlaysBitExactAfterTheFadeInAndStopsAtTheWindowEnd)
{
    struct Case
    {
        double rate;
        int rampFrames; // 10 ms, rounded
    };
    for (const Case c : { Case { 44100.0, 441 }, Case { 48000.0, 480 }, Case { 96000.0, 960 } })
    {
        SCOPED_TRACE (c.rate);
        const auto x = rampSample (3000, 1.0f / 4096.0f);
        SampleAudioSource source;
        prepare (source, c.rate, x, (int) c.rate);
        source.requestStart (true);

        const auto out = render (source, 3100, 256);
        EXPECT_EQ (source.getPlayState().rampFrames, c.rampFrames);

        // First frame at gain 0, frame k of the ramp at k / rampFrames, full level from
        // frame rampFrames on: the sample itself, bit for bit, on both channels.
        EXPECT_EQ (out.left[0], 0.0f);
        EXPECT_NEAR (out.left[(size_t) c.rampFrames / 2], x[(size_t) c.rampFrames / 2] * 0.5f, 1.0e-4f);
        for (int k = c.rampFrames; k < 3000; ++k)
        {
            ASSERT_EQ (out.left[(size_t) k], x[(size_t) k]) << "frame " << k;
            ASSERT_EQ (out.right[(size_t) k], x[(size_t) k]) << "frame " << k;
        }

        // Past the window end: silence, stopped, playhead at the end (fraction 1).
        for (int k = 3000; k < 3100; ++k)
            ASSERT_EQ (out.left[(size_t) k], 0.0f);
        EXPECT_FALSE (source.isPlaying());
        EXPECT_EQ (source.getPlayheadFraction(), 1.0);
    }
}

TEST (SampleAudioSourcePlayback, StartWithoutFadeInBeginsAtFullLevel)
{
    SampleAudioSource source;
    prepare (source, rate48k, std::vector<float> (1000, 0.5f), 48000);
    source.requestStart (false);
    const auto out = render (source, 10).left;
    for (float v : out)
        EXPECT_EQ (v, 0.5f);
}

TEST (SampleAudioSourcePlayback, OneOutputChannelGetsTheAverageOfLeftAndRight)
{
    SampleAudioSource source;
    source.prepareToPlay (64, rate48k);
    source.setSamples ({ std::vector<float> (100, 0.5f), std::vector<float> (100, -0.25f) }, 48000);
    source.requestStart (false);

    juce::AudioBuffer<float> mono (1, 16);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&mono, 0, 16));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (mono.getSample (0, i), 0.125f); // (0.5 - 0.25) / 2
}

TEST (SampleAudioSourcePlayback, EmptySampleStaysSilentWithFractionZero)
{
    SampleAudioSource source;
    source.prepareToPlay (64, rate48k);
    source.setSamples ({}, 48000);
    source.requestStart (true);
    const auto out = render (source, 64).left;
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (source.getPlayheadFraction(), 0.0);
}

TEST (SampleAudioSourcePlayback, ZeroLengthWindowEndsAtOnce)
{
    SampleAudioSource source;
    prepare (source, rate48k, std::vector<float> (100, 0.5f), 48000);
    source.setPlaybackConfig (plainWindow (40, 40), true, -1);
    source.requestStart (false);
    const auto out = render (source, 16).left;
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
    EXPECT_FALSE (source.isPlaying());
    EXPECT_DOUBLE_EQ (source.getPlayheadFraction(), 0.4);
}

TEST (SampleAudioSourcePlayback, SeekWhileStoppedMovesThePlayheadAtOnce)
{
    SampleAudioSource source;
    prepare (source, rate48k, rampSample (200), 48000);
    render (source, 16);
    source.requestSeek (50);
    render (source, 16);
    EXPECT_DOUBLE_EQ (source.getPlayheadFraction(), 0.25);
    EXPECT_FALSE (source.isPlaying());
}

//==============================================================================
// Loop traversal on a 10-frame ramp (frame i holds i), sample and device at the same
// rate, so the playhead moves by exactly one frame per output frame.

TEST (SampleAudioSourceLoops, TraversalOfATenFrameRamp)
{
    // Worked out from the traversal rules. Forward: 0..7, then the jump from 8 to the
    // loop start 3. Backward: 0..7 on the way in; at 8 the playhead turns round onto the
    // loop's last frame 7 and runs 7, 6, 5, 4, 3; from 2 it wraps by the loop length 5
    // back to 7, so every frame of the loop is heard once a cycle. Alternating: at 8 the
    // playhead reflects off the last frame 7 to 6 (2 x 7 - 8), runs down to 3, reflects off
    // 3 (2 -> 4) and runs up to 7, reflects to 6 again: a period of 2 x (7 - 3) = 8 frames
    // that repeats neither turning frame. A loop of length 1 plays its one frame over and
    // over.
    struct Case
    {
        const char* name;
        LoopMode mode;
        int loopStart, loopEnd;
        std::vector<float> expected;
    };
    const std::vector<Case> cases {
        { "forward [3,8)", LoopMode::forward, 3, 8, { 0, 1, 2, 3, 4, 5, 6, 7, 3, 4, 5, 6, 7, 3, 4, 5, 6, 7, 3, 4, 5, 6, 7, 3 } },
        { "backward [3,8)", LoopMode::backward, 3, 8, { 0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 7, 6, 5, 4, 3, 7, 6, 5, 4, 3, 7 } },
        { "alternating [3,8)", LoopMode::alternating, 3, 8, { 0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 4, 5, 6, 7, 6, 5, 4, 3, 4, 5, 6, 7 } },
        { "forward [3,4)", LoopMode::forward, 3, 4, { 0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 } },
        { "backward [3,4)", LoopMode::backward, 3, 4, { 0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 } },
        { "alternating [3,4)", LoopMode::alternating, 3, 4, { 0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 } },
    };

    for (const auto& c : cases)
    {
        for (int block : { 1, 7, 64 })
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            SampleAudioSource source;
            prepare (source, rate48k, rampSample (10), 48000);
            source.setPlaybackConfig (loopedWindow (0, 10, c.loopStart, c.loopEnd, c.mode), true, -1);
            source.requestStart (false);

            const auto out = render (source, (int) c.expected.size(), block).left;
            for (size_t k = 0; k < c.expected.size(); ++k)
                ASSERT_NEAR (out[k], c.expected[k], 1.0e-5f) << "frame " << k;
            EXPECT_TRUE (source.isPlaying());
        }
    }
}

TEST (SampleAudioSourceLoops, CrossfadeRoomClamps)
{
    // Sample of 100 frames. Room: forward, the material before the loop
    // (loopStart - crossfadeReadStart); backward, the material after it (window end -
    // loop end); alternating, both; never more than the loop length.
    struct Case
    {
        const char* name;
        LoopMode mode;
        int windowEnd, readStart, loopStart, loopEnd, requested;
        bool loopEnabled;
        int expected;
    };
    const Case cases[] {
        { "forward, loop length limits", LoopMode::forward, 100, 0, 40, 60, 100, true, 20 },
        { "forward, material before limits", LoopMode::forward, 100, 30, 40, 60, 100, true, 10 },
        { "forward, loop starts at the read start", LoopMode::forward, 100, 40, 40, 60, 100, true, 0 },
        { "forward, shorter request kept", LoopMode::forward, 100, 0, 40, 60, 7, true, 7 },
        { "forward, negative request", LoopMode::forward, 100, 0, 40, 60, -5, true, 0 },
        { "forward, loop of length 1", LoopMode::forward, 100, 0, 40, 41, 100, true, 1 },
        { "backward, loop length limits", LoopMode::backward, 100, 40, 40, 60, 100, true, 20 },
        { "backward, material after limits", LoopMode::backward, 70, 0, 40, 60, 100, true, 10 },
        { "backward, loop ends at the window end", LoopMode::backward, 60, 0, 40, 60, 100, true, 0 },
        { "alternating, before limits", LoopMode::alternating, 68, 35, 40, 60, 100, true, 5 },
        { "alternating, after limits", LoopMode::alternating, 63, 30, 40, 60, 100, true, 3 },
        { "loop off", LoopMode::forward, 100, 0, 40, 60, 100, false, 0 },
        { "empty loop switches the loop off", LoopMode::forward, 100, 0, 40, 40, 100, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto config = loopedWindow (0, c.windowEnd, c.loopStart, c.loopEnd, c.mode, c.requested);
        config.crossfadeReadStart = c.readStart;
        config.loopEnabled = c.loopEnabled;
        EXPECT_EQ (sample_audio_source_playback_config::sanitise (config, 100).crossfadeLength, c.expected);

        // The source applies the same clamp.
        SampleAudioSource source;
        prepare (source, rate48k, std::vector<float> (100, 0.0f), 48000);
        source.setPlaybackConfig (config, true, -1);
        render (source, 1);
        EXPECT_EQ (source.getPlayState().crossfadeLength, c.expected);
    }
}

TEST (SampleAudioSourceLoops, ForwardCrossfadeBlendsTowardsTheMaterialBeforeTheLoop)
{
    // Ramp 0..9, forward loop [4, 8), linear crossfade, hi-cut off.
    // X = 2: frames 6 and 7 are in the zone, progress 1/2 and 1; the incoming frames are
    // 4 + 6 - 8 = 2 and 3. Frame 6: 6 x 0.5 + 2 x 0.5 = 4; frame 7: 7 x 0 + 3 x 1 = 3.
    // X = 10 asks for more than the room (4 frames before the loop): X = 4, progress
    // 1/4..1 on frames 4..7 with incoming 0..3: i x (1 - q) + (i - 4) x q = i - 4q = 3.
    struct Case
    {
        int requested;
        std::vector<float> expected;
    };
    const Case cases[] {
        { 0, { 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7 } },
        { 2, { 0, 1, 2, 3, 4, 5, 4, 3, 4, 5, 4, 3, 4, 5, 4, 3 } },
        { 10, { 0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        SampleAudioSource source;
        prepare (source, rate48k, rampSample (10), 48000);
        auto config = loopedWindow (0, 10, 4, 8, LoopMode::forward, c.requested);
        config.crossfadeReadStart = 0;
        source.setPlaybackConfig (config, true, -1);
        source.requestStart (false);
        const auto out = render (source, (int) c.expected.size(), 5).left;
        for (size_t k = 0; k < c.expected.size(); ++k)
            ASSERT_NEAR (out[k], c.expected[k], 1.0e-5f) << "frame " << k;
    }
}

TEST (SampleAudioSourceLoops, BackwardAndAlternatingCrossfadesFollowTheEqualPowerShape)
{
    // A constant 0.5 through a loop [2, 6) of a 10-frame window with a 2-frame equal-power
    // crossfade. Both sides read 0.5, so a crossfade frame at progress P gives
    // 0.5 x (cos (P pi/2) + sin (P pi/2)): 0.5 x sqrt 2 at P = 1/2 and 0.5 at P = 1.
    // Backward: frames 0..5 on the way in, then the loop runs 5, 4, 3, 2 with the zone on
    // frames 3 (P = 1/2) and 2 (P = 1), so output frames 8, 12, 16, ... are raised.
    // Alternating: the forward zone is frames 4 (P = 1/2) and 5, the backward zone 3
    // (P = 1/2) and 2; the playhead runs 0..5, then reflects off the last frame 5 and
    // the first frame 2: 4, 3, 2, 3, 4, 5, 4, 3, ... Raised: 4 (forward, frame 4), 7
    // (backward, frame 3), 10 (forward, frame 4), 13, ...: every third frame. A low-pass passes a constant unchanged, so the hi-cut changes nothing, up
    // to the float rounding of its coefficients, which its feedback magnifies near 300 Hz.
    const float raised = 0.5f * std::sqrt (2.0f);
    struct Case
    {
        LoopMode mode;
        int firstRaised;
        int period;
    };
    for (const Case c : { Case { LoopMode::backward, 8, 4 }, Case { LoopMode::alternating, 4, 3 } })
    {
        for (int hiCutHz : { 20000, 300 })
        {
            SCOPED_TRACE (std::to_string ((int) c.mode) + ", hi-cut " + std::to_string (hiCutHz));
            SampleAudioSource source;
            prepare (source, rate48k, std::vector<float> (10, 0.5f), 48000);
            auto config = loopedWindow (0, 10, 2, 6, c.mode, 2);
            config.crossfadeReadStart = 0;
            config.crossfadeCurve = corvane::CrossfadeCurve::equalPower;
            config.hiCutStartHz = hiCutHz;
            source.setPlaybackConfig (config, true, -1);
            source.requestStart (false);
            EXPECT_EQ (source.getPlayState().crossfadeLength, 0); // not applied before the first block

            const auto out = render (source, 40, 3).left;
            EXPECT_EQ (source.getPlayState().crossfadeLength, 2);
            for (int k = 0; k < 40; ++k)
            {
                const bool isRaised = k >= c.firstRaised && (k - c.firstRaised) % c.period == 0;
                ASSERT_NEAR (out[(size_t) k], isRaised ? raised : 0.5f, hiCutHz < 20000 ? 1.0e-3f : 1.0e-6f) << "frame " << k;
            }
        }
    }
}

TEST (SampleAudioSourceLoops, OutputDoesNotDependOnTheBlockSize)
{
    // A 44.1 kHz stereo sample on a 48 kHz device (the sinc path) with an alternating,
    // crossfaded loop, hi-cut, fades and a fade-in start: the audio thread's state runs
    // on from block to block, so every block size gives the same output, bit for bit.
    std::vector<float> left (6000), right (6000);
    for (int i = 0; i < 6000; ++i)
    {
        left[(size_t) i] = (float) std::sin (0.05 * i) * 0.5f;
        right[(size_t) i] = (float) std::cos (0.031 * i) * 0.4f;
    }
    auto config = loopedWindow (100, 5900, 2000, 4000, LoopMode::alternating, 700);
    config.crossfadeReadStart = 0;
    config.fadeInLength = 300;
    config.fadeOutLength = 300;
    config.crossfadeCurve = corvane::CrossfadeCurve::sCurve;
    config.hiCutStartHz = 250;
    config.hiCutCurveMode = corvane::crossfade_hicut::CurveMode::sCurve;
    config.hiCutCurve = 40;

    const auto play = [&] (int block)
    {
        SampleAudioSource source;
        source.prepareToPlay (block, 48000.0);
        source.setSamples ({ left, right }, 44100);
        source.setPlaybackConfig (config, true, -1);
        source.requestStart (true);
        return render (source, 20000, block);
    };

    const auto reference = play (1);
    for (int block : { 32, 256, 1000, 4096 })
    {
        SCOPED_TRACE (block);
        const auto out = play (block);
        ASSERT_EQ (out.left, reference.left);
        ASSERT_EQ (out.right, reference.right);
    }
}

//==============================================================================
// Stop and seek ramps.

TEST (SampleAudioSourceRamps, StopAndSeekLandOnExactFrames)
{
    struct Case
    {
        double rate;
        int rampFrames;
        int block;
    };
    for (const Case c : { Case { 44100.0, 441, 256 }, Case { 48000.0, 480, 32 }, Case { 96000.0, 960, 1024 } })
    {
        SCOPED_TRACE (c.rate);
        const int r = c.rampFrames;
        const auto x = rampSample (20000, 1.0f / 1024.0f);

        // Stop after 1000 frames: frame j of the stop has gain 1 - j/r (the last one
        // audible is j = r - 1 at 1/r); from frame r on the source is silent and stopped.
        {
            SampleAudioSource source;
            prepare (source, c.rate, x, (int) c.rate);
            source.requestStart (false);
            render (source, 1000, c.block);
            source.requestStop();
            const auto out = render (source, 2 * r + 100, c.block).left;
            for (int j = 0; j < r; ++j)
                ASSERT_NEAR (out[(size_t) j], x[(size_t) (1000 + j)] * (1.0f - (float) j / (float) r), 2.0e-3f) << "frame " << j;
            EXPECT_GT (out[(size_t) r - 1], 0.0f);
            for (int j = r; j < 2 * r + 100; ++j)
                ASSERT_EQ (out[(size_t) j], 0.0f) << "frame " << j;
            EXPECT_FALSE (source.isPlaying());
            EXPECT_EQ (source.getPlayheadFraction(), 0.0);
        }

        // Seek to 5000 after 1000 frames: r frames down, the jump after frame r - 1,
        // r frames up from gain 0 at 5000, and full level from frame 2r at 5000 + r.
        {
            SampleAudioSource source;
            prepare (source, c.rate, x, (int) c.rate);
            source.requestStart (false);
            render (source, 1000, c.block);
            source.requestSeek (5000);
            const auto out = render (source, 2 * r + 100, c.block).left;
            EXPECT_GT (out[(size_t) r - 1], 0.0f);
            EXPECT_NEAR (out[(size_t) r - 1], x[(size_t) (1000 + r - 1)] / (float) r, 2.0e-3f);
            EXPECT_EQ (out[(size_t) r], 0.0f);
            for (int k = 1; k < r; ++k)
                ASSERT_NEAR (out[(size_t) (r + k)], x[(size_t) (5000 + k)] * (float) k / (float) r, 5.0e-3f) << "frame " << r + k;
            for (int k = 0; k < 100; ++k)
                ASSERT_EQ (out[(size_t) (2 * r + k)], x[(size_t) (5000 + r + k)]) << "frame " << 2 * r + k;
            EXPECT_TRUE (source.isPlaying());
        }
    }
}

TEST (SampleAudioSourceRamps, TransitionDuringAFadedStopLetsTheStopComplete)
{
    SampleAudioSource source;
    prepare (source, rate48k, std::vector<float> (48000, 0.5f), 48000);
    source.setPlaybackConfig (plainWindow (0, 48000), true, -1);
    source.requestStart (false);
    render (source, 256);

    source.requestStop();
    render (source, 100);
    source.transitionToPlaybackConfig (plainWindow (0, 40000));
    const auto out = render (source, 1000).left;

    // The stop began 100 frames before the transition and ends 480 frames after it
    // began: output frame 379 of this render is the last audible one.
    EXPECT_GT (out[379], 0.0f);
    for (size_t k = 380; k < out.size(); ++k)
        ASSERT_EQ (out[k], 0.0f) << "frame " << k;
    EXPECT_FALSE (source.isPlaying());
}

TEST (SampleAudioSourceRamps, TransitionDuringAFadedSeekLetsTheSeekComplete)
{
    SampleAudioSource source;
    prepare (source, rate48k, rampSample (48000, 1.0f / 65536.0f), 48000);
    source.setPlaybackConfig (plainWindow (0, 48000), true, -1);
    source.requestStart (false);
    render (source, 256);

    source.requestSeek (10000);
    render (source, 100);
    source.transitionToPlaybackConfig (plainWindow (0, 40000));
    const auto out = render (source, 2000).left;

    // The jump lands 480 frames after the seek began (frame 380 here); full level from
    // 480 frames later, at 10000 + 480.
    EXPECT_EQ (out[380], 0.0f);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ (out[(size_t) (860 + k)], (float) (10480 + k) / 65536.0f) << "frame " << 860 + k;
    EXPECT_TRUE (source.isPlaying());
}

//==============================================================================
// Samples of the same length and rate published while playing (another gain or
// channel choice of the shown sample) replace the old ones under the running playhead
// without a click.

// The largest change from one output frame to the next.
float largestStep (const std::vector<float>& out)
{
    float largest = 0.0f;
    for (size_t k = 1; k < out.size(); ++k)
        largest = std::max (largest, std::abs (out[k] - out[k - 1]));
    return largest;
}

std::vector<float> joined (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

TEST (SampleAudioSourceSwaps, SameShapeSamplesFadeInUnderTheRunningPlayhead)
{
    // Constant channels: the only change the output can make is the swap itself. A
    // linear change from level a to level b over the 480-frame click ramp moves by
    // |b - a| / 480 a frame; swapped in one frame it would move by |b - a|.
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> before, after;
        float leftBefore, leftAfter;
    };
    const Case cases[] = {
        { "gain only", { std::vector<float> (48000, 0.25f) }, { std::vector<float> (48000, 0.125f) }, 0.25f, 0.125f },
        { "right channel chosen", { std::vector<float> (48000, 0.25f), std::vector<float> (48000, -0.5f) }, { std::vector<float> (48000, -0.5f), std::vector<float> (48000, -0.5f) }, 0.25f, -0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleAudioSource source;
        source.prepareToPlay (256, rate48k);
        source.setSamples (c.before, 48000);
        source.setPlaybackConfig (plainWindow (0, 48000), true, -1);
        source.requestStart (false);
        const auto early = render (source, 1000).left;
        const double positionBefore = source.getPlayState().position;

        source.setSamples (c.after, 48000);
        const auto late = render (source, 2000).left;

        const float allowed = std::abs (c.leftAfter - c.leftBefore) / (float) ramp48k * 1.01f + 1.0e-6f;
        EXPECT_LE (largestStep (joined (early, late)), allowed);
        EXPECT_NEAR (late.front(), c.leftBefore, 2.0f * allowed);                                      // the swap's first frame is still the old sound
        EXPECT_NEAR (late[(size_t) ramp48k / 2], (c.leftBefore + c.leftAfter) / 2.0f, 2.0f * allowed); // half way
        EXPECT_EQ (late[(size_t) ramp48k + 10], c.leftAfter);                                          // then the new sound alone

        // The playhead ran on: 1000 + 2000 frames, no jump back to the start.
        EXPECT_TRUE (source.isPlaying());
        EXPECT_EQ (positionBefore, 1000.0);
        EXPECT_EQ (source.getPlayState().position, 3000.0);
    }
}

TEST (SampleAudioSourceSwaps, SwapsArrivingBlockAfterBlockStaySmoothAndEndOnTheNewest)
{
    // A drag on a gain row publishes new samples before nearly every block. Levels move
    // between 0.25 and 0.05: no frame-to-frame change may exceed (0.25 - 0.05) / 480.
    SampleAudioSource source;
    source.prepareToPlay (256, rate48k);
    source.setSamples ({ std::vector<float> (48000, 0.25f) }, 48000);
    source.setPlaybackConfig (plainWindow (0, 48000), true, -1);
    source.requestStart (false);
    auto out = render (source, 512, 64).left;

    float newest = 0.25f;
    for (int k = 1; k <= 20; ++k)
    {
        newest = (k % 2 == 0) ? 0.25f - 0.01f * (float) k : 0.05f;
        source.setSamples ({ std::vector<float> (48000, newest) }, 48000);
        out = joined (out, render (source, 64, 64).left);
    }
    out = joined (out, render (source, 3000, 64).left);

    EXPECT_LE (largestStep (out), (0.25f - 0.05f) / (float) ramp48k * 1.01f + 1.0e-6f);
    EXPECT_EQ (out.back(), newest);
    EXPECT_EQ (source.getPlayState().swapRemaining, 0);
    EXPECT_TRUE (source.isPlaying());
}

TEST (SampleAudioSourceSwaps, AStopRightAfterATransitionOrASwapCompletes)
{
    // Whatever arrives just before or during the faded stop, the source is silent and
    // stopped one click ramp (480 frames) after the stop reached it.
    struct Case
    {
        const char* name;
        std::function<void (SampleAudioSource&)> run;
    };
    const auto swap = [] (SampleAudioSource& s)
    { s.setSamples ({ std::vector<float> (48000, -0.25f) }, 48000); };
    const auto transition = [] (SampleAudioSource& s)
    { s.transitionToPlaybackConfig (loopedWindow (0, 48000, 1000, 20000, LoopMode::forward, 100)); };
    const Case cases[] = {
        { "transition, then stop", [&] (SampleAudioSource& s)
          { transition (s); s.requestStop(); } },
        { "swap, then stop", [&] (SampleAudioSource& s)
          { swap (s); s.requestStop(); } },
        { "stop, then swap", [&] (SampleAudioSource& s)
          { s.requestStop(); swap (s); } },
        { "stop, then transition and swap", [&] (SampleAudioSource& s)
          { s.requestStop(); transition (s); swap (s); } },
        { "swap, 100 frames, then stop", [&] (SampleAudioSource& s)
          { swap (s); render (s, 100); s.requestStop(); } },
        // A click on the waveform seeks a running preview: one during the stop's fade
        // must not bring the sound back.
        { "stop, then seek", [&] (SampleAudioSource& s)
          { s.requestStop(); s.requestSeek (5000); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleAudioSource source;
        prepare (source, rate48k, std::vector<float> (48000, 0.5f), 48000);
        source.setPlaybackConfig (loopedWindow (0, 48000, 1000, 20000, LoopMode::forward, 100), true, -1);
        source.requestStart (false);
        render (source, 1000);

        c.run (source);
        const auto out = render (source, ramp48k + 512).left;

        EXPECT_NE (out[(size_t) ramp48k - 1], 0.0f);
        for (size_t k = (size_t) ramp48k; k < out.size(); ++k)
            ASSERT_EQ (out[k], 0.0f) << "frame " << k;
        EXPECT_FALSE (source.isPlaying());
    }
}

TEST (SampleAudioSourceAudioThread, ASwapNeitherAllocatesNorFreesOnTheAudioThread)
{
    using namespace audio_thread_allocation_check;
    SampleAudioSource source;
    prepare (source, rate48k, std::vector<float> (4000, 0.25f), 48000);
    source.setPlaybackConfig (loopedWindow (0, 4000, 500, 3000, LoopMode::forward, 200), true, -1);
    source.requestStart (false);

    juce::AudioBuffer<float> buffer (2, 64);
    const auto block = [&]
    {
        AudioThreadMark mark;
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 64));
    };
    block();

    {
        ExpectNoAudioThreadAllocations check ("the blocks of swaps, a deferred swap and their ends");
        source.setSamples ({ std::vector<float> (4000, 0.5f) }, 48000);
        block();
        source.setSamples ({ std::vector<float> (4000, 0.125f) }, 48000); // deferred: a swap is under way
        for (int i = 0; i < 30; ++i)
            block();
        EXPECT_EQ (source.getPlayState().swapRemaining, 0);

        // The audio thread let go of the two replaced samples: the pool frees them here.
        EXPECT_EQ (source.releaseRetiredRequests(), 2);

        source.setSamples ({ std::vector<float> (4000, 0.5f) }, 48000);
        block();
        source.requestStop();
        for (int i = 0; i < 30; ++i)
            block();
    }

    EXPECT_FALSE (source.isPlaying());
}

//==============================================================================
// The windowed-sinc reader.

TEST (SampleAudioSourceReader, DcStaysDcAndANyquistSquareIsRemovedAtStepTwo)
{
    // A 96 kHz sample on a 48 kHz device: step 2, cutoff 1/2 of the sample's Nyquist
    // frequency. The playhead sits on even whole frames, so the kernel is a half-band
    // low-pass: taps at an even distance d != 0 have sin(pi d / 2) = 0; the centre tap
    // weighs 1/2 and the odd taps together weigh (almost exactly) 1/2. DC: the taps are
    // normalised by their sum, so the output is the input. Nyquist (+a, -a, +a, ...):
    // the centre tap gives +a/2 and every odd tap reads -a, so the output is
    // a x (1/2 - sum of odd taps) / (sum of all taps), the window's leakage only: far
    // below a/1000 (-60 dB).
    constexpr int frames = 8000;
    constexpr float level = 0.5f;

    {
        SampleAudioSource source;
        prepare (source, 48000.0, std::vector<float> (frames, level), 96000);
        source.requestStart (false);
        const auto out = render (source, frames / 2 + 10).left;
        EXPECT_DOUBLE_EQ (source.getPlayState().step, 2.0);
        for (int k = 0; k < frames / 2; ++k)
            ASSERT_NEAR (out[(size_t) k], level, 1.0e-6f) << "frame " << k;
        EXPECT_EQ (out[(size_t) frames / 2], 0.0f); // past the end
    }

    {
        std::vector<float> square (frames);
        for (int i = 0; i < frames; ++i)
            square[(size_t) i] = (i % 2 == 0) ? level : -level;

        SampleAudioSource source;
        prepare (source, 48000.0, square, 96000);
        source.requestStart (false);
        const auto out = render (source, frames / 2).left;
        // Away from the ends, where clamped taps break the alternation.
        for (int k = 8; k < frames / 2 - 8; ++k)
            ASSERT_LT (std::abs (out[(size_t) k]), level * 1.0e-3f) << "frame " << k;
    }
}

TEST (SampleAudioSourceReader, HalfwayBetweenFramesTheNyquistSquareCancels)
{
    // At x = f + 1/2 the taps lie symmetrically at distances 1/2, 3/2, ..., 31/2 on
    // either side; mirrored taps have equal weights and read opposite signs, so the
    // sum is 0 up to float rounding, at any cutoff. DC at the same place reads DC.
    std::vector<float> square (200), dc (200, 0.75f);
    for (int i = 0; i < 200; ++i)
        square[(size_t) i] = (i % 2 == 0) ? 1.0f : -1.0f;
    namespace reader = sample_windowed_sinc_reader;
    const auto taps = reader::TapRange::clamped (0, 199);

    for (double step : { 1.0, 2.0, 3.5 })
    {
        const double cutoff = reader::cutoffForStep (step);
        const auto a = reader::readFrameAtPosition ({ square.data(), 200, square.data(), 200 }, 100.5, cutoff, taps);
        EXPECT_NEAR (a.left, 0.0f, 1.0e-6f);
        const auto b = reader::readFrameAtPosition ({ dc.data(), 200, dc.data(), 200 }, 57.25, cutoff, taps);
        EXPECT_NEAR (b.left, 0.75f, 1.0e-6f);
    }
    EXPECT_EQ (reader::cutoffForStep (0.5), 1.0);
    EXPECT_EQ (reader::cutoffForStep (-4.0), 0.25);
    EXPECT_EQ (reader::cutoffForStep (1000.0), 0.01);
}

TEST (SampleAudioSourceReader, ALowSineIsReproducedBetweenFrames)
{
    // A sine of 0.01 cycles a frame lies far below every cutoff used here (at step 2 the
    // cutoff is 0.25 cycles a frame), so reading between frames gives the sine's value
    // at that fractional position: sin (2 pi 0.01 x), up to the window's passband ripple.
    std::vector<float> sine (400);
    for (int i = 0; i < 400; ++i)
        sine[(size_t) i] = (float) std::sin (2.0 * 3.14159265358979323846 * 0.01 * i);
    namespace reader = sample_windowed_sinc_reader;
    const auto taps = reader::TapRange::clamped (0, 399);

    for (double step : { 1.0, 1.0884, 2.0 })
    {
        SCOPED_TRACE (step);
        for (double x : { 100.37, 150.5, 201.9, 250.01 })
        {
            const auto frame = reader::readFrameAtPosition ({ sine.data(), 400, sine.data(), 400 }, x,
                                                            reader::cutoffForStep (step), taps);
            EXPECT_NEAR (frame.left, std::sin (2.0 * 3.14159265358979323846 * 0.01 * x), 2.0e-3) << "x " << x;
        }
    }
}

TEST (SampleAudioSourceReader, ForwardLoopTapsWrapIntoTheLoop)
{
    namespace reader = sample_windowed_sinc_reader;
    const reader::TapRange taps { 0, 99, true, true, 10, 15 };
    EXPECT_EQ (taps.frameFor (15), 10);
    EXPECT_EQ (taps.frameFor (17), 12);
    EXPECT_EQ (taps.frameFor (9), 14);
    EXPECT_EQ (taps.frameFor (-1), 14); // 10 + ((-11) mod 5) = 10 + 4
    EXPECT_EQ (taps.frameFor (12), 12);

    const reader::TapRange before { 0, 99, true, false, 10, 15 };
    EXPECT_EQ (before.frameFor (9), 9);
    EXPECT_EQ (before.frameFor (-3), 0);
}

//==============================================================================
// Superseded samples and configurations are freed on the message thread.

TEST (SampleAudioSourceAudioThread, SupersededSnapshotsAreFreedOnTheMessageThread)
{
    using namespace audio_thread_allocation_check;
    SampleAudioSource source;
    prepare (source, rate48k, rampSample (1000), 48000);
    source.setPlaybackConfig (loopedWindow (0, 1000, 100, 900, LoopMode::forward, 50), true, -1);
    source.transitionToPlaybackConfig (plainWindow (0, 1000));
    source.requestStart (true);

    juce::AudioBuffer<float> buffer (2, 64);
    const auto block = [&]
    {
        AudioThreadMark mark;
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 64));
    };

    block();
    {
        ExpectNoAudioThreadAllocations check ("the block that replaces samples and configurations");
        source.setSamples ({ rampSample (2000) }, 48000);
        source.setPlaybackConfig (plainWindow (0, 2000), true, -1);
        source.transitionToPlaybackConfig (plainWindow (10, 2000));
        block();
    }

    // The audio thread has let go of the first samples and configurations: only the
    // message thread's pool still holds them.
    EXPECT_GE (source.releaseRetiredRequests(), 1);
    EXPECT_EQ (source.getPlayState().totalFrames, 2000);
}
} // namespace
