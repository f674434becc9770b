#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The ordering of the preview source's requests. Every request carries a number from
// one shared counter; a block applies, in number order, each kind whose newest number
// it has not applied yet. Only the newest request of a kind is ever applied: a newer
// one replaces an older one the audio thread has not seen, so nothing queues up and
// nothing is refused. Fixed storage; audio thread safe.
namespace sample_audio_source_request_queue
{
enum class RequestKind : int
{
    data,
    config,
    transition,
    deviceRate,
    start,
    stop,
    seek
};

inline constexpr int kindCount = 7;

struct PendingRequest
{
    uint64_t sequence = 0;
    RequestKind kind = RequestKind::data;
};

// One number per request kind, indexed by RequestKind; 0 = none.
struct RequestSequences
{
    std::array<uint64_t, kindCount> numbers {};

    uint64_t& operator[] (RequestKind kind) noexcept { return numbers[static_cast<size_t> (kind)]; }
    uint64_t operator[] (RequestKind kind) const noexcept { return numbers[static_cast<size_t> (kind)]; }
};

// The requests of one block, sorted by number, ascending.
struct PendingList
{
    std::array<PendingRequest, kindCount> items {};
    int count = 0;

    const PendingRequest* begin() const noexcept { return items.data(); }
    const PendingRequest* end() const noexcept { return items.data() + count; }
};

// Every kind whose newest number is above the number last applied for that kind.
// Keeping one applied number per kind, rather than one overall, means a request whose
// number was drawn on one thread and published after a later number from another
// thread (the device-rate request comes from the device thread) is still applied.
PendingList collectPending (const RequestSequences& newest, const RequestSequences& lastApplied) noexcept;
} // namespace sample_audio_source_request_queue
