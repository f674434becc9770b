#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ProjectXmlTree;

// Whole-list operations on a juce::KnownPluginList in time linear in the list.
//
// JUCE's own reader (recreateFromXml) and every addType compare the new type with the
// whole list and insert it at the front, so reading a list of n types costs n^2 / 2
// comparisons and moves: 57 s for 16,000 types. These functions build the new order
// once, with a hash map of the duplicate keys, and hand it to the list in one step;
// the results (types, their order, the blacklist) are those JUCE's functions give.
//
// Any thread: the list is changed under its own lock, and its listeners are told once.
namespace corvane::known_plugin_list
{
struct ReadCounts
{
    // Plug-in entries read into the list (duplicates of one type count once).
    int types = 0;
    // Children that are neither a readable plug-in nor a blacklist entry.
    int unreadable = 0;
};

// As juce::KnownPluginList::recreateFromXml: the list is emptied (types and
// blacklist); when the element is "KNOWNPLUGINS", its "BLACKLISTED" entries are
// blacklisted and its plug-in entries added, a later duplicate of a type (same file,
// unique id and old unique id) replacing the earlier one in place.
ReadCounts recreateFromXml (juce::KnownPluginList& list, const juce::XmlElement& element);

// recreateFromXml of the tree's document element, read straight from its text: the
// same types, values and blacklist, without JUCE's element and attribute objects. The
// strings of the types are made in the list's order, one after the other, so that they
// lie together in memory as the list is walked. (Text between the entries, which JUCE's
// reader keeps as elements of its own, is not counted as unreadable.)
ReadCounts recreateFromTree (juce::KnownPluginList& list, const ProjectXmlTree& tree);

// As calling list.addType for each type in order: a type that duplicates one in the
// list (or one added before it) replaces that one in place, the others go to the front,
// the last added first.
void addTypes (juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& types);

// Adds every type of `source` for which `list`, as it was before the call, holds no
// type of the same format name, file or identifier and unique id (exact comparisons),
// as addTypes would add them. `source` is locked while it is read, after `list`.
void addNewTypes (juce::KnownPluginList& list, const juce::KnownPluginList& source);

// Replaces the list's types by `types` in this order, under the list's lock.
void replaceTypes (juce::KnownPluginList& list, juce::Array<juce::PluginDescription> types);

// Moves `source`'s types and blacklist into `list` in one step, whatever their number
// (no type is copied), and leaves `source` empty; `list`'s listeners are told once.
// `source` must be used by no other thread during the call (a list read on a thread
// that has finished); the blacklist is for the thread that owns `list`, as in JUCE.
void takeOver (juce::KnownPluginList& list, juce::KnownPluginList& source);
} // namespace corvane::known_plugin_list
