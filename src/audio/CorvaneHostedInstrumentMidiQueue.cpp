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

namespace
{
// MidiBuffer::addEvent looks for the insertion point from the start of the buffer, so
// adding n events at the same sample position costs n^2 / 2 steps (about 1 ms for
// 1,000 controllers in one block). Events that come in time order are appended at the
// end instead, in the buffer's own layout (sample position as int32, size as uint16,
// the bytes); the test of this file compares the result with addEvent's byte for byte.
// Only channel messages take this path; everything else goes through addEvent.
void appendInTimeOrder (juce::MidiBuffer& buffer, const juce::uint8* bytes, int size, int samplePosition,
                        int& lastPosition) noexcept
{
    const auto status = bytes[0];
    if (status < 0x80 || status >= 0xf0 || samplePosition < lastPosition)
    {
        buffer.addEvent (bytes, size, samplePosition);
        lastPosition = juce::jmax (lastPosition, samplePosition);
        return;
    }

    const int length = juce::jmin (size, juce::MidiMessage::getMessageLengthFromFirstByte (status));
    const int offset = buffer.data.size();
    buffer.data.insertMultiple (offset, 0, (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + length);
    auto* d = buffer.data.begin() + offset;
    juce::writeUnaligned<juce::int32> (d, samplePosition);
    d += sizeof (juce::int32);
    juce::writeUnaligned<juce::uint16> (d, (juce::uint16) length);
    d += sizeof (juce::uint16);
    std::memcpy (d, bytes, (size_t) length);
    lastPosition = samplePosition;
}
} // namespace

int CorvaneHostedInstrumentMidiQueue::takeInto (juce::MidiBuffer& buffer, int numSamples) noexcept
{
    const int lastSample = juce::jmax (0, numSamples - 1);
    int lastPosition = buffer.isEmpty() ? 0 : buffer.getLastEventTime();
    return takeAll ([&buffer, lastSample, &lastPosition] (const Event& event)
                    { appendInTimeOrder (buffer, event.bytes.data(), event.size, juce::jlimit (0, lastSample, event.sampleOffset), lastPosition); });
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
