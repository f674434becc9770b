#pragma once

#include "audio/CorvaneAudioBlockFence.h"
#include "audio/CorvaneFencedRetiredList.h"

#include <atomic>
#include <memory>

// Hands a shared, immutable object from one writer thread to real-time readers without
// a lock: the readers load an atomic raw pointer to an immutable holder of the shared
// pointer and copy it, which only increments the reference count. (libstdc++ 12 guards
// std::atomic_load of a shared_ptr with a mutex, and std::atomic<std::shared_ptr> with
// a spin lock.) A replaced holder goes to a fenced retired list and is freed on the
// writer's thread once every read that could still see it has ended.
//
// Readers must read inside the fence's scope (CorvaneAudioBlockFence::BlockScope for
// the one audio thread, CorvaneReaderFence::ReadScope for readers that may overlap).
// The holder keeps a reference only while it is published or retired: a reader's copy
// can outlive it, so the writer keeps the object itself (a release pool) when the
// reader must never drop the last reference.
template <typename T, typename Fence = CorvaneAudioBlockFence>
class CorvaneFencedSharedPublication
{
public:
    // The fence must outlive the publication.
    explicit CorvaneFencedSharedPublication (const Fence& fenceToUse) : fence (fenceToUse), retired (fenceToUse) {}

    // Only once no reader can read any more.
    ~CorvaneFencedSharedPublication()
    {
        delete published.exchange (nullptr);
        retired.clear();
    }

    CorvaneFencedSharedPublication (const CorvaneFencedSharedPublication&) = delete;
    CorvaneFencedSharedPublication& operator= (const CorvaneFencedSharedPublication&) = delete;

    // Writer thread (allocates): publishes the object, retires the holder it replaces
    // and frees the retired holders whose reads have ended.
    void publish (std::shared_ptr<T> object)
    {
        auto next = std::make_unique<const std::shared_ptr<T>> (std::move (object));
        std::unique_ptr<const std::shared_ptr<T>> previous (published.exchange (next.release()));
        // Taken after the exchange: a read that starts later loads the new holder.
        const auto mark = fence.mark();
        if (previous != nullptr)
            retired.add (mark, std::move (previous));
        retired.releasePassed();
    }

    // Writer thread: frees the retired holders whose reads have ended. Returns how
    // many still wait.
    int releaseRetired() { return retired.releasePassed(); }

    // Reader, inside the fence's scope: a copy of the published pointer (null before
    // the first publish). Real-time safe: one atomic load and a reference increment.
    std::shared_ptr<T> load() const noexcept
    {
        const auto* holder = published.load();
        return holder != nullptr ? *holder : std::shared_ptr<T>();
    }

private:
    const Fence& fence;
    std::atomic<const std::shared_ptr<T>*> published { nullptr };
    CorvaneFencedRetiredList<std::unique_ptr<const std::shared_ptr<T>>, Fence> retired;

    static_assert (std::atomic<const std::shared_ptr<T>*>::is_always_lock_free);
};
