#include "audio/SampleMapSamplerTestSupport.h"
#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapProjectStateIO.h"
#include "samplemap/SampleMapPlayableMapBuilding.h"
#include "support/AudioThreadAllocationCheck.h"
#include "support/AudioThreadRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using namespace sample_map_sampler_test;
using namespace audio_thread_allocation_check;
using Engine = SampleMapSamplerEngine;

// Renders one 256-frame stereo block through the device callback. Audio thread.
struct BlockRenderer
{
    explicit BlockRenderer (Engine& e) : engine (e) {}

    void operator()()
    {
        float* outputs[2] = { left.data(), right.data() };
        engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 256, {});
        float peak = loudest.load();
        for (size_t i = 0; i < left.size(); ++i)
            peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
        loudest.store (peak);
        voicesSeen.store (std::max (voicesSeen.load(), engine.getNumVoices()));
    }

    Engine& engine;
    std::array<float, 256> left {};
    std::array<float, 256> right {};
    std::atomic<float> loudest { 0.0f };
    std::atomic<int> voicesSeen { 0 };
};

// A map of 16 keys x 4 regions: a looped, crossfaded stereo region at 44.1 kHz (the
// sinc path and the hi-cut), and a release layer on every key.
std::shared_ptr<const SampleMapPlayableMap> denseMap()
{
    auto data = noiseData (44100, 2, 99);
    std::vector<SampleMapPlayableMap::Region> regions;
    for (int key = 48; key < 64; ++key)
    {
        for (int layer = 0; layer < 4; ++layer)
        {
            auto playback = plainRegion (data, 44100);
            playback.clipPoints = { 0, 44099, 11025, 33074, 4000, 32, 32 };
            playback.loopModeId = 1 + layer % 3;
            playback.crossfadeCurveId = 3;
            playback.crossfadeHiCutStartHz = 500;
            playback.pan = layer * 30 - 45;
            regions.push_back (mapRegion (playback, key, key, 0, 127, layer == 3 ? 2 : 1));
        }
    }
    std::vector<SampleMapPlayableMap::Layer> layers { { 1, false, false, false }, { 2, false, false, true } };
    return std::make_shared<SampleMapPlayableMap> (regions, layers, 0, SampleMapInstrumentEnvelopeSettings { 5, 0, 50, 70, 300 });
}

// Waits until `condition` holds while the work it waits for goes on: false only when
// `progress` (a count the work raises) has stood still for `stall`, that is when the
// thread doing the work has hung. A slow machine makes the wait longer, never failed.
template <typename Condition, typename Progress>
bool waitWhileProgressing (Condition condition, Progress progress, std::chrono::seconds stall = std::chrono::seconds (60))
{
    auto seen = progress();
    auto giveUp = std::chrono::steady_clock::now() + stall;
    while (! condition())
    {
        const auto now = std::chrono::steady_clock::now();
        if (const auto current = progress(); current != seen)
        {
            seen = current;
            giveUp = now + stall;
        }
        else if (now > giveUp)
        {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST (SampleMapSamplerAudioThread, NoAllocationOrFreeWhileSixtyFourVoicesPlayWithThePedalHeld)
{
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    SampleMapPlayableMapPublisher publisher;
    publisher.publish (denseMap());
    engine.installPlayableMapProviders (publisher);
    int noteOffs = 0;
    engine.onMidiNoteOff = [&] (int)
    { ++noteOffs; };

    // Every MIDI message is made before any thread starts.
    std::vector<juce::MidiMessage> chord, releases, more;
    for (int key = 48; key < 64; ++key)
    {
        chord.push_back (juce::MidiMessage::noteOn (1, key, (juce::uint8) (40 + key)));
        releases.push_back (juce::MidiMessage::noteOff (1, key));
        more.push_back (juce::MidiMessage::noteOn (2, key, (juce::uint8) 90));
    }
    const auto pedalDown = juce::MidiMessage::controllerEvent (1, 64, 127);
    const auto pedalUp = juce::MidiMessage::controllerEvent (1, 64, 0);
    const auto allOff = juce::MidiMessage::controllerEvent (2, 123, 0);

    BlockRenderer renderer (engine);
    {
        ExpectNoAudioThreadAllocations check ("the preview sampler's audio callback");
        ExpectNoAudioThreadLocks lockCheck ("the preview sampler's audio callback and MIDI producer");
        AudioThreadRunner audio ([&renderer]
                                 { renderer(); });
        const auto blocks = [&] (int n)
        { ASSERT_TRUE (audio.waitForBlocks (n)) << "the audio thread stopped rendering"; };

        // The MIDI producer is held to the same rule: it reads the snapshot and queues
        // commands without allocating.
        std::thread midi ([&]
                          {
            AudioThreadMark mark;
            engine.handleIncomingMidiMessage (nullptr, pedalDown);
            for (const auto& m : chord)
                engine.handleIncomingMidiMessage (nullptr, m); // 16 keys x 3 note-on regions
            for (const auto& m : releases)
                engine.handleIncomingMidiMessage (nullptr, m); // held by the pedal; 16 release voices start });
        midi.join();
        blocks (20);
        EXPECT_GE (renderer.voicesSeen.load(), 64);

        for (int round = 0; round < 4; ++round)
        {
            std::thread notes ([&]
                               {
                AudioThreadMark mark;
                for (const auto& m : more)
                    engine.handleIncomingMidiMessage (nullptr, m);
                engine.handleIncomingMidiMessage (nullptr, allOff); });
            notes.join();
            engine.applyInstrumentEnvelopeSettings ({ 2, 10, 40, 60 + round, 200 });
            blocks (10);
            engine.processMessageThreadWork();
        }

        std::thread up ([&]
                        {
            AudioThreadMark mark;
            engine.handleIncomingMidiMessage (nullptr, pedalUp); });
        up.join();
        blocks (200); // the releases run out
        audio.stop();
    }

    engine.processMessageThreadWork();
    EXPECT_GT (renderer.loudest.load(), 0.05f);
    EXPECT_EQ (noteOffs, 4 * 128 + 16); // four all-notes-off, then the pedal-up releases
    EXPECT_EQ (engine.getDroppedCommandCount(), 0u);
}

// Two producers (a MIDI thread and the message thread) against the audio thread:
// every command is applied exactly once and each producer's commands in its order.
TEST (SampleMapSamplerAudioThread, ProducersAgainstTheConsumerLoseAndDuplicateNothing)
{
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    // One frame at full level: a voice plays its frame in the block that applies it and
    // ends at the start of the next, so after each one-frame block the voice list holds
    // exactly the commands that block applied.
    auto region = plainRegion (constantData (1), 48000);

    constexpr int perProducer = 20000;
    constexpr int producers = 2;
    std::vector<int> nextExpected (producers, 0);
    std::atomic<int> failures { 0 };
    std::atomic<int> applied { 0 };
    std::array<float, 1> left {}, right {};

    const auto apply = [&]
    {
        float* outputs[2] = { left.data(), right.data() };
        engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 1, {});
        for (int i = 0; i < engine.getNumVoices(); ++i)
        {
            const int id = engine.getVoice (i).voiceId;
            const int producer = id / 1000000;
            const int index = id % 1000000;
            if (producer < 0 || producer >= producers || index != nextExpected[(size_t) producer])
                failures.fetch_add (1);
            else
                ++nextExpected[(size_t) producer];
            applied.fetch_add (1);
        }
    };

    {
        ExpectNoAudioThreadAllocations check ("the preview sampler's command consumer");
        AudioThreadRunner audio (apply);
        std::atomic<int> sentByAll { 0 };
        const auto produce = [&] (int producer)
        {
            for (int i = 0; i < perProducer; ++i)
            {
                engine.triggerRegion (region, 1.0f, producer * 1000000 + i, 60, 1, true);
                sentByAll.fetch_add (1);
                // Every 100 commands wait until at most 100 are unseen: never more than
                // 300 wait for the audio thread, below the voice pool, so no voice is
                // stolen before the audio thread has looked at it.
                if (i % 100 == 99)
                {
                    ASSERT_TRUE (waitWhileProgressing ([&]
                                                       { return applied.load() + 100 >= sentByAll.load(); },
                                                       [&]
                                                       { return applied.load(); }))
                        << "the audio thread stopped taking commands";
                }
            }
        };
        std::thread midi (produce, 1);
        produce (0); // the message thread
        midi.join();
        ASSERT_TRUE (waitWhileProgressing ([&]
                                           { return applied.load() >= producers * perProducer; },
                                           [&]
                                           { return applied.load(); }))
            << "applied " << applied.load() << ", taken " << engine.getAppliedCommandCount() << ", failures " << failures.load();
        audio.stop();
    }

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (applied.load(), producers * perProducer);
    EXPECT_EQ (nextExpected, (std::vector<int> (producers, perProducer)));
    EXPECT_EQ (engine.getDroppedCommandCount(), 0u);
    EXPECT_EQ (engine.getAppliedCommandCount(), (uint64_t) (producers * perProducer));
    engine.processMessageThreadWork();
}

// Notifications from the MIDI thread and from the audio thread reach the message
// thread once each.
TEST (SampleMapSamplerAudioThread, NotificationsFromTheMidiAndAudioThreadsArriveOnce)
{
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    SampleMapPlayableMapPublisher publisher;
    publisher.publish (denseMap());
    engine.installPlayableMapProviders (publisher);
    std::vector<int> noteOns (128, 0), noteOffs (128, 0);
    engine.onMidiNoteOn = [&] (int note, int)
    { ++noteOns[(size_t) note]; };
    engine.onMidiNoteOff = [&] (int note)
    { ++noteOffs[(size_t) note]; };

    // The audio thread's progress: the commands it has taken. Each round's wait and the
    // message thread's wait for the rounds end only once it stands still, so a loaded
    // machine (or a sanitizer) that renders the many voices slowly only makes the test
    // take longer.
    const auto taken = [&engine]
    { return engine.getAppliedCommandCount(); };

    BlockRenderer renderer (engine);
    AudioThreadRunner audio ([&renderer]
                             { renderer(); });
    std::atomic<int> roundsDone { 0 };
    std::atomic<bool> midiDone { false };
    std::thread midi ([&]
                      {
        for (int round = 0; round < 50; ++round)
        {
            engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 64, 127));
            for (int key = 48; key < 64; ++key)
                engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, key, (juce::uint8) 100));
            for (int key = 48; key < 64; ++key)
                engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOff (1, key)); // pedal: no note-off yet
            engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 64, 0)); // audio thread reports
            // A player's pace: the audio thread takes each round before the next begins.
            const auto queued = engine.getQueuedCommandCount();
            if (! waitWhileProgressing ([&] { return taken() >= queued; }, taken))
                break;
            roundsDone.fetch_add (1);
        }
        midiDone.store (true); });
    // The message thread drains while the others run.
    const bool finished = waitWhileProgressing ([&]
                                                { engine.processMessageThreadWork(); return midiDone.load(); },
                                                taken);
    midi.join();
    ASSERT_TRUE (finished && roundsDone.load() == 50)
        << "the audio thread stopped taking commands after " << roundsDone.load() << " of 50 rounds";
    ASSERT_TRUE (audio.waitForBlocks (5));
    audio.stop();
    engine.processMessageThreadWork();

    for (int key = 48; key < 64; ++key)
    {
        EXPECT_EQ (noteOns[(size_t) key], 50) << key;
        EXPECT_EQ (noteOffs[(size_t) key], 50) << key;
    }
    EXPECT_EQ (engine.getDroppedCommandCount(), 0u);
}
} // namespace

// A project region whose audio is missing is in the sampler's map without audio: its
// keys, played and released on the MIDI thread while the audio thread renders, give
// exact silence, and nothing is allocated or freed there. A loaded region beside it
// still sounds.
TEST (SampleMapSamplerAudioThread, ARegionWithoutItsAudioPlaysSilenceWithoutAllocating)
{
    SampleMapRegionProjectState stored;
    stored.filePath = "/nowhere/Gone.wav";
    stored.lowNote = 40;
    stored.highNote = 47;
    stored.rootNote = 44;
    SampleMapProjectState state;
    state.layers.add (SampleMapLayerProjectState {});
    state.regions.add (stored);

    SampleMapInstrumentEnvelopeSettings envelope { 0, 0, 0, 100, 0 };
    int volume = 0, activeLayer = -1, primary = -1;
    float sensitivity = 0.0f;
    bool drums = false;
    juce::Array<SampleMapLayerState> layers;
    juce::Array<int> shown, selection;
    juce::Array<SampleMapRegion> regions;
    sample_map_project_state_io::apply (state, SampleMapDerivedAudioServices {}, envelope, volume, sensitivity, drums, layers,
                                        activeLayer, shown, regions, selection, primary);
    ASSERT_EQ (regions.size(), 1);
    ASSERT_TRUE (sample_map_missing_audio::isMissing (regions[0]));

    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    SampleMapPlayableMapPublisher publisher;
    publisher.publish (sample_map_playable_map_building::build (regions, layers, {}, 0, { 0, 0, 0, 100, 0 }));
    engine.installPlayableMapProviders (publisher);

    std::vector<juce::MidiMessage> notes;
    for (int key = 40; key < 48; ++key)
    {
        notes.push_back (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100));
        notes.push_back (juce::MidiMessage::noteOff (1, key));
    }

    BlockRenderer renderer (engine);
    {
        ExpectNoAudioThreadAllocations check ("the sampler playing a region without audio");
        AudioThreadRunner audio ([&renderer]
                                 { renderer(); });
        std::thread midi ([&]
                          {
            AudioThreadMark mark;
            for (const auto& m : notes)
                engine.handleIncomingMidiMessage (nullptr, m); });
        midi.join();
        ASSERT_TRUE (audio.waitForBlocks (50)) << "the audio thread stopped rendering";
        audio.stop();
    }
    engine.processMessageThreadWork();
    EXPECT_EQ (renderer.loudest.load(), 0.0f);

    // The same map with audio for that region sounds, so the silence above is the
    // missing audio's and not a map the sampler could not play.
    auto loaded = regions;
    loaded.getReference (0).sampleData = constantData (48000, 0.5f);
    publisher.publish (sample_map_playable_map_building::build (loaded, layers, {}, 0, { 0, 0, 0, 100, 0 }));
    engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 44, (juce::uint8) 100));
    BlockRenderer second (engine);
    for (int i = 0; i < 20; ++i)
        second();
    EXPECT_GT (second.loudest.load(), 0.05f);
}
