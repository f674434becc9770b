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
PluginPickerList offeredOfKind (const juce::Array<juce::PluginDescription>& types, const std::unordered_set<juce::String>& blacklist,
                                bool instruments)
{
    // Sorted by name ignoring case: each name is upper-cased once (as a case-blind
    // comparison does at every step) and the UTF-8 bytes of those keys, whose order is
    // that of their characters, are compared.
    struct Offered
    {
        std::string key;
        int index;
    };
    std::vector<Offered> offered;
    offered.reserve ((size_t) types.size());
    for (int i = 0; i < types.size(); ++i)
    {
        const auto& type = types.getReference (i);
        if (type.isInstrument == instruments && blacklist.count (type.fileOrIdentifier) == 0)
            offered.push_back ({ type.name.toUpperCase().toStdString(), i });
    }
    std::stable_sort (offered.begin(), offered.end(), [] (const Offered& a, const Offered& b)
                      { return a.key < b.key; });

    juce::StringArray names, ids, vendors;
    const int size = (int) offered.size() + 1;
    names.ensureStorageAllocated (size);
    ids.ensureStorageAllocated (size);
    vendors.ensureStorageAllocated (size);
    names.add ("None");
    ids.add ({});
    vendors.add ({});
    for (const auto& entry : offered)
    {
        const auto& type = types.getReference (entry.index);
        names.add (buildPluginDisplayName (type));
        ids.add (type.createIdentifierString());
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
    return offeredOfKind (known.getTypes(), blacklistOf (known), instruments);
}

std::shared_ptr<const PluginPickerLists> PluginPickerLists::fromKnownList (const juce::KnownPluginList& known, juce::uint64 version)
{
    // One copy of the types for both kinds.
    const auto types = known.getTypes();
    const auto blacklist = blacklistOf (known);
    auto lists = std::make_shared<PluginPickerLists>();
    lists->version = version;
    lists->instruments = std::make_shared<const PluginPickerList> (offeredOfKind (types, blacklist, true));
    lists->effects = std::make_shared<const PluginPickerList> (offeredOfKind (types, blacklist, false));
    return lists;
}
