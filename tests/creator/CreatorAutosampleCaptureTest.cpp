// The capture of one cell on the offline source: the project's test instrument (a sine
// per note, phase 0 at the note-on, a linear 0.25 s release, 100 frames of latency)
// hosted in an engine without a device, so the engine renders at 44100 Hz in blocks of
// 512. Expected frames are worked out by hand from those numbers: pre-roll 882 frames,
// a 0.2 s note is 8820 frames, the release 11025 frames. The sound is measured in the
// result: the test instrument's sine is exactly 0 on its first frame and
// 0.5 x sin (2 pi 440 / 44100) on the next (note 69 at velocity 127).

#include "audio/AudioEngine.h"
#include "audio/AudioEngineTestSupport.h"
#include "audio/FakePluginBase.h"
#include "audio/ThreadedTestAudioIODevice.h"
#include "creator/CreatorCaptureFiles.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace
{
using corvane::creator::CaptureCell;
using corvane::creator::CorvaneCreatorAutosampleController;
using corvane::creator::PlanSettings;
using CreatorReleaseCapture = realtime_capture::CreatorReleaseCapture;

constexpr double rate = 44100.0;
constexpr int noteFrames = 8820;      // 0.2 s
constexpr int releaseFrames = 11025;  // the test instrument's 0.25 s release
constexpr int shortNoteFrames = 4410; // a note below 0.1 s is held 0.1 s
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The test instrument's sine of note 69 at velocity 127, `frame` frames after its
// note-on, before any release.
double sineAt (int frame)
{
    return 0.5 * std::sin (twoPi * 440.0 * frame / rate);
}

struct Capture
{
    bool ok = false;
    CreatorReleaseCapture result;
    juce::String error;
};

struct CaptureRequest
{
    double noteSeconds = 0.2;
    bool captureRelease = true;
    int thresholdDb = -100;
    int channels = 2;
    int rootKey = 69;
    int velocity = 127;
};

Capture capture (AudioEngine& engine, const CaptureRequest& request,
                 const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel = {})
{
    PlanSettings settings;
    settings.releaseThresholdDb = request.thresholdDb;
    CaptureCell cell;
    cell.rootKey = request.rootKey;
    cell.highVelocity = request.velocity;

    Capture outcome;
    outcome.error = "stale";
    outcome.ok = CorvaneCreatorAutosampleController::renderCapture (
        engine, CorvaneCreatorAutosampleController::offlineSource, {}, {}, 1, request.channels, settings, request.captureRelease,
        request.noteSeconds, cell, outcome.result, outcome.error, shouldCancel);
    return outcome;
}

class TestInstrumentEngine
{
public:
    explicit TestInstrumentEngine (bool withEffect = false, float recordingGain = 1.0f)
        : engine ([this]
                  { return folder.file(); },
                  nullptr, [] (const juce::String&) {})
    {
        juce::String error;
        auto instrument = test_plugins::loadPlugin (test_plugins::instrumentBundle(), rate, 512, error);
        EXPECT_NE (instrument, nullptr) << error;
        engine.installHostedInstrument (std::move (instrument), {}, test_plugins::instrumentName);
        if (withEffect)
        {
            auto effect = test_plugins::loadPlugin (test_plugins::effectBundle(), rate, 512, error);
            EXPECT_NE (effect, nullptr) << error;
            EXPECT_EQ (engine.getProcessingRack().setSlotPlugin (0, std::move (effect), "effect", rate, 512), juce::String());
        }
        AudioEngineInterface::CreatorInputMonitoring monitoring;
        monitoring.recordingGainLinear = recordingGain;
        engine.setCreatorInputMonitoring (monitoring);
    }

    audio_engine_test::StateFolder folder;
    AudioEngine engine;
};

struct OfflineCase
{
    const char* name;
    CaptureRequest request;
    bool withEffect;
    float recordingGain;
    int sustainFrames;
    int releaseFramesExpected; // -1: no release buffer
    int resultChannels;
    double scale; // what the recording gain leaves of the sound
};

// clang-format off
const OfflineCase offlineCases[] = {
    // Release capture at -100 dB: only exact silence is quiet, which begins when the
    // release's 11025 frames are over.
    { "release, exact silence ends the tail", { 0.2, true, -100, 2 }, false, 1.0f, noteFrames, releaseFrames, 2, 1.0 },
    // Below -120 dB counts as -120 dB, which is below -100 dB: exact silence again.
    { "threshold below the range", { 0.2, true, -130, 2 }, false, 1.0f, noteFrames, releaseFrames, 2, 1.0 },
    // Above 0 dB counts as 0 dB: every frame of a sine of 0.5 is quiet, so the end is
    // the frame after the note-off's sound and the release holds one frame.
    { "threshold above 0 dB", { 0.2, true, 6, 2 }, false, 1.0f, noteFrames, 1, 2, 1.0 },
    // A note of 0 s is held 0.1 s and keeps its tail, all in the sustain: 4410 + 11025.
    { "note length 0, mono", { 0.0, false, -100, 1 }, false, 1.0f, shortNoteFrames + releaseFrames, -1, 1, 1.0 },
    // Without release and with a note of at least 0.1 s: exactly the held note.
    { "held note without a tail", { 0.2, false, -60, 2 }, false, 1.0f, noteFrames, -1, 2, 1.0 },
    // The test effect in the rack adds 50 frames to the instrument's 100: the cut
    // follows the sound, so nothing changes.
    { "latency of the instrument and the rack", { 0.2, true, -100, 2 }, true, 1.0f, noteFrames, releaseFrames, 2, 1.0 },
    // A gain within 0.0001 of 1 leaves the render as it is; 0.5 halves it.
    { "recording gain 1.00005", { 0.2, false, -100, 1 }, false, 1.00005f, noteFrames, -1, 1, 1.0 },
    { "recording gain 0.5", { 0.2, true, -100, 2 }, false, 0.5f, noteFrames, releaseFrames, 2, 0.5 },
};
// clang-format on

TEST (CreatorAutosampleCapture, OfflineTableOfCases)
{
    for (const auto& c : offlineCases)
    {
        SCOPED_TRACE (c.name);
        TestInstrumentEngine rig (c.withEffect, c.recordingGain);
        const auto result = capture (rig.engine, c.request);
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_TRUE (result.error.isEmpty());
        EXPECT_EQ (result.result.sampleRate, rate);

        const auto& sustain = result.result.sustain;
        ASSERT_EQ (sustain.getNumChannels(), c.resultChannels);
        EXPECT_EQ (sustain.getNumSamples(), c.sustainFrames);

        // The sustain starts on the sound's first frame: the sine's 0, then its first step,
        // and its quarter period near frame 25.
        for (int channel = 0; channel < sustain.getNumChannels(); ++channel)
        {
            EXPECT_EQ (sustain.getSample (channel, 0), 0.0f);
            EXPECT_NEAR (sustain.getSample (channel, 1), c.scale * sineAt (1), 1.0e-7);
            EXPECT_NEAR (sustain.getSample (channel, 25), c.scale * sineAt (25), 1.0e-6);
        }

        const auto& release = result.result.release;
        if (c.releaseFramesExpected < 0)
        {
            EXPECT_EQ (release.getNumSamples(), 0);
            continue;
        }
        ASSERT_EQ (release.getNumChannels(), c.resultChannels);
        ASSERT_EQ (release.getNumSamples(), c.releaseFramesExpected);
        // The release starts on the note-off's sound: 8820 frames are 88 whole cycles, so
        // the sine is at 0 there and the release's first step has faded by 1 / 11025.
        EXPECT_NEAR (release.getSample (0, 0), 0.0f, 1.0e-6);
        if (release.getNumSamples() > 1)
        {
            EXPECT_NEAR (release.getSample (0, 1), c.scale * (1.0 - 1.0 / releaseFrames) * sineAt (1), 1.0e-7);
        }
        if (c.releaseFramesExpected == releaseFrames)
        {
            EXPECT_NE (release.getSample (0, releaseFrames - 1), 0.0f) << "the release's last frame still sounds";
        }
        // The sustain ends on the frame before: 8819 frames after the note-on.
        EXPECT_NEAR (sustain.getSample (0, noteFrames - 1), c.scale * sineAt (noteFrames - 1), 1.0e-6);
    }
}

// At -60 dB (0.001) the tail ends where the release has faded below it for good: the
// envelope 0.5 x (1 - j / 11025) reaches 0.001 at j = 11003, and the last loud frame is
// within half a period (50 frames) before that. The release ends on the first frame
// of the quiet run, so its last frame is loud.
TEST (CreatorAutosampleCapture, OfflineTailEndsAtTheFirstFrameOfTheQuietRun)
{
    TestInstrumentEngine rig;
    const auto result = capture (rig.engine, { 0.2, true, -60, 2 });
    ASSERT_TRUE (result.ok) << result.error;
    const auto& release = result.result.release;
    EXPECT_GE (release.getNumSamples(), 11003 - 50);
    EXPECT_LE (release.getNumSamples(), 11003);
    ASSERT_GE (release.getNumSamples(), 1);
    EXPECT_GT (std::abs (release.getSample (0, release.getNumSamples() - 1)), 0.001f);
}

// A device that only tells the engine its rate and block size when handed to
// audioDeviceAboutToStart; it is never opened.
class FormatOnlyDevice final : public audio_engine_test::ThreadedTestAudioIODevice
{
public:
    FormatOnlyDevice (double sampleRate, int blockSize) : ThreadedTestAudioIODevice ("Format only", "Test")
    {
        format.sampleRate = sampleRate;
        format.blockSize = blockSize;
    }
    ~FormatOnlyDevice() override { close(); }

    Format getFormat() const override { return format; }

protected:
    void run() override {}

private:
    Format format;
};

// The cut follows the sound, not the blocks: with blocks that end inside the pre-roll,
// straddle the note-on's and the note-off's sound (which fall on the 983rd and the
// 9803rd frame with the latency of 100) or the end of the tail, the result is the one
// worked out for blocks of 512. A block of 4096 is wider than the pre-roll, so the
// pre-roll grows to 4096 + 100 and the sound moves with it.
TEST (CreatorAutosampleCapture, OfflineCutDoesNotDependOnTheBlockSize)
{
    int quietRunEnd = -1;
    for (const int block : { 7, 500, 1000, 4096 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        // The instrument is made for the engine's block size.
        audio_engine_test::StateFolder folder;
        AudioEngine engine ([&folder]
                            { return folder.file(); },
                            nullptr, [] (const juce::String&) {});
        FormatOnlyDevice device (rate, block);
        engine.audioDeviceAboutToStart (&device);
        juce::String error;
        auto instrument = test_plugins::loadPlugin (test_plugins::instrumentBundle(), rate, block, error);
        ASSERT_NE (instrument, nullptr) << error;
        engine.installHostedInstrument (std::move (instrument), {}, test_plugins::instrumentName);

        // Exact silence ends the tail: the whole note and the whole release.
        const auto whole = capture (engine, { 0.2, true, -100, 2 });
        ASSERT_TRUE (whole.ok) << whole.error;
        const auto& sustain = whole.result.sustain;
        const auto& release = whole.result.release;
        ASSERT_EQ (sustain.getNumSamples(), noteFrames);
        ASSERT_EQ (release.getNumSamples(), releaseFrames);
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ (sustain.getSample (channel, 0), 0.0f);
            EXPECT_NEAR (sustain.getSample (channel, 1), sineAt (1), 1.0e-7);
            EXPECT_NEAR (sustain.getSample (channel, noteFrames - 1), sineAt (noteFrames - 1), 1.0e-6);
            EXPECT_NEAR (release.getSample (channel, 0), 0.0f, 1.0e-6);
            EXPECT_NEAR (release.getSample (channel, 1), (1.0 - 1.0 / releaseFrames) * sineAt (1), 1.0e-7);
            EXPECT_NE (release.getSample (channel, releaseFrames - 1), 0.0f);
        }

        // At -60 dB the tail ends inside the release (see the test above), on the same
        // frame whatever the block size.
        const auto quiet = capture (engine, { 0.2, true, -60, 2 });
        ASSERT_TRUE (quiet.ok) << quiet.error;
        const int end = quiet.result.release.getNumSamples();
        EXPECT_GE (end, 11003 - 50);
        EXPECT_LE (end, 11003);
        if (quietRunEnd < 0)
            quietRunEnd = end;
        EXPECT_EQ (end, quietRunEnd);

        // Without release the held note alone; a note below 0.1 s keeps its tail.
        const auto held = capture (engine, { 0.2, false, -60, 2 });
        ASSERT_TRUE (held.ok) << held.error;
        EXPECT_EQ (held.result.sustain.getNumSamples(), noteFrames);
        const auto shortNote = capture (engine, { 0.0, false, -100, 1 });
        ASSERT_TRUE (shortNote.ok) << shortNote.error;
        EXPECT_EQ (shortNote.result.sustain.getNumSamples(), shortNoteFrames + releaseFrames);
        EXPECT_NEAR (shortNote.result.sustain.getSample (0, 1), sineAt (1), 1.0e-7);
    }
}

TEST (CreatorAutosampleCapture, OfflineFailuresLeaveAnEmptyResult)
{
    audio_engine_test::StateFolder folder;
    AudioEngine engine ([&folder]
                        { return folder.file(); },
                        nullptr, [] (const juce::String&) {});
    auto result = capture (engine, {});
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.error, "No hosted instrument is loaded.");
    EXPECT_EQ (result.result.sustain.getNumSamples(), 0);
    EXPECT_EQ (result.result.sampleRate, 0.0);

    // A cancel asked for on the third rendered block.
    TestInstrumentEngine rig;
    int asked = 0;
    result = capture (rig.engine, { 0.5, true, -60, 2 }, [&asked]
                      { return ++asked >= 3; });
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.error, "Capture cancelled.");
    EXPECT_EQ (asked, 3);
    EXPECT_EQ (result.result.sustain.getNumSamples(), 0);
    EXPECT_EQ (result.result.release.getNumSamples(), 0);
    EXPECT_EQ (result.result.sampleRate, 0.0);
    // The next capture is whole again.
    result = capture (rig.engine, { 0.2, false, -60, 2 });
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.result.sustain.getNumSamples(), noteFrames);
    EXPECT_EQ (result.result.sustain.getSample (0, 0), 0.0f);
    EXPECT_NEAR (result.result.sustain.getSample (0, 1), sineAt (1), 1.0e-7);
}

// An instrument with 64 outputs: while the note sounds channel 0 carries 0.4, channel 1
// carries 0.2 (or nothing) and every other channel 1.0. It records the widest block it
// was given.
class ManyOutputInstrument final : public audio_test::FakePluginBase
{
public:
    explicit ManyOutputInstrument (bool secondChannelSounds)
        : audio_test::FakePluginBase (BusesProperties().withOutput ("Out", juce::AudioChannelSet::discreteChannels (64), true),
                                      "Many outputs", true),
          second (secondChannelSounds ? 0.2f : 0.0f)
    {
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void reset() override { gate = 0.0f; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        widestBlock.store (juce::jmax (widestBlock.load(), buffer.getNumChannels()));
        int done = 0;
        const auto fill = [&] (int to)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                const float level = channel == 0 ? 0.4f : channel == 1 ? second
                                                                       : 1.0f;
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel, done), level * gate, to - done);
            }
            done = to;
        };
        for (const auto event : midi)
        {
            fill (juce::jlimit (done, buffer.getNumSamples(), event.samplePosition));
            const auto message = event.getMessage();
            if (message.isNoteOn())
                gate = 1.0f;
            else if (message.isNoteOff())
                gate = 0.0f;
        }
        fill (buffer.getNumSamples());
    }

    std::atomic<int> widestBlock { 0 };

private:
    const float second;
    float gate = 0.0f;
};

// The plug-in renders all 64 channels of every block, but the render the capture holds
// for the note and its tail keeps only the first two.
TEST (CreatorAutosampleCapture, ManyOutputInstrumentKeepsTwoChannelsOfTheRender)
{
    audio_engine_test::StateFolder folder;
    AudioEngine engine ([&folder]
                        { return folder.file(); },
                        nullptr, [] (const juce::String&) {});
    auto instrument = std::make_unique<ManyOutputInstrument> (true);
    auto* raw = instrument.get();
    engine.installHostedInstrument (std::move (instrument), {}, "Many outputs");

    AudioEngine::HostedInstrumentOfflineCapture request;
    request.noteLengthSeconds = 1.0;
    request.captureRelease = true;
    int renderedChannels = -1;
    int renderedFrames = -1;
    request.onRendered = [&] (const juce::AudioBuffer<float>& rendered, const CorvaneHostedInstrumentRenderPlan&)
    {
        renderedChannels = rendered.getNumChannels();
        renderedFrames = rendered.getNumSamples();
    };
    juce::AudioBuffer<float> out;
    CorvaneHostedInstrumentRenderPlan plan;
    juce::String error;
    ASSERT_TRUE (engine.renderHostedInstrumentOfflineCapture (request, out, plan, error)) << error;
    EXPECT_EQ (plan.channels, 64);
    EXPECT_EQ (raw->widestBlock.load(), 64);
    EXPECT_EQ (renderedChannels, 2);
    // 882 + ceil (11 x 44100).
    EXPECT_EQ (renderedFrames, 882 + 485100);
    EXPECT_EQ (out.getNumChannels(), 2);
}

// An instrument whose sound stops at the note-off's frame: the quiet run starts at the
// note-off, and the end is the frame after it, so the release is never empty.
TEST (CreatorAutosampleCapture, OfflineReleaseOfASoundThatStopsAtTheNoteOff)
{
    audio_engine_test::StateFolder folder;
    AudioEngine engine ([&folder]
                        { return folder.file(); },
                        nullptr, [] (const juce::String&) {});
    engine.installHostedInstrument (std::make_unique<ManyOutputInstrument> (true), {}, "Many outputs");

    const auto result = capture (engine, { 0.2, true, -60, 1 });
    ASSERT_TRUE (result.ok) << result.error;
    const auto& sustain = result.result.sustain;
    const auto& release = result.result.release;
    ASSERT_EQ (sustain.getNumSamples(), noteFrames);
    EXPECT_FLOAT_EQ (sustain.getSample (0, 0), 0.3f);
    EXPECT_FLOAT_EQ (sustain.getSample (0, noteFrames - 1), 0.3f);
    ASSERT_EQ (release.getNumSamples(), 1);
    EXPECT_EQ (release.getSample (0, 0), 0.0f);
}

// Only the two kept channels count toward the render's memory bound: at 96 kHz a 20 s
// note with its 10 s tail is 1920 + 2880000 frames, which 64 channels would hold in
// about 703 MB (more than the 512 MB allowed) and two in 22 MB. The capture is made.
TEST (CreatorAutosampleCapture, WideInstrumentIsCapturedWhereOnlyItsKeptChannelsFit)
{
    audio_engine_test::StateFolder folder;
    AudioEngine engine ([&folder]
                        { return folder.file(); },
                        nullptr, [] (const juce::String&) {});
    FormatOnlyDevice device (96000.0, 512);
    engine.audioDeviceAboutToStart (&device);
    auto instrument = std::make_unique<ManyOutputInstrument> (true);
    auto* raw = instrument.get();
    engine.installHostedInstrument (std::move (instrument), {}, "Many outputs");

    const auto result = capture (engine, { 20.0, true, -60, 2 });
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (raw->widestBlock.load(), 64);
    EXPECT_EQ (result.result.sampleRate, 96000.0);
    const auto& sustain = result.result.sustain;
    ASSERT_EQ (sustain.getNumChannels(), 2);
    ASSERT_EQ (sustain.getNumSamples(), 1920000);
    EXPECT_FLOAT_EQ (sustain.getSample (0, 0), 0.4f);
    EXPECT_FLOAT_EQ (sustain.getSample (1, 1919999), 0.2f);
    EXPECT_EQ (result.result.release.getNumSamples(), 1);
}

// Mono is the mean of the sounding channels among the first two; stereo takes the
// first two as they are. The other 62 channels play no part.
TEST (CreatorAutosampleCapture, ManyOutputInstrumentLayouts)
{
    struct LayoutCase
    {
        const char* name;
        bool secondSounds;
        int channels;
        float first, second;
    };
    const LayoutCase cases[] = {
        { "mono of two sounding channels", true, 1, 0.3f, 0.0f },
        { "mono with a silent second channel", false, 1, 0.4f, 0.0f },
        { "stereo", true, 2, 0.4f, 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        audio_engine_test::StateFolder folder;
        AudioEngine engine ([&folder]
                            { return folder.file(); },
                            nullptr, [] (const juce::String&) {});
        engine.installHostedInstrument (std::make_unique<ManyOutputInstrument> (c.secondSounds), {}, "Many outputs");
        const auto result = capture (engine, { 0.2, false, -60, c.channels });
        ASSERT_TRUE (result.ok) << result.error;
        const auto& sustain = result.result.sustain;
        ASSERT_EQ (sustain.getNumChannels(), c.channels);
        ASSERT_EQ (sustain.getNumSamples(), noteFrames);
        EXPECT_FLOAT_EQ (sustain.getSample (0, 0), c.first);
        EXPECT_FLOAT_EQ (sustain.getSample (0, noteFrames - 1), c.first);
        if (c.channels == 2)
        {
            EXPECT_FLOAT_EQ (sustain.getSample (1, noteFrames / 2), c.second);
        }
        // The meter saw the sustain.
        EXPECT_FLOAT_EQ (engine.getCreatorInputPeakMeter().firstPeak.load(), c.first);
        EXPECT_FLOAT_EQ (engine.getCreatorInputPeakMeter().secondPeak.load(), c.channels == 2 ? c.second : 0.0f);
        EXPECT_EQ (engine.getCreatorInputPeakMeter().channelCount.load(), c.channels);
    }
}
} // namespace
