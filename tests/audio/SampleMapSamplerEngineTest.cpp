#include "audio/SampleMapSamplerTestSupport.h"
#include "support/AudioThreadAllocationCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace sample_map_sampler_test;
using Engine = SampleMapSamplerEngine;

//==============================================================================
// Trigger maths: what one trigger command turns into.

struct TriggerCase
{
    const char* name;
    double deviceRate;
    int sampleRate;
    int note;
    int rootNote;
    int tune;
    int fineTune;
    int velocity;
    int pan;
    int volume;
    float normalizeGainDb;
    float processGainDb;
    int instrumentVolumeDb;
    double expectedStep;
    float expectedGain;
    float expectedPanLeft;
    float expectedPanRight;
};

// Worked out by hand:
// - step = (sample rate / device rate) x 2^((fine / 100 + tune + note - root) / 12):
//   key 72 over root 60 is 2^(12/12) = 2; 44100 / 48000 = 0.91875; one semitone up is
//   2^(1/12) = 1.0594630943592953; tune -1 with fine +50 is 2^(-0.5/12) = 0.9715319411536059.
// - velocity gain at -30 dB sensitivity: t = 1 - v / 127, gain 10^(t x -30 / 20):
//   127 -> 1; 64 -> t = 63/127, -14.8819 dB -> 0.18026255; 1 -> t = 126/127, -29.7638 dB -> 0.03249459.
// - -6 dB (region volume or instrument volume) is 10^(-6/20) = 0.50118723.
// - pan p in -1..1: left = 1 - p when p > 0 else 1, right = 1 + p when p < 0 else 1;
//   below -100 counts as -100.
// - a normalise or process gain of -100 dB or below silences the voice.
const TriggerCase triggerCases[] = {
    { "key 72 over root 60", 48000, 48000, 72, 60, 0, 0, 127, 0, 0, 0, 0, 0, 2.0, 1.0f, 1, 1 },
    { "44.1 kHz sample on a 48 kHz device", 48000, 44100, 60, 60, 0, 0, 127, 0, 0, 0, 0, 0, 0.91875, 1.0f, 1, 1 },
    { "one semitone up", 48000, 48000, 61, 60, 0, 0, 127, 0, 0, 0, 0, 0, 1.0594630943592953, 1.0f, 1, 1 },
    { "tune -1, fine +50", 48000, 48000, 60, 60, -1, 50, 127, 0, 0, 0, 0, 0, 0.9715319411536059, 1.0f, 1, 1 },
    { "velocity 64", 48000, 48000, 60, 60, 0, 0, 64, 0, 0, 0, 0, 0, 1.0, 0.18026255f, 1, 1 },
    { "velocity 1", 48000, 48000, 60, 60, 0, 0, 1, 0, 0, 0, 0, 0, 1.0, 0.03249459f, 1, 1 },
    { "pan -150", 48000, 48000, 60, 60, 0, 0, 127, -150, 0, 0, 0, 0, 1.0, 1.0f, 1, 0 },
    { "pan -100", 48000, 48000, 60, 60, 0, 0, 127, -100, 0, 0, 0, 0, 1.0, 1.0f, 1, 0 },
    { "pan 0", 48000, 48000, 60, 60, 0, 0, 127, 0, 0, 0, 0, 0, 1.0, 1.0f, 1, 1 },
    { "pan +50", 48000, 48000, 60, 60, 0, 0, 127, 50, 0, 0, 0, 0, 1.0, 1.0f, 0.5f, 1 },
    { "pan +100", 48000, 48000, 60, 60, 0, 0, 127, 100, 0, 0, 0, 0, 1.0, 1.0f, 0, 1 },
    { "volume -6", 48000, 48000, 60, 60, 0, 0, 127, 0, -6, 0, 0, 0, 1.0, 0.50118723f, 1, 1 },
    { "instrument volume -6", 48000, 48000, 60, 60, 0, 0, 127, 0, 0, 0, 0, -6, 1.0, 0.50118723f, 1, 1 },
    { "normalise -100 dB is silent", 48000, 48000, 60, 60, 0, 0, 127, 0, 0, -100, 0, 0, 1.0, 0.0f, 1, 1 },
    { "process gain -120 dB is silent", 48000, 48000, 60, 60, 0, 0, 127, 0, 0, 0, -120, 0, 1.0, 0.0f, 1, 1 },
};

TEST (SampleMapSamplerTriggerMaths, StepGainAndPanFollowTheRegionAndTheDevice)
{
    for (const auto& c : triggerCases)
    {
        SCOPED_TRACE (c.name);
        StartedEngine started (c.deviceRate);
        auto& engine = *started.engine;
        engine.instrumentVolumeDb = c.instrumentVolumeDb;

        auto region = plainRegion (constantData (1000), c.sampleRate);
        region.rootNote = c.rootNote;
        region.tune = c.tune;
        region.fineTune = c.fineTune;
        region.pan = c.pan;
        region.volume = c.volume;
        region.normalizeGainDb = c.normalizeGainDb;
        region.processGainDb = c.processGainDb;
        engine.triggerRegion (region, (float) c.velocity / 127.0f, c.note, c.note, 1, true);
        started.applyCommands();

        ASSERT_EQ (engine.getNumVoices(), 1);
        const auto& voice = engine.getVoice (0);
        EXPECT_DOUBLE_EQ (voice.step, c.expectedStep);
        EXPECT_NEAR (voice.gain, c.expectedGain, 1.0e-6f);
        EXPECT_FLOAT_EQ (voice.panLeft, c.expectedPanLeft);
        EXPECT_FLOAT_EQ (voice.panRight, c.expectedPanRight);
    }
}

// With SoundFont's velocity response the sensitivity plays no part: 960 cB through the
// concave curve is 40 log10 (v / 127) dB, an amplitude of (v / 127)^2, never below
// -96 dB (10^(-96/20) = 1.5848932e-5): 127 -> 1; 64 -> 0.25395051; 1 -> 6.2000124e-5;
// 0 -> 1.5848932e-5.
TEST (SampleMapSamplerTriggerMaths, SoundFontVelocityResponseFollowsTheConcaveCurve)
{
    const std::pair<int, float> cases[] = { { 127, 1.0f }, { 64, 0.25395051f }, { 1, 6.2000124e-5f }, { 0, 1.5848932e-5f } };

    for (const auto& [velocity, expected] : cases)
    {
        SCOPED_TRACE (velocity);
        StartedEngine started (48000);
        auto& engine = *started.engine;
        engine.velocitySensitivityDb = -60.0f;
        engine.soundFontVelocityResponse = true;
        engine.triggerRegion (plainRegion (constantData (1000), 48000), (float) velocity / 127.0f, 60, 60, 1, true);
        started.applyCommands();

        ASSERT_EQ (engine.getNumVoices(), 1);
        EXPECT_NEAR (engine.getVoice (0).gain / expected, 1.0f, 1.0e-4f);
    }
}

TEST (SampleMapSamplerTriggerMaths, ClipAndLoopAreCutIntoTheSample)
{
    StartedEngine started (48000);
    auto& engine = *started.engine;
    // 1000 frames; clip 100..1500 (end beyond the data), loop 50..2000 with a 400-frame
    // crossfade, forward. Worked out: start 100, end min(1501, 1000) = 1000; loop start
    // max(50, 100) = 100, loop end min(2001, 1000) = 1000; room forward = min(100 - 100,
    // 900) = 0, so no crossfade.
    auto region = plainRegion (constantData (1000), 48000);
    region.clipPoints = { 100, 1500, 50, 2000, 400, 0, 0 };
    engine.triggerRegion (region, 1.0f, 60, 60, 1, true);
    // Loop 300..599 inside clip 0..999, alternating: room = min(300, 400, 300) = 300,
    // the crossfade of 500 is cut to 300.
    region.clipPoints = { 0, 999, 300, 599, 500, 0, 0 };
    region.loopModeId = 3;
    engine.triggerRegion (region, 1.0f, 60, 60, 1, true);
    started.applyCommands();

    ASSERT_EQ (engine.getNumVoices(), 2);
    const auto& a = engine.getVoice (0);
    EXPECT_EQ (a.start, 100);
    EXPECT_EQ (a.endExclusive, 1000);
    EXPECT_EQ (a.loopStart, 100);
    EXPECT_EQ (a.loopEndExclusive, 1000);
    EXPECT_EQ (a.crossfadeLength, 0);
    const auto& b = engine.getVoice (1);
    EXPECT_EQ (b.loopStart, 300);
    EXPECT_EQ (b.loopEndExclusive, 600);
    EXPECT_EQ (b.crossfadeLength, 300);
}

TEST (SampleMapSamplerChannels, OutOfRangeChannelsShareOneRule)
{
    // 1..16 as they are; 0 counts as 1; above 16 or negative counts as 16.
    const int cases[][2] = { { 1, 1 }, { 16, 16 }, { 0, 1 }, { 17, 16 }, { -3, 16 }, { 7, 7 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Engine::clampChannel (c[0]), c[1]) << c[0];
        EXPECT_EQ (Engine::channelIndex (c[0]), (size_t) (c[1] - 1)) << c[0];
    }
}

//==============================================================================
// Envelope, frame by frame at a device rate of 1000 Hz (1 ms = 1 frame). The sample
// is a constant 1 at 1000 Hz played at its root, so every output frame shows the
// envelope level itself.

struct EnvelopeCase
{
    const char* name;
    SampleMapInstrumentEnvelopeSettings envelope;
    int framesBeforeRelease; // -1: never released
    std::vector<float> expected;
    int voicesAtEnd;
};

// Worked out by hand from the stage rules:
// attack a: level k / (a - 1) for k = 0..a-1, and on the frame where k reaches a the
// next stage's level is taken at once (hold 1, or sustain); hold h: h frames at 1;
// decay d: 1 + k / (d - 1) x (S - 1) for k = 0..d-1, the last frame already at S;
// release r: (1 - k / (r - 1)) x start level, and the voice ends when k reaches r (its
// last frame, level 0, is not heard).
const EnvelopeCase envelopeCases[] = {
    { "A3 H2 D4 S50 R3", { 3, 2, 4, 50, 3 }, 12,
      // attack 0, .5, then 1 (hold begins); hold 1, 1 (decay begins); decay 1, 5/6, 2/3, .5;
      // sustain .5 until frame 11; release from frame 12: .5, .25, then gone.
      { 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.8333333f, 0.6666667f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.0f, 0.0f },
      0 },
    { "A2 no hold, D3 S0 is a one-shot", { 2, 0, 3, 0, 5 }, -1,
      // attack 0, then 1 (decay begins); decay 1, .5, then 0: sustain 0 ends the voice.
      { 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f },
      0 },
    { "no attack, no decay, sustain 0 plays nothing", { 0, 0, 0, 0, 5 }, -1, { 0.0f, 0.0f }, 0 },
    { "no attack, hold 2, sustain 100", { 0, 2, 4, 100, 2 }, 4,
      // no decay below full sustain: 1 throughout; release of 2: 1, then gone.
      { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f },
      0 },
    { "release during the attack starts from the reached level", { 5, 0, 0, 100, 3 }, 2,
      // attack 0, .25; released at frame 2 from level .25: .25, .125, gone.
      { 0.0f, 0.25f, 0.25f, 0.125f, 0.0f },
      0 },
};

TEST (SampleMapSamplerEnvelope, StagesFrameByFrameAtAThousandFramesASecond)
{
    for (const auto& c : envelopeCases)
    {
        SCOPED_TRACE (c.name);
        StartedEngine started (1000.0);
        auto& engine = *started.engine;
        auto region = plainRegion (constantData (1000), 1000);
        region.envelope = c.envelope;
        engine.triggerRegion (region, 1.0f, 60, 60, 1, true);

        std::vector<float> heard;
        for (size_t frame = 0; frame < c.expected.size(); ++frame)
        {
            if ((int) frame == c.framesBeforeRelease)
                engine.releaseNote (60, 1);
            const auto out = started.render (1);
            heard.push_back (out[0][0]);
        }

        ASSERT_EQ (heard.size(), c.expected.size());
        for (size_t i = 0; i < heard.size(); ++i)
            EXPECT_NEAR (heard[i], c.expected[i], 1.0e-6f) << "frame " << i;
        EXPECT_EQ (engine.getNumVoices(), c.voicesAtEnd);
    }
}

TEST (SampleMapSamplerEnvelope, AnEnvelopeEditReachesSoundingVoices)
{
    StartedEngine started (1000.0);
    auto& engine = *started.engine;
    auto region = plainRegion (constantData (1000), 1000);
    region.envelope = { 0, 0, 0, 100, 10 };
    engine.triggerRegion (region, 1.0f, 60, 60, 1, true);
    EXPECT_FLOAT_EQ (started.render (1)[0][0], 1.0f);

    // Sustain 40 % reaches the voice in its sustain stage at once; release 2 frames.
    engine.applyInstrumentEnvelopeSettings ({ 0, 0, 0, 40, 2 });
    EXPECT_FLOAT_EQ (started.render (1)[0][0], 0.4f);
    engine.releaseNote (60, 1);
    const auto out = started.render (2);
    EXPECT_FLOAT_EQ (out[0][0], 0.4f);
    EXPECT_FLOAT_EQ (out[0][1], 0.0f);
    EXPECT_EQ (engine.getNumVoices(), 0);
}

TEST (SampleMapSamplerEnvelope, WithoutADeviceRateEnvelopesHaveNoSegments)
{
    StartedEngine started (0.0);
    auto& engine = *started.engine;
    auto region = plainRegion (constantData (100), 1000);
    region.envelope = { 50, 0, 50, 60, 50 };
    engine.triggerRegion (region, 1.0f, 60, 60, 1, true);
    started.applyCommands();
    ASSERT_EQ (engine.getNumVoices(), 1);
    EXPECT_EQ (engine.getVoice (0).stage, 3);
    EXPECT_FLOAT_EQ (engine.getVoice (0).level, 0.6f);
    EXPECT_DOUBLE_EQ (engine.getVoice (0).step, 1.0); // rate ratio 1 without a device rate
    engine.releaseNote (60, 1);
    started.applyCommands();
    EXPECT_EQ (engine.getNumVoices(), 0);
}

//==============================================================================
// Direct reads: at step 1 the sample comes out bit for bit.

TEST (SampleMapSamplerDirectRead, StepOneReproducesTheSampleExactly)
{
    constexpr unsigned seed = 20261212;
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    auto data = noiseData (3000, 2, seed);
    auto region = plainRegion (data, 48000);
    engine.triggerRegion (region, 1.0f, 60, 60, 1, true);
    const auto out = started.render (3001, 256);
    EXPECT_EQ (out[0][3000], 0.0f); // the clip ended
    for (int i = 0; i < 3000; ++i)
    {
        ASSERT_EQ (out[0][(size_t) i], data->channels[0][(size_t) i]) << "frame " << i;
        ASSERT_EQ (out[1][(size_t) i], data->channels[1][(size_t) i]) << "frame " << i;
    }
    EXPECT_EQ (engine.getNumVoices(), 0);
}

TEST (SampleMapSamplerDirectRead, AForwardLoopAtStepOneRepeatsTheLoopExactly)
{
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    auto data = noiseData (1000, 1, 7);
    auto region = plainRegion (data, 48000);
    region.clipPoints = { 0, 999, 200, 299, 0, 0, 0 }; // loop frames 200..299
    engine.triggerRegion (region, 1.0f, 60, 60, 1, true);
    const auto out = started.render (600, 128);
    // Output frame i plays sample frame i up to 299, then 200 + (i - 300) mod 100.
    for (int i = 0; i < 600; ++i)
    {
        const int source = i < 300 ? i : 200 + (i - 300) % 100;
        ASSERT_EQ (out[0][(size_t) i], data->channels[0][(size_t) source]) << "frame " << i;
        ASSERT_EQ (out[1][(size_t) i], data->channels[0][(size_t) source]) << "mono plays on both sides, frame " << i;
    }
}

TEST (SampleMapSamplerDirectRead, KeyAnOctaveUpReadsEveryOtherFrameThroughTheLowPass)
{
    // A constant sample stays constant through the normalised kernel at any cutoff.
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    auto region = plainRegion (constantData (2000, 0.25f), 48000);
    engine.triggerRegion (region, 1.0f, 60, 72, 1, true);
    const auto out = started.render (900);
    for (int i = 0; i < 900; ++i)
        ASSERT_NEAR (out[0][(size_t) i], 0.25f, 1.0e-6f) << i;
    EXPECT_DOUBLE_EQ (engine.getVoice (0).position, 1800.0);
}

//==============================================================================
// MIDI scripts.

struct ExpectedVoice
{
    int voiceId;
    int stage;
    bool keyDown;
    bool heldByPedal;
};

struct MidiScript
{
    const char* name;
    std::vector<juce::MidiMessage> messages;
    std::vector<ExpectedVoice> voices; // in voice order after the script
    std::vector<int> noteOffs;         // onMidiNoteOff calls, in order
    std::vector<int> noteOns;          // onMidiNoteOn calls, in order
};

juce::MidiMessage on (int note, int velocity = 100) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }
juce::MidiMessage cc (int controller, int value) { return juce::MidiMessage::controllerEvent (1, controller, value); }

std::vector<int> allNotes()
{
    std::vector<int> notes;
    for (int n = 0; n < 128; ++n)
        notes.push_back (n);
    return notes;
}

// The map: two regions (layer 1) on key 60, one region on key 64, and a release
// layer (layer 2, note-off trigger) on key 62 for velocities 90..127 only.
// Envelope: no attack, sustain 100 %, release 100 ms, so a released voice stays
// audible in stage 4 for the script's length; release voices have no release stage.
std::shared_ptr<const SampleMapPlayableMap> scriptMap()
{
    auto data = constantData (48000);
    std::vector<SampleMapPlayableMap::Region> regions {
        mapRegion (plainRegion (data, 48000), 60, 60),
        mapRegion (plainRegion (data, 48000), 55, 60),
        mapRegion (plainRegion (data, 48000), 64, 64),
        mapRegion (plainRegion (data, 48000), 62, 62, 90, 127, 2),
    };
    std::vector<SampleMapPlayableMap::Layer> layers { { 1, false, false, false }, { 2, false, false, true } };
    return std::make_shared<SampleMapPlayableMap> (regions, layers, 0, SampleMapInstrumentEnvelopeSettings { 0, 0, 0, 100, 100 });
}

TEST (SampleMapSamplerMidi, ScriptsLeaveTheExpectedVoicesAndNotifications)
{
    // Release-voice id for key 62 on channel 1, first region: 100000 + 62 + 128 x 1 + 0.
    constexpr int release62 = 100190;
    const std::vector<MidiScript> scripts {
        { "stacked note-ons released by one note-off",
          { on (60), on (60), off (60) },
          { { 60, 4, false, false }, { 60, 4, false, false }, { 60, 4, false, false }, { 60, 4, false, false } },
          { 60 },
          { 60, 60 } },
        { "pedal holds a released key",
          { cc (64, 127), on (60), off (60) },
          { { 60, 3, false, true }, { 60, 3, false, true } },
          {},
          { 60 } },
        { "pedal up releases held keys and reports them",
          { cc (64, 127), on (64), off (64), cc (64, 0) },
          { { 64, 4, false, false } },
          { 64 },
          { 64 } },
        { "a re-pressed key is not reported at pedal up and keeps sounding",
          { cc (64, 127), on (64), off (64), on (64), cc (64, 0) },
          { { 64, 4, false, false }, { 64, 3, true, false } },
          {},
          { 64, 64 } },
        { "a key with no region let go under the pedal is reported at pedal up",
          { cc (64, 127), on (100), off (100), cc (64, 0) },
          {},
          { 100 },
          { 100 } },
        { "controller 123 releases every voice with its envelope and reports every note",
          // The held key's voices stay marked as key-down; only a release ends them.
          { cc (64, 127), on (60), on (64), off (64), cc (123, 0) },
          { { 60, 4, true, false }, { 60, 4, true, false }, { 64, 4, false, false } },
          allNotes(),
          { 60, 64 } },
        { "controller 120 acts like 123",
          { on (64), cc (120, 0) },
          { { 64, 4, true, false } },
          allNotes(),
          { 64 } },
        { "a release layer plays at note-off with the previous velocity",
          { on (62, 100), off (62) },
          { { release62, 3, false, false } },
          { 62 },
          { 62 } },
        { "a soft note-on leaves the loud release layer silent",
          { on (62, 40), off (62) },
          {},
          { 62 },
          { 62 } },
        { "a note-off without a note-on plays the release layer at velocity 1 (below its range)",
          { off (62) },
          {},
          { 62 },
          {} },
        { "controller 123 ends release-layer voices at once",
          { on (62, 127), off (62), cc (123, 0) },
          {},
          []
          { auto n = std::vector<int> { 62 }; auto all = allNotes(); n.insert (n.end(), all.begin(), all.end()); return n; }(),
          { 62 } },
    };

    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.name);
        StartedEngine started (48000.0);
        auto& engine = *started.engine;
        SampleMapPlayableMapPublisher publisher;
        publisher.publish (scriptMap());
        engine.installPlayableMapProviders (publisher);
        std::vector<int> noteOffs, noteOns;
        engine.onMidiNoteOff = [&] (int note)
        { noteOffs.push_back (note); };
        engine.onMidiNoteOn = [&] (int note, int)
        { noteOns.push_back (note); };

        for (const auto& message : script.messages)
            engine.handleIncomingMidiMessage (nullptr, message);
        started.applyCommands();
        engine.processMessageThreadWork();

        ASSERT_EQ (engine.getNumVoices(), (int) script.voices.size());
        for (size_t i = 0; i < script.voices.size(); ++i)
        {
            const auto& voice = engine.getVoice ((int) i);
            EXPECT_EQ (voice.voiceId, script.voices[i].voiceId) << "voice " << i;
            EXPECT_EQ (voice.stage, script.voices[i].stage) << "voice " << i;
            EXPECT_EQ (voice.keyDown, script.voices[i].keyDown) << "voice " << i;
            EXPECT_EQ (voice.heldByPedal, script.voices[i].heldByPedal) << "voice " << i;
        }
        EXPECT_EQ (noteOffs, script.noteOffs);
        EXPECT_EQ (noteOns, script.noteOns);
        started.engine.reset();
        publisher.releaseUnused();
    }
}

TEST (SampleMapSamplerMidi, ReleaseLayerVoiceUsesThePreviousVelocity)
{
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    SampleMapPlayableMapPublisher publisher;
    publisher.publish (scriptMap());
    engine.installPlayableMapProviders (publisher);
    engine.handleIncomingMidiMessage (nullptr, on (62, 100));
    engine.handleIncomingMidiMessage (nullptr, off (62));
    started.applyCommands();
    ASSERT_EQ (engine.getNumVoices(), 1);
    // Velocity 100 at -30 dB: t = 27/127, -6.378 dB -> 10^(-0.31890) = 0.47988.
    EXPECT_NEAR (engine.getVoice (0).gain, 0.47988f, 1.0e-4f);
    EXPECT_TRUE (engine.getVoice (0).releaseTrigger);
    EXPECT_EQ (engine.getVoice (0).releaseFrames, 0);
}

//==============================================================================
// A looping region of a note-off-trigger layer, played by its note-off at a device
// rate of 1000 Hz (1 ms = 1 frame). The sample is a constant 1 at 1000 Hz, 400 frames
// with the loop 100..149, so every output frame shows the envelope level itself and
// the voice enters its loop after output frame 149.

struct LoopingReleaseCase
{
    const char* name;
    SampleMapInstrumentEnvelopeSettings envelope;
    std::vector<std::pair<int, float>> expected; // output frame, level
    int silentFrom;                              // every frame from here on is 0
};

// Worked out by hand from the stage rules. Release r from level L: L (1 - k / (r - 1))
// for k = 0..r-1, the voice gone when k reaches r. Decay d from 1 to S: the level is S
// from frame d - 1 on.
const LoopingReleaseCase loopingReleaseCases[] = {
    { "full sustain: the release starts as the loop does",
      { 0, 0, 0, 100, 50 },
      // Frames 0..149 at 1; release of 50 frames from frame 150: 1, 48/49, ..., 0 at 199.
      { { 0, 1.0f }, { 149, 1.0f }, { 150, 1.0f }, { 151, 48.0f / 49.0f }, { 174, 25.0f / 49.0f }, { 199, 0.0f } },
      200 },
    { "still decaying inside the loop: the release waits for the sustain",
      { 0, 0, 300, 50, 50 },
      // Decay over 300 frames reaches 0.5 at frame 299 (the loop holds the constant);
      // release of 50 frames from 0.5 at frame 300, 0 at frame 349.
      { { 0, 1.0f }, { 299, 0.5f }, { 300, 0.5f }, { 301, 0.5f * 48.0f / 49.0f }, { 349, 0.0f } },
      350 },
    { "attack and hold run their course first",
      { 11, 40, 0, 100, 20 },
      // Attack of 11 frames: k / 10, 1 at frame 10; hold of 40 frames from frame 11 to
      // 50; sustain from frame 51; the loop began at frame 150, so the release of 20
      // frames starts at the first frame there with the voice sustaining: frame 150.
      { { 0, 0.0f }, { 5, 0.5f }, { 10, 1.0f }, { 50, 1.0f }, { 149, 1.0f }, { 150, 1.0f }, { 160, 9.0f / 19.0f }, { 169, 0.0f } },
      170 },
    { "no release time: the voice ends as it sustains in the loop",
      { 0, 0, 0, 100, 0 },
      { { 149, 1.0f } },
      150 },
};

std::shared_ptr<const SampleMapPlayableMap> loopingReleaseLayerMap (const SampleMapInstrumentEnvelopeSettings& envelope)
{
    auto region = plainRegion (constantData (400), 1000);
    region.rootNote = 62; // played at its own pitch: one sample frame an output frame
    region.clipPoints = { 0, 399, 100, 149, 0, 0, 0 };
    std::vector<SampleMapPlayableMap::Region> regions { mapRegion (region, 62, 62, 0, 127, 2) };
    std::vector<SampleMapPlayableMap::Layer> layers { { 2, false, false, true } };
    return std::make_shared<SampleMapPlayableMap> (regions, layers, 0, envelope);
}

TEST (SampleMapSamplerReleaseLayer, ALoopingReleaseVoiceEndsWithTheEnvelopesRelease)
{
    for (const auto& c : loopingReleaseCases)
    {
        SCOPED_TRACE (c.name);
        StartedEngine started (1000.0);
        auto& engine = *started.engine;
        SampleMapPlayableMapPublisher publisher;
        publisher.publish (loopingReleaseLayerMap (c.envelope));
        engine.installPlayableMapProviders (publisher);

        engine.handleIncomingMidiMessage (nullptr, on (62, 127));
        engine.handleIncomingMidiMessage (nullptr, off (62));
        // Twenty passes of the loop, in blocks of 64 frames.
        const auto out = started.render (2000, 64);

        for (const auto& [frame, level] : c.expected)
            EXPECT_NEAR (out[0][(size_t) frame], level, 1.0e-6f) << "frame " << frame;
        for (int frame = c.silentFrom; frame < (int) out[0].size(); ++frame)
            ASSERT_EQ (out[0][(size_t) frame], 0.0f) << "frame " << frame;
        EXPECT_EQ (engine.getNumVoices(), 0);
        started.engine.reset();
        publisher.releaseUnused();
    }
}

TEST (SampleMapSamplerReleaseLayer, HeldAndOneShotVoicesKeepTheirOwnEnds)
{
    auto region = plainRegion (constantData (400), 1000);
    region.clipPoints = { 0, 399, 100, 149, 0, 0, 0 };
    region.envelope = { 0, 0, 0, 100, 50 };

    // A key-triggered voice with the same loop sounds for as long as its key is held.
    {
        StartedEngine started (1000.0);
        started.engine->triggerRegion (region, 1.0f, 60, 60, 1, true);
        const auto out = started.render (2000, 64);
        EXPECT_FLOAT_EQ (out[0][1999], 1.0f);
        EXPECT_EQ (started.engine->getNumVoices(), 1);
    }

    // A release voice without a loop plays its clip to the end, with no release.
    {
        StartedEngine started (1000.0);
        auto oneShot = region;
        oneShot.clipPoints = { 0, 399, -1, -1, 0, 0, 0 };
        oneShot.releaseTrigger = true;
        started.engine->triggerRegion (oneShot, 1.0f, 100000, 60, 1, false);
        const auto out = started.render (500, 64);
        EXPECT_FLOAT_EQ (out[0][399], 1.0f);
        EXPECT_EQ (out[0][400], 0.0f);
        EXPECT_EQ (started.engine->getNumVoices(), 0);
    }

    // An envelope edit while a looping release voice fades keeps the fade going.
    {
        StartedEngine started (1000.0);
        auto looping = region;
        looping.releaseTrigger = true;
        started.engine->triggerRegion (looping, 1.0f, 100000, 60, 1, false);
        auto out = started.render (160, 64);
        EXPECT_NEAR (out[0][159], 1.0f - 9.0f / 49.0f, 1.0e-6f);
        // The release becomes 100 frames: at k = 10 the level is 1 - 10 / 99.
        started.engine->applyInstrumentEnvelopeSettings ({ 0, 0, 0, 100, 100 });
        out = started.render (200, 64);
        EXPECT_NEAR (out[0][0], 1.0f - 10.0f / 99.0f, 1.0e-6f);
        EXPECT_EQ (out[0][90], 0.0f);
        EXPECT_EQ (started.engine->getNumVoices(), 0);
    }
}

TEST (SampleMapSamplerMidi, SelectionFromMidiPrefersNoteAndVelocityThenNote)
{
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    SampleMapPlayableMapPublisher publisher;
    publisher.publish (scriptMap());
    engine.installPlayableMapProviders (publisher);
    std::vector<int> selected;
    engine.isSelectRegionWithMidiEnabled = []
    { return true; };
    engine.selectRegion = [&] (int index)
    { selected.push_back (index); };

    engine.handleIncomingMidiMessage (nullptr, on (58));  // region 1 (55..60) holds it
    engine.handleIncomingMidiMessage (nullptr, on (60));  // region 0 comes first
    engine.handleIncomingMidiMessage (nullptr, on (62));  // only the release layer: nothing
    engine.handleIncomingMidiMessage (nullptr, on (127)); // nothing
    engine.processMessageThreadWork();
    EXPECT_EQ (selected, (std::vector<int> { 1, 0, -1, -1 }));
}

//==============================================================================
// The playable map's layer rules.

TEST (SampleMapSamplerPlayableMap, LayerRulesDecideWhatSounds)
{
    auto data = constantData (100);
    struct Case
    {
        const char* name;
        std::vector<SampleMapPlayableMap::Layer> layers;
        int activeStack;
        std::vector<int> regionStacks; // per region
        int expectedNoteOnRegions;
    };
    // Two regions on key 60: region 0 in layer 1, region 1 in layer 2.
    const Case cases[] = {
        { "both layers play", { { 1, false, false, false }, { 2, false, false, false } }, 0, { -1, -1 }, 2 },
        { "a muted layer is silent", { { 1, false, true, false }, { 2, false, false, false } }, 0, { -1, -1 }, 1 },
        { "a solo silences the others", { { 1, true, false, false }, { 2, false, false, false } }, 0, { -1, -1 }, 1 },
        { "a missing layer is silent", { { 1, false, false, false } }, 0, { -1, -1 }, 1 },
        { "a note-off layer is not a note-on region", { { 1, false, false, false }, { 2, false, false, true } }, 0, { -1, -1 }, 1 },
        { "stack 2 plays only regions of stack index 1", { { 1, false, false, false }, { 2, false, false, false } }, 2, { 1, 0 }, 1 },
        { "a stack filter silences regions without a stack", { { 1, false, false, false }, { 2, false, false, false } }, 1, { -1, -1 }, 0 },
    };
    struct Count final : SampleMapPlayableMap::RegionSink
    {
        int count = 0;
        void addRegion (const SampleMapPlaybackRegion&) override { ++count; }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<SampleMapPlayableMap::Region> regions {
            mapRegion (plainRegion (data, 48000), 60, 60, 0, 127, 1, c.regionStacks[0]),
            mapRegion (plainRegion (data, 48000), 60, 60, 0, 127, 2, c.regionStacks[1]),
        };
        const SampleMapPlayableMap map (regions, c.layers, c.activeStack, {});
        Count count;
        map.regionsForNote (60, 100, false, count);
        EXPECT_EQ (count.count, c.expectedNoteOnRegions);
    }
}

TEST (SampleMapSamplerPlayableMap, ARegionStillLoadingIsSkippedButSelectable)
{
    std::vector<SampleMapPlayableMap::Region> regions { mapRegion (plainRegion (constantData (10), 48000), 60, 60) };
    regions[0].playback.sampleData.reset(); // not loaded yet
    const SampleMapPlayableMap map (regions, { { 1, false, false, false } }, 0, {});
    struct Count final : SampleMapPlayableMap::RegionSink
    {
        int count = 0;
        void addRegion (const SampleMapPlaybackRegion&) override { ++count; }
    } count;
    map.regionsForNote (60, 100, false, count);
    EXPECT_EQ (count.count, 0);
    EXPECT_EQ (map.findRegionForNoteAndVelocity (60, 100), 0);
    EXPECT_EQ (map.findRegionForNote (200), -1); // a note outside 0..127 finds nothing
}

TEST (SampleMapSamplerPlayableMap, ReplacedMapsAreFreedOnceNoReaderHoldsThem)
{
    SampleMapPlayableMapPublisher publisher;
    auto first = std::make_shared<SampleMapPlayableMap> (std::vector<SampleMapPlayableMap::Region> {},
                                                         std::vector<SampleMapPlayableMap::Layer> {}, 0,
                                                         SampleMapInstrumentEnvelopeSettings {});
    std::weak_ptr<const SampleMapPlayableMap> watch = first;
    publisher.publish (first);
    auto reader = publisher.current(); // a provider in the middle of a note
    first.reset();
    publisher.publish (std::make_shared<SampleMapPlayableMap> (std::vector<SampleMapPlayableMap::Region> {},
                                                               std::vector<SampleMapPlayableMap::Layer> {}, 0,
                                                               SampleMapInstrumentEnvelopeSettings {}));
    reader.reset(); // the reader lets go: the pool, not the reader, holds the last reference
    EXPECT_FALSE (watch.expired());
    EXPECT_EQ (publisher.releaseUnused(), 1);
    EXPECT_TRUE (watch.expired());
}

// Readers on three threads (MIDI threads, the keyboard) take the current map over and
// over while the message thread publishes 400 others and releases what it can: each
// reader sees a whole map as it was published, takes no lock, and once the readers
// have stopped every replaced map is freed.
TEST (SampleMapSamplerPlayableMap, ReadersOnSeveralThreadsSeeWholeMapsWhileTheMessageThreadPublishes)
{
    // Map g holds g % 7 + 1 regions, each with stack index g.
    const auto makeMap = [] (int generation)
    {
        std::vector<SampleMapPlayableMap::Region> regions ((size_t) (generation % 7 + 1));
        for (auto& region : regions)
            region.stackIndex = generation;
        return std::make_shared<const SampleMapPlayableMap> (std::move (regions), std::vector<SampleMapPlayableMap::Layer> {}, 0,
                                                             SampleMapInstrumentEnvelopeSettings {});
    };

    constexpr int generations = 400;
    SampleMapPlayableMapPublisher publisher;
    std::vector<std::weak_ptr<const SampleMapPlayableMap>> published;
    {
        auto first = makeMap (0);
        published.push_back (first);
        publisher.publish (std::move (first));
    }

    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    std::atomic<int> newestSeen { 0 };
    std::atomic<int64_t> reads { 0 };
    {
        audio_thread_allocation_check::ExpectNoAudioThreadLocks check ("the map's readers");
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r)
        {
            readers.emplace_back ([&]
                                  {
                audio_thread_allocation_check::AudioThreadMark mark;
                while (! stop.load())
                {
                    const auto map = publisher.current();
                    const int generation = map->zone (0).stackIndex;
                    bool whole = map->size() == generation % 7 + 1;
                    for (int i = 0; i < map->size(); ++i)
                        whole = whole && map->zone (i).stackIndex == generation;
                    if (! whole)
                        torn.fetch_add (1);
                    int seen = newestSeen.load();
                    while (generation > seen && ! newestSeen.compare_exchange_weak (seen, generation)) {}
                    reads.fetch_add (1);
                } });
        }

        for (int generation = 1; generation <= generations; ++generation)
        {
            auto next = makeMap (generation);
            published.push_back (next);
            publisher.publish (std::move (next));
            if (generation % 50 == 0)
            {
                // Each reader has read the newest map at least once before more follow.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
                while (newestSeen.load() < generation && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                ASSERT_EQ (newestSeen.load(), generation) << "the readers stopped reading";
            }
        }
        stop.store (true);
        for (auto& reader : readers)
            reader.join();
    }

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (reads.load(), 0);
    publisher.releaseUnused(); // what a reader still held at the last publish goes now
    for (int generation = 0; generation < generations; ++generation)
        EXPECT_TRUE (published[(size_t) generation].expired()) << "map " << generation << " is still held";
    EXPECT_FALSE (published.back().expired());
    EXPECT_EQ (publisher.current()->zone (0).stackIndex, generations);
}

//==============================================================================
// Voice stealing.

TEST (SampleMapSamplerVoicePool, AFullPoolStealsTheOldestReleasingVoiceElseTheOldest)
{
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    auto region = plainRegion (constantData (48000), 48000);
    region.envelope = { 0, 0, 0, 100, 500 };
    for (int i = 0; i < Engine::maxVoices; ++i)
        engine.triggerRegion (region, 1.0f, i % 128, 60, 1 + i / 128, true);
    engine.releaseNote (5, 2); // voice 128 + 5 releases
    started.applyCommands();
    ASSERT_EQ (engine.getNumVoices(), Engine::maxVoices);

    engine.triggerRegion (region, 1.0f, 1, 60, 5, true);
    started.applyCommands();
    EXPECT_EQ (engine.getNumVoices(), Engine::maxVoices + 1); // the stolen one fades
    EXPECT_TRUE (engine.getVoice (133).stolen);
    EXPECT_FALSE (engine.getVoice (0).stolen);

    engine.triggerRegion (region, 1.0f, 2, 60, 5, true);
    started.applyCommands();
    EXPECT_TRUE (engine.getVoice (0).stolen); // none releasing: the oldest

    // After the short fade the stolen voices are gone and the pool is full again.
    started.render (Engine::stealFadeFrames + 1);
    EXPECT_EQ (engine.getNumVoices(), Engine::maxVoices);
    for (int i = 0; i < engine.getNumVoices(); ++i)
        EXPECT_FALSE (engine.getVoice (i).stolen);
}
} // namespace

namespace
{
//==============================================================================
// The polyphase table against the exact kernel it stands for.

TEST (SampleMapSamplerPolyphaseReader, MatchesTheExactKernelWithinAHundredDecibels)
{
    namespace reader = sample_windowed_sinc_reader;
    constexpr unsigned seed = 4242;
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    const auto data = noiseData (400, 2, seed);
    const reader::StereoChannels channels { data->channels[0].data(), 400, data->channels[1].data(), 400 };
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> where (20.0, 380.0);

    // Steps on the table grid (1 and whole semitones up) use the exact cutoff 1 / step.
    for (const double step : { 0.5, 1.0, std::pow (2.0, 1.0 / 12.0), 2.0, 8.0 })
    {
        SCOPED_TRACE (step);
        const auto& kernel = reader::polyphaseKernelForStep (step);
        EXPECT_NEAR (kernel.cutoff(), reader::cutoffForStep (step), 1.0e-12);
        double worst = 0.0;
        for (int i = 0; i < 2000; ++i)
        {
            const double x = where (random);
            const auto taps = reader::TapRange::clamped (0, 399);
            const auto exact = reader::readFrameAtPosition (channels, x, reader::cutoffForStep (step), taps);
            const auto table = reader::readFrameAtPosition (channels, x, kernel, taps);
            worst = std::max ({ worst, (double) std::abs (exact.left - table.left), (double) std::abs (exact.right - table.right) });
        }
        // Noise peaks at 0.5; 1e-5 is about -94 dB below it.
        EXPECT_LT (worst, 1.0e-5) << "largest difference " << worst;
    }
}

TEST (SampleMapSamplerPolyphaseReader, StepsBetweenSemitonesTakeTheLowerCutoff)
{
    namespace reader = sample_windowed_sinc_reader;
    // Step 1.03 lies between 1 and one semitone (1.0595): the table of one semitone,
    // cutoff 1 / 1.0595 = 0.94387, below 1 / 1.03 = 0.97087 (never above: no aliasing).
    EXPECT_NEAR (reader::polyphaseKernelForStep (1.03).cutoff(), 0.9438743126816935, 1.0e-9);
    EXPECT_NEAR (reader::polyphaseKernelForStep (-1.03).cutoff(), 0.9438743126816935, 1.0e-9);
    // Beyond 80 semitones the cutoff's floor of 0.01 holds.
    EXPECT_NEAR (reader::polyphaseKernelForStep (500.0).cutoff(), 0.01, 1.0e-12);
    EXPECT_DOUBLE_EQ (reader::polyphaseKernelForStep (0.3).cutoff(), 1.0);
}

TEST (SampleMapSamplerPolyphaseReader, ForwardLoopWrapsTheTaps)
{
    namespace reader = sample_windowed_sinc_reader;
    // A loop [100, 164) of a sine with exactly 4 periods in it: reading across the loop
    // end through wrapped taps equals reading the same phase well inside the loop.
    std::vector<float> sine (400);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (float) std::sin (2.0 * std::numbers::pi * (double) i / 16.0);
    const reader::StereoChannels channels { sine.data(), 400, sine.data(), 400 };
    const reader::TapRange wrap { 0, 399, true, true, 100, 164 };
    const auto& kernel = reader::polyphaseKernelForStep (1.5);
    const auto atEnd = reader::readFrameAtPosition (channels, 162.25, kernel, wrap);
    const auto inside = reader::readFrameAtPosition (channels, 130.25, kernel, wrap);
    EXPECT_NEAR (atEnd.left, inside.left, 1.0e-5f);
}
} // namespace

namespace
{
//==============================================================================
// Rendered voices against the windowed sinc evaluated directly in double precision:
// 32 taps f - 15 ... f + 16 round the position x, weight
// sinc (c d) c (0.5 + 0.5 cos (pi d / 16)) at distance d = x - tap, taps clamped into
// the clip (or wrapped into a forward loop), divided by the weight sum, with the cutoff
// c = 1 up to a step of 1 and 1 / step above (the steps here sit on whole semitones,
// where the engine's table has that exact cutoff).

struct ReferenceVoice
{
    SampleMapSampleDataPtr data;
    int note;      // over root 60, both rates 48 kHz: step 2^((note - 60) / 12)
    int pan;       // -100..100
    int loopStart; // -1: no loop
    int loopEndExclusive;
};

double referenceWeight (double d, double cutoff)
{
    constexpr double pi = std::numbers::pi;
    if (std::abs (d) >= 16.0)
        return 0.0;
    const double sinc = std::abs (d) < 1.0e-12 ? 1.0 : std::sin (pi * d * cutoff) / (pi * d * cutoff);
    return sinc * cutoff * (0.5 + 0.5 * std::cos (pi * d / 16.0));
}

// The two output channels of one voice at full velocity for `frames` frames.
std::vector<std::vector<double>> referenceRender (const ReferenceVoice& voice, int frames)
{
    const auto& channels = voice.data->channels;
    const int length = (int) channels[0].size();
    const double step = std::pow (2.0, (voice.note - 60) / 12.0);
    const double cutoff = step <= 1.0 ? 1.0 : 1.0 / step;
    const bool loop = voice.loopStart >= 0;
    const int loopLength = voice.loopEndExclusive - voice.loopStart;
    // Pan: linear balance, the centre plays both sides at full level.
    const double p = voice.pan / 100.0;
    const double panLeft = p > 0.0 ? 1.0 - p : 1.0;
    const double panRight = p < 0.0 ? 1.0 + p : 1.0;

    std::vector<std::vector<double>> out (2, std::vector<double> ((size_t) frames, 0.0));
    double x = 0.0;
    bool inLoop = false;
    for (int i = 0; i < frames && x < length; ++i)
    {
        const int f = (int) std::floor (x);
        double left = 0.0, right = 0.0, sum = 0.0;
        for (int tap = f - 15; tap <= f + 16; ++tap)
        {
            int index = std::clamp (tap, 0, length - 1);
            if (loop && (tap >= voice.loopEndExclusive || (inLoop && tap < voice.loopStart)))
                index = voice.loopStart + ((tap - voice.loopStart) % loopLength + loopLength) % loopLength;
            const double w = (x == f && cutoff == 1.0) ? (tap == f ? 1.0 : 0.0) : referenceWeight (x - tap, cutoff);
            left += w * channels[0][(size_t) index];
            right += w * channels[channels.size() > 1 ? 1 : 0][(size_t) index];
            sum += w;
        }
        out[0][(size_t) i] = left / sum * panLeft;
        out[1][(size_t) i] = right / sum * panRight;

        x += step;
        if (loop && x >= voice.loopEndExclusive)
        {
            x = voice.loopStart + std::fmod (x - voice.loopEndExclusive, (double) loopLength);
            inLoop = true;
        }
    }
    return out;
}

TEST (SampleMapSamplerRenderReference, VoicesMatchTheWindowedSincEvaluatedDirectly)
{
    constexpr unsigned seed = 58002;
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    const std::vector<ReferenceVoice> voices {
        { noiseData (6000, 2, seed), 61, 0, -1, -1 },         // one semitone up, stereo
        { noiseData (6000, 1, seed + 1), 61, -40, -1, -1 },   // the same step, mono, panned left
        { noiseData (6000, 2, seed + 2), 59, 25, -1, -1 },    // one semitone down: full cutoff
        { noiseData (9000, 2, seed + 3), 72, 0, -1, -1 },     // an octave up: half the cutoff
        { noiseData (6000, 2, seed + 4), 60, 0, -1, -1 },     // its own rate: frames read directly
        { noiseData (6000, 2, seed + 5), 63, 0, 1000, 1400 }, // a forward loop read across its end
        { noiseData (6000, 1, seed + 6), 61, 0, 900, 1111 },  // the same, mono
    };
    constexpr int frames = 4000;

    // Each voice alone, then all of them at once (the mix adds the same values).
    std::vector<std::vector<double>> mix (2, std::vector<double> (frames, 0.0));
    StartedEngine together (48000.0);
    for (size_t v = 0; v < voices.size(); ++v)
    {
        SCOPED_TRACE (testing::Message() << "voice " << v);
        const auto& voice = voices[v];
        auto region = plainRegion (voice.data, 48000);
        region.pan = voice.pan;
        if (voice.loopStart >= 0)
        {
            region.clipPoints.loopStart = voice.loopStart;
            region.clipPoints.loopEnd = voice.loopEndExclusive - 1; // inclusive
        }
        StartedEngine alone (48000.0);
        alone.engine->triggerRegion (region, 1.0f, voice.note, voice.note, 1, true);
        together.engine->triggerRegion (region, 1.0f, voice.note, voice.note, 1, true);

        const auto expected = referenceRender (voice, frames);
        const auto out = alone.render (frames, 256);
        // The engine's table interpolates the kernel between 256 phases, about 100 dB
        // below the exact kernel: on noise peaking at 0.5 that is 1e-5.
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
            {
                worst = std::max (worst, std::abs ((double) out[(size_t) c][(size_t) i] - expected[(size_t) c][(size_t) i]));
                mix[(size_t) c][(size_t) i] += expected[(size_t) c][(size_t) i];
            }
        EXPECT_LT (worst, 1.0e-5) << "largest difference " << worst;
    }

    const auto out = together.render (frames, 256);
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            worst = std::max (worst, std::abs ((double) out[(size_t) c][(size_t) i] - mix[(size_t) c][(size_t) i]));
    EXPECT_LT (worst, 1.0e-5 * (double) voices.size()) << "largest difference " << worst;
}

TEST (SampleMapSamplerRenderReference, AMonoVoiceEqualsAStereoVoiceThatCarriesItTwice)
{
    constexpr unsigned seed = 58003;
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    const auto mono = noiseData (5000, 1, seed);
    auto twice = std::make_shared<SampleMapSampleData>();
    twice->channels = { mono->channels[0], mono->channels[0] };

    for (const int note : { 60, 61, 55, 75 })
    {
        SCOPED_TRACE (testing::Message() << "key " << note);
        std::vector<std::vector<float>> outs[2];
        int k = 0;
        for (const auto& data : { mono, twice })
        {
            StartedEngine started (48000.0);
            auto region = plainRegion (data, 48000);
            region.clipPoints = { 0, 4999, 2000, 3499, 300, 0, 0 }; // a loop with a crossfade
            started.engine->triggerRegion (region, 1.0f, note, note, 1, true);
            outs[k++] = started.render (6000, 256);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 6000; ++i)
                ASSERT_EQ (outs[0][(size_t) c][(size_t) i], outs[1][(size_t) c][(size_t) i]) << "channel " << c << ", frame " << i;
    }
}

// Voices that start, loop, cross-fade, fade, release and end in the middle of blocks:
// the same frames come out at every block size, also above the engine's pass length.
TEST (SampleMapSamplerRenderReference, TheOutputDoesNotDependOnTheBlockSize)
{
    constexpr unsigned seed = 58004;
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    const auto stereo = noiseData (7000, 2, seed);
    const auto mono = noiseData (3000, 1, seed + 1);
    constexpr int frames = 9000;

    const auto renderAt = [&] (int blockSize)
    {
        StartedEngine started (48000.0);
        auto& engine = *started.engine;
        auto looped = plainRegion (stereo, 48000);
        looped.clipPoints = { 0, 6999, 1500, 4499, 800, 40, 0 };
        looped.envelope = { 3, 2, 20, 60, 15 };
        looped.crossfadeHiCutStartHz = 400;
        auto oneShot = plainRegion (mono, 48000);
        oneShot.clipPoints = { 100, 2900, -1, -1, 0, 0, 300 };
        auto alternating = looped;
        alternating.loopModeId = 3;
        engine.triggerRegion (looped, 0.8f, 61, 61, 1, true);
        engine.triggerRegion (oneShot, 1.0f, 67, 67, 1, true);
        engine.triggerRegion (alternating, 0.6f, 58, 58, 2, true);
        auto out = started.render (4000, blockSize);
        engine.releaseNote (61, 1);
        auto rest = started.render (frames - 4000, blockSize);
        for (int c = 0; c < 2; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), rest[(size_t) c].begin(), rest[(size_t) c].end());
        return out;
    };

    const auto expected = renderAt (256);
    for (const int blockSize : { 1, 31, 255, 480, 1024 })
    {
        SCOPED_TRACE (testing::Message() << "block size " << blockSize);
        const auto out = renderAt (blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (out[(size_t) c][(size_t) i], expected[(size_t) c][(size_t) i]) << "channel " << c << ", frame " << i;
    }
}

// Damaged sample data: a voice whose taps reach a frame that is not a number sounds up
// to the frame before and ends there, whether it reads whole frames or interpolates.
// Constant data at 0.5 with frame 100 not a number, the device at 48 kHz:
// - its own rate (step 1): whole frames, the last good output frame is 99;
// - 44.1 kHz (step 0.91875): 32 taps f - 15 .. f + 16 reach frame 100 from f = 84, so
//   from position 84: output frame ceil (84 / 0.91875) = 92 is the first that ends it;
// - an octave up (step 2): position 2 i reaches 84 at output frame 42.
TEST (SampleMapSamplerRenderReference, AFrameThatIsNotANumberEndsTheVoiceThere)
{
    struct Case
    {
        int sampleRate;
        int note;
        int firstSilentFrame;
    };
    for (const auto& c : { Case { 48000, 60, 100 }, Case { 44100, 60, 92 }, Case { 48000, 72, 42 } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, key " << c.note);
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels");
            auto damaged = constantData (1000, 0.5f, channels);
            damaged->channels.back()[100] = std::numeric_limits<float>::quiet_NaN();
            StartedEngine started (48000.0);
            started.engine->triggerRegion (plainRegion (damaged, c.sampleRate), 1.0f, c.note, c.note, 1, true);
            const auto out = started.render (300, 256);
            for (int i = 0; i < 300; ++i)
                for (int side = 0; side < 2; ++side)
                {
                    if (i < c.firstSilentFrame)
                        ASSERT_NEAR (out[(size_t) side][(size_t) i], 0.5f, 1.0e-5f) << "frame " << i;
                    else
                        ASSERT_EQ (out[(size_t) side][(size_t) i], 0.0f) << "frame " << i;
                }
            EXPECT_EQ (started.engine->getNumVoices(), 0);
        }
    }
}

//==============================================================================
// Floods: more notes than voices in one block.

TEST (SampleMapSamplerVoicePool, AFloodKeepsTheNewestVoicesAndFadesOnlyTheHeadroom)
{
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    auto region = plainRegion (constantData (48000), 48000);
    region.envelope = { 0, 0, 0, 100, 500 };
    constexpr int notes = 2048;
    for (int n = 0; n < notes; ++n)
        engine.triggerRegion (region, 1.0f, n, 60, 1, true); // voice id n
    started.applyCommands();

    // The newest maxVoices sound; the 64 before them fade; everything older has gone.
    constexpr int fading = 64;
    ASSERT_EQ (engine.getNumVoices(), Engine::maxVoices + fading);
    for (int i = 0; i < engine.getNumVoices(); ++i)
    {
        const auto& voice = engine.getVoice (i);
        EXPECT_EQ (voice.voiceId, notes - Engine::maxVoices - fading + i) << "voice " << i;
        EXPECT_EQ (voice.stolen, i < fading) << "voice " << i;
    }

    started.render (Engine::stealFadeFrames + 1);
    ASSERT_EQ (engine.getNumVoices(), Engine::maxVoices);
    EXPECT_EQ (engine.getVoice (0).voiceId, notes - Engine::maxVoices);
    EXPECT_FALSE (engine.getVoice (0).stolen);
}

// However a voice came into its release, a full pool gives it up before any held voice.
TEST (SampleMapSamplerVoicePool, EveryWayIntoReleaseMakesAVoiceTheFirstToBeStolen)
{
    struct Case
    {
        const char* name;
        std::function<void (Engine&, const SampleMapPlaybackRegion&)> release; // releases the voice with id 7 on channel 1
    };
    const std::vector<Case> cases {
        { "note-off", [] (Engine& e, const SampleMapPlaybackRegion&)
          { e.releaseNote (7, 1); } },
        { "pedal up", [] (Engine& e, const SampleMapPlaybackRegion&)
          { e.setSustainPedal (1, true); e.releaseNote (7, 1); e.setSustainPedal (1, false); } },
        { "all notes off", [] (Engine& e, const SampleMapPlaybackRegion&)
          { e.allNotesOff (1); } },
        { "started without its key", [] (Engine& e, const SampleMapPlaybackRegion& r)
          { e.triggerRegion (r, 1.0f, 7, 60, 1, false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StartedEngine started (48000.0);
        auto& engine = *started.engine;
        auto region = plainRegion (constantData (48000), 48000);
        region.envelope = { 0, 0, 0, 100, 500 };
        if (std::string (c.name) != "started without its key")
            engine.triggerRegion (region, 1.0f, 7, 60, 1, true);
        // Held voices on channel 2 fill the pool with the voice above (or the one the
        // case starts).
        for (int i = 0; i < Engine::maxVoices - 1; ++i)
            engine.triggerRegion (region, 1.0f, 1000 + i, 60, 2, true);
        c.release (engine, region);
        started.applyCommands();
        ASSERT_EQ (engine.getNumVoices(), Engine::maxVoices);

        engine.triggerRegion (region, 1.0f, 5000, 60, 2, true);
        started.applyCommands();
        int stolenId = -1;
        for (int i = 0; i < engine.getNumVoices(); ++i)
            if (engine.getVoice (i).stolen)
                stolenId = engine.getVoice (i).voiceId;
        EXPECT_EQ (stolenId, 7);

        // With the releasing voice gone, the next steal takes the oldest held voice.
        started.render (Engine::stealFadeFrames + 1);
        engine.triggerRegion (region, 1.0f, 5001, 60, 2, true);
        started.applyCommands();
        EXPECT_TRUE (engine.getVoice (0).stolen);
        EXPECT_EQ (engine.getVoice (0).voiceId, 1000);
    }
}
} // namespace
