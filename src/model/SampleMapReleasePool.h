#pragma once

#include <memory>
#include <vector>

// Keeps a reference to every object handed to the audio thread, so that the audio
// thread never drops the last one (which would free memory there). The owner calls
// releaseUnused() on the message thread, from a timer or after publishing a new
// snapshot; objects that only the pool still holds are freed then.
//
// Message thread only. The audio thread never sees the pool.
class SampleMapReleasePool
{
public:
    SampleMapReleasePool() = default;
    SampleMapReleasePool (const SampleMapReleasePool&) = delete;
    SampleMapReleasePool& operator= (const SampleMapReleasePool&) = delete;

    // Holds one more reference to the object until nothing else does. Adding the
    // same object twice keeps one entry.
    template <typename T>
    void retain (const std::shared_ptr<T>& object)
    {
        if (object == nullptr)
            return;

        const void* address = object.get();
        for (const auto& held : pool)
            if (held.get() == address)
                return;

        pool.push_back (std::static_pointer_cast<const void> (std::const_pointer_cast<const T> (object)));
    }

    // Drops every object whose only remaining holder is the pool. Returns how many were dropped.
    int releaseUnused();

    int size() const noexcept { return static_cast<int> (pool.size()); }

private:
    std::vector<std::shared_ptr<const void>> pool;
};
