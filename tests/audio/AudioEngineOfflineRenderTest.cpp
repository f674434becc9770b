// The engine's offline render of the hosted instrument: one capture holds the audio
// callback off for its whole length, a cancel ends it with "Capture cancelled." and its
// locks released, and with the test instrument and effect in the engine the note comes
// out delayed by their latencies, scaled by the recording gain, with the plug-ins back in
// real-time mode and the MIDI queue empty afterwards.

#include "MessageLoopTestSupport.h"
#include "audio/AudioEngineTestSupport.h"
#include "audio/OfflineRenderFakePlugin.h"
#include "support/TestPlugins.h"
#include "support/ThreadWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using audio_engine_test::EngineRig;
using audio_engine_test::StateFolder;
using offline_render_test::RecordingFakePlugin;

bool waitForBlocks (EngineRig& rig, int more)
{
    const int target = rig.probe.blocks.load() + more;
    return message_loop_test::pumpUntil ([&]
                                         { return rig.probe.blocks.load() >= target; });
}

// Both locks can be taken by another thread. The device thread takes the audio-callback
// lock for each of its blocks, so a try may meet it there: tried again until a deadline.
bool locksAreFree (AudioEngine& engine)
{
    bool free = false;
    std::thread other ([&]
                       {
        auto& callbackLock = engine.getDeviceManager().getAudioCallbackLock();
        auto& instrumentLock = engine.getHostedInstrumentLock();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);

        while (! free && std::chrono::steady_clock::now() < deadline)
        {
            if (callbackLock.tryEnter())
            {
                if (instrumentLock.tryEnter())
                {
                    free = true;
                    instrumentLock.exit();
                }
                callbackLock.exit();
            }
            std::this_thread::yield();
        } });
    other.join();
    return free;
}

TEST (AudioEngineOfflineRender, WithoutAnInstrumentNothingRenders)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    juce::AudioBuffer<float> out (2, 10);
    CorvaneHostedInstrumentRenderPlan plan;
    juce::String error;
    EXPECT_FALSE (rig.engine.renderHostedInstrumentOfflineCapture ({}, out, plan, error));
    EXPECT_EQ (error, "No hosted instrument is loaded.");
    EXPECT_EQ (out.getNumSamples(), 0);
    EXPECT_TRUE (locksAreFree (rig.engine));
}

// The fake device calls the engine every block on its own thread through the device
// manager, which takes the audio-callback lock. While the capture runs no block completes;
// once it has returned, blocks run again.
TEST (AudioEngineOfflineRender, NoAudioCallbackRunsWhileACaptureHoldsTheLocks)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    rig.engine.startAudio();
    ASSERT_TRUE (waitForBlocks (rig, 3));

    auto log = std::make_shared<offline_render_test::CallLog>();
    auto fake = std::make_unique<RecordingFakePlugin> ("instrument", log, true);
    auto* instrument = fake.get();
    rig.engine.installHostedInstrument (std::move (fake), {}, "Fake");

    int blocksAtFirstRenderBlock = -1;
    int blocksAtLastRenderBlock = -1;
    bool deviceWaitedInItsCallback = false;
    bool offlineWhileRendering = true;
    instrument->onProcessBlock = [&]
    {
        offlineWhileRendering = offlineWhileRendering && instrument->isNonRealtime();
        if (blocksAtFirstRenderBlock < 0)
        {
            blocksAtFirstRenderBlock = rig.probe.blocks.load();
            // The device thread goes on calling the engine: the first render block waits
            // until it is inside a callback, which it must not finish while the capture
            // runs, so a block completed meanwhile would show.
            const auto deviceInsideACallback = [&]
            {
                const int begun = rig.probe.blocksBegun.load();
                return rig.probe.blocks.load() < begun;
            };
            deviceWaitedInItsCallback = thread_waits::spinUntil (deviceInsideACallback);
        }
        blocksAtLastRenderBlock = rig.probe.blocks.load();
    };

    AudioEngine::HostedInstrumentOfflineCapture capture;
    capture.noteLengthSeconds = 0.5;
    capture.captureRelease = true;
    bool rendered = false;
    capture.onRendered = [&] (const juce::AudioBuffer<float>&, const CorvaneHostedInstrumentRenderPlan&)
    { rendered = true; };

    juce::AudioBuffer<float> out;
    CorvaneHostedInstrumentRenderPlan plan;
    juce::String error;
    ASSERT_TRUE (rig.engine.renderHostedInstrumentOfflineCapture (capture, out, plan, error)) << error;
    instrument->onProcessBlock = nullptr;

    EXPECT_TRUE (rendered);
    EXPECT_GE (blocksAtFirstRenderBlock, 3);
    EXPECT_TRUE (deviceWaitedInItsCallback) << "the device thread never called the engine during the capture";
    EXPECT_EQ (blocksAtLastRenderBlock, blocksAtFirstRenderBlock) << "an audio block ran during the capture";
    EXPECT_TRUE (offlineWhileRendering);
    EXPECT_FALSE (instrument->isNonRealtime());
    // The fake device runs at 48000 Hz in blocks of 256: pre-roll 960; 10.5 s rendered.
    EXPECT_EQ (plan.sampleRate, 48000.0);
    EXPECT_EQ (plan.blockSize, 256);
    EXPECT_EQ (plan.noteOnFrame, 960);
    EXPECT_EQ (out.getNumSamples(), 960 + 504000);

    EXPECT_TRUE (locksAreFree (rig.engine));
    EXPECT_TRUE (waitForBlocks (rig, 3)) << "the audio callback runs again after the capture";
    rig.engine.shutdown();
}

// A cancel from another thread (a progress window's) is seen before the next block: the
// capture returns "Capture cancelled." with nothing rendered kept, the locks free, the
// plug-in reset and the queued MIDI dropped.
TEST (AudioEngineOfflineRender, CancelMidRenderReleasesTheLocks)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    rig.engine.startAudio();
    ASSERT_TRUE (waitForBlocks (rig, 1));

    auto log = std::make_shared<offline_render_test::CallLog>();
    auto fake = std::make_unique<RecordingFakePlugin> ("instrument", log, true);
    auto* instrument = fake.get();
    rig.engine.installHostedInstrument (std::move (fake), {}, "Fake");
    rig.engine.getHostedMidiQueue().enqueue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));

    std::atomic<bool> cancelled { false };
    std::atomic<int> renderBlocks { 0 };
    int blocksSeenAfterCancel = 0;
    instrument->onProcessBlock = [&]
    {
        if (cancelled.load())
            ++blocksSeenAfterCancel;
        if (renderBlocks.fetch_add (1) == 5)
        {
            // Hold this block until the canceller has spoken.
            const auto spoken = [&]
            { return cancelled.load(); };
            thread_waits::spinUntil (spoken);
        }
    };

    const auto cancelAfterTheSixthBlock = [&]
    {
        const auto sixBlocks = [&]
        { return renderBlocks.load() >= 6; };
        thread_waits::spinUntil (sixBlocks);
        cancelled.store (true);
    };
    std::thread canceller (cancelAfterTheSixthBlock);

    AudioEngine::HostedInstrumentOfflineCapture capture;
    capture.noteLengthSeconds = 2.0;
    capture.captureRelease = true;
    capture.shouldCancel = [&]
    { return cancelled.load(); };
    bool rendered = false;
    capture.onRendered = [&] (const juce::AudioBuffer<float>&, const CorvaneHostedInstrumentRenderPlan&)
    { rendered = true; };
    log->clear();

    juce::AudioBuffer<float> out;
    CorvaneHostedInstrumentRenderPlan plan;
    juce::String error;
    EXPECT_FALSE (rig.engine.renderHostedInstrumentOfflineCapture (capture, out, plan, error));
    canceller.join();
    instrument->onProcessBlock = nullptr;

    EXPECT_EQ (error, "Capture cancelled.");
    EXPECT_FALSE (rendered);
    EXPECT_EQ (out.getNumSamples(), 0);
    EXPECT_EQ (renderBlocks.load(), 6);
    EXPECT_EQ (blocksSeenAfterCancel, 0);
    EXPECT_EQ (rig.engine.getHostedMidiQueue().getNumPending(), 0);
    // Reset before the render, and again after the cancel; offline only inside.
    const offline_render_test::CallLog expected { "instrument offline", "instrument reset", "instrument reset",
                                                  "instrument realtime" };
    EXPECT_EQ (*log, expected);
    EXPECT_TRUE (locksAreFree (rig.engine));
    EXPECT_TRUE (waitForBlocks (rig, 3));
    rig.engine.shutdown();
}

// The test instrument (100 frames of latency) with the test effect in slot 1 (50 frames)
// and a bypassed effect in slot 2: the pre-roll grows by 150 frames, the note sounds from
// 150 frames after its note-on, scaled by the recording gain of 0.5; afterwards every
// plug-in is back in real-time mode and the queued MIDI is gone.
TEST (AudioEngineOfflineRender, TestInstrumentThroughTheRackWithGain)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    rig.engine.startAudio();
    ASSERT_TRUE (waitForBlocks (rig, 1));

    juce::String error;
    auto instrument = test_plugins::loadPlugin (test_plugins::instrumentBundle(), 48000.0, 256, error);
    auto effect = test_plugins::loadPlugin (test_plugins::effectBundle(), 48000.0, 256, error);
    auto bypassedEffect = test_plugins::loadPlugin (test_plugins::effectBundle(), 48000.0, 256, error);
    ASSERT_TRUE (instrument != nullptr && effect != nullptr && bypassedEffect != nullptr) << error;
    auto* instrumentRaw = instrument.get();
    auto* effectRaw = effect.get();

    rig.engine.installHostedInstrument (std::move (instrument), {}, test_plugins::instrumentName);
    EXPECT_TRUE (rig.engine.getProcessingRack().setSlotPlugin (0, std::move (effect), "effect", 48000.0, 256).isEmpty());
    EXPECT_TRUE (rig.engine.getProcessingRack().setSlotPlugin (1, std::move (bypassedEffect), "effect", 48000.0, 256).isEmpty());
    rig.engine.getProcessingRack().setSlotBypassed (1, true);

    AudioEngineInterface::CreatorInputMonitoring monitoring;
    monitoring.recordingGainLinear = 0.5f;
    rig.engine.setCreatorInputMonitoring (monitoring);
    rig.engine.getHostedMidiQueue().enqueue (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 90));

    AudioEngine::HostedInstrumentOfflineCapture capture;
    capture.note = 69;
    capture.velocity = 127;
    capture.noteLengthSeconds = 0.2;
    capture.captureRelease = false;
    juce::AudioBuffer<float> copy;
    capture.onRendered = [&] (const juce::AudioBuffer<float>& rendered, const CorvaneHostedInstrumentRenderPlan&)
    {
        copy.makeCopyOf (rendered);
        EXPECT_TRUE (instrumentRaw->isNonRealtime());
        EXPECT_TRUE (effectRaw->isNonRealtime());
    };

    juce::AudioBuffer<float> out;
    CorvaneHostedInstrumentRenderPlan plan;
    ASSERT_TRUE (rig.engine.renderHostedInstrumentOfflineCapture (capture, out, plan, error)) << error;

    // 48000 Hz, block 256: pre-roll 960 + 150; note 0.2 s = 9600 frames; no tail: total
    // 1110 + 9601 + 150, the note-off's sound (150 frames after its MIDI) on the last frame.
    EXPECT_EQ (plan.preRollFrames, 1110);
    EXPECT_EQ (plan.noteOnFrame, 1110);
    EXPECT_EQ (plan.noteOffFrame, 10710);
    EXPECT_EQ (plan.latencyFrames, 150);
    EXPECT_EQ (plan.totalFrames, 10861);
    EXPECT_FALSE (plan.tailCaptured);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), 10861);
    EXPECT_EQ (copy.getNumSamples(), 10861);

    // Silent up to and including the delayed note-on (phase 0), then 0.5 x 0.5 x sin of
    // 440 Hz: one frame later sin (2 pi 440 / 48000).
    const int onset = 1110 + 150;
    EXPECT_EQ (out.getMagnitude (0, 0, onset + 1), 0.0f);
    const double expectedFirst = 0.25 * std::sin (juce::MathConstants<double>::twoPi * 440.0 / 48000.0);
    EXPECT_NEAR (out.getSample (0, onset + 1), expectedFirst, 1.0e-6);
    EXPECT_NEAR (out.getSample (1, onset + 1), expectedFirst, 1.0e-6);
    // A quarter period of 440 Hz at 48 kHz is 27.27 frames: the peak 0.25 is reached near there.
    EXPECT_NEAR (out.getMagnitude (0, onset, 110), 0.25f, 0.001f);

    EXPECT_FALSE (instrumentRaw->isNonRealtime());
    EXPECT_FALSE (effectRaw->isNonRealtime());
    EXPECT_EQ (rig.engine.getHostedMidiQueue().getNumPending(), 0);
    EXPECT_TRUE (locksAreFree (rig.engine));
    rig.engine.shutdown();
}
} // namespace

// Renders one note of A4 (velocity 127, 0.2 s) offline and checks that it plays at the
// plan's 48 kHz: from the note's onset (its MIDI frame plus the instrument's latency of
// 100 frames, at phase 0) frame k is 0.5 x sin (2 pi 440 k / 48000); at another rate r
// it would be 0.5 x sin (2 pi 440 k / r).
void expectA4At48kHz (EngineRig& rig)
{
    AudioEngine::HostedInstrumentOfflineCapture capture;
    capture.note = 69;
    capture.velocity = 127;
    capture.noteLengthSeconds = 0.2;
    juce::AudioBuffer<float> out;
    CorvaneHostedInstrumentRenderPlan plan;
    juce::String error;
    ASSERT_TRUE (rig.engine.renderHostedInstrumentOfflineCapture (capture, out, plan, error)) << error;
    ASSERT_EQ (plan.sampleRate, 48000.0);
    EXPECT_EQ (plan.latencyFrames, 100);

    const int onset = (int) (plan.noteOnFrame + plan.latencyFrames);
    ASSERT_GT (out.getNumSamples(), onset + 2);
    EXPECT_EQ (out.getMagnitude (0, 0, onset + 1), 0.0f);
    for (int k = 1; k <= 2; ++k)
        EXPECT_NEAR (out.getSample (0, onset + k), 0.5 * std::sin (k * juce::MathConstants<double>::twoPi * 440.0 / 48000.0), 1.0e-6)
            << "frame " << k << " after the onset";
}

// An instrument prepared at another rate than the device's (left so by its host) still
// renders each capture at the rate the capture is written at.
TEST (AudioEngineOfflineRender, AnInstrumentPreparedAtAnotherRateRendersAtThePlansRate)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    rig.engine.startAudio();
    ASSERT_TRUE (waitForBlocks (rig, 1));

    for (const double strayRate : { 44100.0, 96000.0, 22050.0 })
    {
        SCOPED_TRACE (strayRate);
        juce::String error;
        auto instrument = test_plugins::loadPlugin (test_plugins::instrumentBundle(), 48000.0, 256, error);
        ASSERT_TRUE (instrument != nullptr) << error;
        auto* instrumentRaw = instrument.get();
        rig.engine.installHostedInstrument (std::move (instrument), {}, test_plugins::instrumentName);
        {
            const juce::ScopedLock callbackScope (rig.engine.getDeviceManager().getAudioCallbackLock());
            instrumentRaw->releaseResources();
            instrumentRaw->prepareToPlay (strayRate, 128);
        }

        expectA4At48kHz (rig);
        EXPECT_EQ (instrumentRaw->getSampleRate(), 48000.0);
    }
    rig.engine.shutdown();
}

// The order of a project opened from the command line: the instrument is installed
// before the device opens (at the fallback 44.1 kHz) and prepared again when the device
// starts at 48 kHz; its captures then play at 48 kHz, not 44.1 kHz (146.7 cents sharp).
TEST (AudioEngineOfflineRender, AnInstrumentInstalledBeforeTheDeviceOpensRendersAtTheDevicesRate)
{
    StateFolder folder;
    EngineRig rig (folder.file());

    juce::String error;
    auto instrument = test_plugins::loadPlugin (test_plugins::instrumentBundle(), 44100.0, 512, error);
    ASSERT_TRUE (instrument != nullptr) << error;
    rig.engine.installHostedInstrument (std::move (instrument), {}, test_plugins::instrumentName);
    rig.engine.startAudio();
    ASSERT_TRUE (waitForBlocks (rig, 1));

    expectA4At48kHz (rig);
    rig.engine.shutdown();
}
