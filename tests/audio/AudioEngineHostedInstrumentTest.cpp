/*
 * Drives the engine's hosted instrument through install, note input, live rendering, replacement
 * and removal, and compares exact sample values and call counts. Some tests call the audio
 * callback by hand on the test thread, where each block is deterministic; others use a fake device
 * that renders on a thread of its own, to check the hand-over between threads. Fake plug-ins
 * report into a probe held by shared pointer, so a test can still read it after the plug-in is
 * destroyed. The usual order is install, switch live, queue a note, render a block, then look at
 * the outputs, the probe and the MIDI queue.
 */
#include "audio/AudioEngineTestSupport.h"
#include "audio/FakePluginInstance.h"
#include "MessageLoopTestSupport.h"
#include "support/AudioThreadRunner.h"
#include "support/ThreadWaits.h"

#include <gtest/gtest.h>

#include <thread>

using namespace audio_engine_test;
using namespace hosted_plugin_test;

namespace
{
// An engine without a device thread: the thread that calls block() plays the part of the audio
// thread, so nothing renders between two calls.
struct DirectEngine
{
    // The log lambda holds its own shared_ptr to the line list, so the list lives as long as the
    // engine can write to it.
    DirectEngine()
        : lines (std::make_shared<juce::StringArray>()),
          engine ([]
                  { return juce::File(); },
                  nullptr, [l = lines] (const juce::String& line)
                  { l->add (line); })
    {
        // No device: 44100 Hz, 512-frame blocks, buffers sized as a device start does.
        engine.audioDeviceAboutToStart (nullptr);
    }

    // One block of numSamples frames on `outputs` output channels (garbage first, so
    // that what the callback leaves shows), with the given device inputs.
    std::vector<std::vector<float>> block (int numSamples, int outputs = 2, const std::vector<std::vector<float>>& inputs = {})
    {
        // The fill value exposes both a skipped channel, which would stay 7, and a mix into an
        // uncleared buffer, where a 0.5 signal would read 7.5.
        std::vector<std::vector<float>> out ((size_t) outputs, std::vector<float> ((size_t) numSamples, 7.0f));
        std::vector<float*> outPointers;
        for (auto& channel : out)
            outPointers.push_back (channel.data());
        std::vector<const float*> inPointers;
        for (const auto& channel : inputs)
            inPointers.push_back (channel.data());
        const juce::AudioIODeviceCallbackContext context {};
        // Without inputs the callback gets a null pointer array together with a count of 0.
        engine.audioDeviceIOCallbackWithContext (inPointers.empty() ? nullptr : inPointers.data(), (int) inPointers.size(),
                                                 outPointers.data(), outputs, numSamples, context);
        return out;
    }

    // Must stay declared before the engine: members are initialised in declaration order, and the
    // engine's log lambda copies this pointer.
    std::shared_ptr<juce::StringArray> lines;
    AudioEngine engine;
};

// Copies the first midiCount entries, so a test can compare the whole sequence and fail on an
// extra or missing message too. The count must not exceed the size of the probe's array.
std::vector<juce::uint32> midiSeen (const FakePluginProbe& probe)
{
    return { probe.midi.begin(), probe.midi.begin() + probe.midiCount.load() };
}

// One byte per field with the status on top: (0x90, 60, 127) gives 0x903C7F. Nothing is masked, so
// each data value must fit in a byte.
juce::uint32 packed (int status, int data1, int data2) { return (juce::uint32) (status << 16 | data1 << 8 | data2); }
} // namespace

// The width is the larger of the plug-in's input and output counts, held between 2 and 64: mono is
// raised to 2, 6 inputs with 2 outputs give 6, and 80 outputs are cut to 64.
TEST (AudioEngineHostedInstrument, RenderStateWidthFollowsThePluginsChannels)
{
    struct Case
    {
        const char* what;
        FakeBuses buses;
        int expected;
    };
    const Case cases[] {
        { "no inputs, one output", FakeBuses().withOutput ("Out", juce::AudioChannelSet::mono(), true), 2 },
        { "stereo", FakeBuses().withOutput ("Out", juce::AudioChannelSet::stereo(), true), 2 },
        { "8 outputs", FakeBuses().withOutput ("Out", juce::AudioChannelSet::discreteChannels (8), true), 8 },
        { "80 outputs", FakeBuses().withOutput ("Out", juce::AudioChannelSet::discreteChannels (80), true), 64 },
        { "6 inputs, 2 outputs", FakeBuses().withInput ("In", juce::AudioChannelSet::discreteChannels (6), true).withOutput ("Out", juce::AudioChannelSet::stereo(), true), 6 },
    };
    DirectEngine rig;
    // A render state exists before any install, with a null instance; the lines below dereference
    // it, so a null state has to end the test here.
    ASSERT_NE (rig.engine.getHostedRenderState(), nullptr);
    EXPECT_EQ (rig.engine.getHostedRenderState()->instance, nullptr);
    EXPECT_EQ (rig.engine.getHostedRenderState()->channels, 2);
    EXPECT_FALSE (rig.engine.getHostedRenderState()->live);

    for (const auto& c : cases)
    {
        // A new probe for each case, so that the rate and block size checked below cannot be left
        // over from the case before.
        auto probe = std::make_shared<FakePluginProbe>();
        FakePluginSpec spec;
        spec.buses = c.buses;
        rig.engine.installHostedInstrument (makeFake (spec, probe), {}, "Fake");
        const auto state = rig.engine.getHostedRenderState();
        ASSERT_NE (state->instance, nullptr) << c.what;
        EXPECT_EQ (state->channels, c.expected) << c.what;
        EXPECT_EQ (probe->preparedRate, 44100.0) << c.what;
        EXPECT_EQ (probe->preparedBlock, 512) << c.what;
    }
    // Clearing leaves a state that can still be read, with its instance back to null.
    rig.engine.clearHostedInstrument();
    EXPECT_EQ (rig.engine.getHostedRenderState()->instance, nullptr);
    EXPECT_FALSE (rig.engine.hasHostedInstrument());
}

TEST (AudioEngineHostedInstrument, PlaysLiveIntoTheOutputsOnlyWhileLive)
{
    DirectEngine rig;
    auto probe = std::make_shared<FakePluginProbe>();
    FakePluginSpec spec;
    // The fake's output is its level times velocity / 127, so a full-velocity note gives exactly
    // 0.5 and the comparisons need no tolerance.
    spec.level = 0.5f;
    rig.engine.installHostedInstrument (makeFake (spec, probe), {}, "Fake");

    // Not live: the outputs hold the idle preview's zeros and the note waits in the queue.
    rig.engine.triggerHostedInstrumentNote (60, 127);
    auto out = rig.block (128);
    EXPECT_EQ (out[0][0], 0.0f);
    EXPECT_EQ (probe->processCalls.load(), 0);
    EXPECT_EQ (rig.engine.getHostedMidiQueue().getNumPending(), 1);

    // Live: the instrument writes 0.5 x 127/127 on both channels, added to the outputs.
    rig.engine.setHostedInstrumentLive (true);
    EXPECT_TRUE (rig.engine.getHostedRenderState()->live);
    // No new trigger is needed: the note queued while the instrument was not live is delivered in
    // this block, which takes the queue from 1 to 0.
    out = rig.block (128, 3);
    EXPECT_EQ (out[0][0], 0.5f);
    EXPECT_EQ (out[1][127], 0.5f);
    EXPECT_EQ (out[2][0], 0.0f); // the state is 2 channels wide: a third output gets nothing
    EXPECT_EQ (rig.engine.getHostedMidiQueue().getNumPending(), 0);
    auto& meter = rig.engine.getCreatorInputPeakMeter();
    // The meter follows the width of the render state, not the three outputs of the block.
    EXPECT_EQ (meter.channelCount.load(), 2);
    EXPECT_EQ (meter.firstPeak.load(), 0.5f);

    // The recording gain applies to the live instrument too (0.5 x 2).
    AudioEngineInterface::CreatorInputMonitoring monitoring;
    monitoring.recordingGainLinear = 2.0f;
    rig.engine.setCreatorInputMonitoring (monitoring);
    // A single output for a state two channels wide: the callback also has to cope with fewer
    // outputs than channels.
    out = rig.block (64, 1);
    EXPECT_EQ (out[0][0], 1.0f);

    rig.engine.releaseHostedInstrumentNote (60);
    out = rig.block (64);
    EXPECT_EQ (out[0][0], 0.0f);
    rig.engine.setHostedInstrumentLive (false);
    // Exactly two messages over all the blocks: the note-on was not repeated while the note was
    // held, and the release arrives as a note-off with velocity 0.
    EXPECT_EQ (midiSeen (*probe), (std::vector<juce::uint32> { packed (0x90, 60, 127), packed (0x80, 60, 0) }));
}

// On devices of 3, 32 and 64 outputs, an 8-output instrument at 0.5 sounds on the first
// eight outputs (as many as there are) and every other output is silent: the callback
// leaves none of the garbage the device handed it.
TEST (AudioEngineHostedInstrument, EveryOutputOfAWideDeviceIsWritten)
{
    DirectEngine rig;
    auto probe = std::make_shared<FakePluginProbe>();
    FakePluginSpec spec;
    spec.buses = FakeBuses().withOutput ("Out", juce::AudioChannelSet::discreteChannels (8), true);
    rig.engine.installHostedInstrument (makeFake (spec, probe), {}, "Fake");
    rig.engine.setHostedInstrumentLive (true);
    // One trigger serves all three widths: the note stays held from block to block, and no release
    // is sent.
    rig.engine.triggerHostedInstrumentNote (60, 127);

    for (const int outputs : { 3, 32, 64 })
    {
        const auto out = rig.block (64, outputs);
        for (int channel = 0; channel < outputs; ++channel)
        {
            // With 3 outputs every channel is below 8 and expects 0.5; with 32 or 64, channels 8
            // and up expect silence.
            const float expected = channel < 8 ? 0.5f : 0.0f;
            EXPECT_EQ (out[(size_t) channel][0], expected) << outputs << " outputs, channel " << channel;
            // Frame 63 is the last of the block, so a block filled only in part fails here.
            EXPECT_EQ (out[(size_t) channel][63], expected) << outputs << " outputs, channel " << channel;
        }
    }
    rig.engine.setHostedInstrumentLive (false);
}

TEST (AudioEngineHostedInstrument, NotesFromTheInterfaceAndFromMidiArriveInIssueOrder)
{
    DirectEngine rig;
    auto probe = std::make_shared<FakePluginProbe>();

    // Without an instrument notes are dropped.
    rig.engine.triggerHostedInstrumentNote (60, 100);
    EXPECT_EQ (rig.engine.getHostedMidiQueue().getNumPending(), 0);

    rig.engine.installHostedInstrument (makeFake ({}, probe), {}, "Fake");
    rig.engine.setHostedInstrumentLive (true);
    // The lower limit of 1 matters because MIDI reads a note-on with velocity 0 as a note-off.
    rig.engine.triggerHostedInstrumentNote (200, 0); // clamped to 127 and 1
    rig.engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (3, 74, 20));
    rig.engine.releaseHostedInstrumentNote (-5); // clamped to 0
    rig.engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90));
    rig.block (256);
    // Interface notes go out on channel 1 (0x90, 0x80), while MIDI input keeps its own channel:
    // channel 3 gives 0xb2 and channel 2 gives 0x91. A single block delivers all four.
    EXPECT_EQ (midiSeen (*probe), (std::vector<juce::uint32> {
                                      packed (0x90, 127, 1), packed (0xb2, 74, 20), packed (0x80, 0, 0), packed (0x91, 64, 90) }));

    // With forwarding off, MIDI input does not reach the instrument.
    rig.engine.setHostedInstrumentLive (false);
    rig.engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90));
    // MIDI input is dropped on arrival while not live, unlike interface notes, which are queued as
    // long as an instrument is installed.
    EXPECT_EQ (rig.engine.getHostedMidiQueue().getNumPending(), 0);

    // A new instrument starts with an empty queue.
    rig.engine.triggerHostedInstrumentNote (61, 100);
    rig.engine.installHostedInstrument (makeFake ({}, probe), {}, "Fake");
    // Note 61 was pending before the install, so a count of 0 shows that the install itself
    // emptied the queue.
    EXPECT_EQ (rig.engine.getHostedMidiQueue().getNumPending(), 0);
}

TEST (AudioEngineHostedInstrument, TheSavedStateIsAppliedOrReportedWithTheInstrumentsLabel)
{
    DirectEngine rig;
    auto probe = std::make_shared<FakePluginProbe>();
    juce::MemoryBlock state;
    // The fake's state is its level as text, four characters without a terminator; restoring it
    // replaces the default 0.5 with 0.25.
    state.append ("0.25", 4);

    rig.engine.installHostedInstrument (makeFake ({}, probe), state.toBase64Encoding(), "Tone");
    rig.engine.setHostedInstrumentLive (true);
    rig.engine.triggerHostedInstrumentNote (60, 127);
    EXPECT_EQ (rig.block (32)[0][0], 0.25f);
    EXPECT_TRUE (rig.lines->isEmpty());

    // A state that cannot be decoded does not stop the install: the instrument plays at its
    // default level. The live setting also carries over, as it is not switched on again here.
    rig.engine.installHostedInstrument (makeFake ({}, probe), "12345.!!", "Tone");
    // The note has to be played again, because the new instance never received the earlier one.
    rig.engine.triggerHostedInstrumentNote (60, 127);
    EXPECT_EQ (rig.block (32)[0][0], 0.5f); // the default level
    // Comparing the whole list shows that the failure is logged once and that the earlier,
    // successful install added nothing.
    EXPECT_EQ (*rig.lines, juce::StringArray ("Failed to decode saved plug-in state for hosted instrument \"Tone\""));
}

TEST (AudioEngineHostedInstrument, TheRackProcessesTheLiveInstrumentAndTheCreatorInput)
{
    DirectEngine rig;
    auto probe = std::make_shared<FakePluginProbe>();
    auto& rack = rig.engine.getProcessingRack();
    // The effect adds its first number and then multiplies by its second, so swapping the two
    // steps would change the sums below: 0.5 x 2 + 1 is 2, not 3.
    rack.setSlotPlugin (1, makeFake (fakeEffect ("A", 1.0f, 2.0f), probe), "a", 44100.0, 512);

    // Live instrument: (0.5 + 1) x 2 = 3.
    rig.engine.installHostedInstrument (makeFake ({}, probe), {}, "Fake");
    rig.engine.setHostedInstrumentLive (true);
    rig.engine.triggerHostedInstrumentNote (60, 127);
    EXPECT_EQ (rig.block (64)[0][10], 3.0f);
    // The note is still held, so the instrument must leave the live path before the input's values
    // can be checked on their own.
    rig.engine.setHostedInstrumentLive (false);

    // Creator input, one route from device input 0 carrying 0.25: the stereo effect
    // gets (0.25, 0) and gives (2.5, 2); only the route's channel is monitored.
    AudioEngineInterface::CreatorInputMonitoring monitoring;
    monitoring.active = true;
    monitoring.audioInputId = "mono:0";
    rig.engine.setCreatorInputMonitoring (monitoring);
    // Input 1 carries 0.75 to expose a wrong route: mixed into the first channel it would give
    // (0.25 + 0.75 + 1) x 2 = 4 instead of 2.5.
    const auto out = rig.block (64, 2, { std::vector<float> (64, 0.25f), std::vector<float> (64, 0.75f) });
    EXPECT_EQ (out[0][5], 2.5f);
    // The effect produces 2 on its second channel even from silence, so a zero here means that
    // channel is left out of the monitoring.
    EXPECT_EQ (out[1][5], 0.0f);
    // The meter reads the signal after the rack: 2.5, not the 0.25 that came in.
    EXPECT_EQ (rig.engine.getCreatorInputPeakMeter().firstPeak.load(), 2.5f);

    // Bypassed, the input passes unchanged.
    rack.setSlotBypassed (1, true);
    EXPECT_EQ (rig.block (64, 2, { std::vector<float> (64, 0.25f) })[0][5], 0.25f);
}

TEST (AudioEngineHostedInstrument, DeviceStartPreparesStopReleasesAndShutdownDestroys)
{
    // Declared before the rig, so it is destroyed after the engine that was given its file.
    StateFolder folder;
    EngineRig rig (folder.file());
    auto probe = std::make_shared<FakePluginProbe>();
    auto effectProbe = std::make_shared<FakePluginProbe>();
    rig.engine.installHostedInstrument (makeFake ({}, probe), {}, "Fake");
    rig.engine.getProcessingRack().setSlotPlugin (0, makeFake (fakeEffect ("E", 0, 1), effectProbe), "e", 44100.0, 512);
    // No device is open yet, so the install prepares the instrument at the fallback rate; the
    // device start has to prepare it again.
    EXPECT_EQ (probe->preparedRate, 44100.0);

    rig.engine.startAudio();
    ASSERT_NE (rig.engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (probe->preparedRate, 48000.0); // the fake device's rate and block
    EXPECT_EQ (probe->preparedBlock, 256);
    EXPECT_EQ (effectProbe->preparedRate, 48000.0);
    EXPECT_EQ (effectProbe->preparedBlock, 256);

    // Only the difference is checked, since being prepared a second time may already have counted
    // a release.
    const int releases = probe->releases.load();
    const int effectReleases = effectProbe->releases.load();
    rig.engine.getDeviceManager().closeAudioDevice();
    EXPECT_EQ (probe->releases.load(), releases + 1);
    EXPECT_EQ (effectProbe->releases.load(), effectReleases + 1);

    rig.engine.shutdown();
    EXPECT_EQ (probe->destroyed.load(), 1);
    EXPECT_EQ (effectProbe->destroyed.load(), 1);
    // The test thread is the message thread here, and plug-ins have to be destroyed on it.
    EXPECT_EQ (probe->destroyedOn, std::this_thread::get_id());
    EXPECT_FALSE (rig.engine.hasHostedInstrument());
    EXPECT_TRUE (rig.engine.getProcessingRack().getSlot (0).pluginId.isEmpty());
}

//==============================================================================
// The fake device renders blocks on its own thread while the message thread installs,
// replaces and clears instruments and effects: no instance is reset, released or
// destroyed while it is inside processBlock, none is processed by two threads at once,
// and each is destroyed on the message thread.
TEST (AudioEngineHostedInstrumentThreaded, InstallReplaceAndClearWhileTheDeviceRenders)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    rig.engine.startAudio();
    ASSERT_NE (rig.engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    // Set before any instrument exists: the live setting belongs to the engine, and the
    // instruments installed later take it up.
    rig.engine.setHostedInstrumentLive (true);

    // Every instance made in the loop reports into the same probe, so its counts are totals over
    // all of them.
    auto probe = std::make_shared<FakePluginProbe>();
    auto effectProbe = std::make_shared<FakePluginProbe>();
    int made = 0, effectsMade = 0;
    for (int round = 0; round < 60; ++round)
    {
        rig.engine.installHostedInstrument (makeFake ({}, probe), {}, "Fake");
        ++made;
        rig.engine.triggerHostedInstrumentNote (60 + round % 12, 100);
        // Even rounds only, so the slots used are 0, 2, 4 and 6, and from round 8 on each new
        // effect replaces an older one.
        if (round % 2 == 0)
        {
            rig.engine.getProcessingRack().setSlotPlugin (round % 8, makeFake (fakeEffect ("E", 0.0f, 0.5f), effectProbe), "e",
                                                          48000.0, 256);
            ++effectsMade;
        }
        // Waits until the device has finished another block, so that changes are spread over
        // running audio instead of all falling between two blocks.
        const int blocks = rig.probe.blocks.load();
        ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                                   { return rig.probe.blocks.load() > blocks; }));
        // Clears after every third round; after the others the instrument stays, and the next
        // install has to replace it while it may be rendering.
        if (round % 3 == 0)
            rig.engine.clearHostedInstrument();
        // Rounds 0, 20 and 40 switch live on and rounds 10, 30 and 50 switch it off, so
        // instruments are replaced in both settings.
        if (round % 10 == 0)
            rig.engine.setHostedInstrumentLive ((round / 10) % 2 == 0);
        rig.engine.releaseHostedInstrumentNote (60 + round % 12);
    }
    // Must come before the counts: the last round leaves an instrument and four effects installed,
    // and these are destroyed only here.
    rig.engine.shutdown();

    EXPECT_EQ (probe->violations.load(), 0);
    EXPECT_EQ (effectProbe->violations.load(), 0);
    EXPECT_EQ (probe->concurrentProcessCalls.load(), 0);
    EXPECT_EQ (probe->destroyed.load(), made);
    EXPECT_EQ (effectProbe->destroyed.load(), effectsMade);
    EXPECT_EQ (probe->destroyedOn, std::this_thread::get_id());
    EXPECT_EQ (effectProbe->destroyedOn, std::this_thread::get_id());
    // Guards against an empty success: the zero violation counts mean nothing unless the device
    // really processed the instrument.
    EXPECT_GT (probe->processCalls.load(), 0);
    EXPECT_EQ (rig.engine.getNumRetiredHostedWaiting(), 0);
    message_loop_test::drainPostedMessages();
}

// An audio block stuck inside the instrument: clearing it gives up waiting after the
// limit without touching the instrument, keeps it in the retired list, and resets,
// releases and destroys it on the message thread once the block has ended.
TEST (AudioEngineHostedInstrumentThreaded, AnInstrumentRemovedDuringAStuckBlockIsReleasedLater)
{
    DirectEngine rig;
    auto probe = std::make_shared<FakePluginProbe>();
    rig.engine.installHostedInstrument (makeFake ({}, probe), {}, "Fake");
    rig.engine.setHostedInstrumentLive (true);

    // Set before the thread starts, so that the first block to reach the instrument is the one
    // held.
    probe->holdInProcess.store (true);
    std::thread audio ([&]
                       { rig.block (64); });
    // The hold is lifted and the thread joined before FAIL, which returns from the test:
    // destroying a std::thread that is still joinable ends the process.
    if (! thread_waits::spinUntil ([&]
                                   { return probe->heldInProcess.load(); }))
    {
        probe->holdInProcess.store (false);
        audio.join();
        FAIL() << "the block never reached the plug-in";
    }

    // Taken after the install, which may have reset the instrument itself, so that only resets
    // from the removal count.
    const int resets = probe->resets.load();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    rig.engine.clearHostedInstrument();
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, AudioEngine::hostedReleaseWaitMs);
    EXPECT_FALSE (rig.engine.hasHostedInstrument());
    EXPECT_EQ (probe->destroyed.load(), 0);
    EXPECT_EQ (probe->resets.load(), resets);
    // The return value is the number of instruments still waiting; it stays above 0 as long as the
    // block is inside the plug-in.
    EXPECT_GT (rig.engine.releaseRetiredHostedInstruments(), 0);

    probe->holdInProcess.store (false);
    audio.join();
    // The block has ended, so this call finishes the removal on the calling thread, with exactly
    // one reset and one destruction.
    EXPECT_EQ (rig.engine.releaseRetiredHostedInstruments(), 0);
    EXPECT_EQ (probe->destroyed.load(), 1);
    EXPECT_EQ (probe->resets.load(), resets + 1);
    EXPECT_EQ (probe->destroyedOn, std::this_thread::get_id());
    EXPECT_EQ (probe->violations.load(), 0);
}

// Live playback through two effects on the fake device while a MIDI thread sends notes
// and controllers and the message thread plays notes: the audio and MIDI threads
// neither allocate nor free.
TEST (AudioEngineHostedInstrumentAudioThread, NoAllocationsDuringLivePlaybackWithMidiArriving)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    auto probe = std::make_shared<FakePluginProbe>();
    rig.engine.installHostedInstrument (makeFake ({}, probe), {}, "Fake");
    rig.engine.getProcessingRack().setSlotPlugin (0, makeFake (fakeEffect ("A", 0.1f, 0.5f), probe), "a", 44100.0, 512);
    rig.engine.getProcessingRack().setSlotPlugin (4, makeFake (fakeEffect ("B", 0.0f, 2.0f), probe), "b", 44100.0, 512);
    rig.engine.setHostedInstrumentLive (true);
    rig.engine.startAudio();
    ASSERT_NE (rig.engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    // Lets at least three more blocks finish before the check begins, which keeps allocations of
    // the start-up out of it.
    const int blocksAfterStartUp = rig.probe.blocks.load();
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return rig.probe.blocks.load() > blocksAfterStartUp + 2; }));

    // These are all three-byte messages, which juce::MidiMessage stores inside the object; a
    // longer one, such as a sysex message, would allocate by itself.
    const std::vector<juce::MidiMessage> messages {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::controllerEvent (1, 74, 20),
        juce::MidiMessage::noteOff (1, 60),
        juce::MidiMessage::pitchWheel (1, 3000),
    };
    {
        // The check covers this scope. The sender is stopped and the device closed before the
        // scope ends, so neither thread is still working when the check is evaluated.
        audio_thread_allocation_check::ExpectNoAudioThreadAllocations check ("live playback's audio and MIDI threads");
        MidiInputSender midi (rig.engine, messages, true);
        const int blocksAtStart = rig.probe.blocks.load();
        // Needs more than 200 blocks and more than 500 sent messages, so that both threads have
        // done real work together; on a timeout the message below shows which one fell short.
        const bool ran = message_loop_test::pumpUntil ([&]
                                                       {
            rig.engine.triggerHostedInstrumentNote (72, 80);
            rig.engine.releaseHostedInstrumentNote (72);
            return rig.probe.blocks.load() > blocksAtStart + 200 && midi.getNumSent() > 500; },
                                                       20000);
        midi.stop();
        rig.engine.getDeviceManager().closeAudioDevice();
        EXPECT_TRUE (ran) << "blocks " << rig.probe.blocks.load() - blocksAtStart << ", MIDI sent " << midi.getNumSent();
    }
    // Shows that the messages reached the plug-ins; with the drop count at 0, the queue also never
    // overflowed under this load.
    EXPECT_GT (probe->midiCount.load(), 500);
    EXPECT_EQ (rig.engine.getHostedMidiQueue().getDroppedCount(), 0);
    rig.engine.shutdown();
}
