/*
 * Turns the known plug-in list into the picker menus, which are filtered by kind and blacklist and
 * sorted by name. Both fromKnownList functions copy the types, work out their keys and pass both
 * to offeredOfKind, which builds parallel lists of names, identifiers and vendors. The constructor
 * then indexes the identifiers for indexOf. Keys are matched to types by position, so they must
 * come from the same copy of the array.
 */
#include "plugins/PluginPickerList.h"

#include "audio/CorvaneHostedInstrumentPluginSupport.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

PluginPickerList::PluginPickerList (juce::StringArray newNames, juce::StringArray newIds, juce::StringArray newVendors)
    : names (std::move (newNames)), ids (std::move (newIds)), vendors (std::move (newVendors))
{
    while (vendors.size() < ids.size())
        vendors.add ({});
    firstEntry.reserve ((size_t) ids.size());
    // try_emplace keeps the first position of a repeated identifier: with ids "x", "a", "a",
    // looking up "a" gives 1.
    for (int i = 0; i < ids.size(); ++i)
        firstEntry.try_emplace (ids[i], i);
}

int PluginPickerList::indexOf (const juce::String& id) const
{
    const auto found = firstEntry.find (id);
    return found != firstEntry.end() ? found->second : -1;
}

namespace
{
PluginPickerList offeredOfKind (const juce::Array<juce::PluginDescription>& types, const plugin_inventory::TypeKeys& keys,
                                const std::unordered_set<juce::String>& blacklist, bool instruments)
{
    // Sorted by name ignoring case, by the names' order keys.
    struct Offered
    {
        // Points into keys.nameKeys, so sorting moves a pointer and an int, not strings; keys must
        // outlive the sort.
        const std::string* key;
        int index;
    };
    std::vector<Offered> offered;
    offered.reserve ((size_t) types.size());
    for (int i = 0; i < types.size(); ++i)
    {
        const auto& type = types.getReference (i);
        if (type.isInstrument == instruments && blacklist.count (type.fileOrIdentifier) == 0)
            offered.push_back ({ &keys.nameKeys[(size_t) i], i });
    }
    // Names that differ only in case have equal keys and keep the order of types, so the same list
    // gives the same menu.
    std::stable_sort (offered.begin(), offered.end(), [] (const Offered& a, const Offered& b)
                      { return *a.key < *b.key; });

    juce::StringArray names, ids, vendors;
    const int size = (int) offered.size() + 1;
    names.ensureStorageAllocated (size);
    ids.ensureStorageAllocated (size);
    vendors.ensureStorageAllocated (size);
    names.add ("None");
    // The empty identifier keeps the three lists aligned and lets indexOf find "None" at 0 for an
    // empty selection.
    ids.add ({});
    vendors.add ({});
    for (const auto& entry : offered)
    {
        const auto& type = types.getReference (entry.index);
        names.add (buildPluginDisplayName (type));
        ids.add (keys.identifiers[(size_t) entry.index]);
        vendors.add (type.manufacturerName);
    }
    return { std::move (names), std::move (ids), std::move (vendors) };
}

std::unordered_set<juce::String> blacklistOf (const juce::KnownPluginList& known)
{
    const auto blacklisted = known.getBlacklistedFiles();
    return { blacklisted.begin(), blacklisted.end() };
}
} // namespace

PluginPickerList PluginPickerList::fromKnownList (const juce::KnownPluginList& known, bool instruments)
{
    const auto types = known.getTypes();
    // The temporary keys last until the call returns, and the result holds copies of the strings.
    return offeredOfKind (types, plugin_inventory::TypeKeys (types), blacklistOf (known), instruments);
}

std::shared_ptr<const PluginPickerLists> PluginPickerLists::fromKnownList (const juce::KnownPluginList& known, juce::uint64 version)
{
    // One copy of the types and the blacklist, and one identifier and order key of
    // each type, for both kinds and the table.
    const auto types = known.getTypes();
    const auto blacklisted = known.getBlacklistedFiles();
    // The set serves the lookup per type; the table takes the array itself, as it also makes rows
    // from entries that match no type.
    const std::unordered_set<juce::String> blacklist (blacklisted.begin(), blacklisted.end());
    const plugin_inventory::TypeKeys keys (types);
    auto lists = std::make_shared<PluginPickerLists>();
    lists->version = version;
    lists->instruments = std::make_shared<const PluginPickerList> (offeredOfKind (types, keys, blacklist, true));
    lists->effects = std::make_shared<const PluginPickerList> (offeredOfKind (types, keys, blacklist, false));
    lists->inventory = std::make_shared<const plugin_inventory::Table> (types, blacklisted, keys);
    return lists;
}
