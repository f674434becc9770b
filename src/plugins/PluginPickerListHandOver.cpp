#include "plugins/PluginPickerListHandOver.h"

#include <system_error>
#include <thread>

void PluginPickerListHandOver::publish (std::shared_ptr<const PluginPickerLists> lists)
{
    if (lists == nullptr)
        return;

    // Lists let go of here, if the last, are freed after the lock is released.
    const std::lock_guard<std::mutex> hold (lock);
    if (held == nullptr || lists->version >= held->version)
    {
        held.swap (lists);
        // The pickers may still show the lists replaced: their last holder may be the
        // message thread, when it shows the new ones.
        if (lists != nullptr)
            replaced.push_back (std::move (lists));
    }
}

std::shared_ptr<const PluginPickerLists> PluginPickerListHandOver::find (juce::uint64 version) const
{
    const std::lock_guard<std::mutex> hold (lock);
    return held != nullptr && held->version == version ? held : nullptr;
}

void PluginPickerListHandOver::releaseReplaced()
{
    std::vector<std::shared_ptr<const PluginPickerLists>> retired;
    {
        const std::lock_guard<std::mutex> hold (lock);
        retired.swap (replaced);
    }
    if (retired.empty())
        return;
    // A plain thread: one of JUCE's self-deleting threads (Thread::launch) unlocks its
    // own lock in startThread after the thread may have deleted it. Without a thread
    // they go here, with the function.
    try
    {
        std::thread ([release = std::move (retired)]() mutable
                     { release.clear(); })
            .detach();
    }
    catch (const std::system_error&)
    {
    }
}

size_t PluginPickerListHandOver::countReplaced() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return replaced.size();
}
