#include "audio/CorvaneHostedInstrumentMidiQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using Queue = CorvaneHostedInstrumentMidiQueue;

namespace
{
std::vector<Queue::Event> takeEverything (Queue& queue)
{
    std::vector<Queue::Event> events;
    queue.takeAll ([&] (const Queue::Event& event)
                   { events.push_back (event); });
    return events;
}
} // namespace

TEST (AudioEngineHostedMidiQueue, HandsOutEventsInIssueOrderNumberedFromOne)
{
    Queue queue;
    EXPECT_EQ (queue.getNextSequence(), 1u);
    ASSERT_TRUE (queue.enqueue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    ASSERT_TRUE (queue.enqueue (juce::MidiMessage::controllerEvent (2, 74, 20)));
    ASSERT_TRUE (queue.enqueue (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0)));
    EXPECT_EQ (queue.getNumPending(), 3);

    const auto events = takeEverything (queue);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].sequence, 1u);
    EXPECT_EQ (events[1].sequence, 2u);
    EXPECT_EQ (events[2].sequence, 3u);
    EXPECT_TRUE (events[0].toMessage().isNoteOn());
    EXPECT_EQ (events[1].toMessage().getControllerNumber(), 74);
    EXPECT_TRUE (events[2].toMessage().isNoteOff());
    EXPECT_EQ (events[0].sampleOffset, 0);
    EXPECT_EQ (queue.getNumPending(), 0);
    EXPECT_TRUE (takeEverything (queue).empty());
    EXPECT_EQ (queue.getNextSequence(), 4u);
}

TEST (AudioEngineHostedMidiQueue, TakeIntoPlacesEventsWithinTheBlock)
{
    Queue queue;
    queue.enqueue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    queue.enqueue (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 500); // beyond a 64-sample block
    queue.enqueue (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), -3);

    juce::MidiBuffer buffer;
    EXPECT_EQ (queue.takeInto (buffer, 64), 3);
    std::vector<std::pair<int, int>> placed; // note, sample position
    for (const auto metadata : buffer)
        placed.emplace_back (metadata.getMessage().getNoteNumber(), metadata.samplePosition);
    const std::vector<std::pair<int, int>> expected { { 60, 0 }, { 62, 0 }, { 61, 63 } };
    EXPECT_EQ (placed, expected);
}

// takeInto appends events in time order straight into the buffer's storage; the result
// must be exactly what MidiBuffer::addEvent builds, for every kind of message, with
// offsets in and out of order and a buffer that already holds events.
TEST (AudioEngineHostedMidiQueue, TakeIntoBuildsTheSameBufferAsAddEvent)
{
    const juce::uint8 sysex[] { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    const juce::uint8 truncatedNoteOn[] { 0x90, 60 };
    struct Item
    {
        juce::MidiMessage message;
        int offset;
    };
    const std::vector<Item> items {
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 },
        { juce::MidiMessage::controllerEvent (1, 74, 20), 0 },
        { juce::MidiMessage::programChange (3, 5), 0 }, // two bytes
        { juce::MidiMessage::channelPressureChange (2, 40), 4 },
        { juce::MidiMessage (sysex, (int) sizeof (sysex)), 4 },       // system exclusive
        { juce::MidiMessage::pitchWheel (1, 3000), 2 },               // earlier than the one before
        { juce::MidiMessage::midiClock(), 9 },                        // one-byte system message
        { juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 100 }, // beyond the block: the last sample
        { juce::MidiMessage (truncatedNoteOn, (int) sizeof (truncatedNoteOn), 0.0), 20 },
        { juce::MidiMessage::allNotesOff (16), 63 },
    };

    Queue queue;
    juce::MidiBuffer taken, expected;
    taken.addEvent (juce::MidiMessage::noteOn (5, 1, (juce::uint8) 1), 7); // already there
    expected.addEvent (juce::MidiMessage::noteOn (5, 1, (juce::uint8) 1), 7);
    for (const auto& item : items)
    {
        ASSERT_TRUE (queue.enqueue (item.message, item.offset));
        expected.addEvent (item.message, juce::jlimit (0, 63, item.offset));
    }
    EXPECT_EQ (queue.takeInto (taken, 64), (int) items.size());
    ASSERT_EQ (taken.data.size(), expected.data.size());
    EXPECT_EQ (std::memcmp (taken.data.begin(), expected.data.begin(), (size_t) expected.data.size()), 0);
}

TEST (AudioEngineHostedMidiQueue, AFullQueueOrAnOversizedMessageDropsAndCounts)
{
    Queue queue;
    for (int i = 0; i < Queue::capacity; ++i)
        ASSERT_TRUE (queue.enqueue (juce::MidiMessage::controllerEvent (1, 1, i % 128))) << i;
    EXPECT_FALSE (queue.enqueue (juce::MidiMessage::controllerEvent (1, 1, 0)));
    EXPECT_FALSE (queue.enqueue (juce::MidiMessage::controllerEvent (1, 1, 0)));
    EXPECT_EQ (queue.getDroppedCount(), 2);
    EXPECT_EQ (queue.getNumPending(), Queue::capacity);

    // One event taken frees one slot; the dropped events used no sequence number.
    int taken = 0;
    queue.takeAll ([&] (const Queue::Event& event)
                   { EXPECT_EQ (event.sequence, 1u); ++taken; },
                   1);
    EXPECT_EQ (taken, 1);
    EXPECT_TRUE (queue.enqueue (juce::MidiMessage::controllerEvent (1, 1, 5)));
    EXPECT_EQ (queue.getNextSequence(), (juce::uint64) Queue::capacity + 2);

    std::vector<juce::uint8> sysex (Queue::maxMessageBytes + 1, 0x11);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    Queue second;
    EXPECT_FALSE (second.enqueue (sysex.data(), (int) sysex.size()));
    EXPECT_FALSE (second.enqueue (nullptr, 3));
    EXPECT_EQ (second.getDroppedCount(), 2);
    // The longest message that fits goes through whole.
    sysex.resize (Queue::maxMessageBytes);
    sysex.back() = 0xf7;
    EXPECT_TRUE (second.enqueue (sysex.data(), (int) sysex.size()));
    const auto events = takeEverything (second);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].size, Queue::maxMessageBytes);
    EXPECT_TRUE (events[0].toMessage().isSysEx());
}

TEST (AudioEngineHostedMidiQueue, ClearDropsWhatIsPendingAndTheQueueGoesOn)
{
    Queue queue;
    for (int i = 0; i < 10; ++i)
        queue.enqueue (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100));
    queue.clear();
    EXPECT_EQ (queue.getNumPending(), 0);
    EXPECT_TRUE (takeEverything (queue).empty());

    // Well past one lap of the ring, with a clear in every lap.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < Queue::capacity - 1; ++i)
            ASSERT_TRUE (queue.enqueue (juce::MidiMessage::controllerEvent (1, 7, i % 128)));
        queue.clear();
    }
    queue.enqueue (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 1));
    const auto events = takeEverything (queue);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].toMessage().getNoteNumber(), 64);
    EXPECT_EQ (events[0].sequence, 10u + 3u * (Queue::capacity - 1) + 1u);
    EXPECT_EQ (queue.getDroppedCount(), 0);
}

// Two producers (the MIDI thread and the message thread) and the consumer (the audio
// thread) at once: every event arrives exactly once, the sequence numbers come out
// strictly rising, and each producer's events keep their own order. Producers retry a
// refused event, so nothing is lost; the retries are counted as drops.
TEST (AudioEngineHostedMidiQueueThreaded, TwoProducersAndTheAudioThreadLoseNothingAndKeepOrder)
{
    constexpr int perProducer = 16000; // pitch-wheel values 0..15999, one channel per producer
    Queue queue;
    std::atomic<int> producersDone { 0 };
    std::atomic<int> refused { 0 };

    const auto produce = [&] (int channel)
    {
        for (int value = 0; value < perProducer; ++value)
        {
            const auto message = juce::MidiMessage::pitchWheel (channel, value);
            while (! queue.enqueue (message))
            {
                refused.fetch_add (1);
                std::this_thread::yield();
            }
        }
        producersDone.fetch_add (1);
    };

    std::vector<Queue::Event> received;
    received.reserve (2 * perProducer);
    std::thread consumer ([&]
                          {
        std::vector<Queue::Event>* sink = &received;
        for (;;)
        {
            const bool finished = producersDone.load() == 2;
            queue.takeAll ([sink] (const Queue::Event& event) { sink->push_back (event); });
            if (finished && queue.getNumPending() == 0)
                break;
            std::this_thread::yield();
        } });
    std::thread midiThread (produce, 1);
    produce (2);
    midiThread.join();
    consumer.join();

    ASSERT_EQ ((int) received.size(), 2 * perProducer);
    int nextValue[2] { 0, 0 };
    for (size_t i = 0; i < received.size(); ++i)
    {
        const auto& event = received[i];
        EXPECT_EQ (event.sequence, (juce::uint64) i + 1) << "at " << i;
        const auto message = event.toMessage();
        ASSERT_TRUE (message.isPitchWheel());
        const int producer = message.getChannel() - 1;
        ASSERT_TRUE (producer == 0 || producer == 1);
        EXPECT_EQ (message.getPitchWheelValue(), nextValue[producer]) << "producer " << producer;
        nextValue[producer] = message.getPitchWheelValue() + 1;
    }
    EXPECT_EQ (queue.getDroppedCount(), refused.load());
}

// A clear from the message thread while both producers and the consumer run: nothing is
// handed out twice or out of order, and afterwards the queue still works.
TEST (AudioEngineHostedMidiQueueThreaded, ClearWhileProducersAndConsumerRun)
{
    Queue queue;
    std::atomic<bool> stop { false };
    std::atomic<juce::uint64> lastSequence { 0 };
    std::atomic<int> outOfOrder { 0 };

    std::thread consumer ([&]
                          {
        while (! stop.load())
        {
            queue.takeAll ([&] (const Queue::Event& event)
            {
                if (event.sequence <= lastSequence.load())
                    outOfOrder.fetch_add (1);
                lastSequence.store (event.sequence);
            });
            std::this_thread::yield();
        } });
    std::thread producer ([&]
                          {
        int i = 0;
        while (! stop.load())
            queue.enqueue (juce::MidiMessage::controllerEvent (1, 1, (i++) % 128)); });

    for (int i = 0; i < 2000; ++i)
    {
        queue.clear();
        queue.enqueue (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90));
    }
    stop.store (true);
    producer.join();
    consumer.join();

    EXPECT_EQ (outOfOrder.load(), 0);
    queue.clear();
    queue.enqueue (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 90));
    const auto events = takeEverything (queue);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].toMessage().getNoteNumber(), 70);
}
