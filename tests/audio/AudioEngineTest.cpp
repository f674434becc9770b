/*
 * Tests the running engine: the audio block callback, MIDI in and out, device restarts and
 * shutdown. The callback tests use an engine that opens no device and call its device functions by
 * hand, with output buffers full of NaN so that untouched samples show. Incoming MIDI goes through
 * a queue: the handler stores a message, and a drain on the message thread, by hand or by the
 * engine's timer, passes it to the owner's callbacks. The device tests use EngineRig, whose probe
 * counts opens, starts, stops and blocks, and pump the message loop wherever a result arrives
 * later.
 */
#include "audio/AudioEngineTestSupport.h"
#include "MessageLoopTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace audio_engine_test;

namespace
{
// Output channels filled with garbage before each call, so that what the callback
// leaves is visible.
struct GarbageOutputs
{
    // NaN suits the purpose because it stays NaN when something is added to it, so a callback that
    // mixes into the buffer instead of overwriting it is caught as well. The pointers lead into
    // this object's own vectors, which must not be resized afterwards; a copy would still point at
    // the original's samples.
    GarbageOutputs (int channels, int samples) : data ((size_t) channels, std::vector<float> ((size_t) samples))
    {
        for (auto& channel : data)
        {
            std::fill (channel.begin(), channel.end(), std::numeric_limits<float>::quiet_NaN());
            pointers.push_back (channel.data());
        }
    }

    // Stricter than comparing with 0.0f, because negative zero compares equal to it; the sign bit
    // rules that out. NaN fails the comparison, so a sample that was skipped gives false.
    bool allExactZero() const
    {
        for (const auto& channel : data)
            for (float v : channel)
                if (! (v == 0.0f && ! std::signbit (v)))
                    return false;
        return true;
    }

    // A single sample that is no longer NaN gives false. With no channels there is nothing to
    // find, and the result is true.
    bool allUntouched() const
    {
        for (const auto& channel : data)
            for (float v : channel)
                if (! std::isnan (v))
                    return false;
        return true;
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Plays the part of the audio device: it runs the engine's block function on the test's own
// thread, so the results can be read as soon as it returns. With no output channels it passes a
// null array.
void callback (AudioEngine& engine, const float* const* inputs, int numInputs, GarbageOutputs& out, int numSamples)
{
    const juce::AudioIODeviceCallbackContext context {};
    engine.audioDeviceIOCallbackWithContext (inputs, numInputs, out.pointers.empty() ? nullptr : out.pointers.data(),
                                             (int) out.pointers.size(), numSamples, context);
}

// Plays and loops over the same range. The ends are exclusive, so with 100000 frames the last one
// played is 99999 before it returns to 0.
sample_audio_source_requests::PlaybackConfig wholeSample (int frames)
{
    sample_audio_source_requests::PlaybackConfig config;
    config.start = 0;
    config.endExclusive = frames;
    config.loopStart = 0;
    config.loopEndExclusive = frames;
    config.loopEnabled = true;
    return config;
}

// An engine with an empty state file path and a log function that drops its text. No device is
// opened, so tests announce one themselves through audioDeviceAboutToStart.
AudioEngine makeUnstartedEngine()
{
    return AudioEngine ([]
                        { return juce::File(); },
                        nullptr, [] (const juce::String&) {});
}
} // namespace

//==============================================================================
// The block callback, called directly.

TEST (AudioEngineCallback, AnIdlePreviewWritesExactZerosOverGarbage)
{
    auto engine = makeUnstartedEngine();
    engine.audioDeviceAboutToStart (nullptr);

    // The counts go well past stereo, because channels beyond the first two hold garbage too and
    // must be cleared. One sample is the smallest block that has anything to clear.
    for (int channels : { 1, 2, 3, 8, 40 })
    {
        for (int samples : { 1, 64, 480 })
        {
            SCOPED_TRACE (std::to_string (channels) + " channels, " + std::to_string (samples) + " samples");
            GarbageOutputs out (channels, samples);
            callback (engine, nullptr, 0, out, samples);
            EXPECT_TRUE (out.allExactZero());
        }
    }
}

// Blocks without outputs or samples must not write anything, yet the input counts still have to
// follow the latest call.
TEST (AudioEngineCallback, ZeroOutputsOrZeroSamplesTouchNothing)
{
    auto engine = makeUnstartedEngine();
    engine.audioDeviceAboutToStart (nullptr);
    std::vector<float> in0 (64, 0.5f), in2 (64, 0.25f);
    // The null entry in the middle separates the two counts: three channels are announced, and two
    // of them carry data.
    const float* inputs[] { in0.data(), nullptr, in2.data() };

    // 0 outputs: the input counts are still taken.
    GarbageOutputs none (0, 64);
    callback (engine, inputs, 3, none, 64);
    EXPECT_EQ (engine.getCallbackInputChannels(), 3);
    EXPECT_EQ (engine.getCallbackInputsWithData(), 2);

    // 0 samples: the outputs stay as they were.
    GarbageOutputs two (2, 16);
    callback (engine, nullptr, 0, two, 0);
    EXPECT_TRUE (two.allUntouched());
    // The counts are replaced in each call, not kept at their highest: the 3 and 2 from the call
    // before are now 0.
    EXPECT_EQ (engine.getCallbackInputChannels(), 0);
    EXPECT_EQ (engine.getCallbackInputsWithData(), 0);

    // A null input array with channels announced counts no data.
    callback (engine, nullptr, 4, two, 0);
    EXPECT_EQ (engine.getCallbackInputChannels(), 4);
    EXPECT_EQ (engine.getCallbackInputsWithData(), 0);
}

TEST (AudioEngineCallback, APlayingPreviewWritesTheFirstTwoChannelsOnly)
{
    // A constant 0.5 at the device rate, started without the fade-in: every frame 0.5 on
    // channels 0 and 1, exact zeros on the others; one output channel gets the mean of
    // left and right, also 0.5.
    auto engine = makeUnstartedEngine();
    engine.audioDeviceAboutToStart (nullptr); // 44100 Hz
    auto& preview = *engine.getPreviewSource();
    preview.setSamples ({ std::vector<float> (100000, 0.5f) }, 44100);
    // The blocks below take 3 x 128 = 384 frames in total, far from the end at 100000, so neither
    // the end nor the loop point can affect the values.
    preview.setPlaybackConfig (wholeSample (100000), true, -1);
    preview.requestStart (false);

    for (int channels : { 1, 2, 4 })
    {
        SCOPED_TRACE (channels);
        GarbageOutputs out (channels, 128);
        callback (engine, nullptr, 0, out, 128);
        for (int c = 0; c < channels; ++c)
            for (float v : out.data[(size_t) c])
                ASSERT_EQ (v, c < 2 ? 0.5f : 0.0f) << "channel " << c;
    }
}

//==============================================================================
// MIDI input: every message reaches the owner on the message thread; notes also go
// to the note callbacks while forwarding is on.

TEST (AudioEngineMidi, ForwardingTable)
{
    // One message, the forwarding switch at its arrival, and the complete list of callbacks
    // expected from it, in order.
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        bool forwarding;
        std::vector<std::string> expected;
    };
    // The raw texts are the message bytes in hex. The low digit of the status byte is the channel
    // minus one, so channel 2 gives 91 and channel 16 gives 8f. The pitch wheel value is split
    // into 7-bit halves, low first: 8192 = 64 x 128 + 0 gives 00 40. The system-exclusive row
    // gains f0 and f7 around its two data bytes.
    const std::vector<Case> cases {
        { "note-on, forwarding", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true, { "raw 90 3c 64", "noteOn 60 100" } },
        { "note-on, not forwarding", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), false, { "raw 90 3c 64" } },
        { "note-on velocity 0 is a note-off", juce::MidiMessage::noteOn (2, 61, (juce::uint8) 0), true, { "raw 91 3d 00", "noteOff 61" } },
        { "note-off", juce::MidiMessage::noteOff (16, 127, (juce::uint8) 40), true, { "raw 8f 7f 28", "noteOff 127" } },
        { "note-off, not forwarding", juce::MidiMessage::noteOff (1, 5), false, { "raw 80 05 00" } },
        { "lowest velocity", juce::MidiMessage::noteOn (1, 0, (juce::uint8) 1), true, { "raw 90 00 01", "noteOn 0 1" } },
        { "controller", juce::MidiMessage::controllerEvent (1, 64, 127), true, { "raw b0 40 7f" } },
        { "pitch wheel", juce::MidiMessage::pitchWheel (1, 8192), true, { "raw e0 00 40" } },
        { "system exclusive", juce::MidiMessage::createSysExMessage ("\x7e\x01", 2), true, { "raw f0 7e 01 f7" } },
    };

    auto engine = makeUnstartedEngine();
    std::vector<std::string> seen;
    AudioEngineInterface::OwnerCallbacks callbacks;
    callbacks.rawMidiMessage = [&] (const juce::MidiMessage& m, const juce::String& source)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        // Empty because the test passes a null input device, so there is no identifier to report.
        EXPECT_TRUE (source.isEmpty());
        seen.push_back ("raw " + juce::String::toHexString (m.getRawData(), m.getRawDataSize()).toStdString());
    };
    callbacks.noteOn = [&] (int note, int velocity)
    { seen.push_back ("noteOn " + std::to_string (note) + " " + std::to_string (velocity)); };
    callbacks.noteOff = [&] (int note)
    { seen.push_back ("noteOff " + std::to_string (note)); };
    engine.setOwnerCallbacks (callbacks);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        seen.clear();
        engine.setHostedInstrumentLive (c.forwarding);
        engine.handleIncomingMidiMessage (nullptr, c.message);
        // Nothing reaches the owner on the MIDI thread's call itself.
        EXPECT_TRUE (seen.empty());
        // Counts messages, not callbacks: a forwarded note calls two functions and still counts as
        // one.
        EXPECT_EQ (engine.drainIncomingMidi(), 1);
        // Compares the order too: the raw message must come before the note made from it.
        EXPECT_EQ (seen, c.expected);
    }

    // Forwarding is taken as the message arrives, not as it is handed over.
    seen.clear();
    engine.setHostedInstrumentLive (true);
    engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 70, (juce::uint8) 90));
    engine.setHostedInstrumentLive (false);
    engine.drainIncomingMidi();
    EXPECT_EQ (seen, (std::vector<std::string> { "raw 90 46 5a", "noteOn 70 90" }));

    // After the callbacks are cleared nothing is called; the message is dropped.
    seen.clear();
    engine.clearOwnerCallbacks();
    engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 70, (juce::uint8) 90));
    // The message is still taken out of the queue and counted although nobody receives it, so it
    // cannot turn up later when new callbacks are set.
    EXPECT_EQ (engine.drainIncomingMidi(), 1);
    EXPECT_TRUE (seen.empty());
}

// Covers the limits of the queue on its own: too many messages, a message that is too long, and a
// source name that is too long.
TEST (AudioEngineMidi, TheRingKeepsOrderAndRefusesWhatDoesNotFit)
{
    AudioEngineMidiFifo fifo;
    // Five pushes more than there are slots. Controller values repeat after 128, so the numbered
    // port name is what tells event 0 from event 128.
    for (int i = 0; i < AudioEngineMidiFifo::capacity + 5; ++i)
        fifo.push (juce::MidiMessage::controllerEvent (1, 7, i % 128), "port-" + juce::String (i), false);
    EXPECT_EQ (fifo.getRefusedCount(), 5);

    int expected = 0;
    fifo.drain ([&] (const AudioEngineMidiFifo::Event& event)
                {
        // The events come out from number 0 upwards, so a full queue turned the newest away rather
        // than overwriting the oldest.
        EXPECT_EQ (event.toMessage().getControllerValue(), expected % 128);
        EXPECT_EQ (event.getSourceIdentifier(), "port-" + juce::String (expected));
        ++expected; });
    EXPECT_EQ (expected, AudioEngineMidiFifo::capacity);

    // A system-exclusive message longer than a slot is refused; one that fits is kept whole.
    std::vector<juce::uint8> longData ((size_t) AudioEngineMidiFifo::maxMessageBytes, 0x11);
    EXPECT_FALSE (fifo.push (juce::MidiMessage::createSysExMessage (longData.data(), (int) longData.size()), {}, false));
    // Two data bytes fewer leave room for the framing, and the message fills its slot exactly. The
    // size checked after the drain is that of the data without the framing.
    std::vector<juce::uint8> fitting ((size_t) AudioEngineMidiFifo::maxMessageBytes - 2, 0x22);
    EXPECT_TRUE (fifo.push (juce::MidiMessage::createSysExMessage (fitting.data(), (int) fitting.size()), {}, false));
    fifo.drain ([&] (const AudioEngineMidiFifo::Event& event)
                { EXPECT_EQ (event.toMessage().getSysExDataSize(), (int) fitting.size()); });

    // A long identifier is cut at a whole UTF-8 character.
    const auto longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200);
    EXPECT_TRUE (fifo.push (juce::MidiMessage::noteOn (1, 1, 1.0f), longName, false));
    fifo.drain ([&] (const AudioEngineMidiFifo::Event& event)
                {
        const auto cut = event.getSourceIdentifier();
        // One byte of the limit is not available for text, and each character needs two. With a
        // limit of 64, for example, 63 bytes would hold 31 whole characters and one byte would
        // stay unused.
        EXPECT_EQ (cut.length(), (AudioEngineMidiFifo::maxSourceIdentifierBytes - 1) / 2);
        EXPECT_TRUE (longName.startsWith (cut)); });
}

// The test does not drain the queue itself. The count can only rise if the engine's own timer does
// so while the message loop is being pumped.
TEST (AudioEngineMidi, TheTimerHandsMidiOverAfterStartUp)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    int raw = 0;
    AudioEngineInterface::OwnerCallbacks callbacks;
    callbacks.rawMidiMessage = [&] (const juce::MidiMessage&, const juce::String&)
    { ++raw; };
    rig.engine.setOwnerCallbacks (callbacks);
    rig.engine.startAudio();

    rig.engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 1, 1));
    EXPECT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return raw == 1; }));
    rig.engine.shutdown();
}

//==============================================================================
// The MIDI output the echo uses.

TEST (AudioEngineMidiOutput, StaysOpenForTheSameOutput)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    // Makes opening this one output fail, so the case of an output that cannot be opened can be
    // tried next to the working ones.
    rig.midiLog->refused.add ("broken");
    auto& engine = rig.engine;
    const auto cc = juce::MidiMessage::controllerEvent (1, 7, 100);

    EXPECT_TRUE (engine.sendMidiOutputMessage ({}, cc).isEmpty()); // no output chosen: nothing
    EXPECT_TRUE (engine.sendMidiOutputMessage ("synth", cc).isEmpty());
    EXPECT_TRUE (engine.sendMidiOutputMessage ("synth", cc).isEmpty());
    EXPECT_TRUE (engine.sendMidiOutputMessage ("other", cc).isEmpty());
    EXPECT_FALSE (engine.sendMidiOutputMessage ("broken", cc).isEmpty());
    EXPECT_FALSE (engine.sendMidiOutputMessage ("broken", cc).isEmpty()); // tried again, still refused
    // "synth" has to be opened anew, because it was closed when "other" was chosen and the failed
    // attempts left no output open.
    EXPECT_TRUE (engine.sendMidiOutputMessage ("synth", cc).isEmpty());
    engine.closeMidiOutput();
    // The second close finds nothing open and must not add another entry to the log.
    engine.closeMidiOutput();

    const auto send = "send " + cc.getDescription().toStdString();
    // The calls in order: a second message to "synth" goes out without reopening it; a change of
    // output closes the old one before the new one is opened; and the second try of "broken" has
    // no close before it, since nothing was open by then.
    EXPECT_EQ (rig.midiLog->calls, (std::vector<std::string> { "open synth", send, send,
                                                               "close", "open other", send,
                                                               "close", "open broken",
                                                               "open broken",
                                                               "open synth", send,
                                                               "close" }));
}

//==============================================================================
// Device start and stop, and shutdown.

TEST (AudioEngineDevice, StartStopStartWithTheFakeDevice)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    // A plain int is enough, since the owner's callback runs while this thread pumps the message
    // loop.
    int deviceChanges = 0;
    AudioEngineInterface::OwnerCallbacks callbacks;
    callbacks.deviceChanged = [&]
    { ++deviceChanges; };
    rig.engine.setOwnerCallbacks (callbacks);

    rig.engine.startAudio();
    ASSERT_EQ (rig.openDeviceName(), "Fake A");
    EXPECT_EQ (rig.probe.starts.load(), 1);
    // Waits for a number of blocks beyond those counted so far, so blocks from before a restart
    // cannot satisfy a later wait.
    const auto waitForBlocks = [&] (int more)
    {
        const int target = rig.probe.blocks.load() + more;
        return message_loop_test::pumpUntil ([&]
                                             { return rig.probe.blocks.load() >= target; });
    };
    ASSERT_TRUE (waitForBlocks (3));
    // The idle preview cleared the garbage the fake device put in.
    EXPECT_EQ (rig.probe.lastOutputSample.load(), 0.0f);

    auto& manager = rig.engine.getDeviceManager();
    manager.closeAudioDevice();
    EXPECT_EQ (rig.probe.stops.load(), 1);
    // The stop joined the device's thread, so no block can follow unless the engine
    // starts the device again on its own, from what the close posted.
    const int blocksWhenStopped = rig.probe.blocks.load();
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (rig.probe.starts.load(), 1);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (rig.probe.blocks.load(), blocksWhenStopped);

    // A device at another rate: the engine follows it, writes the state and tells the owner.
    rig.script.sampleRate = 96000.0;
    rig.script.blockSize = 128;
    // Emptied so that the configuration line looked for below can only come from the restart.
    rig.lines->clear();
    manager.restartLastAudioDevice();
    EXPECT_EQ (rig.probe.starts.load(), 2);
    ASSERT_TRUE (waitForBlocks (3));
    EXPECT_DOUBLE_EQ (rig.engine.getLastKnownSampleRate(), 96000.0);
    EXPECT_EQ (rig.engine.getLastKnownBlockSize(), 128);
    // The owner is told through the message loop, not inside the restart call, so the loop has to
    // run first. The opening at start-up may have been reported as well, hence at least one.
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return deviceChanges >= 1; }));
    EXPECT_FALSE (rig.linesStartingWith ("[Audio] device configuration changed | type=Fake | output=\"Fake A\" | input=\"\"").isEmpty());

    rig.engine.shutdown();
    EXPECT_EQ (rig.probe.stops.load(), 2);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
}

TEST (AudioEngineDevice, ADeviceStartWithoutARateLeavesZeroAndResolvesTheSetup)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    rig.engine.startAudio();
    rig.script.sampleRate = 0.0; // the open device now reports no rate
    // Called by hand to make the engine read the rate again from a device that stays open.
    rig.engine.audioDeviceAboutToStart (rig.engine.getDeviceManager().getCurrentAudioDevice());
    // The zero is kept as reported. The 44100 default belongs to a start without a device, not to
    // a device without a rate.
    EXPECT_EQ (rig.engine.getLastKnownSampleRate(), 0.0);
    // The setup still holds the rate it was opened with.
    EXPECT_DOUBLE_EQ (rig.engine.resolveCurrentSampleRate(), 48000.0);
    rig.engine.shutdown();
}

// Shutdown must work at any point: on an engine that never started, after a normal run, and again
// when everything is already closed.
TEST (AudioEngineShutdown, TwiceOrBeforeStartUpIsHarmless)
{
    StateFolder folder;
    {
        EngineRig rig (folder.file());
        rig.engine.shutdown();
        rig.engine.shutdown();
        EXPECT_TRUE (rig.lines->isEmpty());
        // An engine that never started has no setup of its own, so it must leave no file behind;
        // writing one could replace good settings.
        EXPECT_FALSE (folder.file().exists());
        EXPECT_EQ (rig.probe.opens.load(), 0);
    }

    // The saved output counts as an explicit choice, which gives shutdown something to write.
    folder.file().replaceWithText (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake B"/>)");
    EngineRig rig (folder.file());
    int raw = 0;
    AudioEngineInterface::OwnerCallbacks callbacks;
    callbacks.rawMidiMessage = [&] (const juce::MidiMessage&, const juce::String&)
    { ++raw; };
    rig.engine.setOwnerCallbacks (callbacks);
    rig.engine.startAudio();
    rig.engine.setHostedInstrumentLive (true);
    // Opens an output, so that shutdown has one to close.
    rig.engine.sendMidiOutputMessage ("synth", juce::MidiMessage::allNotesOff (1));
    // Left in the queue on purpose: the message loop does not run between here and the shutdown,
    // so the timer has no chance to hand it over.
    rig.engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));

    // With the file removed first, finding it afterwards proves that shutdown itself wrote it.
    folder.file().deleteFile();
    rig.engine.shutdown();
    EXPECT_FALSE (rig.engine.isStarted());
    EXPECT_FALSE (rig.engine.isForwardingMidiToHostedInstrument());
    EXPECT_EQ (rig.engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (folder.file().existsAsFile()); // written once more on the way out
    EXPECT_EQ (rig.midiLog->calls.back(), "close");
    // MIDI that had not been handed over is dropped.
    EXPECT_EQ (rig.engine.drainIncomingMidi(), 0);
    EXPECT_EQ (raw, 0);

    // Removed again for the opposite check: a second shutdown must neither write the file anew nor
    // close the MIDI output another time.
    folder.file().deleteFile();
    const auto callsBefore = rig.midiLog->calls.size();
    rig.engine.shutdown();
    EXPECT_FALSE (folder.file().exists());
    EXPECT_EQ (rig.midiLog->calls.size(), callsBefore);
}
