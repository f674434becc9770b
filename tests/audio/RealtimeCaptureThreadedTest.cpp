#include "audio/AudioEngineTestSupport.h"
#include "audio/CaptureLoopbackDevice.h"
#include "support/AudioThreadAllocationCheck.h"
#include "support/AudioThreadRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace audio_engine_test;
namespace rc = realtime_capture;

// The whole online capture against a device that plays back what the MIDI output
// triggered, 100 ms later. The callback plays the note on recorded frames, so the
// recorded gate is exactly as long as the planned note at every block size, however
// busy the machine is.
namespace
{
struct LoopbackCaptureMeasurement
{
    int noteOffErrorFrames = std::numeric_limits<int>::max();
    bool endedAtTheGate = false;
    int noteOnFrame = -1, noteOffFrame = -1; // recorded frames of the callback's sends
};

// One whole capture of a 0.5 s note through the loopback device; the recorded gate's
// length against the planned one.
LoopbackCaptureMeasurement captureOneLoopbackNote (int blockSize)
{
    LoopbackCaptureMeasurement measurement;
    LoopbackBus bus;
    bus.blockSize = blockSize;
    StateFolder folder;
    AudioEngine engine ([&folder]
                        { return folder.file(); },
                        nullptr, [] (const juce::String&) {});
    engine.getDeviceManager().addAudioDeviceType (std::make_unique<LoopbackAudioIODeviceType> (bus));
    engine.setCaptureMidiOutputFactory ([&bus]
                                        { return std::make_unique<LoopbackMidiOutput> (bus); });
    engine.startAudio();
    EXPECT_NE (engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (engine.ensureAudioInputReady(), juce::String());
    engine.setCreatorInputMonitoring ({ true, "stereo:0,1", 1.0f });

    rc::RenderPlan plan;
    juce::String error;
    EXPECT_TRUE (engine.buildRealtimeCaptureRenderPlan ("stereo:0,1", 0.5, -60, true, plan, error)) << error;
    EXPECT_EQ (plan.noteOffFrame, 24000); // 0.5 s at 48000 Hz

    rc::ExecutionContext context;
    EXPECT_TRUE (engine.beginRealtimeCaptureExecution ("loopback", plan, 64, 1, context, error)) << error;
    engine.performRealtimeCaptureExecution (context, plan.noteOffFrame, 100, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    if (context.state != nullptr)
    {
        measurement.noteOnFrame = context.state->noteOnFrame.load();
        measurement.noteOffFrame = context.state->noteOffFrame.load();
    }

    juce::AudioBuffer<float> recording;
    double rate = 0.0;
    EXPECT_TRUE (engine.finaliseRealtimeCaptureResult (context.state, plan.totalFrames, plan.sampleRate, recording, rate, error,
                                                       plan.noteOffFrame + 1))
        << error;
    engine.shutdown();
    EXPECT_EQ (recording.getNumChannels(), 2);
    if (recording.getNumChannels() != 2)
        return measurement;

    // The gate as recorded: first sounding frame, and the first silent frame after it.
    int onset = -1, end = recording.getNumSamples();
    for (int i = 0; i < recording.getNumSamples(); ++i)
    {
        const bool sounding = recording.getSample (0, i) != 0.0f;
        if (onset < 0 && sounding)
            onset = i;
        else if (onset >= 0 && ! sounding)
        {
            end = i;
            break;
        }
    }
    EXPECT_GE (onset, 0);
    if (onset < 0)
        return measurement;
    // Both channels carry the same gate.
    EXPECT_EQ (recording.getSample (1, onset), recording.getSample (0, onset));

    measurement.noteOffErrorFrames = (end - onset) - plan.noteOffFrame;
    measurement.endedAtTheGate = end == recording.getNumSamples();
    std::printf ("block %d: loopback note-off error %d frames, note-on on recorded frame %d, note-off on %d, recording %d frames\n",
                 blockSize, measurement.noteOffErrorFrames, measurement.noteOnFrame, measurement.noteOffFrame,
                 recording.getNumSamples());
    return measurement;
}

// Threads that keep every core busy until they go out of scope, so that the device's
// thread and the capture thread are woken late as on a loaded machine.
class BusyThreads
{
public:
    BusyThreads()
    {
        for (unsigned i = 0, n = juce::jmax (2u, 2 * std::thread::hardware_concurrency()); i < n; ++i)
            threads.emplace_back ([this]
                                  {
                juce::uint32 x = 1;
                while (! stop.load (std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x = x * 1664525u + 1013904223u;
                sink.fetch_add (x, std::memory_order_relaxed); });
    }
    ~BusyThreads()
    {
        stop.store (true);
        for (auto& thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::atomic<juce::uint32> sink { 0 };
    std::vector<std::thread> threads;
};
} // namespace

TEST (AudioEngineCaptureThreaded, LoopbackNoteOffLandsOnThePlannedFrame)
{
    // Twice the cores in busy threads beside the capture; every block size, from one
    // far below the capture's 2 ms poll to one far above it.
    const BusyThreads busy;
    for (const int blockSize : { 32, 64, 100, 256, 480, 1024, 2048 })
    {
        SCOPED_TRACE (testing::Message() << "block " << blockSize);
        const auto measurement = captureOneLoopbackNote (blockSize);
        RecordProperty ("noteOffErrorFrames_" + std::to_string (blockSize), measurement.noteOffErrorFrames);
        // Exactly the planned note: the gate is 24000 frames long.
        EXPECT_EQ (measurement.noteOffErrorFrames, 0);
        // The callback sent both, 24000 recorded frames apart, the note-on on a block's
        // first frame.
        EXPECT_GE (measurement.noteOnFrame, 0);
        EXPECT_EQ (measurement.noteOnFrame % blockSize, 0);
        EXPECT_EQ (measurement.noteOffFrame - measurement.noteOnFrame, 24000);
        // The release was silent at once, so the capture ended at the gate's end.
        EXPECT_TRUE (measurement.endedAtTheGate);
    }
}

namespace
{
struct RateAndBlock
{
    double rate;
    int block;
};
} // namespace

// The engine's callback with the Creator input on two routes and captures begun,
// released, previewed and finalised from another thread, with the routing republished
// meanwhile: the audio thread neither allocates nor frees (in particular, it never
// drops the last reference to a capture state or a routing).
TEST (AudioEngineCaptureAudioThread, NoAllocationsWhileCapturesComeAndGo)
{
    for (const auto& c : { RateAndBlock { 44100.0, 64 }, RateAndBlock { 48000.0, 256 }, RateAndBlock { 96000.0, 512 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.block << " frames");
        AudioEngine engine ([]
                            { return juce::File(); },
                            nullptr, [] (const juce::String&) {});
        engine.audioDeviceAboutToStart (nullptr); // buffers for 512 frames
        LoopbackBus bus;                          // only a sink for the note messages here
        engine.setCaptureMidiOutputFactory ([&bus]
                                            { return std::make_unique<LoopbackMidiOutput> (bus); });
        engine.setCreatorInputMonitoring ({ true, "stereo:0,1", 1.0f });

        std::vector<float> left ((size_t) c.block), right ((size_t) c.block);
        for (int i = 0; i < c.block; ++i)
        {
            left[(size_t) i] = 0.5f * (float) std::sin (0.05 * i);
            right[(size_t) i] = -left[(size_t) i];
        }
        std::vector<std::vector<float>> outputData (2, std::vector<float> ((size_t) c.block));
        const float* inputs[] { left.data(), right.data() };
        float* outputs[] { outputData[0].data(), outputData[1].data() };
        const juce::AudioIODeviceCallbackContext context {};

        const auto plan = rc::makeRenderPlan ({ { 0, -1 }, { 1, -1 } }, c.rate, 0.1, -60, true);
        int finalised = 0;
        {
            audio_thread_allocation_check::ExpectNoAudioThreadAllocations check ("the engine's callback recording captures");
            audio_thread_allocation_check::AudioThreadRunner audio ([&]
                                                                    { engine.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, c.block, context); });

            for (int round = 0; round < 12; ++round)
            {
                rc::ExecutionContext capture;
                juce::String error;
                ASSERT_TRUE (engine.beginRealtimeCaptureExecution ("port", plan, 60, 1, capture, error));
                ASSERT_TRUE (audio.waitForBlocks (3));
                engine.setCreatorInputMonitoring ({ true, round % 2 == 0 ? "stereo:1,0" : "stereo:0,1", 1.0f + 0.1f * (float) round });
                (void) engine.getRealtimeCapturePreview();
                capture.state->noteReleased.store (true);
                ASSERT_TRUE (audio.waitForBlocks (2));

                juce::AudioBuffer<float> recording;
                double rate = 0.0;
                if (engine.finaliseRealtimeCaptureResult (capture.state, plan.totalFrames, plan.sampleRate, recording, rate, error, 0))
                    ++finalised;
                // Dropping the worker's last reference frees the state here, not there.
                capture.state.reset();
            }
            audio.stop();
        }
        EXPECT_EQ (finalised, 12);
    }
}

// The capture thread arms the note while the engine's callback records: the callback
// sends the note-on and the note-off through the output's real-time path, a note's
// length of recorded frames apart, without allocating or freeing.
TEST (AudioEngineCaptureAudioThread, CallbackPlaysTheNoteWithoutAllocating)
{
    for (const auto& c : { RateAndBlock { 44100.0, 64 }, RateAndBlock { 48000.0, 100 }, RateAndBlock { 96000.0, 512 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.block << " frames");
        AudioEngine engine ([]
                            { return juce::File(); },
                            nullptr, [] (const juce::String&) {});
        engine.audioDeviceAboutToStart (nullptr); // buffers for 512 frames
        LoopbackBus bus;
        engine.setCaptureMidiOutputFactory ([&bus]
                                            { return std::make_unique<LoopbackMidiOutput> (bus); });
        engine.setCreatorInputMonitoring ({ true, "mono:0", 1.0f });

        // Sound until the block after the one the note-off falls in, then silence.
        std::vector<float> loud ((size_t) c.block, 0.5f), quiet ((size_t) c.block, 0.0f), left ((size_t) c.block), right ((size_t) c.block);
        const float* loudInputs[] { loud.data() };
        const float* quietInputs[] { quiet.data() };
        float* outputs[] { left.data(), right.data() };
        const juce::AudioIODeviceCallbackContext context {};

        const auto plan = rc::makeRenderPlan ({ { 0, -1 } }, c.rate, 0.1, -60, true);
        rc::ExecutionContext capture;
        juce::String error;
        ASSERT_TRUE (engine.beginRealtimeCaptureExecution ("port", plan, 60, 1, capture, error));
        {
            audio_thread_allocation_check::ExpectNoAudioThreadAllocations check ("the engine's callback playing the capture's note");
            // The runner is not paced: it records three blocks, then holds until the
            // note is armed, so a starved test thread cannot find the recording full.
            int blocksBeforeTheNote = 3;
            audio_thread_allocation_check::AudioThreadRunner audio ([&]
                                                                    {
                const auto& state = *capture.state;
                if (state.noteStage.load() == rc::NoteStage::idle && blocksBeforeTheNote-- <= 0)
                    return;
                const bool released = state.noteReleased.load();
                engine.audioDeviceIOCallbackWithContext (released ? quietInputs : loudInputs, 1, outputs, 2, c.block, context); });
            // perform polls until the callback completes the capture (its own deadline
            // is the plan's length plus 2 s of wall time).
            engine.performRealtimeCaptureExecution (capture, plan.noteOffFrame, 100, error);
            audio.stop();
        }
        EXPECT_TRUE (error.isEmpty()) << error;
        const auto& state = *capture.state;
        EXPECT_TRUE (state.complete.load());
        EXPECT_EQ (state.noteOnFrame.load() % c.block, 0);
        EXPECT_EQ (state.noteOffFrame.load() - state.noteOnFrame.load(), plan.noteOffFrame);
        EXPECT_TRUE (capture.noteOffSent);
        // The note-off's block sounds to its end, so the quiet run that ends the capture
        // starts on the next block's first frame.
        EXPECT_EQ (state.writeIndex.load(), (state.noteOffFrame.load() / c.block + 1) * c.block);

        juce::AudioBuffer<float> recording;
        double rate = 0.0;
        EXPECT_TRUE (engine.finaliseRealtimeCaptureResult (capture.state, plan.totalFrames, plan.sampleRate, recording, rate, error, 0));
    }
}
