#include "audio/AudioEngineTestSupport.h"
#include "audio/FakePluginInstance.h"
#include "audio/SampleMapSamplerEngine.h"
#include "MessageLoopTestSupport.h"
#include "support/AudioThreadAllocationCheck.h"
#include "support/AudioThreadRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace audio_engine_test;

namespace
{
// A 44.1 kHz stereo sample for the 48 kHz device (the interpolating path), a crossfaded
// alternating loop, loaded into the engine's preview but not started.
SampleAudioSource& loadLoopedPreview (AudioEngine& engine)
{
    std::vector<float> left (20000), right (20000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.5f * (float) std::sin (0.03 * (double) i);
        right[i] = 0.4f * (float) std::cos (0.017 * (double) i);
    }
    auto& preview = *engine.getPreviewSource();
    preview.setSamples ({ left, right }, 44100);
    sample_audio_source_requests::PlaybackConfig config;
    config.start = 0;
    config.endExclusive = 20000;
    config.loopStart = 5000;
    config.loopEndExclusive = 15000;
    config.crossfadeReadStart = 0;
    config.crossfadeLength = 2000;
    config.loopEnabled = true;
    config.loopMode = corvane::LoopMode::alternating;
    config.hiCutStartHz = 400;
    preview.setPlaybackConfig (config, true, -1);
    return preview;
}
} // namespace

// The fake device's callback thread plays a looped preview while a MIDI thread sends
// a steady stream of notes, controllers and system-exclusive messages and the message
// thread hands them over: neither the audio nor the MIDI thread allocates or frees.
TEST (AudioEngineAudioThread, NoAllocationsWithThePreviewPlayingAndMidiArriving)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    int notesOn = 0, rawMessages = 0;
    AudioEngineInterface::OwnerCallbacks callbacks;
    callbacks.rawMidiMessage = [&] (const juce::MidiMessage&, const juce::String&)
    { ++rawMessages; };
    callbacks.noteOn = [&] (int, int)
    { ++notesOn; };
    callbacks.noteOff = [] (int) {};
    rig.engine.setOwnerCallbacks (callbacks);

    auto& preview = loadLoopedPreview (rig.engine);

    rig.engine.setHostedInstrumentLive (true);
    rig.engine.startAudio();
    ASSERT_NE (rig.engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    preview.requestStart (true);
    // The device manager sizes its own scratch buffer in the first block that reaches a
    // registered callback (once a device start); the check begins after that.
    const int blocksAfterStartUp = rig.probe.blocks.load();
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return rig.probe.blocks.load() > blocksAfterStartUp + 2; }));

    const std::vector<juce::MidiMessage> messages {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::controllerEvent (1, 74, 20),
        juce::MidiMessage::noteOff (1, 60),
        juce::MidiMessage::createSysExMessage ("\x7e\x7f\x06\x01", 4),
        juce::MidiMessage::pitchWheel (2, 3000),
    };

    {
        audio_thread_allocation_check::ExpectNoAudioThreadAllocations check ("the engine's audio and MIDI threads");
        MidiInputSender midi (rig.engine, messages, true);

        const int blocksAtStart = rig.probe.blocks.load();
        const bool ran = message_loop_test::pumpUntil ([&]
                                                       { return rig.probe.blocks.load() > blocksAtStart + 200 && midi.getNumSent() > 500 && rawMessages > 200; },
                                                       20000);
        midi.stop();
        rig.engine.getDeviceManager().closeAudioDevice(); // the audio thread ends before the check does
        EXPECT_TRUE (ran) << "blocks " << rig.probe.blocks.load() - blocksAtStart << ", MIDI sent " << midi.getNumSent()
                          << ", handed over " << rawMessages;
    }

    EXPECT_GT (notesOn, 0);
    EXPECT_TRUE (preview.isPlaying());
    rig.engine.shutdown();
}

// Devices of 2, 8, 32 and 64 outputs and as many inputs, with everything the callback
// can run at once: the looped preview, a live hosted instrument as wide as the device,
// a stereo effect and one as wide as the device in the rack, and the Creator input
// monitored from the device's last two inputs; the map's sampler shares the device, as
// in the application, so the device manager mixes two callbacks. Neither the engine nor
// the effect rack nor the input routing allocates or frees on the audio thread at any
// of these widths.
TEST (AudioEngineAudioThread, NoAllocationsAtEveryDeviceWidth)
{
    using namespace hosted_plugin_test;
    struct Case
    {
        const char* what;
        int channels; // outputs, and inputs
    };
    const Case cases[] {
        { "the callback on a device of 2 outputs and inputs", 2 },
        { "the callback on a device of 8 outputs and inputs", 8 },
        { "the callback on a device of 32 outputs and inputs", 32 },
        { "the callback on a device of 64 outputs and inputs", 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto set = juce::AudioChannelSet::discreteChannels (c.channels);
        StateFolder folder;
        EngineRig rig (folder.file());
        rig.script.inputChannels = c.channels;
        rig.script.outputChannels = c.channels;
        auto& preview = loadLoopedPreview (rig.engine);

        auto instrumentProbe = std::make_shared<FakePluginProbe>();
        FakePluginSpec instrument;
        instrument.buses = FakeBuses().withOutput ("Out", set, true);
        rig.engine.installHostedInstrument (makeFake (instrument, instrumentProbe), {}, "Fake");
        ASSERT_EQ (rig.engine.getHostedRenderState()->channels, c.channels);

        auto effectProbe = std::make_shared<FakePluginProbe>();
        auto wideEffect = fakeEffect ("Wide", 0.0f, 0.5f);
        wideEffect.buses = effectBuses (set);
        wideEffect.accepts = [set] (const juce::AudioProcessor::BusesLayout& layout)
        {
            return layout.getMainInputChannelSet() == set && layout.getMainOutputChannelSet() == set;
        };
        auto& rack = rig.engine.getProcessingRack();
        ASSERT_TRUE (rack.setSlotPlugin (0, makeFake (fakeEffect ("Stereo", 0.1f, 1.0f), effectProbe), "stereo", 48000.0, 256).isEmpty());
        ASSERT_TRUE (rack.setSlotPlugin (1, makeFake (wideEffect, effectProbe), "wide", 48000.0, 256).isEmpty());
        ASSERT_EQ (rack.getRequiredChannels(), c.channels);

        rig.engine.startAudio();
        auto sampler = std::make_unique<SampleMapSamplerEngine>();
        sampler->setDeviceManager (&rig.engine.getDeviceManager());
        auto setup = rig.engine.getDeviceManager().getAudioDeviceSetup();
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, c.channels, true);
        setup.useDefaultOutputChannels = false;
        ASSERT_EQ (rig.engine.getDeviceManager().setAudioDeviceSetup (setup, true), juce::String());
        ASSERT_EQ (rig.engine.ensureAudioInputReady(), juce::String());
        auto* device = rig.engine.getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), c.channels);
        ASSERT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), c.channels);

        AudioEngineInterface::CreatorInputMonitoring monitoring;
        monitoring.active = true;
        monitoring.audioInputId = "stereo:" + juce::String (c.channels - 2) + "," + juce::String (c.channels - 1);
        monitoring.recordingGainLinear = 0.5f;
        rig.engine.setCreatorInputMonitoring (monitoring);
        rig.engine.setHostedInstrumentLive (true);
        preview.requestStart (true);

        // The device manager sizes its own scratch buffer in the first block of a device
        // start; the check begins after that.
        const int blocksAfterStartUp = rig.probe.blocks.load();
        ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                                   { return rig.probe.blocks.load() > blocksAfterStartUp + 2; }));

        {
            audio_thread_allocation_check::ExpectNoAudioThreadAllocations check (c.what);
            const int blocksAtStart = rig.probe.blocks.load();
            const int processedAtStart = effectProbe->processCalls.load();
            int notes = 0;
            const bool ran = message_loop_test::pumpUntil ([&]
                                                           {
                // A note now and then, so the instrument and its MIDI queue have work.
                if (rig.probe.blocks.load() > blocksAtStart + 10 * notes)
                    rig.engine.triggerHostedInstrumentNote (48 + notes++ % 24, 100);
                return rig.probe.blocks.load() > blocksAtStart + 100; },
                                                           20000);
            rig.engine.getDeviceManager().closeAudioDevice(); // the audio thread ends before the check does
            EXPECT_TRUE (ran) << "blocks " << rig.probe.blocks.load() - blocksAtStart;
            // Each block runs both effects on the input and on the instrument.
            EXPECT_GE (effectProbe->processCalls.load() - processedAtStart, 4 * 100);
        }

        EXPECT_GT (instrumentProbe->processCalls.load(), 0);
        EXPECT_GT (instrumentProbe->midiCount.load(), 0);
        EXPECT_TRUE (preview.isPlaying());
        sampler->setDeviceManager (nullptr);
        rig.engine.shutdown();
    }
}

// The engine's callback, called on a marked thread with 2, 8, 32 and 64 outputs while
// the message thread publishes samples, configurations and transport requests to the
// preview and switches the input monitoring: the callback takes no lock and never
// waits at any width. (Whether it allocates is checked elsewhere; only locks here.)
TEST (AudioEngineAudioThread, TheCallbackTakesNoLockAtAnyOutputCount)
{
    constexpr int frames = 256;
    std::vector<float> left (30000), right (30000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.5f * (float) std::sin (0.02 * (double) i);
        right[i] = 0.5f * (float) std::cos (0.02 * (double) i);
    }
    sample_audio_source_requests::PlaybackConfig looped;
    looped.start = 0;
    looped.endExclusive = 30000;
    looped.loopStart = 10000;
    looped.loopEndExclusive = 25000;
    looped.crossfadeLength = 1000;
    looped.loopEnabled = true;
    looped.loopMode = corvane::LoopMode::forward;

    for (int outputCount : { 2, 8, 32, 64 })
    {
        SCOPED_TRACE (std::to_string (outputCount) + " outputs");
        StateFolder folder;
        AudioEngine engine ([&folder]
                            { return folder.file(); },
                            nullptr, [] (const juce::String&) {});
        engine.audioDeviceAboutToStart (nullptr);
        auto& preview = *engine.getPreviewSource();
        preview.setSamples ({ left, right }, 44100);
        preview.setPlaybackConfig (looped, true, -1);
        preview.requestStart (false);

        std::vector<std::vector<float>> inputData (2, std::vector<float> ((size_t) frames, 0.25f));
        const std::vector<const float*> inputs { inputData[0].data(), inputData[1].data() };
        std::vector<std::vector<float>> outputData ((size_t) outputCount, std::vector<float> ((size_t) frames));
        std::vector<float*> outputs;
        for (auto& channel : outputData)
            outputs.push_back (channel.data());
        std::atomic<float> loudest { 0.0f };

        const auto block = [&]
        {
            const juce::AudioIODeviceCallbackContext context {};
            engine.audioDeviceIOCallbackWithContext (inputs.data(), 2, outputs.data(), outputCount, frames, context);
            loudest.store (std::max (loudest.load(), std::abs (outputData[0][(size_t) frames / 2])));
        };

        {
            audio_thread_allocation_check::ExpectNoAudioThreadLocks check ("the engine's callback");
            audio_thread_allocation_check::AudioThreadRunner audio (block);
            const auto blocks = [&] (int n)
            { ASSERT_TRUE (audio.waitForBlocks (n)) << "the audio thread stopped rendering"; };

            blocks (5);
            for (int round = 0; round < 3; ++round)
            {
                preview.setSamples ({ right, left }, 44100); // the same shape: swapped under the playhead
                blocks (3);
                looped.loopMode = round == 1 ? corvane::LoopMode::alternating : corvane::LoopMode::forward;
                preview.transitionToPlaybackConfig (looped);
                preview.setPreviewGain (0.5f + 0.1f * (float) round);
                blocks (3);
                preview.requestSeek (5000 + 1000 * round);
                engine.setCreatorInputMonitoring ({ true, round == 1 ? "mono:1" : "stereo:1,0", 1.0f });
                blocks (3);
                preview.setSamples ({ left }, 48000); // another shape: installed at once
                preview.setPlaybackConfig (looped, true, 100);
                preview.requestStart (true);
                blocks (3);
                preview.requestStop();
                engine.setCreatorInputMonitoring ({ false, "stereo:1,0", 1.0f });
                blocks (3);
                preview.setSamples ({ left, right }, 44100);
                preview.setPlaybackConfig (looped, true, -1);
                preview.requestStart (false);
                blocks (3);
                preview.releaseRetiredRequests();
            }
            audio.stop();
        }
        EXPECT_GT (loudest.load(), 0.1f); // the preview and the monitored input sounded
    }
}
