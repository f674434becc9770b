#include "plugins/KnownPluginListBulk.h"

#include "project/ProjectXmlTree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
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
// each of its strings. So each type is placed by its unique id (its strings are read
// only to tell it from types of the same id), the tables hold places in one block each,
// each type is copied or moved once, into its place, and a list that is read shares its
// repeated texts (SharedTexts). Copies, a hash-table node per type and passes over the
// strings made the time grow by 6 to 10 for 4 times the types, as the touched memory
// outgrew the caches.
//
// What is left is the touch of the strings of the types compared and copied, one block
// each in the order the list was read: a wait for memory when the lists outgrow the
// caches (from about 4,000 types). The loops below ask for the slots, types and strings
// a few places ahead, so that they arrive while the types before them are worked on.
constexpr int fetchAhead = 8;

// The text block of a string, its reference count included, asked for ahead of its use.
void fetchString (const juce::String& s) noexcept
{
    const auto* text = s.getCharPointer().getAddress();
    // JUCE keeps the count and the size in the 16 bytes before the text.
    __builtin_prefetch (text - 16, 1);
    __builtin_prefetch (text, 1);
}

// The file of the type fetchAhead places after `index`, if there is one, asked for
// ahead of its hashing.
void fetchFileAhead (const juce::Array<juce::PluginDescription>& types, int index) noexcept
{
    if (index + fetchAhead < types.size())
        fetchString (types.getReference (index + fetchAhead).fileOrIdentifier);
}

// The strings a copy of a type writes the reference counts of.
void fetchStrings (const juce::PluginDescription& d) noexcept
{
    for (const auto* s : { &d.name, &d.descriptiveName, &d.pluginFormatName, &d.category, &d.manufacturerName,
                           &d.version, &d.fileOrIdentifier })
        fetchString (*s);
}

// The bytes of a string's UTF-8 text hashed in words of 8 (juce::String::hash decodes
// it character by character).
juce::uint64 textHash (const juce::String& s) noexcept
{
    const auto* text = s.getCharPointer().getAddress();
    const auto length = std::strlen (text);
    auto h = (juce::uint64) length * 0x9e3779b97f4a7c15ull;
    size_t i = 0;
    for (; i + 8 <= length; i += 8)
    {
        juce::uint64 word;
        std::memcpy (&word, text + i, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    juce::uint64 tail = 0;
    std::memcpy (&tail, text + i, length - i);
    return (h ^ tail) * 0xc4ceb3f99dd1ee2bull;
}

// `h` mixed so that the low bits, which choose a slot, depend on all of them.
size_t mixed (juce::uint64 h) noexcept
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb3f99dd1ee2bull;
    h ^= h >> 33;
    return (size_t) h;
}

// The hash of a type's file and unique id, which both of its keys below hold.
size_t typeHash (const juce::PluginDescription& d) noexcept
{
    return mixed (textHash (d.fileOrIdentifier) ^ ((juce::uint64) (juce::uint32) d.uniqueId * 0x9e3779b97f4a7c15ull));
}

// The hash of a type's unique id alone, which both of its keys below hold: it is read
// from the description, none of its strings, so a type that matches no other of its
// unique id is placed without a look at its text. Types that share a unique id are told
// apart by their strings; where too many share one (a list whose types carry no unique
// id), the work is done again with typeHash (see TypeTable::maxSameHash).
size_t idHash (const juce::PluginDescription& d) noexcept
{
    return mixed ((juce::uint64) (juce::uint32) d.uniqueId * 0x9e3779b97f4a7c15ull);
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

// Places of types (indices the caller gives meaning to) by a hash of theirs, at most
// `capacity` of them, in one block of 8 bytes a slot (open addressing, linear probing):
// a place goes in once, the first of equal types stays.
//
// With `boundSameHash`, a lookup that meets more than maxSameHash other types of its
// hash gives up (nothing is stored, and overflowed() is true from then on): the caller
// does its work again with a hash of the types' text. This keeps idHash's lookups short
// whatever the list holds.
class TypeTable
{
public:
    static constexpr int maxSameHash = 16;

    explicit TypeTable (size_t capacity, bool boundSameHash) : bounded (boundSameHash)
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
        int others = 0;
        for (size_t i = hash & mask;; i = (i + 1) & mask)
        {
            auto& slot = slots[i];
            if (slot.place == empty)
            {
                slot = { check, place };
                return std::nullopt;
            }
            if (slot.check == check)
            {
                if (same (typeAt (slot.place), type))
                    return slot.place;
                if (tooMany (others))
                    return std::nullopt;
            }
        }
    }

    bool overflowed() const noexcept { return overflow; }

    // The slot a lookup of `hash` starts at, asked for ahead of the lookup.
    void fetchSlot (size_t hash) const noexcept { __builtin_prefetch (&slots[hash & mask]); }

    // The place a lookup of `hash` is likely to compare with (that of its first slot when
    // it holds a type of the same check), or nullopt; the slot should have been fetched.
    std::optional<int> likelyPlace (size_t hash) const noexcept
    {
        const auto& slot = slots[hash & mask];
        if (slot.place == empty || slot.check != (juce::uint32) (hash >> 32))
            return std::nullopt;
        return slot.place;
    }

    template <typename TypeAt, typename Same>
    bool contains (const juce::PluginDescription& type, size_t hash, TypeAt&& typeAt, Same&& same) const
    {
        const auto check = (juce::uint32) (hash >> 32);
        int others = 0;
        for (size_t i = hash & mask;; i = (i + 1) & mask)
        {
            const auto& slot = slots[i];
            if (slot.place == empty)
                return false;
            if (slot.check == check)
            {
                if (same (typeAt (slot.place), type))
                    return true;
                if (tooMany (others))
                    return false;
            }
        }
    }

private:
    // Counts one more type of the same hash that is not the one looked for.
    bool tooMany (int& others) const noexcept
    {
        if (! bounded || ++others <= maxSameHash)
            return false;
        overflow = true;
        return true;
    }

    static constexpr int empty = std::numeric_limits<int>::min();

    struct Slot
    {
        juce::uint32 check = 0;
        int place = empty;
    };

    std::vector<Slot> slots;
    size_t mask = 0;
    bool bounded = false;
    mutable bool overflow = false;
};

// `existing` followed by added types, as repeated addType calls would leave them: a
// type that duplicates one in the list replaces the first it duplicates in place, a new
// type goes to the front. `Description` is const when the added types are copied, not
// const when they are moved; they must stay where they are until finish().
template <typename Description>
class Combination
{
public:
    Combination (juce::Array<juce::PluginDescription>& existingTypes, size_t addedCount, bool boundSameHash)
        : existing (existingTypes),
          duplicates ((size_t) existingTypes.size() + addedCount, boundSameHash),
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

    // No added type replaced another: each one went to the front.
    bool allNew() const noexcept { return (int) front.size() == added; }

    // The note of a type gave up (see TypeTable): the combination must not be finished.
    bool overflowed() const noexcept { return duplicates.overflowed(); }

    // The slot the note of a type of this hash starts at, asked for ahead of it.
    void fetchSlot (size_t hash) const noexcept { duplicates.fetchSlot (hash); }

    // The combined list; the types of `existing` are moved into it.
    juce::Array<juce::PluginDescription> finish()
    {
        juce::Array<juce::PluginDescription> result;
        result.ensureStorageAllocated ((int) front.size() + existing.size());
        for (auto it = front.rbegin(); it != front.rend(); ++it)
        {
            if (front.rend() - it > fetchAhead)
                fetchStrings (**(it + fetchAhead));
            result.add (take (**it));
        }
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

// The hashes a whole-list operation can place its types by: first ById, which reads no
// string, and ByText when ById gave up.
struct ById
{
    static size_t of (const juce::PluginDescription& d) noexcept { return idHash (d); }
    static constexpr bool bounded = true;
};

struct ByText
{
    static size_t of (const juce::PluginDescription& d) noexcept { return typeHash (d); }
    static constexpr bool bounded = false;
};

// Asks for what placing types[index + fetchAhead] reads: its file when it is hashed by its
// text, the slot of its hash in `table` otherwise.
template <typename Hash, typename Table>
void fetchAheadOf (const juce::Array<juce::PluginDescription>& types, int index, const Table& table) noexcept
{
    if (index + fetchAhead >= types.size())
        return;
    const auto& ahead = types.getReference (index + fetchAhead);
    if constexpr (Hash::bounded)
        table.fetchSlot (Hash::of (ahead));
    else
        fetchString (ahead.fileOrIdentifier);
}

// `existing` followed by `added` (see Combination), or nothing when the hash gave up.
template <typename Hash, typename Types>
std::optional<juce::Array<juce::PluginDescription>> combineBy (juce::Array<juce::PluginDescription>& existing, Types& added)
{
    Combination<std::remove_reference_t<decltype (*added.begin())>> combination (existing, (size_t) added.size(), Hash::bounded);
    for (int i = 0; i < existing.size() && ! combination.overflowed(); ++i)
    {
        fetchAheadOf<Hash> (existing, i, combination);
        combination.noteExisting (i, Hash::of (existing.getReference (i)));
    }
    for (int i = 0; i < added.size() && ! combination.overflowed(); ++i)
    {
        fetchAheadOf<Hash> (added, i, combination);
        combination.add (added.getReference (i), Hash::of (added.getReference (i)));
    }
    if (combination.overflowed())
        return std::nullopt;
    if constexpr (! std::is_const_v<std::remove_reference_t<decltype (*added.begin())>>)
    {
        // A list read whole without duplicates: its types in reverse order, without a
        // second array and without a look at their strings.
        if (existing.isEmpty() && combination.allNew())
        {
            std::reverse (added.begin(), added.end());
            return std::move (added);
        }
    }
    return combination.finish();
}

template <typename Types>
juce::Array<juce::PluginDescription> combine (juce::Array<juce::PluginDescription>& existing, Types& added)
{
    if (auto combined = combineBy<ById> (existing, added))
        return std::move (*combined);
    return std::move (*combineBy<ByText> (existing, added));
}

// The types of `offered` that `current` holds no type of the same identity of, added to
// it (see addNewTypes): the new list, or an empty optional when none is new or, with
// `gaveUp` set, when the hash gave up.
template <typename Hash>
std::optional<juce::Array<juce::PluginDescription>> mergeBy (juce::Array<juce::PluginDescription>& current,
                                                             const juce::Array<juce::PluginDescription>& offered,
                                                             bool& gaveUp)
{
    // One pass over each list: the hash of a type serves both of its keys.
    Combination<const juce::PluginDescription> combination (current, (size_t) offered.size(), Hash::bounded);
    TypeTable present ((size_t) current.size(), Hash::bounded);
    const auto knownAt = [&current] (int index) -> const juce::PluginDescription&
    { return current.getReference (index); };
    for (int i = 0; i < current.size(); ++i)
    {
        if constexpr (Hash::bounded)
        {
            if (i + fetchAhead < current.size())
            {
                const auto ahead = Hash::of (current.getReference (i + fetchAhead));
                combination.fetchSlot (ahead);
                present.fetchSlot (ahead);
            }
        }
        else
        {
            fetchFileAhead (current, i);
        }
        const auto& known = current.getReference (i);
        const auto hash = Hash::of (known);
        combination.noteExisting (i, hash);
        present.findOrInsert (known, hash, i, knownAt, sameIdentity);
        if (combination.overflowed() || present.overflowed())
        {
            gaveUp = true;
            return std::nullopt;
        }
    }

    std::vector<size_t> hashes ((size_t) offered.size());
    for (int i = 0; i < offered.size(); ++i)
    {
        if constexpr (! Hash::bounded)
            fetchFileAhead (offered, i);
        hashes[(size_t) i] = Hash::of (offered.getReference (i));
    }

    // An offered type that the list holds is compared with the known type, which lies
    // anywhere in the list and its strings anywhere in memory: the slot, the known type
    // and its strings are asked for in turn, 2, 1 and a half times fetchAhead ahead.
    const auto fetchForLookup = [&] (int i)
    {
        if (const int slotAt = i + 2 * fetchAhead; slotAt < offered.size())
        {
            present.fetchSlot (hashes[(size_t) slotAt]);
            if constexpr (Hash::bounded)
                combination.fetchSlot (hashes[(size_t) slotAt]);
        }
        if (const int typeAt = i + fetchAhead; typeAt < offered.size())
            if (const auto place = present.likelyPlace (hashes[(size_t) typeAt]))
                __builtin_prefetch (&current.getReference (*place));
        if (const int stringsAt = i + fetchAhead / 2; stringsAt < offered.size())
            if (const auto place = present.likelyPlace (hashes[(size_t) stringsAt]))
            {
                fetchString (current.getReference (*place).fileOrIdentifier);
                fetchString (current.getReference (*place).pluginFormatName);
                if constexpr (Hash::bounded)
                {
                    fetchString (offered.getReference (stringsAt).fileOrIdentifier);
                    fetchString (offered.getReference (stringsAt).pluginFormatName);
                }
            }
    };
    for (int i = 0; i < offered.size(); ++i)
    {
        fetchForLookup (i);
        const auto& type = offered.getReference (i);
        if (const auto hash = hashes[(size_t) i]; ! present.contains (type, hash, knownAt, sameIdentity))
            combination.add (type, hash);
        if (combination.overflowed() || present.overflowed())
        {
            gaveUp = true;
            return std::nullopt;
        }
    }

    if (combination.addedCount() == 0)
        return std::nullopt;
    return combination.finish();
}

// addNewTypes, with `offered` guarded by `offeredLock`, taken after the list's.
void mergeInto (juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& offered, const juce::CriticalSection& offeredLock)
{
    {
        const juce::ScopedLock lock (lockOf (list));
        const juce::ScopedLock offeredLocked (offeredLock);
        auto& current = typesOf (list);
        bool gaveUp = false;
        auto merged = mergeBy<ById> (current, offered, gaveUp);
        if (gaveUp)
            merged = mergeBy<ByText> (current, offered, gaveUp);
        if (! merged.has_value())
            return;
        current.swapWith (*merged);
    }
    list.sendChangeMessage();
}

// Equal texts of the types read into one list made to share one string: a list holds a
// few formats, categories, makers and versions many times over, each read as a string
// of its own. Shared, they are a few blocks that stay in the caches where a merge copies
// and compares types, instead of one block a type spread over the memory. The format
// names of JUCE's formats are shared by every list read, so that those of two lists
// compare equal at their address.
class SharedTexts
{
public:
    explicit SharedTexts (size_t expectedTypes) { texts.reserve (expectedTypes); }

    void share (juce::PluginDescription& d)
    {
        shareFormat (d.pluginFormatName);
        share (d.category);
        share (d.manufacturerName);
        share (d.version);
        if (d.descriptiveName == d.name)
            d.descriptiveName = d.name;
    }

    // The decoded text of an attribute (empty for none) as share leaves it: a text read
    // before is not made again.
    juce::String text (const ProjectXmlTree::Attribute* a)
    {
        if (a == nullptr)
            return {};
        if (! a->hasReference)
            if (const auto it = texts.find (rawText (*a)); it != texts.end())
                return it->second;
        auto text = ProjectXmlTree::decodedValue (*a);
        share (text);
        return text;
    }

    static juce::String format (const ProjectXmlTree::Attribute* a)
    {
        if (a == nullptr)
            return {};
        if (! a->hasReference)
            for (const auto& known : formats())
                if (rawText (*a) == std::string_view (known.toRawUTF8(), known.getNumBytesAsUTF8()))
                    return known;
        auto format = ProjectXmlTree::decodedValue (*a);
        shareFormat (format);
        return format;
    }

private:
    static std::string_view rawText (const ProjectXmlTree::Attribute& a) noexcept
    {
        return { a.value, (size_t) a.valueBytes };
    }

    static const std::array<juce::String, 5>& formats()
    {
        static const std::array<juce::String, 5> names { "VST3", "VST", "AudioUnit", "LADSPA", "LV2" };
        return names;
    }

    static void shareFormat (juce::String& format)
    {
        for (const auto& known : formats())
            if (format == known)
            {
                format = known;
                return;
            }
    }

    void share (juce::String& text)
    {
        // The key is the text of the string kept as its value.
        const auto [it, added] = texts.try_emplace (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()), text);
        if (! added)
            text = it->second;
    }

    std::unordered_map<std::string_view, juce::String> texts;
};

// A "PLUGIN" element of a known list's text read as juce::PluginDescription::loadFromXml
// reads JUCE's element of it: the first attribute of each name counts, a missing one
// reads as empty text (or as the default loadFromXml gives).
class EntryReader
{
public:
    juce::PluginDescription read (const ProjectXmlTree::Element& element, SharedTexts& shared)
    {
        ProjectXmlTree::readAttributes (element, attributes);
        found.fill (nullptr);
        for (const auto& a : attributes)
        {
            const std::string_view name (a.name, (size_t) a.nameBytes);
            for (size_t f = 0; f < fieldNames.size(); ++f)
                if (name == fieldNames[f])
                {
                    if (found[f] == nullptr)
                        found[f] = &a;
                    break;
                }
        }

        juce::PluginDescription d;
        d.name = valueOf (nameField);
        d.descriptiveName = found[descriptiveNameField] != nullptr ? valueOf (descriptiveNameField) : d.name;
        d.pluginFormatName = SharedTexts::format (found[formatField]);
        d.category = shared.text (found[categoryField]);
        d.manufacturerName = shared.text (found[manufacturerField]);
        d.version = shared.text (found[versionField]);
        d.fileOrIdentifier = valueOf (fileField);
        d.isInstrument = boolOf (isInstrumentField);
        d.lastFileModTime = juce::Time (hex<juce::uint64> (fileTimeField));
        d.lastInfoUpdateTime = juce::Time (hex<juce::uint64> (infoUpdateTimeField));
        d.numInputChannels = parsed (numInputsField, [] (juce::CharPointer_UTF8 p)
                                     { return p.getIntValue32(); });
        d.numOutputChannels = parsed (numOutputsField, [] (juce::CharPointer_UTF8 p)
                                      { return p.getIntValue32(); });
        d.hasSharedContainer = boolOf (isShellField);
        d.hasARAExtension = boolOf (hasARAExtensionField);
        d.deprecatedUid = hex<juce::uint32> (uidField);
        d.uniqueId = hex<juce::uint32> (uniqueIdField);
        if (d.descriptiveName == d.name)
            d.descriptiveName = d.name;
        return d;
    }

private:
    enum Field : size_t
    {
        nameField,
        descriptiveNameField,
        formatField,
        categoryField,
        manufacturerField,
        versionField,
        fileField,
        isInstrumentField,
        fileTimeField,
        infoUpdateTimeField,
        numInputsField,
        numOutputsField,
        isShellField,
        hasARAExtensionField,
        uidField,
        uniqueIdField,
        fieldCount
    };

    static constexpr std::array<std::string_view, fieldCount> fieldNames { "name", "descriptiveName", "format",
                                                                           "category", "manufacturer", "version",
                                                                           "file", "isInstrument", "fileTime",
                                                                           "infoUpdateTime", "numInputs", "numOutputs",
                                                                           "isShell", "hasARAExtension", "uid",
                                                                           "uniqueId" };

    juce::String valueOf (Field f) const
    {
        return found[f] != nullptr ? ProjectXmlTree::decodedValue (*found[f]) : juce::String();
    }

    // `parse` of the attribute's decoded text (of empty text when there is none); a
    // short plain value is parsed from a copy on the stack.
    template <typename Parse>
    std::invoke_result_t<Parse, juce::CharPointer_UTF8> parsed (Field f, Parse&& parse) const
    {
        const auto* a = found[f];
        if (a == nullptr)
            return parse (juce::CharPointer_UTF8 (""));
        if (char copy[64]; ! a->hasReference && a->valueBytes < (int) sizeof (copy))
        {
            std::memcpy (copy, a->value, (size_t) a->valueBytes);
            copy[a->valueBytes] = 0;
            return parse (juce::CharPointer_UTF8 (copy));
        }
        const auto text = ProjectXmlTree::decodedValue (*a);
        return parse (text.getCharPointer());
    }

    // As juce::String::getHexValue32 and getHexValue64.
    template <typename Unsigned, typename Signed = std::conditional_t<sizeof (Unsigned) == 8, juce::int64, juce::int32>>
    Signed hex (Field f) const
    {
        return parsed (f, [] (juce::CharPointer_UTF8 p)
                       { return (Signed) juce::CharacterFunctions::HexParser<Unsigned>::parse (p); });
    }

    // As juce::XmlElement::getBoolAttribute with false for a missing attribute.
    bool boolOf (Field f) const
    {
        return found[f] != nullptr && parsed (f, [] (juce::CharPointer_UTF8 p)
                                              {
                                                  const auto c = *p.findEndOfWhitespace();
                                                  return c == '1' || c == 't' || c == 'y' || c == 'T' || c == 'Y'; });
    }

    std::vector<ProjectXmlTree::Attribute> attributes;
    std::array<const ProjectXmlTree::Attribute*, fieldCount> found {};
};

// The types read, in the order of the list's text, and the blacklist, put into the list
// in one step as recreateFromXml leaves them.
corvane::known_plugin_list::ReadCounts install (juce::KnownPluginList& list,
                                                juce::Array<juce::PluginDescription>& read,
                                                juce::StringArray& blacklist,
                                                int unreadable)
{
    corvane::known_plugin_list::ReadCounts counts;
    counts.unreadable = unreadable;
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
    mergeInto (list, typesOf (source), lockOf (source));
}

ReadCounts recreateFromXml (juce::KnownPluginList& list, const juce::XmlElement& element)
{
    int unreadable = 0;
    juce::Array<juce::PluginDescription> read;
    juce::StringArray blacklist;

    if (element.hasTagName ("KNOWNPLUGINS"))
    {
        SharedTexts shared ((size_t) element.getNumChildElements());
        for (auto* child : element.getChildIterator())
        {
            juce::PluginDescription description;
            if (child->hasTagName ("BLACKLISTED"))
                blacklist.add (child->getStringAttribute ("id"));
            else if (description.loadFromXml (*child))
            {
                shared.share (description);
                read.add (std::move (description));
            }
            else
                ++unreadable;
        }
    }

    return install (list, read, blacklist, unreadable);
}

ReadCounts recreateFromTree (juce::KnownPluginList& list, const ProjectXmlTree& tree)
{
    int unreadable = 0;
    juce::Array<juce::PluginDescription> read;
    juce::StringArray blacklist;

    const auto& root = tree.element (0);
    if (tree.tagEqualsIgnoreCase (root, "KNOWNPLUGINS"))
    {
        std::vector<int> entries;
        std::vector<ProjectXmlTree::Attribute> attributes;
        for (int child = root.firstChild; child >= 0; child = tree.element (child).nextSibling)
        {
            const auto& element = tree.element (child);
            if (tree.tagEqualsIgnoreCase (element, "BLACKLISTED"))
            {
                ProjectXmlTree::readAttributes (element, attributes);
                const auto id = std::find_if (attributes.begin(), attributes.end(), [] (const auto& a)
                                              { return std::string_view (a.name, (size_t) a.nameBytes) == "id"; });
                blacklist.add (id != attributes.end() ? ProjectXmlTree::decodedValue (*id) : juce::String());
            }
            else if (tree.tagEqualsIgnoreCase (element, "PLUGIN"))
                entries.push_back (child);
            else
                ++unreadable;
        }

        // Read from the last: the list holds them in that order (see addTypes), and so
        // their strings are made in the order in which the list is walked.
        SharedTexts shared (entries.size());
        EntryReader reader;
        read.resize ((int) entries.size());
        for (auto i = entries.size(); i-- > 0;)
            read.getReference ((int) i) = reader.read (tree.element (entries[i]), shared);
    }

    return install (list, read, blacklist, unreadable);
}
} // namespace corvane::known_plugin_list
