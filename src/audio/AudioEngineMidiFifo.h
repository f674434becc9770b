#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// Carries incoming MIDI from the MIDI input thread to the message thread without
// allocating, locking or waiting on the MIDI thread: a fixed ring of fixed-size slots
// (juce::AbstractFifo), filled by one producer and drained by one consumer.
//
// One producer: the device manager calls its MIDI callbacks one at a time under its
// own callback lock, so pushes from different inputs never overlap. One consumer: the
// message thread. A full ring, or a message longer than a slot (a long system-exclusive
// message), refuses the push; refusals are counted.
class AudioEngineMidiFifo
{
public:
    static constexpr int capacity = 1024;
    static constexpr int maxMessageBytes = 256;
    static constexpr int maxSourceIdentifierBytes = 128;

    struct Event
    {
        std::array<uint8_t, maxMessageBytes> bytes {};
        int size = 0;
        // Whether note forwarding to the hosted instrument was on when it arrived.
        bool forwardNotes = false;
        // The identifier of the input it came from, UTF-8, NUL-terminated (cut short
        // when longer than the slot).
        std::array<char, maxSourceIdentifierBytes> sourceIdentifier {};

        juce::MidiMessage toMessage() const;
        juce::String getSourceIdentifier() const;
    };

    AudioEngineMidiFifo();

    // MIDI input thread (the one producer). Real-time safe.
    bool push (const juce::MidiMessage& message, const juce::String& sourceIdentifier, bool forwardNotes) noexcept;

    // Message thread (the one consumer): calls handle (const Event&) for each event in
    // arrival order, at most maxEvents of them. Returns how many it handled.
    template <typename Handler>
    int drain (Handler&& handle, int maxEvents = capacity)
    {
        int handled = 0;
        while (handled < maxEvents)
        {
            const auto scope = fifo.read (1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
                break;
            handle (slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)]);
            ++handled;
        }
        return handled;
    }

    // Drops everything waiting. Message thread, as the consumer.
    void clear() noexcept;

    int getNumReady() const noexcept { return fifo.getNumReady(); }
    int64_t getRefusedCount() const noexcept { return refused.load(); }

private:
    // The ring keeps one slot free to tell full from empty.
    juce::AbstractFifo fifo { capacity + 1 };
    std::vector<Event> slots;
    std::atomic<int64_t> refused { 0 };
};
