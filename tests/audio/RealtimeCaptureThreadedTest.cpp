#include "audio/AudioEngineTestSupport.h"
#include "audio/CaptureLoopbackDevice.h"
#include "support/AudioThreadAllocationCheck.h"
#include "support/AudioThreadRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <vector>

using namespace audio_engine_test;
namespace rc = realtime_capture;

// The whole online capture against a device that plays back what the MIDI output
// triggered, 100 ms later: the recorded note is as long as the planned note, give or
// take one capture poll and one block.
namespace
{
struct LoopbackCaptureMeasurement
{
    int noteOffErrorFrames = 0;
    bool endedAtTheGate = false;
    int blockSize = 0;
};

// One whole capture of a 0.5 s note through the loopback device; the recorded gate's
// length against the planned one.
LoopbackCaptureMeasurement captureOneLoopbackNote()
{
    LoopbackCaptureMeasurement measurement;
    LoopbackBus bus;
    measurement.blockSize = bus.blockSize;
    StateFolder folder;
    AudioEngine engine ([&folder] { return folder.file(); }, nullptr, [] (const juce::String&) {});
    engine.getDeviceManager().addAudioDeviceType (std::make_unique<LoopbackAudioIODeviceType> (bus));
    engine.setCaptureMidiOutputFactory ([&bus] { return std::make_unique<LoopbackMidiOutput> (bus); });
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

    juce::AudioBuffer<float> recording;
    double rate = 0.0;
    EXPECT_TRUE (engine.finaliseRealtimeCaptureResult (context.state, plan.totalFrames, plan.sampleRate, recording, rate, error,
                                                       plan.noteOffFrame + 1)) << error;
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
    std::printf ("loopback note-off error: %d frames (%.2f ms), onset at frame %d, recording %d frames\n",
                 measurement.noteOffErrorFrames, measurement.noteOffErrorFrames / 48.0, onset, recording.getNumSamples());
    return measurement;
}
} // namespace

TEST (AudioEngineCaptureThreaded, LoopbackNoteOffLandsOnThePlannedFrame)
{
    // The note-off is sent by a thread that polls the device's frame count; on a machine
    // busy with other work that thread can wake late once. A capture fault is late every
    // time, so the best of three attempts must be within one poll and one block.
    const int pollFrames = (int) std::ceil (rc::pollIntervalMs * 48000.0 / 1000.0); // 96
    int allowedLateness = std::numeric_limits<int>::max();
    int bestError = std::numeric_limits<int>::max();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto measurement = captureOneLoopbackNote();
        allowedLateness = pollFrames + measurement.blockSize;
        // Never early (up to the rounding of two frame stamps), whatever the load.
        EXPECT_GE (measurement.noteOffErrorFrames, -1);
        // The release was silent at once, so the capture ended at the gate's end.
        EXPECT_TRUE (measurement.endedAtTheGate);
        bestError = std::min (bestError, measurement.noteOffErrorFrames);
        if (bestError <= allowedLateness)
            break;
    }
    RecordProperty ("noteOffErrorFrames", bestError);
    EXPECT_LE (bestError, allowedLateness);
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
        AudioEngine engine ([] { return juce::File(); }, nullptr, [] (const juce::String&) {});
        engine.audioDeviceAboutToStart (nullptr); // buffers for 512 frames
        LoopbackBus bus; // only a sink for the note messages here
        engine.setCaptureMidiOutputFactory ([&bus] { return std::make_unique<LoopbackMidiOutput> (bus); });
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
            {
                engine.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, c.block, context);
            });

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
