#include "audio/AudioEngineTestSupport.h"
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

// The fake device's callback thread plays a looped preview while a MIDI thread sends
// a steady stream of notes, controllers and system-exclusive messages and the message
// thread hands them over: neither the audio nor the MIDI thread allocates or frees.
TEST (AudioEngineAudioThread, NoAllocationsWithThePreviewPlayingAndMidiArriving)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    int notesOn = 0, rawMessages = 0;
    AudioEngineInterface::OwnerCallbacks callbacks;
    callbacks.rawMidiMessage = [&] (const juce::MidiMessage&, const juce::String&) { ++rawMessages; };
    callbacks.noteOn = [&] (int, int) { ++notesOn; };
    callbacks.noteOff = [] (int) {};
    rig.engine.setOwnerCallbacks (callbacks);

    // A 44.1 kHz stereo sample on the 48 kHz device (the interpolating path), a crossfaded
    // alternating loop.
    std::vector<float> left (20000), right (20000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.5f * (float) std::sin (0.03 * (double) i);
        right[i] = 0.4f * (float) std::cos (0.017 * (double) i);
    }
    auto& preview = *rig.engine.getPreviewSource();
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

    rig.engine.setHostedInstrumentLive (true);
    rig.engine.startAudio();
    ASSERT_NE (rig.engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    preview.requestStart (true);
    // The device manager sizes its own scratch buffer in the first block that reaches a
    // registered callback (once a device start); the check begins after that.
    const int blocksAfterStartUp = rig.probe.blocks.load();
    ASSERT_TRUE (message_loop_test::pumpUntil ([&] { return rig.probe.blocks.load() > blocksAfterStartUp + 2; }));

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
        {
            return rig.probe.blocks.load() > blocksAtStart + 200 && midi.getNumSent() > 500 && rawMessages > 200;
        }, 20000);
        midi.stop();
        rig.engine.getDeviceManager().closeAudioDevice(); // the audio thread ends before the check does
        EXPECT_TRUE (ran) << "blocks " << rig.probe.blocks.load() - blocksAtStart << ", MIDI sent " << midi.getNumSent()
                          << ", handed over " << rawMessages;
    }

    EXPECT_GT (notesOn, 0);
    EXPECT_TRUE (preview.isPlaying());
    rig.engine.shutdown();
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
        AudioEngine engine ([&folder] { return folder.file(); }, nullptr, [] (const juce::String&) {});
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
            const auto blocks = [&] (int n) { ASSERT_TRUE (audio.waitForBlocks (n)) << "the audio thread stopped rendering"; };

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
