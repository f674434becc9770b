// The whole-list operations on a known-plug-in list give what JUCE's own one-type-at-a-
// time functions give (the reference here), in the same order, duplicates and
// blacklist included.

#include "plugins/KnownPluginListBulk.h"
#include "plugins/PluginScanFormats.h"

#include <gtest/gtest.h>

namespace bulk = corvane::known_plugin_list;

namespace
{
juce::PluginDescription type (const juce::String& file, int uid, const juce::String& name, int deprecatedUid = 0)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = "VST3";
    d.manufacturerName = "Vostrel";
    d.fileOrIdentifier = file;
    d.uniqueId = uid;
    d.deprecatedUid = deprecatedUid == 0 ? uid : deprecatedUid;
    return d;
}

juce::String textOf (const juce::KnownPluginList& list)
{
    return list.createXml()->toString();
}
} // namespace

TEST (KnownPluginListBulk, ReadingAListGivesWhatJucesReaderGives)
{
    juce::XmlElement xml ("KNOWNPLUGINS");
    const juce::PluginDescription types[] {
        type ("/p/A.vst3", 1, "A"),
        type ("/p/B.vst3", 2, "B"),
        type ("/p/A.vst3", 1, "A again"),    // duplicate of the first: replaces it in place
        type ("/p/A.vst3", 3, "A other id"), // same file, another type
        type ("/p/C.vst3", 4, "C", 99),
        type ("/p/C.vst3", 4, "C old id", 98), // another old unique id: not a duplicate
    };
    for (const auto& t : types)
        xml.addChildElement (t.createXml().release());
    xml.createNewChildElement ("BLACKLISTED")->setAttribute ("id", "/p/Bad.vst3");
    xml.createNewChildElement ("BLACKLISTED")->setAttribute ("id", "/p/Bad.vst3");
    xml.createNewChildElement ("SOMETHING");
    xml.createNewChildElement ("PLUGIN"); // no attributes, yet a type to JUCE's reader

    juce::KnownPluginList reference;
    reference.recreateFromXml (xml);

    juce::KnownPluginList list;
    list.addType (type ("/p/Old.vst3", 7, "Old"));
    list.addToBlacklist ("/p/OldBad.vst3");
    const auto counts = bulk::recreateFromXml (list, xml);

    EXPECT_EQ (textOf (list), textOf (reference));
    EXPECT_EQ (list.getBlacklistedFiles(), reference.getBlacklistedFiles());
    EXPECT_EQ (counts.types, 6);
    EXPECT_EQ (counts.unreadable, 1);

    // Another element than a known list empties the list, as JUCE's does.
    bulk::recreateFromXml (list, juce::XmlElement ("OTHER"));
    EXPECT_EQ (list.getNumTypes(), 0);
    EXPECT_TRUE (list.getBlacklistedFiles().isEmpty());
}

TEST (KnownPluginListBulk, AddingAndMergingGiveWhatAddTypeGives)
{
    const juce::Array<juce::PluginDescription> existing { type ("/p/A.vst3", 1, "A"), type ("/p/B.vst3", 2, "B") };
    const juce::Array<juce::PluginDescription> added {
        type ("/p/C.vst3", 3, "C"), type ("/p/B.vst3", 2, "B new"), // replaces B in place
        type ("/p/D.vst3", 4, "D"), type ("/p/C.vst3", 3, "C new"), // replaces the C just added
    };

    juce::KnownPluginList reference, list;
    for (const auto& t : existing)
    {
        reference.addType (t);
        list.addType (t);
    }
    for (const auto& t : added)
        reference.addType (t);

    bulk::addTypes (list, added);
    EXPECT_EQ (textOf (list), textOf (reference));

    // The scan's merge: a type of the source is added unless the destination held one
    // of the same format, file and unique id before the call.
    juce::KnownPluginList destination, source, expected;
    for (const auto& t : existing)
    {
        destination.addType (t);
        expected.addType (t);
    }
    for (const auto& t : added)
        source.addType (t);
    for (const auto& t : source.getTypes())
        if (t.fileOrIdentifier != "/p/B.vst3")
            expected.addType (t);

    main_component_plugin_scan::mergeKnownPluginLists (destination, source);
    EXPECT_EQ (textOf (destination), textOf (expected));
}
