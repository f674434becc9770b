#pragma once

#include "plugins/PluginPickerList.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

// The Creator's picker lists on their way from the thread that made them (the one that
// read the known list, or the scan thread that changed it) to the message thread, which
// shows them. Lists made for an earlier version of the known list never replace those of
// a later one. The lists replaced are kept until the pickers show their successors, then
// let go of on a thread of their own, so that freeing the names of a long list is not the
// message thread's work. Any thread, except where said.
class PluginPickerListHandOver
{
public:
    PluginPickerListHandOver() = default;

    // Takes the lists, unless the lists held are of a later version of the known list.
    // The lists they replace are kept until releaseReplaced.
    void publish (std::shared_ptr<const PluginPickerLists> lists);

    // The lists held when they were made for `version`; null otherwise.
    std::shared_ptr<const PluginPickerLists> find (juce::uint64 version) const;

    // Message thread, once the pickers show the lists as they stand: lets go of the
    // replaced lists on a plain thread of its own (here, when no thread can start).
    void releaseReplaced();

    // How many replaced lists wait for releaseReplaced.
    size_t countReplaced() const;

private:
    mutable std::mutex lock;
    std::shared_ptr<const PluginPickerLists> held;
    std::vector<std::shared_ptr<const PluginPickerLists>> replaced;

    JUCE_DECLARE_NON_COPYABLE (PluginPickerListHandOver)
};
