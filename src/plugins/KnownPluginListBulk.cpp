#include "plugins/KnownPluginListBulk.h"

#include <limits>
#include <optional>
#include <type_traits>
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

const juce::Array<juce::PluginDescription>& typesOf (const juce::KnownPluginList& list)
{
    return list.*memberPointer (TypesTag {});
}

const juce::CriticalSection& lockOf (const juce::KnownPluginList& list)
{
    return list.*memberPointer (LockTag {});
}

// A merge of lists of tens of thousands of types spends its time in memory, not in
// comparisons: each string of a description is a block of its own, spread over the heap
// the list was read into, and a copy of a description writes to the reference count of
// each of its strings. So each type is hashed once (its file's text is read once), the
// tables hold pointers in one block each, and each type is copied or moved once, into
// its place. Copies, a hash-table node per type and a second pass over the strings made
// the time grow by 10 for 4 times the types, as the touched memory outgrew the caches.

// The hash of a type's file and unique id, which both of its keys below hold.
size_t typeHash (const juce::PluginDescription& d) noexcept
{
    auto h = (juce::uint64) d.fileOrIdentifier.hash() ^ ((juce::uint64) (juce::uint32) d.uniqueId * 0x9e3779b97f4a7c15ull);
    // Mixed so that the low bits, which choose a slot, depend on all of them.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb3f99dd1ee2bull;
    h ^= h >> 33;
    return (size_t) h;
}

// What juce::PluginDescription::isDuplicateOf compares: file, unique id and old unique
// id. A type duplicating one in the list replaces it.
bool sameDuplicateKey (const juce::PluginDescription& a, const juce::PluginDescription& b) noexcept
{
    return a.uniqueId == b.uniqueId && a.deprecatedUid == b.deprecatedUid && a.fileOrIdentifier == b.fileOrIdentifier;
}

// The identity of a type in the scan's merge: format name, file and unique id.
bool sameIdentity (const juce::PluginDescription& a, const juce::PluginDescription& b) noexcept
{
    return a.uniqueId == b.uniqueId && a.fileOrIdentifier == b.fileOrIdentifier && a.pluginFormatName == b.pluginFormatName;
}

// Places of types (indices the caller gives meaning to) by typeHash, at most `capacity`
// of them, in one block of 8 bytes a slot (open addressing, linear probing): a place
// goes in once, the first of equal types stays.
class TypeTable
{
public:
    explicit TypeTable (size_t capacity)
    {
        size_t size = 16;
        while (size < capacity * 2)
            size *= 2;
        slots.resize (size);
        mask = size - 1;
    }

    // The place of the first stored type equal to `type` under `same`, where `typeAt`
    // gives the type at a place; or, when there is none, `place` stored and nullopt.
    template <typename TypeAt, typename Same>
    std::optional<int> findOrInsert (const juce::PluginDescription& type, size_t hash, int place, TypeAt&& typeAt, Same&& same)
    {
        const auto check = (juce::uint32) (hash >> 32);
        for (size_t i = hash & mask;; i = (i + 1) & mask)
        {
            auto& slot = slots[i];
            if (slot.place == empty)
            {
                slot = { check, place };
                return std::nullopt;
            }
            if (slot.check == check && same (typeAt (slot.place), type))
                return slot.place;
        }
    }

    template <typename TypeAt, typename Same>
    bool contains (const juce::PluginDescription& type, size_t hash, TypeAt&& typeAt, Same&& same) const
    {
        const auto check = (juce::uint32) (hash >> 32);
        for (size_t i = hash & mask;; i = (i + 1) & mask)
        {
            const auto& slot = slots[i];
            if (slot.place == empty)
                return false;
            if (slot.check == check && same (typeAt (slot.place), type))
                return true;
        }
    }

private:
    static constexpr int empty = std::numeric_limits<int>::min();

    struct Slot
    {
        juce::uint32 check = 0;
        int place = empty;
    };

    std::vector<Slot> slots;
    size_t mask = 0;
};

// `existing` followed by added types, as repeated addType calls would leave them: a
// type that duplicates one in the list replaces the first it duplicates in place, a new
// type goes to the front. `Description` is const when the added types are copied, not
// const when they are moved; they must stay where they are until finish().
template <typename Description>
class Combination
{
public:
    Combination (juce::Array<juce::PluginDescription>& existingTypes, size_t addedCount)
        : existing (existingTypes),
          duplicates ((size_t) existingTypes.size() + addedCount),
          replacement ((size_t) existingTypes.size(), nullptr)
    {
        front.reserve (addedCount);
    }

    // Called for each type of `existing`, in order, with its hash.
    void noteExisting (int index, size_t hash)
    {
        duplicates.findOrInsert (existing.getReference (index), hash, index, typeAt(), sameDuplicateKey);
    }

    void add (Description& type, size_t hash)
    {
        const auto place = duplicates.findOrInsert (type, hash, -1 - (int) front.size(), typeAt(), sameDuplicateKey);
        if (! place.has_value())
            front.push_back (&type);
        else if (*place >= 0)
            replacement[(size_t) *place] = &type;
        else
            front[(size_t) (-1 - *place)] = &type;
        ++added;
    }

    int addedCount() const noexcept { return added; }

    // The combined list; the types of `existing` are moved into it.
    juce::Array<juce::PluginDescription> finish()
    {
        juce::Array<juce::PluginDescription> result;
        result.ensureStorageAllocated ((int) front.size() + existing.size());
        for (auto it = front.rbegin(); it != front.rend(); ++it)
            result.add (take (**it));
        for (int i = 0; i < existing.size(); ++i)
        {
            if (auto* replacing = replacement[(size_t) i])
                result.add (take (*replacing));
            else
                result.add (std::move (existing.getReference (i)));
        }
        return result;
    }

private:
    // Where a key lives: place >= 0 in `existing`, place < 0 at -1 - place in `front`.
    auto typeAt() const
    {
        return [this] (int place) -> const juce::PluginDescription&
        { return place >= 0 ? existing.getReference (place) : *front[(size_t) (-1 - place)]; };
    }

    static decltype (auto) take (Description& type)
    {
        if constexpr (std::is_const_v<Description>)
            return type;
        else
            return std::move (type);
    }

    juce::Array<juce::PluginDescription>& existing;
    TypeTable duplicates;
    // Each place holds the last type added to it, if any.
    std::vector<Description*> replacement;
    std::vector<Description*> front;
    int added = 0;
};

// `existing` followed by `added` (see Combination).
template <typename Types>
juce::Array<juce::PluginDescription> combine (juce::Array<juce::PluginDescription>& existing, Types& added)
{
    Combination<std::remove_reference_t<decltype (*added.begin())>> combination (existing, (size_t) added.size());
    for (int i = 0; i < existing.size(); ++i)
        combination.noteExisting (i, typeHash (existing.getReference (i)));
    for (auto& type : added)
        combination.add (type, typeHash (type));
    return combination.finish();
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

void addNewTypes (juce::KnownPluginList& list, const juce::KnownPluginList& source)
{
    {
        const juce::ScopedLock lock (lockOf (list));
        const juce::ScopedLock sourceLock (lockOf (source));
        auto& current = typesOf (list);
        const auto& offered = typesOf (source);

        // One pass over each list: the hash of a type serves both of its keys.
        Combination<const juce::PluginDescription> combination (current, (size_t) offered.size());
        TypeTable present ((size_t) current.size());
        const auto knownAt = [&current] (int index) -> const juce::PluginDescription&
        { return current.getReference (index); };
        for (int i = 0; i < current.size(); ++i)
        {
            const auto& known = current.getReference (i);
            const auto hash = typeHash (known);
            combination.noteExisting (i, hash);
            present.findOrInsert (known, hash, i, knownAt, sameIdentity);
        }

        for (const auto& type : offered)
            if (const auto hash = typeHash (type); ! present.contains (type, hash, knownAt, sameIdentity))
                combination.add (type, hash);

        if (combination.addedCount() == 0)
            return;

        auto combined = combination.finish();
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

    juce::Array<juce::PluginDescription> none;
    auto types = combine (none, read);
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
