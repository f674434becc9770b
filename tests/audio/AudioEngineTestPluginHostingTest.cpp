// The engine hosting the project's own VST3 test plug-ins (testplugins/): live playback
// through the effect rack, bypass and latency, bus layouts, saved state, install and
// removal while a device renders, and the audio thread's allocations. Expected values
// are worked out by hand from what each plug-in is defined to do:
//   instrument: a sine per held note at 440 x 2^((n - 69) / 12) Hz with amplitude
//               0.5 x velocity / 127 x Level (dB, default 0), phase 0 at the note-on's
//               frame, delayed by 100 frames (its reported latency);
//   effect:     output frame f = input frame f - 50 (its reported latency) x Gain (dB,
//               default 0).

#include "audio/AudioEngineTestSupport.h"
#include "audio/CorvaneHostedInstrumentPluginSupport.h"
#include "MessageLoopTestSupport.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>

using namespace audio_engine_test;

namespace
{
constexpr double deviceRate = 44100.0; // an engine without a device runs at 44100 Hz
constexpr int deviceBlock = 512;       // in blocks of 512 frames

std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double rate = deviceRate, int block = deviceBlock)
{
    juce::String error;
    auto plugin = test_plugins::loadPlugin (bundle, rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Sets a plug-in's one parameter (a dB value) through the host.
void setDecibelParameter (juce::AudioPluginInstance& plugin, float minimumDb, float maximumDb, float valueDb)
{
    ASSERT_FALSE (plugin.getParameters().isEmpty());
    plugin.getParameters()[0]->setValueNotifyingHost ((valueDb - minimumDb) / (maximumDb - minimumDb));
}

// An engine without a device whose callback the test calls itself.
struct DirectEngine
{
    DirectEngine()
        : lines (std::make_shared<juce::StringArray>()),
          engine ([]
                  { return juce::File(); },
                  nullptr, [l = lines] (const juce::String& line)
                  { l->add (line); })
    {
        engine.audioDeviceAboutToStart (nullptr);
    }

    // Renders `frames` frames in device blocks into a stereo buffer.
    juce::AudioBuffer<float> render (int frames)
    {
        juce::AudioBuffer<float> result (2, frames);
        std::vector<float> left ((size_t) deviceBlock), right ((size_t) deviceBlock);
        float* outputs[] { left.data(), right.data() };
        const juce::AudioIODeviceCallbackContext context {};
        for (int start = 0; start < frames; start += deviceBlock)
        {
            const int length = juce::jmin (deviceBlock, frames - start);
            engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, length, context);
            result.copyFrom (0, start, left.data(), length);
            result.copyFrom (1, start, right.data(), length);
        }
        return result;
    }

    std::shared_ptr<juce::StringArray> lines;
    AudioEngine engine;
};

// The largest difference between channel c and amplitude x sin (2 pi f (n - delay) / rate)
// (0 before the delay) over the buffer.
float worstErrorAgainstSine (const juce::AudioBuffer<float>& buffer, int channel, double frequency, double amplitude, int delay)
{
    float worst = 0.0f;
    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const double expected = n < delay ? 0.0
                                          : amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (n - delay) / deviceRate);
        worst = juce::jmax (worst, (float) std::abs (buffer.getSample (channel, n) - expected));
    }
    return worst;
}
} // namespace

TEST (AudioEngineTestPluginHosting, LivePlaybackThroughTwoEffectsIsTheSineAtItsLevelAndDelay)
{
    // Note 69 (440 Hz) at velocity 127: the instrument's amplitude is 0.5 x 127/127 = 0.5.
    // Effect A (slot 0) at +6 dB multiplies by 10^(6/20) = 1.995262; effect B (slot 3) at
    // -12 dB by 10^(-12/20) = 0.251189. Delay: 100 (instrument) + 50 + 50 = 200 frames.
    struct Case
    {
        const char* what;
        bool bypassA, bypassB;
        double amplitude;
        int delay;
        int rackLatency;
    };
    const Case cases[] {
        { "both effects", false, false, 0.5 * 1.995262 * 0.251189, 200, 100 },
        { "A bypassed", true, false, 0.5 * 0.251189, 150, 50 },
        { "B bypassed", false, true, 0.5 * 1.995262, 150, 50 },
        { "both bypassed", true, true, 0.5, 100, 0 },
    };
    for (const auto& c : cases)
    {
        DirectEngine rig;
        auto instrument = load (test_plugins::instrumentBundle());
        auto effectA = load (test_plugins::effectBundle());
        auto effectB = load (test_plugins::effectBundle());
        ASSERT_TRUE (instrument != nullptr && effectA != nullptr && effectB != nullptr);
        setDecibelParameter (*effectA, -60.0f, 24.0f, 6.0f);
        setDecibelParameter (*effectB, -60.0f, 24.0f, -12.0f);

        auto& rack = rig.engine.getProcessingRack();
        EXPECT_TRUE (rack.setSlotPlugin (0, std::move (effectA), "effect-a", deviceRate, deviceBlock).isEmpty());
        EXPECT_TRUE (rack.setSlotPlugin (3, std::move (effectB), "effect-b", deviceRate, deviceBlock).isEmpty());
        rack.setSlotBypassed (0, c.bypassA);
        rack.setSlotBypassed (3, c.bypassB);
        EXPECT_EQ (rack.getActiveLatencySamples(), c.rackLatency) << c.what;
        EXPECT_EQ (rack.getSlot (3).pluginName, test_plugins::effectName);

        rig.engine.installHostedInstrument (std::move (instrument), {}, test_plugins::instrumentName);
        ASSERT_TRUE (rig.engine.hasHostedInstrument());
        EXPECT_EQ (rig.engine.getHostedInstrument()->getLatencySamples(), 100);
        rig.engine.setHostedInstrumentLive (true);
        rig.engine.triggerHostedInstrumentNote (69, 127);

        const auto output = rig.render (4 * deviceBlock);
        EXPECT_LT (worstErrorAgainstSine (output, 0, 440.0, c.amplitude, c.delay), 2.0e-5f) << c.what;
        EXPECT_LT (worstErrorAgainstSine (output, 1, 440.0, c.amplitude, c.delay), 2.0e-5f) << c.what;
        EXPECT_NEAR (output.getMagnitude (0, c.delay, 2048 - c.delay), c.amplitude, 0.002) << c.what;
        rig.engine.shutdown();
    }
}

TEST (AudioEngineTestPluginHosting, BusLayoutsAfterInstallAndPreparation)
{
    DirectEngine rig;
    rig.engine.installHostedInstrument (load (test_plugins::instrumentBundle()), {}, test_plugins::instrumentName);
    auto instrument = rig.engine.getHostedInstrument();
    ASSERT_NE (instrument, nullptr);
    EXPECT_EQ (instrument->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instrument->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (rig.engine.getHostedRenderState()->channels, 2);

    auto& rack = rig.engine.getProcessingRack();
    rack.setSlotPlugin (0, load (test_plugins::effectBundle()), "effect", deviceRate, 0);
    const auto slot = rack.getSlot (0);
    ASSERT_NE (slot.plugin, nullptr);
    // The effect takes the first try, stereo in and out.
    EXPECT_EQ (slot.plugin->getBusesLayout().getMainInputChannelSet(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (slot.plugin->getBusesLayout().getMainOutputChannelSet(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (slot.plugin->getBlockSize(), 512); // block 0 became 512
    EXPECT_EQ (slot.plugin->getSampleRate(), deviceRate);

    // Asked for mono only (as a mono-only effect would answer), it accepts that too.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (slot.plugin->checkBusesLayoutSupported (mono));
    rig.engine.shutdown();
}

TEST (AudioEngineTestPluginHosting, ASavedStateChangesTheRenderedSound)
{
    // The saved state comes from a first instance whose "Level" is -12 dB: the restored
    // instrument plays at 0.5 x 10^(-12/20) = 0.125594 instead of 0.5.
    juce::String savedState;
    {
        auto source = load (test_plugins::instrumentBundle());
        ASSERT_NE (source, nullptr);
        setDecibelParameter (*source, -60.0f, 12.0f, -12.0f);
        source->prepareToPlay (deviceRate, deviceBlock);
        juce::AudioBuffer<float> block (2, deviceBlock);
        juce::MidiBuffer midi;
        source->processBlock (block, midi); // hands the parameter change to the plug-in
        juce::MemoryBlock state;
        source->getStateInformation (state);
        savedState = state.toBase64Encoding();
        source->releaseResources();
    }

    struct Case
    {
        const char* what;
        juce::String state;
        double amplitude;
        bool reported;
    };
    const Case cases[] {
        { "restored", savedState, 0.5 * 0.251189, false },
        { "no state", {}, 0.5, false },
        { "a state that does not decode", "999999.", 0.5, true },
    };
    for (const auto& c : cases)
    {
        DirectEngine rig;
        rig.engine.installHostedInstrument (load (test_plugins::instrumentBundle()), c.state, test_plugins::instrumentName);
        rig.engine.setHostedInstrumentLive (true);
        rig.engine.triggerHostedInstrumentNote (69, 127);
        const auto output = rig.render (4 * deviceBlock);
        EXPECT_LT (worstErrorAgainstSine (output, 0, 440.0, c.amplitude, 100), 2.0e-5f) << c.what;
        EXPECT_EQ (rig.lines->contains ("Failed to decode saved plug-in state for hosted instrument \"CorvaneTestInstrument\""), c.reported)
            << c.what;
        rig.engine.shutdown();
    }
}

TEST (AudioEngineTestPluginHosting, DisplayNamesOfTheTestPlugins)
{
    juce::VST3PluginFormat format;
    struct Case
    {
        juce::File bundle;
        const char* expected;
    };
    const Case cases[] {
        { test_plugins::instrumentBundle(), "CorvaneTestInstrument (VST)" },
        { test_plugins::effectBundle(), "CorvaneTestEffect (VST)" },
    };
    for (const auto& c : cases)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, c.bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1) << c.expected;
        EXPECT_EQ (types[0]->pluginFormatName, "VST3");
        EXPECT_EQ (buildPluginDisplayName (*types[0]), c.expected);
    }
}

// The fake device renders on its own thread while the message thread installs,
// replaces and clears the real instrument and effects, with notes playing.
TEST (AudioEngineTestPluginHostingThreaded, InstallReplaceAndClearWhileTheDeviceRenders)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    rig.engine.startAudio();
    ASSERT_NE (rig.engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    rig.engine.setHostedInstrumentLive (true);
    const double rate = rig.script.sampleRate;
    const int block = rig.script.blockSize;

    float loudest = 0.0f;
    for (int round = 0; round < 16; ++round)
    {
        rig.engine.installHostedInstrument (load (test_plugins::instrumentBundle(), rate, block), {}, test_plugins::instrumentName);
        if (round % 2 == 0)
            rig.engine.getProcessingRack().setSlotPlugin ((round / 2) % 8, load (test_plugins::effectBundle(), rate, block),
                                                          "effect", rate, block);
        if (round % 4 == 1)
            rig.engine.getProcessingRack().setSlotPlugin (((round / 2) + 3) % 8, nullptr, {}, rate, block);
        rig.engine.getProcessingRack().setSlotBypassed (round % 8, round % 3 == 0);
        rig.engine.triggerHostedInstrumentNote (57 + round, 110);

        // A few blocks after the instrument's and effects' delays (at most 100 + 8 x 50).
        const int blocks = rig.probe.blocks.load();
        ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                                   {
            loudest = juce::jmax (loudest, std::abs (rig.probe.lastOutputSample.load()));
            return rig.probe.blocks.load() > blocks + 4; }));
        if (round % 3 == 2)
            rig.engine.clearHostedInstrument();
    }
    rig.engine.shutdown();
    EXPECT_GT (loudest, 0.01f); // the instrument was heard
    EXPECT_EQ (rig.engine.getNumRetiredHostedWaiting(), 0);
    EXPECT_EQ (rig.engine.getProcessingRack().getNumRetiredWaiting(), 0);
    message_loop_test::drainPostedMessages();
}

// Live playback of the real instrument on the fake device, with a MIDI thread sending
// notes, controllers and pitch bends and the message thread playing notes: after the
// first blocks (in which the plug-in's host sets up its buffers and event lists) the
// audio and MIDI threads neither allocate nor free. The rack holds no effect here: JUCE 7.0.5's VST3
// plug-in side copies a channel mapping (a vector) in every block of a plug-in with an
// audio input, inside the plug-in, so any effect built with it allocates on the audio
// thread whatever the host does. The host's part with two effects in the rack is shown
// with in-process effects in AudioEngineHostedInstrumentAudioThread.
TEST (AudioEngineTestPluginHostingAudioThread, NoAllocationsDuringLivePlaybackWithMidiArriving)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    const double rate = rig.script.sampleRate;
    const int block = rig.script.blockSize;
    rig.engine.startAudio();
    ASSERT_NE (rig.engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    rig.engine.installHostedInstrument (load (test_plugins::instrumentBundle(), rate, block), {}, test_plugins::instrumentName);
    rig.engine.setHostedInstrumentLive (true);

    const std::vector<juce::MidiMessage> messages {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::controllerEvent (1, 74, 20),
        juce::MidiMessage::noteOff (1, 60),
        juce::MidiMessage::pitchWheel (1, 3000),
    };
    MidiInputSender midi (rig.engine, messages, false);

    // Warm-up: MIDI has reached the plug-ins in some blocks before the check begins,
    // once as a burst of 512 events in one block. JUCE's VST3 host and plug-in side keep
    // their event lists between blocks and grow them only when a block carries more
    // events than any before.
    for (int i = 0; i < 256; ++i)
    {
        rig.engine.triggerHostedInstrumentNote (40 + i % 40, 90);
        rig.engine.releaseHostedInstrumentNote (40 + i % 40);
    }
    const int warmUp = rig.probe.blocks.load();
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return rig.probe.blocks.load() > warmUp + 20 && midi.getNumSent() > 50; }));
    {
        audio_thread_allocation_check::ExpectNoAudioThreadAllocations check ("live playback of the test plug-ins");
        midi.startMarking();
        const int blocksAtStart = rig.probe.blocks.load();
        const int sentAtStart = midi.getNumSent();
        const bool ran = message_loop_test::pumpUntil ([&]
                                                       {
            rig.engine.triggerHostedInstrumentNote (72, 80);
            rig.engine.releaseHostedInstrumentNote (72);
            return rig.probe.blocks.load() > blocksAtStart + 200 && midi.getNumSent() > sentAtStart + 500; },
                                                       20000);
        midi.stop();
        rig.engine.getDeviceManager().closeAudioDevice();
        EXPECT_TRUE (ran) << "blocks " << rig.probe.blocks.load() - blocksAtStart << ", MIDI sent " << midi.getNumSent() - sentAtStart;
    }
    EXPECT_EQ (rig.engine.getHostedMidiQueue().getDroppedCount(), 0);
    rig.engine.shutdown();
}
