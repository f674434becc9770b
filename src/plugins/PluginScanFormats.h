#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The parts of the plug-in scan that ask a plug-in format or a known-plug-in list:
// the names written into candidate lines and progress texts, and the merge of the
// lists the scan workers find. Headless; any thread (a list locks itself).
namespace main_component_plugin_scan
{
// The format's name, trimmed: "AU" when it contains "audio" or "unit", else "VST3"
// when it contains "vst3", else "VST" when it contains "vst" (all ignoring case), else
// the name in upper case. The VST3 format gives "VST3".
juce::String getFormatShortName (juce::AudioPluginFormat& format);

// The name shown while a candidate is scanned: the format's name for the identifier,
// unless that is empty, the identifier itself, path-like or an "AudioUnit:" name, in
// which case a path-like identifier gives its file name without extension; failing
// all that, the identifier trimmed. For "AU" only the part after the first ":".
juce::String getPluginDisplayNameForScan (juce::AudioPluginFormat& format,
                                          const juce::String& shortName,
                                          const juce::String& identifier);

// The identity of a type in a merge: format name, file or identifier and unique id.
juce::String getPluginTypeKey (const juce::PluginDescription& type);

// Adds to `destination` every type of `source` for which `destination`, as it was
// before the call, holds no type with the same format name, file or identifier and
// unique id (exact comparisons). Nothing is removed; a type that JUCE's list takes for
// a duplicate (same file and unique ids) replaces it, as addType does. Linear in the
// sizes of both lists.
void mergeKnownPluginLists (juce::KnownPluginList& destination, const juce::KnownPluginList& source);

// The list's XML as a known-list file holds it ("<KNOWNPLUGINS/>" when it yields none).
juce::String knownPluginListText (const juce::KnownPluginList& list);

// Rebuilds the list from a known-list file's text (read as far as it is whole) and
// clears its blacklist, in time linear in the text. False, with the list unchanged,
// when the text holds no list.
bool loadKnownPluginListText (juce::KnownPluginList& list, const juce::String& text);
} // namespace main_component_plugin_scan
