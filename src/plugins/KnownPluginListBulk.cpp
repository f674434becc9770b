#include "plugins/KnownPluginListBulk.h"

#include <unordered_map>
#include <vector>

// JUCE 7's KnownPluginList offers no way to hand it a whole list but one addType per
// type (see the header). The members used below are reached through the rule that
// access is not checked for the arguments of an explicit template instantiation
// ([temp.spec.general]); they are the list's types, its blacklist and the lock that
// guards the types, used exactly as the list's own functions use them. Checked against
// JUCE 7's declaration: a JUCE update must look at this file again.
static_assert (JUCE_MAJOR_VERSION == 7, "KnownPluginListBulk reaches KnownPluginList's members of JUCE 7");

namespace
{
template <typename Tag, typename Tag::Type member>
struct MemberOf
{
    friend typename Tag::Type memberPointer (Tag) { return member; }
};

struct TypesTag
{
    using Type = juce::Array<juce::PluginDescription> juce::KnownPluginList::*;
    friend Type memberPointer (TypesTag);
};

struct BlacklistTag
{
    using Type = juce::StringArray juce::KnownPluginList::*;
    friend Type memberPointer (BlacklistTag);
};

struct LockTag
{
    using Type = juce::CriticalSection juce::KnownPluginList::*;
    friend Type memberPointer (LockTag);
};

template struct MemberOf<TypesTag, &juce::KnownPluginList::types>;
template struct MemberOf<BlacklistTag, &juce::KnownPluginList::blacklist>;
template struct MemberOf<LockTag, &juce::KnownPluginList::typesArrayLock>;

juce::Array<juce::PluginDescription>& typesOf (juce::KnownPluginList& list)
{
    return list.*memberPointer (TypesTag {});
}

juce::StringArray& blacklistOf (juce::KnownPluginList& list)
{
    return list.*memberPointer (BlacklistTag {});
}

juce::CriticalSection& lockOf (juce::KnownPluginList& list)
{
    return list.*memberPointer (LockTag {});
}

// What juce::PluginDescription::isDuplicateOf compares.
struct DuplicateKey
{
    juce::String file;
    int deprecatedUid = 0;
    int uniqueId = 0;

    explicit DuplicateKey (const juce::PluginDescription& d)
        : file (d.fileOrIdentifier), deprecatedUid (d.deprecatedUid), uniqueId (d.uniqueId)
    {
    }

    bool operator== (const DuplicateKey& other) const noexcept
    {
        return deprecatedUid == other.deprecatedUid && uniqueId == other.uniqueId && file == other.file;
    }
};

struct DuplicateKeyHash
{
    size_t operator() (const DuplicateKey& key) const noexcept
    {
        auto h = std::hash<juce::String>() (key.file);
        h ^= std::hash<int>() (key.uniqueId) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h ^= std::hash<int>() (key.deprecatedUid) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }
};

// `existing` followed by `added` as repeated addType calls would leave them: a
// duplicate replaces the first type it duplicates in place, a new type goes to the front.
juce::Array<juce::PluginDescription> combine (const juce::Array<juce::PluginDescription>& existing,
                                              const juce::Array<juce::PluginDescription>& added)
{
    // Where a key lives: index >= 0 in `existing`, index < 0 at -1 - index in `front`.
    std::unordered_map<DuplicateKey, int, DuplicateKeyHash> where;
    where.reserve ((size_t) (existing.size() + added.size()));
    for (int i = 0; i < existing.size(); ++i)
        where.emplace (DuplicateKey (existing.getReference (i)), i);

    auto kept = existing;
    std::vector<juce::PluginDescription> front;

    for (const auto& type : added)
    {
        const auto [place, inserted] = where.emplace (DuplicateKey (type), -1 - (int) front.size());
        if (inserted)
            front.push_back (type);
        else if (place->second >= 0)
            kept.getReference (place->second) = type;
        else
            front[(size_t) (-1 - place->second)] = type;
    }

    juce::Array<juce::PluginDescription> result;
    result.ensureStorageAllocated ((int) front.size() + kept.size());
    for (auto it = front.rbegin(); it != front.rend(); ++it)
        result.add (std::move (*it));
    result.addArray (kept);
    return result;
}
} // namespace

namespace corvane::known_plugin_list
{
void replaceTypes (juce::KnownPluginList& list, juce::Array<juce::PluginDescription> types)
{
    {
        const juce::ScopedLock lock (lockOf (list));
        typesOf (list).swapWith (types);
    }
    list.sendChangeMessage();
}

void takeOver (juce::KnownPluginList& list, juce::KnownPluginList& source)
{
    juce::Array<juce::PluginDescription> types;
    {
        const juce::ScopedLock sourceLock (lockOf (source));
        typesOf (source).swapWith (types);
    }
    {
        const juce::ScopedLock lock (lockOf (list));
        typesOf (list).swapWith (types);
    }
    juce::StringArray blacklist;
    blacklistOf (source).swapWith (blacklist);
    blacklistOf (list).swapWith (blacklist);
    list.sendChangeMessage();
    // `types` and `blacklist` now hold what `list` held before, released here.
}

void addTypes (juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& types)
{
    if (types.isEmpty())
        return;

    {
        const juce::ScopedLock lock (lockOf (list));
        auto& current = typesOf (list);
        auto combined = combine (current, types);
        current.swapWith (combined);
    }
    list.sendChangeMessage();
}

ReadCounts recreateFromXml (juce::KnownPluginList& list, const juce::XmlElement& element)
{
    ReadCounts counts;
    juce::Array<juce::PluginDescription> read;
    juce::StringArray blacklist;

    if (element.hasTagName ("KNOWNPLUGINS"))
    {
        for (auto* child : element.getChildIterator())
        {
            juce::PluginDescription description;
            if (child->hasTagName ("BLACKLISTED"))
                blacklist.add (child->getStringAttribute ("id"));
            else if (description.loadFromXml (*child))
                read.add (std::move (description));
            else
                ++counts.unreadable;
        }
    }

    auto types = combine ({}, read);
    counts.types = types.size();

    {
        const juce::ScopedLock lock (lockOf (list));
        typesOf (list).swapWith (types);
    }
    // The blacklist is not guarded by the lock in JUCE either: its functions are for
    // the thread that owns the list.
    blacklistOf (list).swapWith (blacklist);
    list.sendChangeMessage();
    return counts;
}
} // namespace corvane::known_plugin_list
