#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

// A bounded lock-free queue of preallocated slots for many producers and one
// consumer (the preview sampler's command queue, its notifications and the sample
// data its voices let go of). Capacity must be a power of two.
//
// Each push takes a ticket from one atomic counter; the consumer pops in ticket
// order, so items come out in the order their tickets were taken, and the ticket is
// the item's sequence number. An item is moved into and out of its slot: a slot
// holds a moved-from value between uses, so neither side frees anything there.
//
// No allocation, no lock, no wait: push returns false when the queue is full, pop
// returns false when the next item is not written yet.
template <typename T, size_t Capacity>
class SampleMapSamplerFifo
{
    static_assert (Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    SampleMapSamplerFifo() noexcept
    {
        for (size_t i = 0; i < Capacity; ++i)
            slots[i].turn.store (i, std::memory_order_relaxed);
    }

    SampleMapSamplerFifo (const SampleMapSamplerFifo&) = delete;
    SampleMapSamplerFifo& operator= (const SampleMapSamplerFifo&) = delete;

    // Any thread. On success `sequence` (when given) receives the item's ticket.
    bool push (T&& item, uint64_t* sequence = nullptr) noexcept
    {
        uint64_t ticket = head.load (std::memory_order_relaxed);
        for (;;)
        {
            Slot& slot = slots[ticket & mask];
            const uint64_t turn = slot.turn.load (std::memory_order_acquire);
            const auto difference = static_cast<int64_t> (turn - ticket);
            if (difference == 0)
            {
                if (head.compare_exchange_weak (ticket, ticket + 1, std::memory_order_relaxed))
                {
                    slot.value = std::move (item);
                    slot.turn.store (ticket + 1, std::memory_order_release);
                    if (sequence != nullptr)
                        *sequence = ticket;
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false; // full
            }
            else
            {
                ticket = head.load (std::memory_order_relaxed);
            }
        }
    }

    bool push (const T& item, uint64_t* sequence = nullptr) noexcept
    {
        T copy (item);
        return push (std::move (copy), sequence);
    }

    // The one consumer thread. `out` must hold nothing that needs freeing (a
    // default or moved-from value): it is overwritten. `sequence` receives the ticket.
    bool pop (T& out, uint64_t* sequence = nullptr) noexcept
    {
        Slot& slot = slots[tail & mask];
        if (slot.turn.load (std::memory_order_acquire) != tail + 1)
            return false;

        out = std::move (slot.value);
        slot.value = T {}; // leaves nothing behind that would need freeing on reuse
        slot.turn.store (tail + Capacity, std::memory_order_release);
        if (sequence != nullptr)
            *sequence = tail;
        ++tail;
        return true;
    }

    static constexpr size_t capacity() noexcept { return Capacity; }

private:
    static constexpr uint64_t mask = Capacity - 1;

    struct Slot
    {
        std::atomic<uint64_t> turn { 0 };
        T value {};
    };

    std::array<Slot, Capacity> slots;
    alignas (64) std::atomic<uint64_t> head { 0 };
    alignas (64) uint64_t tail = 0;
};
