#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The rows of the Plugins page's table, built from the known-plug-in catalogue, and
// the page's filter and summary over them. Plain values and functions, no window;
// message thread (they read the known list under its own lock).
namespace plugin_inventory
{
// One row of the table: a known plug-in type, or a blacklist entry that stands for
// no known type.
struct Row
{
    // juce::PluginDescription::createIdentifierString; empty for a blacklist-only row.
    juce::String identifier;
    juce::String name;
    juce::String format;
    juce::String vendor;
    // Carried, shown nowhere and not filtered.
    juce::String category;
    // The type's file or identifier, or the blacklist entry as stored.
    juce::String fileOrIdentifier;
    // The row is the selected hosted instrument.
    bool active = false;
    // The row's file is on the blacklist.
    bool blacklisted = false;
    // The row stands for a known type.
    bool known = false;
};

// The name and format shown for a blacklist entry that stands for no known type: the
// file's name without extension for a path, the text after the last ':' for an Audio
// Unit identifier, "Unknown plugin" for a blank entry; "AU", "VST3" or empty.
juce::String blacklistEntryName (const juce::String& entry);
juce::String blacklistEntryFormat (const juce::String& entry);

// One row per known type in list order, then one per blacklist entry that equals no
// type's file or identifier exactly, sorted: the active instrument first, then the
// other known types, then everything blacklisted, each group by name ignoring case.
std::vector<Row> buildRows (const juce::KnownPluginList& list, const juce::String& selectedInstrumentId);

// Indices of the rows whose name, vendor, format and location (joined by blanks)
// contain the filter, trimmed and ignoring case; every row for a blank filter.
std::vector<int> filterRows (const std::vector<Row>& rows, const juce::String& filterText);

// "Showing: 3 / 5    Active: 1    Blacklisted: 2".
juce::String summaryText (const std::vector<Row>& rows, size_t shownRows);

// "Blacklisted", "Active" or "Inactive".
juce::String statusText (const Row& row);
} // namespace plugin_inventory
