#include "audio/AudioEngineTestSupport.h"
#include "audio/RealtimeCapture.h"
#include "audio/RealtimeCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace audio_engine_test;
namespace rc = realtime_capture;

TEST (AudioEngineCapturePlan, PlanTable)
{
    struct Case
    {
        const char* what;
        double rate, noteSeconds, thresholdDb;
        bool captureRelease;
        int totalFrames, noteOffFrame;
        float threshold;
        int silenceRun, grace;
        bool tail;
    };
    const Case cases[] {
        // (7 + 10) s x 48000 = 816000; 7 x 48000 = 336000; 10^(-80/20) = 1e-4;
        // 0.05 x 48000 = 2400; 0.2 x 48000 = 9600.
        { "7 s with release", 48000, 7.0, -80, true, 816000, 336000, 0.0001f, 2400, 9600, true },
        // Without the release the recording is the note: 7 x 48000.
        { "7 s without release", 48000, 7.0, -80, false, 336000, 336000, 0.0001f, 2400, 0, false },
        // 0.05 s counts as 0.1 s and turns the tail on without a grace period:
        // (0.1 + 10) x 48000 = 484800, 0.1 x 48000 = 4800.
        { "short with release", 48000, 0.05, -80, true, 484800, 4800, 0.0001f, 2400, 0, true },
        { "short without release", 48000, 0.05, -80, false, 484800, 4800, 0.0001f, 2400, 0, true },
        // -100 dB and below: only exact silence is quiet. -130 is clamped to -120.
        { "-100 dB", 48000, 1.0, -100, true, 528000, 48000, 0.0f, 2400, 9600, true },
        { "-130 dB", 48000, 1.0, -130, true, 528000, 48000, 0.0f, 2400, 9600, true },
        // 10^(-99/20) = 1.1220185e-5.
        { "-99 dB", 48000, 1.0, -99, true, 528000, 48000, 1.1220185e-5f, 2400, 9600, true },
        // No rate yet: 44100. (1 + 10) x 44100 = 485100; 0.05 x 44100 = 2205; 0.2 x 44100 = 8820.
        { "rate 0", 0, 1.0, -60, true, 485100, 44100, 0.001f, 2205, 8820, true },
        // 30 s is clamped to 20 s: 20 x 44100 = 882000.
        { "long", 44100, 30.0, -60, false, 882000, 882000, 0.001f, 2205, 0, false },
    };
    for (const auto& c : cases)
    {
        const auto plan = rc::makeRenderPlan ({ { 0, 0 } }, c.rate, c.noteSeconds, c.thresholdDb, c.captureRelease);
        EXPECT_EQ (plan.totalFrames, c.totalFrames) << c.what;
        EXPECT_EQ (plan.noteOffFrame, c.noteOffFrame) << c.what;
        EXPECT_FLOAT_EQ (plan.thresholdLinear, c.threshold) << c.what;
        EXPECT_EQ (plan.silenceRunFrames, c.silenceRun) << c.what;
        EXPECT_EQ (plan.minimumReleaseFrames, c.grace) << c.what;
        EXPECT_EQ (plan.tailEnabled, c.tail) << c.what;
        EXPECT_EQ (plan.routes.size(), 1u) << c.what;
    }
}

TEST (AudioEngineCapturePlan, EngineChecksTheInputAgainstTheDevice)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    rc::RenderPlan plan;
    juce::String error;

    // Not started: no device.
    EXPECT_FALSE (rig.engine.buildRealtimeCaptureRenderPlan ("mono:0", 1.0, -60, true, plan, error));
    EXPECT_EQ (error, "Audio device is not available.");

    rig.engine.startAudio();
    EXPECT_FALSE (rig.engine.buildRealtimeCaptureRenderPlan ("", 1.0, -60, true, plan, error));
    EXPECT_EQ (error, "No audio input is selected.");
    // The input is still off: the channel exists but is not enabled.
    EXPECT_FALSE (rig.engine.buildRealtimeCaptureRenderPlan ("mono:1", 1.0, -60, true, plan, error));
    EXPECT_EQ (error, "Enable the selected audio input channel in Settings > Audio Devices first.");

    ASSERT_EQ (rig.engine.ensureAudioInputReady(), juce::String());
    EXPECT_FALSE (rig.engine.buildRealtimeCaptureRenderPlan ("stereo:1,2", 1.0, -60, true, plan, error));
    EXPECT_EQ (error, "The selected audio input channel is not available on the current device.");

    ASSERT_TRUE (rig.engine.buildRealtimeCaptureRenderPlan ("stereo:1,0", 1.0, -60, true, plan, error)) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (plan.routes, (std::vector<creator_input::CaptureInputRoute> { { 1, 1 }, { 0, 0 } }));
    EXPECT_EQ (plan.sampleRate, 48000.0);
    EXPECT_EQ (plan.noteOffFrame, 48000);
    rig.engine.shutdown();
}

namespace
{
// Feeds the state scripted blocks: `signal(k)` is the input at frame k of the whole
// recording, the note-off lands exactly at frame noteOffFrame (a block boundary there),
// and blocks have `blockSize` frames otherwise.
template <typename Signal>
void feed (rc::State& state, int noteOffFrame, int blockSize, int framesToFeed, Signal signal)
{
    juce::AudioBuffer<float> block (1, blockSize);
    int frame = 0;
    while (frame < framesToFeed && ! state.complete.load())
    {
        int n = juce::jmin (blockSize, framesToFeed - frame);
        if (frame < noteOffFrame)
            n = juce::jmin (n, noteOffFrame - frame);
        else
            state.noteReleased.store (true);
        for (int i = 0; i < n; ++i)
            block.setSample (0, i, signal (frame + i));
        rc::recordBlock (state, block, n);
        frame += n;
    }
}
} // namespace

TEST (AudioEngineCaptureRecording, EndOfCaptureTest)
{
    const auto plan = rc::makeRenderPlan ({ { 0, 0 } }, 48000, 7.0, -80, true); // note-off 336000, run 2400, grace 9600
    ASSERT_EQ (plan.noteOffFrame, 336000);

    for (const int blockSize : { 480, 256, 37, 4096 })
    {
        // A release that stays quiet: the grace period of 9600 frames runs out and the
        // capture keeps the frame on which it did, so it ends at 336000 + 9600.
        {
            rc::State state (plan);
            feed (state, plan.noteOffFrame, blockSize, plan.totalFrames, [&] (int k)
                  { return k < plan.noteOffFrame ? 0.5f : 0.0f; });
            EXPECT_TRUE (state.complete.load()) << blockSize;
            EXPECT_EQ (state.writeIndex.load(), 336000 + 9600) << "quiet release, block " << blockSize;
        }
        // A decaying square wave after the note-off: amplitude 0.5 x e^(-k/1000) at k
        // frames after it. It is above 1e-4 while k < 1000 x ln(5000) = 8517.19, so the
        // last loud frame is k = 8517 and the quiet run starts at 8518. The run is complete
        // 2399 frames later (k = 10917), in a later block than it started for every block
        // size here, and the capture ends at its first frame: 336000 + 8518.
        {
            rc::State state (plan);
            feed (state, plan.noteOffFrame, blockSize, plan.totalFrames, [&] (int k)
                  {
                const float sign = (k / 50) % 2 == 0 ? 1.0f : -1.0f;
                if (k < plan.noteOffFrame)
                    return 0.5f * sign;
                return sign * (float) (0.5 * std::exp (-(double) (k - plan.noteOffFrame) / 1000.0)); });
            EXPECT_TRUE (state.complete.load()) << blockSize;
            EXPECT_EQ (state.writeIndex.load(), 336000 + 8518) << "decaying tone, block " << blockSize;
        }
    }
}

TEST (AudioEngineCaptureRecording, ShortNotesAndFullBuffers)
{
    // A 0.05 s note has no grace period: a release that is silent from the note-off on
    // ends the capture at the note-off itself (4800), the first frame of the quiet run.
    {
        const auto plan = rc::makeRenderPlan ({ { 0, 0 } }, 48000, 0.05, -80, true);
        rc::State state (plan);
        EXPECT_TRUE (state.soundAfterRelease);
        feed (state, plan.noteOffFrame, 256, plan.totalFrames, [&] (int k)
              { return k < plan.noteOffFrame ? 0.5f : 0.0f; });
        EXPECT_EQ (state.writeIndex.load(), 4800);
    }
    // Without a tail the recording fills its capacity and the note-off changes nothing.
    {
        const auto plan = rc::makeRenderPlan ({ { 0, 0 }, { 1, 1 } }, 48000, 0.2, -80, false); // 9600 frames
        rc::State state (plan);
        feed (state, 4800, 1000, 20000, [] (int)
              { return 0.0f; });
        EXPECT_TRUE (state.complete.load());
        EXPECT_EQ (state.writeIndex.load(), 9600);
    }
    // A second channel beyond what the input delivers records silence.
    {
        const auto plan = rc::makeRenderPlan ({ { 0, 0 }, { 1, 1 } }, 48000, 0.2, -80, false);
        rc::State state (plan);
        juce::AudioBuffer<float> block (2, 100);
        for (int i = 0; i < 100; ++i)
        {
            block.setSample (0, i, 0.25f);
            block.setSample (1, i, 0.75f);
        }
        rc::recordBlock (state, block, 100, 1);
        EXPECT_EQ (state.channels[0][50], 0.25f);
        EXPECT_EQ (state.channels[1][50], 0.0f);
    }
}

TEST (AudioEngineCaptureBuffers, CopySplitAndChannelLayout)
{
    juce::AudioBuffer<float> buffer (2, 10);
    for (int i = 0; i < 10; ++i)
    {
        buffer.setSample (0, i, (float) i);
        buffer.setSample (1, i, (float) (100 + i));
    }

    juce::AudioBuffer<float> out;
    rc::copyBufferRange (buffer, 3, 4, out);
    ASSERT_EQ (out.getNumSamples(), 4);
    EXPECT_EQ (out.getSample (0, 0), 3.0f);
    EXPECT_EQ (out.getSample (1, 3), 106.0f);
    rc::copyBufferRange (buffer, 25, 4, out); // start clamped to the last frame
    ASSERT_EQ (out.getNumSamples(), 1);
    EXPECT_EQ (out.getSample (0, 0), 9.0f);

    struct SplitCase
    {
        int split, sustainFrames, releaseFrames;
    };
    for (const auto& c : { SplitCase { 0, 1, 9 }, SplitCase { 4, 4, 6 }, SplitCase { 10, 10, 0 }, SplitCase { 99, 10, 0 } })
    {
        juce::AudioBuffer<float> sustain, release;
        rc::splitCreatorReleaseCapture (buffer, c.split, sustain, release);
        EXPECT_EQ (sustain.getNumSamples(), c.sustainFrames) << c.split;
        EXPECT_EQ (release.getNumSamples(), c.releaseFrames) << c.split;
        EXPECT_EQ (sustain.getNumChannels(), 2);
        EXPECT_EQ (release.getNumChannels(), 2);
        if (c.releaseFrames > 0)
        {
            EXPECT_EQ (release.getSample (1, 0), (float) (100 + c.sustainFrames));
        }
    }
    juce::AudioBuffer<float> sustain, release, empty (2, 0);
    rc::splitCreatorReleaseCapture (empty, 3, sustain, release);
    EXPECT_EQ (sustain.getNumChannels(), 2);
    EXPECT_EQ (sustain.getNumSamples(), 0);

    // Mono from stereo where only the right channel carries signal: that channel.
    juce::AudioBuffer<float> rightOnly (2, 4);
    rightOnly.clear();
    for (int i = 0; i < 4; ++i)
        rightOnly.setSample (1, i, 0.5f * (float) (i + 1));
    rc::normaliseRenderedBufferChannelLayout (rightOnly, 1);
    ASSERT_EQ (rightOnly.getNumChannels(), 1);
    EXPECT_EQ (rightOnly.getSample (0, 3), 2.0f);

    // Both active: the average. (0.2 + 0.6) / 2 = 0.4.
    juce::AudioBuffer<float> both (3, 2);
    both.clear();
    both.setSample (0, 0, 0.2f);
    both.setSample (1, 0, 0.6f);
    both.setSample (2, 0, 5.0f); // ignored
    rc::normaliseRenderedBufferChannelLayout (both, 1);
    EXPECT_FLOAT_EQ (both.getSample (0, 0), 0.4f);

    // Stereo from mono doubles the channel; from three channels keeps the first two.
    juce::AudioBuffer<float> mono (1, 2);
    mono.setSample (0, 0, 0.3f);
    mono.setSample (0, 1, -0.3f);
    rc::normaliseRenderedBufferChannelLayout (mono, 2);
    ASSERT_EQ (mono.getNumChannels(), 2);
    EXPECT_EQ (mono.getSample (1, 1), -0.3f);

    juce::AudioBuffer<float> nothing (0, 0);
    rc::normaliseRenderedBufferChannelLayout (nothing, 2);
    EXPECT_EQ (nothing.getNumChannels(), 2);
    EXPECT_EQ (nothing.getNumSamples(), 0);
}

//==============================================================================
TEST (AudioEngineCapturePerform, NoteOnAndNoteOffFramesTimeOutAndCancel)
{
    struct Expected
    {
        std::vector<int> bytes;
        bool fromAudioThread;
        int frame; // real-time path only
    };
    struct Case
    {
        const char* what;
        bool deviceRuns;         // blocks are rendered while the capture thread polls
        double cancelAtMs;       // after the arming; negative: never
        double deadlineOverride; // after the arming; negative: the planned one
        int velocity;
        const char* expectedError;
        std::vector<Expected> expectedMidi;
        int expectedRecordedFrames; // -1: not checked
        bool unpublished;           // by perform itself
        int inputGoneAtPoll;        // from this poll on the input is gone; -1: never
        bool deviceStops;           // the input goes by the device stopping, else by blocks without it
    };
    // The plan: a 0.1 s note at 48000 Hz (note-off 4800 frames after the note-on) with
    // the release captured; deadline = 484800 / 48000 + 2 s = 12100 ms. Two blocks of
    // 128 frames are recorded before the capture thread arms the note, so the note-on
    // goes out on recorded frame 256 (offset 0 of the third block) and the note-off on
    // frame 256 + 4800 = 5056 = 39 x 128 + 64, offset 64 of the block from 4992. The
    // input sounds up to frame 5055 and is silent from the note-off on, so the grace
    // period of 9600 frames runs out on frame 5056 + 9599, which the capture keeps:
    // 14656 frames. The clock moves 2 ms per poll and the device renders one block per
    // poll (faster than real time, which changes nothing: only frames count).
    const std::vector<int> noteOn { 0x92, 60, 100 };
    const std::vector<int> noteOff { 0x82, 60, 0 };
    const Case cases[] {
        { "completes", true, -1.0, -1.0, 100, "", { { noteOn, true, 256 }, { noteOff, true, 5056 } }, 14656, false, -1, false },
        { "velocity above 127", true, -1.0, -1.0, 200, "", { { { 0x92, 60, 127 }, true, 256 }, { noteOff, true, 5056 } }, 14656, false, -1, false },
        // No block is rendered: the note never starts, so nothing is sent at all.
        { "the device never runs", false, -1.0, -1.0, 100, "Timed out waiting for realtime audio capture.", {}, 256, false, -1, false },
        // A deadline before the note-off (25 polls, 25 blocks after the note-on): the
        // capture thread sends the note-off itself, and the callback no longer does.
        { "times out before the note-off", true, -1.0, 50.0, 100, "Timed out waiting for realtime audio capture.", { { noteOn, true, 256 }, { noteOff, false, -1 } }, -1, false, -1, false },
        // A cancel before the note-off: the note-off is sent and the state unpublished.
        { "cancelled", true, 30.0, -1.0, 100, "Capture cancelled.", { { noteOn, true, 256 }, { noteOff, false, -1 } }, -1, true, -1, false },
        // The input goes ten blocks after the note-on (long before its note-off is due):
        // blocks come without the input channel, or the device stops. The capture ends
        // there, with the note-off sent by the capture thread.
        { "blocks without the input", true, -1.0, -1.0, 100, "The selected audio input is unavailable.", { { noteOn, true, 256 }, { noteOff, false, -1 } }, -1, false, 10, false },
        { "the device stops", true, -1.0, -1.0, 100, "The selected audio input is unavailable.", { { noteOn, true, 256 }, { noteOff, false, -1 } }, -1, false, 10, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto sent = std::make_shared<std::vector<SentMidi>>();
        FakeCaptureClock clock;
        int blockStart = 0;
        AudioEngine engine ([]
                            { return juce::File(); },
                            nullptr, [] (const juce::String&) {});
        engine.audioDeviceAboutToStart (nullptr); // 512-frame buffers
        engine.setCaptureMidiOutputFactory ([sent, &clock, &blockStart]
                                            { return std::make_unique<TimedMidiOutput> (sent, clock, true, &blockStart); });
        engine.setCreatorInputMonitoring ({ true, "mono:0", 1.0f });

        const auto plan = rc::makeRenderPlan ({ { 0, 0 } }, 48000, 0.1, -60, true);
        rc::ExecutionContext context;
        context.clock = &clock;
        juce::String error;
        ASSERT_TRUE (engine.beginRealtimeCaptureExecution ("port", plan, 60, 3, context, error)) << error;
        EXPECT_TRUE (engine.hasPublishedRealtimeCapture());
        const double t0 = clock.nowMs();
        EXPECT_DOUBLE_EQ (context.deadlineMs, t0 + 12100.0);
        if (c.deadlineOverride >= 0.0)
            context.deadlineMs = t0 + c.deadlineOverride;

        std::vector<float> input (128), left (128), right (128);
        bool inputGone = false;
        auto renderBlock = [&]
        {
            blockStart = context.state->writeIndex.load();
            for (int i = 0; i < 128; ++i)
                input[(size_t) i] = blockStart + i < 5056 ? 0.5f : 0.0f;
            const float* inputs[] { input.data() };
            float* outputs[] { left.data(), right.data() };
            engine.audioDeviceIOCallbackWithContext (inputs, inputGone ? 0 : 1, outputs, 2, 128, juce::AudioIODeviceCallbackContext {});
        };
        renderBlock();
        renderBlock();
        EXPECT_TRUE (sent->empty()); // recording, but nothing plays before the note is armed

        int polls = 0;
        clock.onSleep = [&]
        {
            if (c.inputGoneAtPoll >= 0 && ++polls >= c.inputGoneAtPoll && ! inputGone)
            {
                inputGone = true;
                if (c.deviceStops)
                    engine.audioDeviceStopped();
            }
            if (c.deviceRuns && ! (inputGone && c.deviceStops))
                renderBlock();
            if (c.cancelAtMs >= 0.0 && clock.nowMs() - t0 >= c.cancelAtMs)
                context.cancelRequested.store (true);
        };
        engine.performRealtimeCaptureExecution (context, plan.noteOffFrame, c.velocity, error);
        // Blocks after the end send nothing more.
        for (int i = 0; i < 4 && c.deviceRuns; ++i)
            renderBlock();

        EXPECT_EQ (error, juce::String (c.expectedError));
        ASSERT_EQ (sent->size(), c.expectedMidi.size());
        for (size_t m = 0; m < c.expectedMidi.size(); ++m)
        {
            SCOPED_TRACE (m);
            EXPECT_EQ ((*sent)[m].bytes, c.expectedMidi[m].bytes);
            EXPECT_EQ ((*sent)[m].fromAudioThread, c.expectedMidi[m].fromAudioThread);
            if (c.expectedMidi[m].fromAudioThread)
            {
                EXPECT_EQ ((*sent)[m].frame, c.expectedMidi[m].frame);
            }
        }
        EXPECT_EQ (context.noteOffSent, ! c.expectedMidi.empty());
        EXPECT_EQ (context.state->noteReleased.load(), ! c.expectedMidi.empty());
        if (c.expectedRecordedFrames >= 0)
        {
            EXPECT_EQ (context.state->writeIndex.load(), c.expectedRecordedFrames);
        }
        if (c.expectedMidi.size() == 2 && c.expectedMidi[1].fromAudioThread)
        {
            EXPECT_EQ (context.state->noteOnFrame.load(), c.expectedMidi[0].frame);
            EXPECT_EQ (context.state->noteOffFrame.load(), c.expectedMidi[1].frame);
        }
        EXPECT_EQ (engine.hasPublishedRealtimeCapture(), ! c.unpublished);

        // Finalise unpublishes whatever happened and keeps an error already set.
        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        const bool ok = engine.finaliseRealtimeCaptureResult (context.state, plan.totalFrames, plan.sampleRate, buffer, rate, error, 0);
        EXPECT_FALSE (engine.hasPublishedRealtimeCapture());
        if (juce::String (c.expectedError).isNotEmpty())
        {
            EXPECT_FALSE (ok);
            EXPECT_EQ (error, juce::String (c.expectedError));
        }
        else
        {
            EXPECT_TRUE (ok) << error;
            EXPECT_EQ (buffer.getNumSamples(), c.expectedRecordedFrames);
        }
    }
}

// A note without a tail whose recording fills before the note-off is due (the note
// was armed after the recording began): the note-off goes out with the recording's
// last block, on the frame after its last, and the capture completes.
TEST (AudioEngineCapturePerform, NoteOffFollowsARecordingThatFillsFirst)
{
    const auto plan = rc::makeRenderPlan ({ { 0, 0 } }, 48000, 0.1, -60, false); // 4800 frames, note-off 4800
    ASSERT_EQ (plan.totalFrames, 4800);
    auto sent = std::make_shared<std::vector<SentMidi>>();
    FakeCaptureClock clock;
    int blockStart = 0;
    rc::ExecutionContext context;
    context.clock = &clock;
    context.midiOutput = std::make_unique<TimedMidiOutput> (sent, clock, true, &blockStart);
    context.state = std::make_shared<rc::State> (plan);
    context.deadlineMs = clock.nowMs() + 1000.0;

    juce::AudioBuffer<float> block (1, 500);
    block.clear();
    block.setSample (0, 0, 0.5f);
    rc::recordBlock (*context.state, block, 500); // recorded before the arming
    clock.onSleep = [&]
    {
        blockStart = context.state->writeIndex.load();
        rc::recordBlock (*context.state, block, 500);
    };
    juce::String error;
    rc::perform (context, plan.noteOffFrame, 90, error);

    EXPECT_TRUE (error.isEmpty()) << error;
    // Note-on at 500; the recording is full at 4800 (a last block of 300 frames from
    // 4500), before 500 + 4800 = 5300: the note-off goes out at 4800.
    ASSERT_EQ (sent->size(), 2u);
    EXPECT_EQ ((*sent)[0].frame, 500);
    EXPECT_EQ ((*sent)[1].bytes, (std::vector<int> { 0x80, 0, 0 }));
    EXPECT_TRUE ((*sent)[1].fromAudioThread);
    EXPECT_EQ ((*sent)[1].frame, 4800);
    EXPECT_TRUE (context.state->complete.load());
    EXPECT_EQ (context.state->writeIndex.load(), 4800);
    EXPECT_TRUE (context.noteOffSent);
}

TEST (AudioEngineCapturePerform, FailuresBeforeThePlay)
{
    StateFolder folder;
    AudioEngine engine ([&folder]
                        { return folder.file(); },
                        nullptr, [] (const juce::String&) {});
    auto sent = std::make_shared<std::vector<SentMidi>>();
    FakeCaptureClock clock;
    engine.setCaptureMidiOutputFactory ([sent, &clock]
                                        { return std::make_unique<TimedMidiOutput> (sent, clock, false); });

    const auto plan = rc::makeRenderPlan ({ { 0, 0 } }, 48000, 0.1, -60, true);
    rc::ExecutionContext context;
    juce::String error;
    EXPECT_FALSE (engine.beginRealtimeCaptureExecution ("port", plan, 60, 1, context, error));
    EXPECT_EQ (error, "Couldn't open the selected MIDI output.");
    EXPECT_FALSE (engine.hasPublishedRealtimeCapture());

    engine.performRealtimeCaptureExecution (context, plan.noteOffFrame, 100, error);
    EXPECT_EQ (error, "Realtime capture execution could not be started.");
    EXPECT_TRUE (sent->empty());
}

namespace
{
struct EngineWithCapture
{
    EngineWithCapture()
        : engine ([]
                  { return juce::File(); },
                  nullptr, [] (const juce::String&) {})
    {
        engine.audioDeviceAboutToStart (nullptr); // 512-frame buffers, 44100 Hz
        engine.setCaptureMidiOutputFactory ([sent = sent, &c = clock]
                                            { return std::make_unique<TimedMidiOutput> (sent, c); });
        engine.setCreatorInputMonitoring ({ true, "mono:0", 1.0f });
    }

    void block (float value, int frames)
    {
        std::vector<float> input ((size_t) frames, value), left ((size_t) frames), right ((size_t) frames);
        const float* inputs[] { input.data() };
        float* outputs[] { left.data(), right.data() };
        const juce::AudioIODeviceCallbackContext context {};
        engine.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, frames, context);
    }

    std::shared_ptr<std::vector<SentMidi>> sent = std::make_shared<std::vector<SentMidi>>();
    FakeCaptureClock clock;
    AudioEngine engine;
};
} // namespace

TEST (AudioEngineCaptureFinalise, PadsReportsSilenceAndUnpublishes)
{
    const auto plan = rc::makeRenderPlan ({ { 0, -1 } }, 48000, 0.1, -60, true); // 484800 frames, note-off 4800

    // Two 256-frame blocks of 0.5 recorded, asked for at least 1000 frames: 512 frames of
    // signal then 488 of padding.
    {
        EngineWithCapture rig;
        rc::ExecutionContext context;
        context.clock = &rig.clock;
        juce::String error;
        ASSERT_TRUE (rig.engine.beginRealtimeCaptureExecution ("port", plan, 60, 1, context, error));
        rig.block (0.5f, 256);
        rig.block (0.5f, 256);
        EXPECT_EQ (rig.engine.getRealtimeCapturePreview().numFrames, 512);
        EXPECT_EQ (rig.engine.getRealtimeCapturePreview().sampleRate, 48000);

        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        ASSERT_TRUE (rig.engine.finaliseRealtimeCaptureResult (context.state, plan.totalFrames, plan.sampleRate, buffer, rate, error, 1000)) << error;
        EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());
        EXPECT_EQ (rig.engine.getRealtimeCapturePreview().numFrames, 0);
        ASSERT_EQ (buffer.getNumChannels(), 1);
        ASSERT_EQ (buffer.getNumSamples(), 1000);
        EXPECT_EQ (buffer.getSample (0, 511), 0.5f);
        EXPECT_EQ (buffer.getSample (0, 512), 0.0f);
        EXPECT_EQ (buffer.getSample (0, 999), 0.0f);
        EXPECT_EQ (rate, 48000.0);

        // Nothing is recorded once the state is unpublished.
        rig.block (0.7f, 256);
        EXPECT_EQ (context.state->writeIndex.load(), 512);
    }
    // Silence: the message names the callback's inputs and how many carried signal (none).
    {
        EngineWithCapture rig;
        rc::ExecutionContext context;
        context.clock = &rig.clock;
        juce::String error;
        ASSERT_TRUE (rig.engine.beginRealtimeCaptureExecution ("port", plan, 60, 1, context, error));
        rig.block (0.0f, 256);
        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        EXPECT_FALSE (rig.engine.finaliseRealtimeCaptureResult (context.state, plan.totalFrames, plan.sampleRate, buffer, rate, error, 0));
        EXPECT_EQ (error, "Captured audio was silent. Callback saw 1 input channel(s), 0 with data. "
                          "Check that the selected input device/channel is the one carrying the signal.");
        EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());
    }
    // A second begin replaces the first state: only the new one records.
    {
        EngineWithCapture rig;
        rc::ExecutionContext first, second;
        first.clock = second.clock = &rig.clock;
        juce::String error;
        ASSERT_TRUE (rig.engine.beginRealtimeCaptureExecution ("port", plan, 60, 1, first, error));
        rig.block (0.5f, 100);
        ASSERT_TRUE (rig.engine.beginRealtimeCaptureExecution ("port", plan, 61, 1, second, error));
        rig.block (0.5f, 100);
        EXPECT_EQ (first.state->writeIndex.load(), 100);
        EXPECT_EQ (second.state->writeIndex.load(), 100);
    }
}
