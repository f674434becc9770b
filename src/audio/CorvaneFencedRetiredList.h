#pragma once

#include "audio/CorvaneAudioBlockFence.h"

#include <mutex>
#include <utility>
#include <vector>

// What a writer took away from the processing thread (a published snapshot, a plug-in
// instance), each with the fence mark taken after it was unpublished. An item is freed
// only once its mark has passed, outside the list's lock, on the thread that releases
// it: never on the processing thread, which never touches this list.
//
// Fence is CorvaneAudioBlockFence (one processing thread) or any type with the same
// Mark, mark(), hasPassed() and waitUntilPassed() (CorvaneReaderFence: many readers).
template <typename Item, typename Fence = CorvaneAudioBlockFence>
class CorvaneFencedRetiredList
{
public:
    using Mark = typename Fence::Mark;

    // The fence must outlive every call that releases.
    explicit CorvaneFencedRetiredList (const Fence& fenceToUse) noexcept : fence (fenceToUse) {}

    // Writer thread: mark is taken after the item was unpublished.
    void add (Mark mark, Item item)
    {
        const std::lock_guard<std::mutex> guard (lock);
        entries.push_back ({ mark, std::move (item) });
    }

    // Writer thread: for every item whose mark has passed, calls beforeFree (item)
    // (outside the lock) and then destroys it. Returns how many are still waiting.
    template <typename BeforeFree>
    int releasePassed (BeforeFree&& beforeFree)
    {
        std::vector<Entry> released;
        int waiting = 0;
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (auto it = entries.begin(); it != entries.end();)
            {
                if (fence.hasPassed (it->mark))
                {
                    released.push_back (std::move (*it));
                    it = entries.erase (it);
                }
                else
                {
                    ++it;
                }
            }
            waiting = (int) entries.size();
        }

        for (auto& entry : released)
            beforeFree (entry.item);
        released.clear();
        return waiting;
    }

    int releasePassed()
    {
        return releasePassed ([] (Item&) {});
    }

    // Writer thread: waits up to timeoutMs until the newest mark so far has passed,
    // then releases what it may (as releasePassed). Does not wait when the list is empty.
    template <typename BeforeFree>
    void waitAndRelease (double timeoutMs, BeforeFree&& beforeFree)
    {
        Mark newest = 0;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (entries.empty())
                return;
            newest = entries.back().mark;
        }
        fence.waitUntilPassed (newest, timeoutMs);
        releasePassed (std::forward<BeforeFree> (beforeFree));
    }

    void waitAndRelease (double timeoutMs)
    {
        waitAndRelease (timeoutMs, [] (Item&) {});
    }

    // Any thread.
    int size() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int) entries.size();
    }

    // Frees every item without waiting: only once the processing thread has stopped.
    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        entries.clear();
    }

private:
    struct Entry
    {
        Mark mark;
        Item item;
    };

    const Fence& fence;
    mutable std::mutex lock; // never taken by the processing thread
    std::vector<Entry> entries;
};
