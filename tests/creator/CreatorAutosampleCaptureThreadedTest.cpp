// The capture of one cell on the online source, against a device whose input plays
// back what the MIDI output triggered (a square wave of +-0.5 on both inputs, heard 480
// frames after the message's frame; 48000 Hz, blocks of 256). Everything is measured in
// recorded frames: a 0.2 s note is 9600 frames, and the loopback's gate is exactly as
// long as the time between the note-on and the note-off on the device's frames. The
// engine's own clock is replaced where a test needs a slow or a stalled machine.

#include "audio/AudioEngine.h"
#include "audio/AudioEngineTestSupport.h"
#include "audio/CaptureLoopbackDevice.h"
#include "audio/FakePluginInstance.h"
#include "creator/CreatorAutosampleRun.h"
#include "creator/CreatorCaptureFiles.h"
#include "support/AudioThreadAllocationCheck.h"
#include "support/AudioThreadRunner.h"
#include "support/ThreadWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace audio_engine_test;
using corvane::creator::CaptureCell;
using corvane::creator::CorvaneCreatorAutosampleController;
using corvane::creator::PlanSettings;
using CreatorReleaseCapture = realtime_capture::CreatorReleaseCapture;

constexpr int latency = 480;
constexpr int noteFrames = 9600; // 0.2 s at 48000 Hz
constexpr int block = 256;

// An output that opens and plays nothing: the input stays silent.
class SilentMidiOutput final : public MidiOutputSender
{
public:
    bool open (const juce::String&) override { return true; }
    void send (const juce::MidiMessage&) override {}
    void close() override {}
    void sendFromAudioThread (const juce::MidiMessage&, int) noexcept override {}
};

// The system clock, with every sleep of the capture thread stretched: a thread that
// wakes late, as on a loaded machine.
class LateWakingClock final : public realtime_capture::Clock
{
public:
    explicit LateWakingClock (int stretch) : factor (stretch) {}
    double nowMs() override { return realtime_capture::systemClock().nowMs(); }
    void sleepMs (int milliseconds) override { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds * factor)); }

private:
    const int factor;
};

// The system clock until the loopback has heard the note-on; then it stalls the device
// and lets a second pass with every poll, so the capture's deadline comes at once.
class StallingClock final : public realtime_capture::Clock
{
public:
    explicit StallingClock (LoopbackBus& busToStall) : bus (busToStall) {}
    double nowMs() override { return realtime_capture::systemClock().nowMs() + skippedMs; }
    void sleepMs (int milliseconds) override
    {
        realtime_capture::systemClock().sleepMs (milliseconds);
        if (bus.gateOnFrame.load() >= 0)
        {
            bus.holdBlocks.store (true);
            skippedMs += 1000.0;
        }
    }

private:
    LoopbackBus& bus;
    double skippedMs = 0.0;
};

class LoopbackRig
{
public:
    explicit LoopbackRig (bool silent = false)
        : engine ([this]
                  { return folder.file(); },
                  nullptr, [] (const juce::String&) {})
    {
        bus.inputLatencyFrames = latency;
        bus.blockSize = block;
        engine.getDeviceManager().addAudioDeviceType (std::make_unique<LoopbackAudioIODeviceType> (bus));
        engine.setCaptureMidiOutputFactory ([this, silent]
                                            { return makeOutput (silent); });
        engine.startAudio();
        EXPECT_NE (engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (engine.ensureAudioInputReady(), juce::String());
        engine.setCreatorInputMonitoring ({ true, "stereo:0,1", 1.0f });
    }

    ~LoopbackRig()
    {
        bus.holdBlocks.store (false);
        engine.setCaptureClock (nullptr);
        engine.shutdown();
    }

    struct Capture
    {
        bool ok = false;
        CreatorReleaseCapture result;
        juce::String error;
    };

    Capture capture (double noteSeconds, bool captureRelease, const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel = {},
                     const juce::String& midiOutput = "loopback", const juce::String& audioInput = "stereo:0,1")
    {
        PlanSettings settings;
        settings.releaseThresholdDb = -60;
        CaptureCell cell;
        cell.rootKey = 64;
        cell.highVelocity = 100;
        Capture outcome;
        outcome.error = "stale";
        outcome.ok = CorvaneCreatorAutosampleController::renderCapture (
            engine, CorvaneCreatorAutosampleController::onlineSource, midiOutput, audioInput, 1, 2, settings, captureRelease,
            noteSeconds, cell, outcome.result, outcome.error, shouldCancel);
        return outcome;
    }

    std::unique_ptr<MidiOutputSender> makeOutput (bool silent)
    {
        if (silent)
            return std::make_unique<SilentMidiOutput>();
        return std::make_unique<LoopbackMidiOutput> (bus);
    }

    LoopbackBus bus;
    StateFolder folder;
    AudioEngine engine;
};

// The frames of channel 0 that carry the gate, and the first of them (-1: none).
struct Sound
{
    int first = -1;
    int count = 0;
    bool contiguousToEnd = false; // every frame from the first to the end sounds
};

Sound measure (const juce::AudioBuffer<float>& buffer)
{
    Sound sound;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (0, i) != 0.0f)
        {
            if (sound.first < 0)
                sound.first = i;
            ++sound.count;
        }
    sound.contiguousToEnd = sound.first >= 0 && sound.count == buffer.getNumSamples() - sound.first;
    return sound;
}

// A held note with release capture: the gate sounds for exactly the note's 9600 frames,
// 480 frames late, so the sustain ends with 9600 - 480 sounding frames and the release
// holds the last 480, after which 50 ms of quiet end the capture on its first quiet frame.
void expectHeldNoteWithRelease (const LoopbackRig::Capture& capture)
{
    ASSERT_TRUE (capture.ok) << capture.error;
    EXPECT_TRUE (capture.error.isEmpty());
    EXPECT_EQ (capture.result.sampleRate, 48000.0);
    const auto& sustain = capture.result.sustain;
    const auto& release = capture.result.release;
    ASSERT_EQ (sustain.getNumChannels(), 2);
    ASSERT_EQ (release.getNumChannels(), 2);

    const auto heldPart = measure (sustain);
    EXPECT_EQ (heldPart.count, noteFrames - latency);
    EXPECT_TRUE (heldPart.contiguousToEnd);
    // The note-on went out on the first frame of a recorded block.
    EXPECT_EQ ((heldPart.first - latency) % block, 0);

    EXPECT_EQ (release.getNumSamples(), latency);
    const auto releasedPart = measure (release);
    EXPECT_EQ (releasedPart.first, 0);
    EXPECT_EQ (releasedPart.count, latency);
    EXPECT_EQ (sustain.getSample (1, heldPart.first), sustain.getSample (0, heldPart.first));
}

TEST (CreatorAutosampleCaptureThreaded, HeldNoteWithReleaseSplitsAtTheNoteOff)
{
    LoopbackRig rig;
    expectHeldNoteWithRelease (rig.capture (0.2, true));
    // The output was closed and the state taken back.
    EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());
}

// The capture thread sleeps 50 ms where it asks for 2: the note-off still lands on the
// recorded frame 9600 after the note-on, because the audio callback sends it.
TEST (CreatorAutosampleCaptureThreaded, NoteOffLandsOnItsFrameWhenTheCaptureThreadWakesLate)
{
    LoopbackRig rig;
    LateWakingClock clock (25);
    rig.engine.setCaptureClock (&clock);
    expectHeldNoteWithRelease (rig.capture (0.2, true));
}

// Without release capture a note of 0.2 s records exactly 9600 frames; the sound runs
// from its note-on's block (480 frames late) to the recording's end.
TEST (CreatorAutosampleCaptureThreaded, HeldNoteWithoutRelease)
{
    LoopbackRig rig;
    const auto capture = rig.capture (0.2, false);
    ASSERT_TRUE (capture.ok) << capture.error;
    EXPECT_EQ (capture.result.sampleRate, 48000.0);
    ASSERT_EQ (capture.result.sustain.getNumChannels(), 2);
    EXPECT_EQ (capture.result.sustain.getNumSamples(), noteFrames);
    EXPECT_EQ (capture.result.release.getNumSamples(), 0);
    const auto sound = measure (capture.result.sustain);
    EXPECT_TRUE (sound.contiguousToEnd);
    EXPECT_EQ ((sound.first - latency) % block, 0);
}

TEST (CreatorAutosampleCaptureThreaded, SilentInputFailsWithTheCallbacksCounts)
{
    LoopbackRig rig (true);
    const auto capture = rig.capture (0.1, false);
    EXPECT_FALSE (capture.ok);
    // The device gives the callback both of its inputs, both with data.
    // Tried twice; the count is of channels that carried signal, and silence carries none.
    EXPECT_EQ (capture.error, "The capture of E3 Vel 0-100 failed twice. Captured audio was silent. Callback saw 2 input "
                              "channel(s), 0 with data. Check that the selected input device/channel is the one carrying "
                              "the signal.");
    EXPECT_EQ (capture.result.sustain.getNumSamples(), 0);
    EXPECT_EQ (capture.result.sampleRate, 0.0);
    EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());
}

// The device stalls once the note sounds, and the capture's deadline passes: the
// time-out sentence, with the note-off sent all the same.
TEST (CreatorAutosampleCaptureThreaded, TimeOutStillSendsTheNoteOff)
{
    LoopbackRig rig;
    StallingClock clock (rig.bus);
    rig.engine.setCaptureClock (&clock);
    const auto capture = rig.capture (0.2, true);
    EXPECT_FALSE (capture.ok);
    EXPECT_EQ (capture.error, "The capture of E3 Vel 0-100 failed twice. Timed out waiting for realtime audio capture.");
    EXPECT_GE (rig.bus.gateOnFrame.load(), 0);
    EXPECT_GE (rig.bus.gateOffFrame.load(), 0) << "the note-off was not sent";
    EXPECT_EQ (capture.result.sustain.getNumSamples(), 0);
    EXPECT_EQ (capture.result.sampleRate, 0.0);
    EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());
}

// A cancel asked for once the note sounds: "Capture cancelled.", the note-off sent, the
// state taken back, and the device goes on calling back (nothing was stopped or held).
TEST (CreatorAutosampleCaptureThreaded, CancelMidCaptureSendsTheNoteOff)
{
    LoopbackRig rig;
    int asked = 0;
    const auto capture = rig.capture (2.0, true, [&]
                                      {
        ++asked;
        return rig.bus.gateOnFrame.load() >= 0; });
    EXPECT_FALSE (capture.ok);
    EXPECT_EQ (capture.error, "Capture cancelled.");
    EXPECT_GE (asked, 1);
    EXPECT_GE (rig.bus.gateOffFrame.load(), 0) << "the note-off was not sent";
    EXPECT_EQ (capture.result.sustain.getNumSamples(), 0);
    EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());

    const auto blockNow = rig.bus.renderingBlockFirstFrame.load();
    EXPECT_TRUE (thread_waits::spinUntil ([&]
                                          { return rig.bus.renderingBlockFirstFrame.load() > blockNow + 4 * block; }));

    // The next capture is whole.
    expectHeldNoteWithRelease (rig.capture (0.2, true));
}

TEST (CreatorAutosampleCaptureThreaded, SelectionFailuresComeFirst)
{
    LoopbackRig rig;
    auto capture = rig.capture (0.2, true, {}, {});
    EXPECT_FALSE (capture.ok);
    EXPECT_EQ (capture.error, "No MIDI output is selected.");
    capture = rig.capture (0.2, true, {}, "loopback", {});
    EXPECT_FALSE (capture.ok);
    EXPECT_EQ (capture.error, "No audio input is selected.");
    EXPECT_EQ (capture.result.sampleRate, 0.0);
    EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());
}

// The clock of the capture thread with every sleep skipped forward at once: a wait for
// an input to come back runs through its whole time without waiting it out.
class SkippingClock final : public realtime_capture::Clock
{
public:
    double nowMs() override { return realtime_capture::systemClock().nowMs() + skippedMs.load(); }
    void sleepMs (int milliseconds) override
    {
        realtime_capture::systemClock().sleepMs (1);
        skippedMs.store (skippedMs.load() + milliseconds);
    }

private:
    std::atomic<double> skippedMs { 0.0 };
};

// An input that is not there when the cell comes up (the device lists no inputs, or not
// the selected channel) fails that try like any other failed capture: all-notes-off, a
// wait for the input to come back, and one more try. Back in time, the cell is captured
// whole; gone for good, the second failure names the cell and says the input is gone.
TEST (CreatorAutosampleCaptureThreaded, AnInputThatIsGoneAtTheCellIsWaitedForAndTriedOnce)
{
    {
        LoopbackRig rig;
        rig.bus.inputsUnpluggedUntilAllNotesOff.store (1);
        expectHeldNoteWithRelease (rig.capture (0.2, true));
        EXPECT_EQ (rig.bus.allNotesOffCount.load(), 1);
    }
    struct Gone
    {
        const char* input;
        int unpluggedUntil; // all-notes-off messages
    };
    for (const auto& gone : { Gone { "stereo:0,1", 1000 }, Gone { "mono:7", 0 } })
    {
        SCOPED_TRACE (gone.input);
        LoopbackRig rig;
        SkippingClock clock;
        rig.engine.setCaptureClock (&clock);
        rig.bus.inputsUnpluggedUntilAllNotesOff.store (gone.unpluggedUntil);
        const auto capture = rig.capture (0.2, true, {}, "loopback", gone.input);
        EXPECT_FALSE (capture.ok);
        EXPECT_EQ (capture.error, "The capture of E3 Vel 0-100 failed twice. The selected audio input is unavailable.");
        EXPECT_EQ (rig.bus.gateOnFrame.load(), -1) << "a note was played without an input to record it";
        EXPECT_EQ (rig.bus.allNotesOffCount.load(), 2) << "all-notes-off before the second try and before the run stops";
        EXPECT_EQ (capture.result.sustain.getNumSamples(), 0);
        EXPECT_EQ (capture.result.sampleRate, 0.0);
        EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());
    }
}

// The input drops out while the note before rings on (its note-off heard, a release tail
// of 0.5 s) and comes back with the all-notes-off that the failed try sends. The tail is
// still coming in then: the second try waits for the input to go quiet, as after any
// other failure, before it listens for sound and plays the note, so the cell is captured
// whole with nothing of the tail in it.
TEST (CreatorAutosampleCaptureThreaded, AnInputThatComesBackDuringATailIsTriedAgainOnceQuiet)
{
    LoopbackRig rig;
    rig.bus.tailFrames.store (24000);
    const auto now = rig.bus.frameNow();
    rig.bus.gateOnFrame.store (now);
    rig.bus.gateOffFrame.store (now + rig.bus.inputLatencyFrames);
    rig.bus.inputsUnpluggedUntilAllNotesOff.store (1);

    const auto capture = rig.capture (0.2, false);
    ASSERT_TRUE (capture.ok) << capture.error;
    EXPECT_EQ (rig.bus.allNotesOffCount.load(), 1) << "one all-notes-off, before the second try";
    const auto& sustain = capture.result.sustain;
    ASSERT_EQ (sustain.getNumSamples(), noteFrames);
    // Nothing of the tail: silence for the loopback's latency, then this note's gate from
    // the first frame of its block to the end.
    const auto sound = measure (sustain);
    EXPECT_GE (sound.first, latency);
    EXPECT_EQ ((sound.first - latency) % block, 0);
    EXPECT_TRUE (sound.contiguousToEnd);
}

// Every frame of a capture with release against what the loopback played for its last
// note: recorded frame i is device frame origin + i, where origin puts the sustain's
// first sounding frame on the frame the note-on was heard. The release goes on from the
// sustain's end and ends where the note's tail does.
void expectTheLastNoteAsPlayed (const LoopbackBus& bus, const CreatorReleaseCapture& result)
{
    const auto& sustain = result.sustain;
    const auto& release = result.release;
    ASSERT_EQ (sustain.getNumChannels(), 2);
    ASSERT_EQ (release.getNumChannels(), 2);
    EXPECT_EQ (sustain.getNumSamples(), noteFrames);
    const auto heard = measure (sustain).first;
    ASSERT_GE (heard, 0);
    const auto origin = bus.gateOnFrame.load() - heard;
    const auto sustainEnd = origin + sustain.getNumSamples();
    EXPECT_EQ (release.getNumSamples(), bus.gateOffFrame.load() + bus.tailFrames.load() - sustainEnd);

    int mismatches = 0;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < sustain.getNumSamples(); ++i)
            mismatches += sustain.getSample (c, i) != bus.inputAt (origin + i) ? 1 : 0;
        for (int i = 0; i < release.getNumSamples(); ++i)
            mismatches += release.getSample (c, i) != bus.inputAt (sustainEnd + i) ? 1 : 0;
    }
    EXPECT_EQ (mismatches, 0);
}

// The inputs drop out inside the release tail of the cell's note (50 ms after its
// note-off is heard, for 20 blocks, while the tail rings 0.2 s): the device goes on
// calling back without them, or stops and starts again. The recording then lacks that
// time, so that try keeps nothing; after all-notes-off the input is waited for and the
// tail for quiet, and the second try is the note as played, its release whole to the
// end of its tail.
TEST (CreatorAutosampleCaptureThreaded, AnInputLostInTheReleaseTailFailsTheTryAndTheRetryIsWhole)
{
    for (const bool restarts : { false, true })
    {
        SCOPED_TRACE (restarts ? "the device restarts" : "blocks without the inputs");
        LoopbackRig rig;
        rig.bus.tailFrames.store (9600);
        rig.bus.dropFrames.store (20 * block);
        rig.bus.dropRestartsDevice.store (restarts);
        rig.bus.dropAfterFrames.store (2400);

        const auto capture = rig.capture (0.2, true);
        ASSERT_TRUE (capture.ok) << capture.error;
        EXPECT_EQ (rig.bus.drops.load(), 1);
        EXPECT_EQ (rig.bus.noteOns.load(), 2) << "the try that lost its input is tried once more";
        EXPECT_EQ (rig.bus.allNotesOffCount.load(), 1);
        expectTheLastNoteAsPlayed (rig.bus, capture.result);
        EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());
    }
}

// The inputs drop out 0.1 s into a held note and do not come back: blocks keep coming
// without them, or the device stops. The try ends there with its note-off sent, the
// input is waited for in vain, and the second try finds it gone before it plays a note:
// the run stops saying the input is unavailable, not that the capture was silent.
TEST (CreatorAutosampleCaptureThreaded, AnInputLostForGoodDuringTheNoteIsReportedUnavailable)
{
    for (const bool restarts : { false, true })
    {
        SCOPED_TRACE (restarts ? "the device stops" : "blocks without the inputs");
        LoopbackRig rig;
        SkippingClock clock;
        rig.engine.setCaptureClock (&clock);
        rig.bus.dropAfterNoteOn.store (true);
        rig.bus.dropFrames.store (std::numeric_limits<juce::int64>::max() / 2);
        rig.bus.dropRestartsDevice.store (restarts);
        rig.bus.dropAfterFrames.store (4800);

        const auto capture = rig.capture (0.5, true);
        EXPECT_FALSE (capture.ok);
        EXPECT_EQ (capture.error, "The capture of E3 Vel 0-100 failed twice. The selected audio input is unavailable.");
        EXPECT_EQ (rig.bus.drops.load(), 1);
        EXPECT_EQ (rig.bus.noteOns.load(), 1) << "a note was played without an input to record it";
        EXPECT_GE (rig.bus.gateOffFrame.load(), 0) << "the note-off was not sent";
        EXPECT_EQ (rig.bus.allNotesOffCount.load(), 2) << "all-notes-off before the second try and before the run stops";
        EXPECT_EQ (capture.result.sustain.getNumSamples(), 0);
        EXPECT_EQ (capture.result.sampleRate, 0.0);
        EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());
    }
}

// A cancel while the input is awaited ends the wait at once.
TEST (CreatorAutosampleCaptureThreaded, CancelWhileTheInputIsAwaitedEndsTheCapture)
{
    LoopbackRig rig;
    rig.bus.inputsUnpluggedUntilAllNotesOff.store (1000);
    const auto capture = rig.capture (0.2, true, [&]
                                      { return rig.bus.allNotesOffCount.load() >= 1; });
    EXPECT_FALSE (capture.ok);
    EXPECT_EQ (capture.error, "Capture cancelled.");
    EXPECT_EQ (rig.bus.gateOnFrame.load(), -1);
}

// The worker lets go of its capture state before the engine does (a capture given up
// without finalising): the engine keeps the state alive while the audio thread may
// record into it, and frees it on the thread that takes it back, after the callback has
// left its block, never on the audio thread.
TEST (CreatorAutosampleCaptureThreaded, AudioThreadNeverFreesAStateTheWorkerLetGoOfFirst)
{
    AudioEngine engine ([]
                        { return juce::File(); },
                        nullptr, [] (const juce::String&) {});
    engine.audioDeviceAboutToStart (nullptr); // buffers for 512 frames
    LoopbackBus bus;
    engine.setCaptureMidiOutputFactory ([&bus]
                                        { return std::make_unique<LoopbackMidiOutput> (bus); });
    engine.setCreatorInputMonitoring ({ true, "stereo:0,1", 1.0f });

    std::vector<float> left ((size_t) block, 0.5f), right ((size_t) block, -0.5f);
    std::vector<std::vector<float>> outputData (2, std::vector<float> ((size_t) block));
    const float* inputs[] { left.data(), right.data() };
    float* outputs[] { outputData[0].data(), outputData[1].data() };
    const juce::AudioIODeviceCallbackContext deviceContext {};
    const auto plan = realtime_capture::makeRenderPlan ({ { 0, -1 }, { 1, -1 } }, 48000.0, 5.0, -60, false);

    std::weak_ptr<realtime_capture::State> first;
    {
        audio_thread_allocation_check::ExpectNoAudioThreadAllocations check ("the callback while capture states change hands");
        audio_thread_allocation_check::AudioThreadRunner audio ([&]
                                                                { engine.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, block, deviceContext); });

        juce::String error;
        {
            realtime_capture::ExecutionContext abandoned;
            ASSERT_TRUE (engine.beginRealtimeCaptureExecution ("port", plan, 60, 1, abandoned, error)) << error;
            first = abandoned.state;
            ASSERT_TRUE (audio.waitForBlocks (3));
        }
        // The worker's hold is gone; the engine's keeps the state, which the callback goes
        // on recording into (the runner is not paced, so it may have filled it by now).
        EXPECT_TRUE (engine.hasPublishedRealtimeCapture());
        ASSERT_TRUE (audio.waitForBlocks (3));
        {
            const auto held = first.lock();
            ASSERT_NE (held, nullptr);
            EXPECT_GT (held->writeIndex.load(), 3 * block);
        }

        // The next capture takes the first off the audio thread; the engine's was the last
        // reference, dropped here once the callback has left the block that might use it.
        realtime_capture::ExecutionContext next;
        ASSERT_TRUE (engine.beginRealtimeCaptureExecution ("port", plan, 60, 1, next, error)) << error;
        EXPECT_TRUE (first.expired());
        ASSERT_TRUE (audio.waitForBlocks (3));

        juce::AudioBuffer<float> recording;
        double rate = 0.0;
        EXPECT_TRUE (engine.finaliseRealtimeCaptureResult (next.state, plan.totalFrames, plan.sampleRate, recording, rate, error, 0))
            << error;
        std::weak_ptr<realtime_capture::State> second = next.state;
        next.state.reset();
        EXPECT_TRUE (second.expired()) << "finalising gave the engine's hold back";
        audio.stop();
    }
}

// The callback is held inside its block after it has recorded into the capture (in
// the live instrument, which runs after the recording): finalising takes the state off
// the audio thread at once, but returns only once the callback has left that block.
TEST (CreatorAutosampleCaptureThreaded, FinaliseWaitsForTheCallbackToLeaveItsBlock)
{
    AudioEngine engine ([]
                        { return juce::File(); },
                        nullptr, [] (const juce::String&) {});
    engine.audioDeviceAboutToStart (nullptr);
    auto probe = std::make_shared<hosted_plugin_test::FakePluginProbe>();
    engine.installHostedInstrument (std::make_unique<hosted_plugin_test::FakePluginInstance> (hosted_plugin_test::FakePluginSpec {}, probe),
                                    {}, "Fake");
    engine.setHostedInstrumentLive (true);
    LoopbackBus bus;
    engine.setCaptureMidiOutputFactory ([&bus]
                                        { return std::make_unique<LoopbackMidiOutput> (bus); });
    engine.setCreatorInputMonitoring ({ true, "mono:0", 1.0f });

    std::vector<float> input ((size_t) block, 0.5f);
    std::vector<std::vector<float>> outputData (2, std::vector<float> ((size_t) block));
    const float* inputs[] { input.data() };
    float* outputs[] { outputData[0].data(), outputData[1].data() };
    const juce::AudioIODeviceCallbackContext deviceContext {};
    const auto plan = realtime_capture::makeRenderPlan ({ { 0, -1 } }, 48000.0, 5.0, -60, false);

    audio_thread_allocation_check::AudioThreadRunner audio ([&]
                                                            { engine.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, block, deviceContext); });

    realtime_capture::ExecutionContext context;
    juce::String error;
    ASSERT_TRUE (engine.beginRealtimeCaptureExecution ("port", plan, 60, 1, context, error)) << error;
    ASSERT_TRUE (audio.waitForBlocks (2));
    probe->holdInProcess.store (true);
    ASSERT_TRUE (thread_waits::spinUntil ([&]
                                          { return probe->heldInProcess.load(); }));

    std::atomic<bool> returned { false };
    bool finalised = false;
    juce::AudioBuffer<float> recording;
    std::thread worker ([&]
                        {
        double rate = 0.0;
        juce::String workerError;
        finalised = engine.finaliseRealtimeCaptureResult (context.state, plan.totalFrames, plan.sampleRate, recording, rate,
                                                          workerError, 0);
        returned.store (true); });

    EXPECT_TRUE (thread_waits::spinUntil ([&]
                                          { return ! engine.hasPublishedRealtimeCapture(); }));
    // While the callback stays in its block the worker must not come back: given a
    // fifth of a second, it does not.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
    while (! returned.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE (returned.load()) << "finalising did not wait for the callback to leave its block";

    probe->holdInProcess.store (false);
    worker.join();
    audio.stop();
    EXPECT_TRUE (finalised);
    // Every recorded frame is the input's 0.5, the held block's included.
    ASSERT_GE (recording.getNumSamples(), 2 * block);
    // Whole blocks, unless the callback (which runs flat out here) filled the recording
    // before the hold began: its last block is then cut at the planned length.
    if (recording.getNumSamples() < plan.totalFrames)
    {
        EXPECT_EQ (recording.getNumSamples() % block, 0);
    }
    EXPECT_EQ (recording.findMinMax (0, 0, recording.getNumSamples()), juce::Range<float> (0.5f, 0.5f));
    engine.setHostedInstrumentLive (false);
}

// The loopback as a device that misbehaves on cue. The first note stalls the device:
// it calls back no more until all-notes-off arrives, so that capture times out. The
// note-off numbered `lostNoteOff` never arrives, so that note sounds on into the next
// capture until all-notes-off stops it. Messages from the audio thread are only
// counted and stamped (no allocation there).
struct DeviceScript
{
    explicit DeviceScript (LoopbackBus& busToUse) : bus (busToUse) {}

    LoopbackBus& bus;
    int lostNoteOff = 0;
    std::atomic<bool> stallOnNextNote { true };
    std::atomic<bool> stalling { false };
    std::atomic<int> noteOns { 0 }, noteOffs { 0 }, allNotesOffs { 0 };
};

class ScriptedMidiOutput final : public MidiOutputSender
{
public:
    explicit ScriptedMidiOutput (DeviceScript& scriptToFollow) : script (scriptToFollow) {}
    bool open (const juce::String&) override { return true; }
    void send (const juce::MidiMessage& message) override { play (message, script.bus.frameNow()); }
    void close() override {}
    void sendFromAudioThread (const juce::MidiMessage& message, int sampleOffset) noexcept override
    {
        play (message, script.bus.renderingBlockFirstFrame.load() + sampleOffset);
    }

private:
    void play (const juce::MidiMessage& message, juce::int64 sentAtFrame) noexcept
    {
        auto& bus = script.bus;
        const auto heardAt = sentAtFrame + bus.inputLatencyFrames;
        if (message.isNoteOn())
        {
            ++script.noteOns;
            bus.gateOffFrame.store (-1);
            bus.gateOnFrame.store (heardAt);
            if (script.stallOnNextNote.exchange (false))
                script.stalling.store (true);
        }
        else if (message.isNoteOff())
        {
            if (++script.noteOffs != script.lostNoteOff)
                bus.gateOffFrame.store (heardAt);
        }
        else if (message.isAllNotesOff())
        {
            ++script.allNotesOffs;
            if (bus.gateOnFrame.load() >= 0 && bus.gateOffFrame.load() < 0)
                bus.gateOffFrame.store (heardAt);
            script.stalling.store (false);
            bus.holdBlocks.store (false);
        }
    }

    DeviceScript& script;
};

// The system clock; while the script stalls the device, every poll holds its blocks and
// lets a second pass, so a deadline comes at once.
class ScriptedClock final : public realtime_capture::Clock
{
public:
    explicit ScriptedClock (DeviceScript& scriptToFollow) : script (scriptToFollow) {}
    double nowMs() override { return realtime_capture::systemClock().nowMs() + skippedMs; }
    void sleepMs (int milliseconds) override
    {
        realtime_capture::systemClock().sleepMs (milliseconds);
        if (script.stalling.load())
        {
            script.bus.holdBlocks.store (true);
            skippedMs += 1000.0;
        }
    }

private:
    DeviceScript& script;
    double skippedMs = 0.0;
};

class NoPauseStatus final : public corvane::creator::AutosampleStatusSink
{
public:
    bool waitBeforeOnlineCaptureIfNeeded (int, int, int, int, int, int, const corvane::creator::AutosampleProgressFunction&,
                                          juce::String&) override
    {
        return true;
    }
    void publishCapturing (int, int, int, int, int) override {}
    void publishFileCaptureComplete (int, int, int, int, int, const juce::File&, const juce::String&, int, int) override {}
};

// A run of two cells on the online source. The first capture of the first cell times
// out (the device stalls) and is tried again after all-notes-off; the note-off of that
// second try is lost, so the second cell starts with the first one's note still
// sounding: that is heard before its note, all-notes-off stops it, and its second try
// is clean. The run finishes, and each cell holds its own note alone: silence for the
// loopback's latency, then its gate to the end of the 9600 frames.
TEST (CreatorAutosampleCaptureThreaded, OnlineRunRetriesATimedOutCaptureAndOneThatStartsWithSound)
{
    LoopbackRig rig;
    DeviceScript script (rig.bus);
    script.lostNoteOff = 2;
    ScriptedClock clock (script);
    rig.engine.setCaptureClock (&clock);
    rig.engine.setCaptureMidiOutputFactory ([&script]
                                            { return std::make_unique<ScriptedMidiOutput> (script); });

    using namespace corvane::creator;
    AutosampleRunSettings settings;
    settings.projectName = "Online";
    settings.planSettings.roundRobinCount = 1;
    settings.planSettings.noteLengthSeconds = 0.2;
    settings.planSettings.captureRelease = false;
    settings.planSettings.releaseThresholdDb = -60;
    settings.planSettings.fileBitRate = 24;
    settings.sourceMode = CorvaneCreatorAutosampleController::onlineSource;
    settings.midiOutputId = "loopback";
    settings.audioInputId = "stereo:0,1";
    for (const int key : { 60, 62 })
    {
        CaptureCell cell;
        cell.rootKey = key;
        cell.lowVelocity = 1;
        cell.highVelocity = 100;
        settings.cells.add (cell);
        SampleMapRegion region;
        region.rootNote = key;
        region.lowNote = key;
        region.highNote = key;
        region.lowVelocity = 1;
        region.highVelocity = 100;
        settings.planRegions.add (region);
    }
    settings.runFolder = rig.folder.root().getChildFile ("run");

    std::vector<juce::AudioBuffer<float>> captured;
    std::vector<juce::String> errors;
    const AutosampleCaptureFunction capture = [&] (const AutosampleRunSettings& s, bool captureRelease, const CaptureCell& cell,
                                                   CreatorReleaseCapture& result, juce::String& error,
                                                   const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
    {
        const bool ok = CorvaneCreatorAutosampleController::renderCapture (
            rig.engine, s.sourceMode, s.midiOutputId, s.audioInputId, s.midiChannel, s.renderChannelCount, s.planSettings,
            captureRelease, s.planSettings.noteLengthSeconds, cell, result, error, shouldCancel);
        if (ok)
            captured.push_back (result.sustain);
        errors.push_back (error);
        return ok;
    };
    NoPauseStatus status;

    const auto result = runAutosample (settings, capture, status, {});

    ASSERT_TRUE (result.success) << result.error;
    EXPECT_EQ (result.sampleMap.regions.size(), 2);
    // Two tries a cell, one all-notes-off before each second try.
    EXPECT_EQ (script.noteOns.load(), 3);
    EXPECT_EQ (script.allNotesOffs.load(), 2);
    ASSERT_EQ (captured.size(), 2u);
    for (const auto& sustain : captured)
    {
        ASSERT_EQ (sustain.getNumChannels(), 2);
        EXPECT_EQ (sustain.getNumSamples(), noteFrames);
        const auto sound = measure (sustain);
        // Nothing of the stalled or the stuck note: the gate starts with this note's
        // block, a latency later, and runs to the end.
        EXPECT_GE (sound.first, latency);
        EXPECT_EQ ((sound.first - latency) % block, 0);
        EXPECT_TRUE (sound.contiguousToEnd);
    }
    EXPECT_EQ (settings.runFolder.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 2);
    EXPECT_FALSE (rig.engine.hasPublishedRealtimeCapture());
}
} // namespace
