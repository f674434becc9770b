#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// MIDI waiting for the live hosted instrument. Producers: the MIDI input thread and the
// message thread (notes played from the user interface); consumer: the audio thread,
// which takes everything pending at the start of each live block.
//
// A preallocated bounded ring of fixed-size slots, each with its own turn counter
// (the bounded multi-producer, multi-consumer queue design after Dmitry Vyukov).
// Enqueueing claims the next ticket with one compare-and-swap, writes the slot and
// publishes it; nothing is allocated, copied per batch or waited for. The ticket is the
// event's sequence number (1, 2, 3, ...), so the order of the ring is the issue order:
// the consumer applies events in sequence order however two producers interleave. A
// producer that has claimed a ticket but not yet published it holds back the events
// behind it; the consumer then stops there and takes them in its next block.
//
// Capacity: `capacity` events of at most `maxMessageBytes` bytes each. When the ring is
// full (the live instrument is not running and nobody clears), or a message is longer
// than a slot (a long system-exclusive message), the event is dropped and counted in
// getDroppedCount(); enqueue never blocks.
//
// clear() may run on any thread at the same time as the producers and the audio
// thread: it takes every published event itself and discards it.
class CorvaneHostedInstrumentMidiQueue
{
public:
    static constexpr int capacity = 4096; // a power of two
    static constexpr int maxMessageBytes = 64;

    struct Event
    {
        juce::uint64 sequence = 0; // issue order, from 1
        int sampleOffset = 0;      // every producer enqueues at 0
        int size = 0;              // bytes used in `bytes`
        std::array<juce::uint8, maxMessageBytes> bytes {};

        // Not real-time safe (a long message allocates).
        juce::MidiMessage toMessage() const;
    };

    CorvaneHostedInstrumentMidiQueue();
    ~CorvaneHostedInstrumentMidiQueue();

    // Any thread, real-time safe. False when the event was dropped (see above).
    bool enqueue (const juce::MidiMessage& message, int sampleOffset = 0) noexcept;
    bool enqueue (const juce::uint8* data, int size, int sampleOffset = 0) noexcept;

    // Consumer (the audio thread), real-time safe: calls handle (const Event&) for each
    // published event in sequence order, at most maxEvents of them (so a producer that
    // never stops cannot keep the consumer here), and returns how many it handled.
    template <typename Handler>
    int takeAll (Handler&& handle, int maxEvents = capacity) noexcept
    {
        int handled = 0;
        while (handled < maxEvents && pop (handle))
            ++handled;
        return handled;
    }

    // Consumer, real-time safe: adds every pending event to the buffer at its offset
    // limited to 0..numSamples-1 (the buffer must have room reserved; see
    // bytesNeededForAFullQueue). Returns how many events were added.
    int takeInto (juce::MidiBuffer& buffer, int numSamples) noexcept;

    // Any thread: drops every published event.
    void clear() noexcept;

    // Any thread. The number of events published and not yet taken (a snapshot).
    int getNumPending() const noexcept;
    juce::uint64 getNextSequence() const noexcept { return enqueuePosition.load() + 1; }
    juce::int64 getDroppedCount() const noexcept { return dropped.load(); }

    // What a MidiBuffer needs to take a whole ring of the longest events without
    // growing: each event costs its bytes plus a sample position and a size.
    static constexpr int bytesNeededForAFullQueue() noexcept
    {
        return capacity * (maxMessageBytes + (int) sizeof (juce::int32) + (int) sizeof (juce::uint16));
    }

private:
    struct Slot
    {
        std::atomic<juce::uint64> turn { 0 };
        Event event;
    };

    // Hands the oldest published event to visit (const Event&) and frees its slot;
    // false when there is none.
    template <typename Visit>
    bool pop (Visit&& visit) noexcept
    {
        auto position = dequeuePosition.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& slot = slots[(size_t) (position & mask)];
            const auto turn = slot.turn.load (std::memory_order_acquire);
            const auto difference = (std::int64_t) (turn - (position + 1));
            if (difference == 0)
            {
                if (dequeuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    visit (slot.event);
                    slot.turn.store (position + (juce::uint64) capacity, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false; // nothing published at this position yet
            }
            else
            {
                position = dequeuePosition.load (std::memory_order_relaxed);
            }
        }
    }

    static constexpr juce::uint64 mask = (juce::uint64) capacity - 1;
    static_assert ((capacity & (capacity - 1)) == 0, "the capacity must be a power of two");

    std::unique_ptr<Slot[]> slots;
    alignas (64) std::atomic<juce::uint64> enqueuePosition { 0 };
    alignas (64) std::atomic<juce::uint64> dequeuePosition { 0 };
    std::atomic<juce::int64> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (CorvaneHostedInstrumentMidiQueue)
};
