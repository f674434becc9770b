#include "plugins/PluginInventoryRows.h"

#include <algorithm>
#include <unordered_set>

namespace plugin_inventory
{
namespace
{
// The last name of a path without its extension (a leading dot is no extension).
juce::String fileNameWithoutExtension (juce::String path)
{
    while (path.length() > 1 && path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);

    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

bool isAudioUnitIdentifier (const juce::String& trimmed)
{
    return trimmed.startsWithIgnoreCase ("AudioUnit:");
}

int rank (const Row& row)
{
    return row.blacklisted ? 2 : (row.active ? 0 : 1);
}
} // namespace

juce::String blacklistEntryName (const juce::String& entry)
{
    const auto trimmed = entry.trim();
    if (trimmed.isEmpty())
        return "Unknown plugin";

    if (trimmed.startsWith ("/") || trimmed.startsWith ("~/") || trimmed.startsWith ("./") || trimmed.startsWith ("../"))
        if (const auto name = fileNameWithoutExtension (trimmed); name.isNotEmpty())
            return name;

    if (isAudioUnitIdentifier (trimmed))
    {
        const auto last = trimmed.fromLastOccurrenceOf (":", false, false).trim();
        return last.isNotEmpty() ? last : trimmed;
    }

    return trimmed;
}

juce::String blacklistEntryFormat (const juce::String& entry)
{
    const auto trimmed = entry.trim();
    if (isAudioUnitIdentifier (trimmed) || trimmed.endsWithIgnoreCase (".component"))
        return "AU";
    if (trimmed.endsWithIgnoreCase (".vst3"))
        return "VST3";
    return {};
}

std::vector<Row> buildRows (const juce::KnownPluginList& list, const juce::String& selectedInstrumentId)
{
    const auto blacklist = list.getBlacklistedFiles();
    const auto types = list.getTypes();

    std::unordered_set<juce::String> blacklisted;
    for (const auto& entry : blacklist)
        blacklisted.insert (entry);

    std::vector<Row> rows;
    rows.reserve ((size_t) (types.size() + blacklist.size()));
    std::unordered_set<juce::String> covered;

    for (const auto& type : types)
    {
        Row row;
        row.identifier = type.createIdentifierString();
        row.name = type.name;
        row.format = type.pluginFormatName;
        row.vendor = type.manufacturerName;
        row.category = type.category;
        row.fileOrIdentifier = type.fileOrIdentifier;
        row.active = row.identifier == selectedInstrumentId;
        row.blacklisted = blacklisted.count (type.fileOrIdentifier) > 0;
        row.known = true;
        covered.insert (type.fileOrIdentifier);
        rows.push_back (std::move (row));
    }

    for (const auto& entry : blacklist)
    {
        if (covered.count (entry) > 0)
            continue;

        Row row;
        row.name = blacklistEntryName (entry);
        row.format = blacklistEntryFormat (entry);
        row.fileOrIdentifier = entry;
        row.blacklisted = true;
        rows.push_back (std::move (row));
    }

    std::stable_sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b)
                      {
        if (rank (a) != rank (b))
            return rank (a) < rank (b);
        return a.name.compareIgnoreCase (b.name) < 0; });

    return rows;
}

std::vector<int> filterRows (const std::vector<Row>& rows, const juce::String& filterText)
{
    const auto filter = filterText.trim().toLowerCase();
    std::vector<int> shown;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        if (filter.isEmpty()
            || (row.name + " " + row.vendor + " " + row.format + " " + row.fileOrIdentifier).toLowerCase().contains (filter))
            shown.push_back ((int) i);
    }

    return shown;
}

juce::String summaryText (const std::vector<Row>& rows, size_t shownRows)
{
    const auto active = std::count_if (rows.begin(), rows.end(), [] (const Row& r)
                                       { return r.active; });
    const auto blacklisted = std::count_if (rows.begin(), rows.end(), [] (const Row& r)
                                            { return r.blacklisted; });
    return "Showing: " + juce::String ((juce::int64) shownRows) + " / " + juce::String ((juce::int64) rows.size())
           + "    Active: " + juce::String ((juce::int64) active) + "    Blacklisted: " + juce::String ((juce::int64) blacklisted);
}

juce::String statusText (const Row& row)
{
    return row.blacklisted ? "Blacklisted" : (row.active ? "Active" : "Inactive");
}
} // namespace plugin_inventory
