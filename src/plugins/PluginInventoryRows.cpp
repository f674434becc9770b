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

std::string nameOrderKey (const juce::String& name)
{
    return name.toUpperCase().toStdString();
}

TypeKeys::TypeKeys (const juce::Array<juce::PluginDescription>& types)
{
    identifiers.reserve ((size_t) types.size());
    nameKeys.reserve ((size_t) types.size());
    for (const auto& type : types)
    {
        identifiers.push_back (type.createIdentifierString());
        nameKeys.push_back (nameOrderKey (type.name));
    }
}

//==============================================================================
Table::Table (const juce::Array<juce::PluginDescription>& types, const juce::StringArray& blacklist, const TypeKeys& keys)
{
    const std::unordered_set<juce::String> blacklisted (blacklist.begin(), blacklist.end());
    std::unordered_set<juce::String> covered;
    covered.reserve ((size_t) types.size());

    struct Entry
    {
        Row row;
        // The name's order key.
        std::string key;
    };
    std::vector<Entry> entries;
    entries.reserve ((size_t) (types.size() + blacklist.size()));

    for (int i = 0; i < types.size(); ++i)
    {
        const auto& type = types.getReference (i);
        Entry entry;
        entry.row.identifier = keys.identifiers[(size_t) i];
        entry.row.name = type.name;
        entry.row.format = type.pluginFormatName;
        entry.row.vendor = type.manufacturerName;
        entry.row.category = type.category;
        entry.row.fileOrIdentifier = type.fileOrIdentifier;
        entry.row.blacklisted = blacklisted.count (type.fileOrIdentifier) > 0;
        entry.row.known = true;
        entry.key = keys.nameKeys[(size_t) i];
        covered.insert (type.fileOrIdentifier);
        entries.push_back (std::move (entry));
    }

    for (const auto& listed : blacklist)
    {
        if (covered.count (listed) > 0)
            continue;

        Entry entry;
        entry.row.name = blacklistEntryName (listed);
        entry.row.format = blacklistEntryFormat (listed);
        entry.row.fileOrIdentifier = listed;
        entry.row.blacklisted = true;
        entry.key = nameOrderKey (entry.row.name);
        entries.push_back (std::move (entry));
    }

    // Equal names are put in the order of their identifiers, so that the rows of one
    // identifier (which names the plug-in) lie together.
    std::vector<int> order ((size_t) entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;
    std::stable_sort (order.begin(), order.end(), [&entries] (int a, int b)
                      {
        const auto& x = entries[(size_t) a];
        const auto& y = entries[(size_t) b];
        if (x.row.blacklisted != y.row.blacklisted)
            return y.row.blacklisted;
        if (const int byName = x.key.compare (y.key); byName != 0)
            return byName < 0;
        return x.row.identifier < y.row.identifier; });

    rows.reserve (order.size());
    for (const int index : order)
    {
        auto& row = entries[(size_t) index].row;
        numBlacklisted += row.blacklisted ? 1 : 0;
        if (row.known)
        {
            auto& place = places[row.identifier];
            ++place.total;
            if (! row.blacklisted)
            {
                if (place.first < 0)
                    place.first = (int) rows.size();
                ++place.count;
            }
        }
        rows.push_back (std::move (row));
    }
}

std::shared_ptr<const Table> Table::fromKnownList (const juce::KnownPluginList& list)
{
    const auto types = list.getTypes();
    return std::make_shared<const Table> (types, list.getBlacklistedFiles(), TypeKeys (types));
}

Table::Place Table::find (const juce::String& identifier) const
{
    if (identifier.isEmpty())
        return {};
    const auto found = places.find (identifier);
    return found != places.end() ? found->second : Place {};
}

//==============================================================================
View::View (std::shared_ptr<const Table> shownTable, const juce::String& selectedInstrumentId, const juce::String& filterText)
    : table (std::move (shownTable)), selectedId (selectedInstrumentId)
{
    if (table == nullptr)
        return;

    active = table->find (selectedId);
    const auto filter = filterText.trim().toLowerCase();
    filtered = filter.isNotEmpty();
    if (! filtered)
    {
        shown = table->size();
        return;
    }

    const auto matches = [&filter, this] (int index)
    {
        const auto& row = (*table)[index];
        return (row.name + " " + row.vendor + " " + row.format + " " + row.fileOrIdentifier).toLowerCase().contains (filter);
    };
    for (int i = 0; i < active.count; ++i)
        if (matches (active.first + i))
            shownIndices.push_back (active.first + i);
    for (int i = 0; i < table->size(); ++i)
    {
        if (active.count > 0 && i == active.first)
            i += active.count;
        if (i < table->size() && matches (i))
            shownIndices.push_back (i);
    }
    shown = (int) shownIndices.size();
}

int View::tableIndex (int row) const noexcept
{
    if (row < 0 || row >= shown)
        return -1;
    if (filtered)
        return shownIndices[(size_t) row];
    if (row < active.count)
        return active.first + row;
    const int rest = row - active.count;
    return active.count > 0 && rest >= active.first ? rest + active.count : rest;
}

const Row* View::getRow (int row) const noexcept
{
    const int index = tableIndex (row);
    return index >= 0 ? &(*table)[index] : nullptr;
}

bool View::isActive (int row) const noexcept
{
    const auto* shownRow = getRow (row);
    return shownRow != nullptr && shownRow->known && selectedId.isNotEmpty() && shownRow->identifier == selectedId;
}

juce::String View::statusText (int row) const
{
    const auto* shownRow = getRow (row);
    if (shownRow == nullptr)
        return {};
    return shownRow->blacklisted ? "Blacklisted" : (isActive (row) ? "Active" : "Inactive");
}

juce::String View::summaryText() const
{
    return "Showing: " + juce::String (size()) + " / " + juce::String (getNumRows()) + "    Active: " + juce::String (getNumActive())
           + "    Blacklisted: " + juce::String (getNumBlacklisted());
}
} // namespace plugin_inventory
