/*
 * Gathers the request kinds whose newest number is above the one last applied and sorts them as it
 * goes, so a block can walk the list from the oldest request to the newest.
 */
#include "audio/SampleAudioSourceRequestQueue.h"

namespace sample_audio_source_request_queue
{
PendingList collectPending (const RequestSequences& newest, const RequestSequences& lastApplied) noexcept
{
    PendingList list;

    for (int k = 0; k < kindCount; ++k)
    {
        const auto kind = static_cast<RequestKind> (k);
        const uint64_t number = newest[kind];
        if (number == 0 || number <= lastApplied[kind])
            continue;

        // Insertion keeps the list sorted; it holds at most seven entries.
        int at = list.count;
        // With 5 and 9 already listed, a 7 moves 9 up one slot and lands between them.
        while (at > 0 && list.items[(size_t) at - 1].sequence > number)
        {
            list.items[(size_t) at] = list.items[(size_t) at - 1];
            --at;
        }
        list.items[(size_t) at] = { number, kind };
        ++list.count;
    }

    return list;
}
} // namespace sample_audio_source_request_queue
