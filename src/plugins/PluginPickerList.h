#pragma once

#include "plugins/PluginInventoryRows.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <unordered_map>

// One plug-in picker's menu: entry 0 is "None" (empty identifier and vendor), then one
// entry per plug-in offered: its display name, identifier string and manufacturer. Made
// once for a state of the known list and then only read: the pickers that show it share
// it, so showing a list of tens of thousands of plug-ins in nine pickers copies none of
// it and finds a selection in constant time.
class PluginPickerList
{
public:
    PluginPickerList() = default;
    // The three lists as given (vendors padded with empty strings to the length of ids).
    PluginPickerList (juce::StringArray names, juce::StringArray ids, juce::StringArray vendors);

    const juce::StringArray& getNames() const noexcept { return names; }
    const juce::StringArray& getIds() const noexcept { return ids; }
    const juce::StringArray& getVendors() const noexcept { return vendors; }
    int size() const noexcept { return ids.size(); }
    bool isEmpty() const noexcept { return ids.isEmpty(); }

    // The first entry whose identifier is `id` exactly, or -1.
    int indexOf (const juce::String& id) const;
    bool contains (const juce::String& id) const { return indexOf (id) >= 0; }

    // What a picker shows for a plug-in (its display name) while it is being checked.
    static juce::String checkingText (const juce::String& displayName) { return "Checking " + displayName + "..."; }

    // The known plug-ins of one kind whose file or identifier is not on the blacklist,
    // sorted by name ignoring case.
    static PluginPickerList fromKnownList (const juce::KnownPluginList& known, bool instruments);

private:
    juce::StringArray names, ids, vendors;
    std::unordered_map<juce::String, int> firstEntry;
};

// Both kinds of picker menus and the Plugins page's table for one version of the known
// list.
struct PluginPickerLists
{
    juce::uint64 version = 0;
    std::shared_ptr<const PluginPickerList> instruments, effects;
    std::shared_ptr<const plugin_inventory::Table> inventory;

    static std::shared_ptr<const PluginPickerLists> fromKnownList (const juce::KnownPluginList& known, juce::uint64 version);
};
