#include "audio/CorvaneHostedInstrumentMidiQueue.h"

CorvaneHostedInstrumentMidiQueue::CorvaneHostedInstrumentMidiQueue()
    : slots (new Slot[(size_t) capacity])
{
    for (int i = 0; i < capacity; ++i)
        slots[(size_t) i].turn.store ((juce::uint64) i, std::memory_order_relaxed);
}

CorvaneHostedInstrumentMidiQueue::~CorvaneHostedInstrumentMidiQueue() = default;

juce::MidiMessage CorvaneHostedInstrumentMidiQueue::Event::toMessage() const
{
    return juce::MidiMessage (bytes.data(), size);
}

bool CorvaneHostedInstrumentMidiQueue::enqueue (const juce::MidiMessage& message, int sampleOffset) noexcept
{
    return enqueue (message.getRawData(), message.getRawDataSize(), sampleOffset);
}

bool CorvaneHostedInstrumentMidiQueue::enqueue (const juce::uint8* data, int size, int sampleOffset) noexcept
{
    if (data == nullptr || size < 1 || size > maxMessageBytes)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    auto position = enqueuePosition.load (std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;)
    {
        slot = &slots[(size_t) (position & mask)];
        const auto turn = slot->turn.load (std::memory_order_acquire);
        const auto difference = (std::int64_t) (turn - position);
        if (difference == 0)
        {
            // The ticket is claimed here: its number is the event's place in the issue order.
            if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
        {
            // The slot still holds an event from one lap earlier: the ring is full.
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }
        else
        {
            position = enqueuePosition.load (std::memory_order_relaxed);
        }
    }

    auto& event = slot->event;
    event.sequence = position + 1;
    event.sampleOffset = sampleOffset;
    event.size = size;
    std::memcpy (event.bytes.data(), data, (size_t) size);
    slot->turn.store (position + 1, std::memory_order_release);
    return true;
}

int CorvaneHostedInstrumentMidiQueue::takeInto (juce::MidiBuffer& buffer, int numSamples) noexcept
{
    const int lastSample = juce::jmax (0, numSamples - 1);
    return takeAll ([&buffer, lastSample] (const Event& event)
    {
        buffer.addEvent (event.bytes.data(), event.size, juce::jlimit (0, lastSample, event.sampleOffset));
    });
}

void CorvaneHostedInstrumentMidiQueue::clear() noexcept
{
    takeAll ([] (const Event&) {});
}

int CorvaneHostedInstrumentMidiQueue::getNumPending() const noexcept
{
    const auto written = enqueuePosition.load();
    const auto taken = dequeuePosition.load();
    return written > taken ? (int) juce::jmin ((juce::uint64) capacity, written - taken) : 0;
}
