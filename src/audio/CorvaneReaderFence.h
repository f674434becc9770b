#pragma once

#include "CorvaneAudioBlockFence.h"

#include <atomic>

// Tells a writer when readers on any number of threads (the MIDI thread, the message
// thread's keyboard) have let go of what the writer took away from them, as
// CorvaneAudioBlockFence does for the one thread that processes audio blocks, whose
// scopes must never overlap. Readers here may overlap.
//
// A reader wraps each read in a ReadScope, which counts the readers inside. The writer
// first unpublishes (an atomic store), then takes a mark; the mark has passed at any
// moment when no reader is inside: a reader that entered before the store has left,
// and one that enters later loads the new publication (the count, the store and the
// load are all sequentially consistent). Readers that overlap without a pause only
// delay the release; reads are short (one note's regions), so a pause comes soon.
class CorvaneReaderFence
{
public:
    using Mark = juce::uint64;

    // Any reading thread, real-time safe: two atomic additions.
    class ReadScope
    {
    public:
        explicit ReadScope (const CorvaneReaderFence& fenceToUse) noexcept : fence (fenceToUse) { fence.readers.fetch_add (1); }
        ~ReadScope() { fence.readers.fetch_sub (1); }
        ReadScope (const ReadScope&) = delete;
        ReadScope& operator= (const ReadScope&) = delete;

    private:
        const CorvaneReaderFence& fence;
    };

    // Writer thread. Marks carry no state here: whether one has passed depends only on
    // whether a reader is inside when asked, which is always after the mark was taken.
    Mark mark() const noexcept { return 0; }
    bool hasPassed (Mark) const noexcept { return readers.load() == 0; }
    bool isInsideRead() const noexcept { return readers.load() != 0; }

    // Writer thread: waits until no reader is inside, yielding for the first
    // millisecond and then sleeping 1 ms between checks. False after timeoutMs.
    bool waitUntilPassed (Mark earlier, double timeoutMs) const
    {
        return waitWithBackoff ([this, earlier]
                                { return hasPassed (earlier); },
                                timeoutMs);
    }

private:
    mutable std::atomic<int> readers { 0 };
};
