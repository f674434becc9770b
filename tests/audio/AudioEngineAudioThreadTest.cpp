#include "audio/AudioEngineTestSupport.h"
#include "MessageLoopTestSupport.h"
#include "support/AudioThreadAllocationCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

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
