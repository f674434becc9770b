#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The Plugins page's table of the known plug-ins: made once for a state of the known
// list, on the thread that read or changed it, and then only read; and the page's view
// of it (the selected instrument first, the filter, the summary), whose making costs
// nothing that grows with the list while the filter is blank. Plain values, no window.
namespace plugin_inventory
{
// One row of the table: a known plug-in type, or a blacklist entry that stands for no
// known type.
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

// The key that orders names ignoring case: the name upper-cased (as a case-blind
// comparison does at every step), as UTF-8, whose byte order is that of its characters.
std::string nameOrderKey (const juce::String& name);

// What the table and the Creator's picker menus both need of each type of one state of
// the list, worked out once: its identifier string and its name's order key, by the
// type's index.
struct TypeKeys
{
    explicit TypeKeys (const juce::Array<juce::PluginDescription>& types);

    std::vector<juce::String> identifiers;
    std::vector<std::string> nameKeys;
};

// All rows of one state of the known list: one per known type, then one per blacklist
// entry that equals no type's file or identifier exactly; the rows not on the
// blacklist first, then the blacklisted ones, each group by name ignoring case (equal
// names in no defined order, but the rows of one identifier together).
class Table
{
public:
    Table() = default;
    Table (const juce::Array<juce::PluginDescription>& types, const juce::StringArray& blacklist, const TypeKeys& keys);

    static std::shared_ptr<const Table> fromKnownList (const juce::KnownPluginList& list);

    int size() const noexcept { return (int) rows.size(); }
    // index 0 .. size() - 1.
    const Row& operator[] (int index) const noexcept { return rows[(size_t) index]; }
    int getNumBlacklisted() const noexcept { return numBlacklisted; }

    // Where the known types with an identifier lie: `first` and `count` cover those
    // not on the blacklist (together in the table; first -1 when none), `total` counts
    // them all.
    struct Place
    {
        int first = -1;
        int count = 0;
        int total = 0;
    };
    Place find (const juce::String& identifier) const;

private:
    std::vector<Row> rows;
    int numBlacklisted = 0;
    std::unordered_map<juce::String, Place> places;
};

// A table with the selected hosted instrument's identifier: what the page shows.
struct Inventory
{
    std::shared_ptr<const Table> table;
    juce::String selectedInstrumentId;
};

// The rows the page shows of a table, in its order: the selected instrument's row
// first unless it is blacklisted, then the others in the table's order; with a filter,
// only the rows whose name, vendor, format and location (joined by blanks) contain it,
// trimmed and ignoring case. With a blank filter a row is found by arithmetic.
class View
{
public:
    View() = default;
    View (std::shared_ptr<const Table> table, const juce::String& selectedInstrumentId, const juce::String& filterText);

    // The rows shown.
    int size() const noexcept { return shown; }
    // The table's index of a row shown, or -1 when `row` is out of range.
    int tableIndex (int row) const noexcept;
    // A row shown, or nullptr when `row` is out of range.
    const Row* getRow (int row) const noexcept;
    // The row is the selected instrument's (blacklisted or not).
    bool isActive (int row) const noexcept;
    // "Blacklisted", "Active" or "Inactive"; empty out of range.
    juce::String statusText (int row) const;

    int getNumRows() const noexcept { return table != nullptr ? table->size() : 0; }
    // The rows of the selected instrument, blacklisted or not.
    int getNumActive() const noexcept { return active.total; }
    int getNumBlacklisted() const noexcept { return table != nullptr ? table->getNumBlacklisted() : 0; }
    // "Showing: 3 / 5    Active: 1    Blacklisted: 2", from the counts.
    juce::String summaryText() const;

    const std::shared_ptr<const Table>& getTable() const noexcept { return table; }
    const juce::String& getSelectedInstrumentId() const noexcept { return selectedId; }

private:
    std::shared_ptr<const Table> table;
    juce::String selectedId;
    Table::Place active;
    int shown = 0;
    bool filtered = false;
    // With a filter: the table's indices of the rows shown, in order.
    std::vector<int> shownIndices;
};
} // namespace plugin_inventory
