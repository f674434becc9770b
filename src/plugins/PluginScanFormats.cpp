/*
 * Turns what a plug-in format reports into the short names and display names the scan shows, and
 * moves known-plug-in lists to and from text. The list functions hold no state of their own: they
 * work on the list passed in and leave the XML and bulk work to helpers, and loading parses the
 * text fully before it touches the list.
 */
#include "plugins/PluginScanFormats.h"

#include "plugins/KnownPluginListBulk.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "project/ProjectXmlTree.h"

namespace main_component_plugin_scan
{
juce::String getFormatShortName (juce::AudioPluginFormat& format)
{
    const auto name = format.getName().trim();

    // The order decides: "vst3" also contains "vst", so the longer test has to come before the
    // shorter one.
    if (name.containsIgnoreCase ("audio") || name.containsIgnoreCase ("unit"))
        return "AU";
    if (name.containsIgnoreCase ("vst3"))
        return "VST3";
    if (name.containsIgnoreCase ("vst"))
        return "VST";
    return name.toUpperCase();
}

juce::String getPluginDisplayNameForScan (juce::AudioPluginFormat& format,
                                          const juce::String& shortName,
                                          const juce::String& identifier)
{
    auto name = format.getNameOfPluginFromIdentifier (identifier).trim();

    if (name.isEmpty() || name == identifier || isPathLikeIdentifier (name) || name.startsWithIgnoreCase ("AudioUnit:"))
    {
        if (isPathLikeIdentifier (identifier))
        {
            const auto path = identifier.trim();
            // The +1 turns "not found" (-1) into 0. For "/a/b.c/Synth.vst3" the name starts at 7
            // and the dot is at 12, giving "Synth"; for "/a/b.c/Synth" the last dot, at 4, belongs
            // to a folder and is ignored.
            const auto lastSlash = path.lastIndexOfChar ('/') + 1;
            const auto lastDot = path.lastIndexOfChar ('.');
            name = (lastDot > lastSlash ? path.substring (lastSlash, lastDot) : path.substring (lastSlash)).trim();
        }
        else
        {
            name = {};
        }
    }

    if (name.isEmpty())
        name = identifier.trim();

    if (shortName.equalsIgnoreCase ("AU") && name.containsChar (':'))
        name = name.fromFirstOccurrenceOf (":", false, false).trim();

    return name;
}

juce::String getPluginTypeKey (const juce::PluginDescription& type)
{
    return type.pluginFormatName + "\n" + type.fileOrIdentifier + "\n" + juce::String (type.uniqueId);
}

void mergeKnownPluginLists (juce::KnownPluginList& destination, const juce::KnownPluginList& source)
{
    corvane::known_plugin_list::addNewTypes (destination, source);
}

juce::String knownPluginListText (const juce::KnownPluginList& list)
{
    const auto xml = list.createXml();
    return knownListXmlText (xml.get());
}

bool loadKnownPluginListText (juce::KnownPluginList& list, const juce::String& text)
{
    const auto tree = parseKnownListTree (text);
    if (tree == nullptr)
        return false;

    corvane::known_plugin_list::recreateFromTree (list, *tree);
    // scanAndAddFile refuses blacklisted files, so an entry left here would keep a plug-in from
    // being scanned.
    list.clearBlacklistedFiles();
    return true;
}
} // namespace main_component_plugin_scan
