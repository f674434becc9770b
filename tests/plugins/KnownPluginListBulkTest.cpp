// The whole-list operations on a known-plug-in list give what JUCE's own one-type-at-a-
// time functions give (the reference here), in the same order, duplicates and
// blacklist included.

#include "plugins/KnownPluginListBulk.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "plugins/PluginScanFormats.h"
#include "project/ProjectXmlTree.h"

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

// A list's text read straight into the list (as the scan reads its exchange files)
// gives what JUCE's reader of the parsed element gives, for the writer's own entries and
// for entries written by hand: references, single quotes, a repeated attribute (the
// first counts), missing ones, numbers and flags that are not quite numbers and flags,
// a nested element, a comment, unknown elements and a text cut short.
TEST (KnownPluginListBulk, ReadingAListsTextGivesWhatJucesReaderGives)
{
    juce::XmlElement written ("KNOWNPLUGINS");
    for (const auto& t : { type ("/p/A.vst3", 1, "A"), type ("/p/B.vst3", 2, "B"), type ("/p/A.vst3", 1, "A again") })
        written.addChildElement (t.createXml().release());

    const juce::String byHand =
        "<KNOWNPLUGINS>\n"
        "  <plugin name=\"Tab&#9;and &amp; &quot;quoted&quot;\" format=\"VST3\" file=\"/p/E&#x0A;line.vst3\""
        " uniqueId=\"zz1f\" uid=\"0x10\" numInputs=\" 3x\" numOutputs=\"-2\" isInstrument=\" yes\" isShell=\"T\""
        " hasARAExtension=\"0\" fileTime=\"abc\" infoUpdateTime=\"\" category=\"Fx\" category=\"Second\""
        " manufacturer=\"M&lt;&gt;\" version='1.0'/>\n"
        "  <PLUGIN name=\"H\" descriptiveName=\"H\" format=\"VST\" file=\"/p/H.vst3\" uniqueId=\"8\" fileTime=\"18bcfe56800\">"
        "<EXTRA a=\"1\"/></PLUGIN>\n"
        "  <!-- a note -->\n"
        "  <PLUGIN file=\"/p/F.vst3\"/>\n"
        "  <BLACKLISTED id=\"/p/Bad&amp;.vst3\"/>\n"
        "  <BLACKLISTED/>\n"
        "  <OTHER name=\"X\"/>\n"
        "  <PLUGIN name=\"I\" descriptiveName=\"Longer I\" format=\"AudioUnit\" category=\"Fx\" file=\"/p/I.vst3\""
        " uniqueId=\"-5\" infoUpdateTime=\"ffffffffffffffff\" isInstrument=\"false\"/>\n"
        "</KNOWNPLUGINS>\n";

    struct Case
    {
        const char* what;
        juce::String text;
        int types, unreadable;
    };
    const Case cases[] {
        { "the writer's entries", written.toString(), 2, 0 },
        { "entries written by hand", byHand, 4, 1 },
        { "a text cut short in its last entry", byHand.upToLastOccurrenceOf ("<PLUGIN name=\"I\"", false, false), 3, 1 },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        const auto xml = main_component_plugin_scan::parseKnownListText (test.text);
        ASSERT_NE (xml, nullptr);
        juce::KnownPluginList reference;
        reference.recreateFromXml (*xml);

        const auto tree = main_component_plugin_scan::parseKnownListTree (test.text);
        ASSERT_NE (tree, nullptr);
        juce::KnownPluginList list;
        list.addType (type ("/p/Old.vst3", 7, "Old"));
        const auto counts = bulk::recreateFromTree (list, *tree);
        EXPECT_EQ (textOf (list), textOf (reference));
        EXPECT_EQ (list.getBlacklistedFiles(), reference.getBlacklistedFiles());
        EXPECT_EQ (counts.types, test.types);
        EXPECT_EQ (counts.unreadable, test.unreadable);

        // The scan's reading of a list's text drops the blacklist.
        juce::KnownPluginList loaded;
        ASSERT_TRUE (main_component_plugin_scan::loadKnownPluginListText (loaded, test.text));
        reference.clearBlacklistedFiles();
        EXPECT_EQ (textOf (loaded), textOf (reference));
    }

    // The blacklist as JUCE's reader gives it, by hand.
    juce::KnownPluginList list;
    bulk::recreateFromTree (list, *main_component_plugin_scan::parseKnownListTree (byHand));
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray ({ "/p/Bad&.vst3", "" }));
    EXPECT_EQ (list.getTypes()[3].name, "Tab\tand & \"quoted\"");
    EXPECT_EQ (list.getTypes()[3].fileOrIdentifier, "/p/E\nline.vst3");

    // Text that is no known list reads as nothing.
    for (const char* text : { "", "<OTHER/>", "garbage", "<KNOWNPLUGINS><PLUGIN name=\"a\" name2='x\"/>" })
        EXPECT_EQ (main_component_plugin_scan::parseKnownListTree (text), nullptr) << text;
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

namespace
{
juce::PluginDescription named (const juce::String& name, const juce::String& format, const juce::String& file, int uid, int deprecatedUid)
{
    auto d = type (file, uid, name, deprecatedUid);
    d.pluginFormatName = format;
    return d;
}

juce::StringArray namesOf (const juce::KnownPluginList& list)
{
    juce::StringArray names;
    for (const auto& t : list.getTypes())
        names.add (t.name);
    return names;
}
} // namespace

// The scan's merge against lists written out by hand: which source types count as
// present (format, file and unique id), which replace a type in place (file, unique id
// and old unique id), and where the new ones go.
TEST (KnownPluginListBulk, MergeGivesTheHandWrittenLists)
{
    const auto a = named ("A", "VST3", "/p/A.vst3", 1, 1);
    const auto b = named ("B", "VST3", "/p/B.vst3", 2, 2);
    const auto c = named ("C", "VST3", "/p/C.vst3", 3, 3);
    const auto d = named ("D", "VST3", "/p/D.vst3", 4, 4);

    struct Case
    {
        const char* what;
        juce::Array<juce::PluginDescription> destination, source;
        juce::StringArray expected;
    };
    const Case cases[] {
        { "new types go to the front, the last first", { a, b }, { c, d }, { "D", "C", "A", "B" } },
        { "a present type is not added", { a, b }, { named ("B again", "VST3", "/p/B.vst3", 2, 2), c }, { "C", "A", "B" } },
        { "present despite another old unique id", { a }, { named ("A old id", "VST3", "/p/A.vst3", 1, 9) }, { "A" } },
        { "another format is not present, yet replaces its duplicate in place",
          { a, b },
          { named ("B as VST", "VST", "/p/B.vst3", 2, 2) },
          { "A", "B as VST" } },
        { "another unique id in the same file is a new type", { a }, { named ("A other", "VST3", "/p/A.vst3", 7, 7) }, { "A other", "A" } },
        { "a later duplicate in the source replaces the earlier one",
          { a },
          { c, d, named ("C again", "VST3", "/p/C.vst3", 3, 3) },
          { "D", "C again", "A" } },
        { "only the first of two duplicates in the list is replaced",
          { a, named ("A twin", "VST3", "/p/A.vst3", 1, 1), b },
          { named ("A as VST", "VST", "/p/A.vst3", 1, 1) },
          { "A as VST", "A twin", "B" } },
        { "an empty source changes nothing", { a, b }, {}, { "A", "B" } },
        { "into an empty list", {}, { a, b, c }, { "C", "B", "A" } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        juce::KnownPluginList destination, source;
        bulk::replaceTypes (destination, test.destination);
        bulk::replaceTypes (source, test.source);

        main_component_plugin_scan::mergeKnownPluginLists (destination, source);
        EXPECT_EQ (namesOf (destination), test.expected);
        EXPECT_EQ (source.getNumTypes(), test.source.size());
    }
}

// Types are placed by their unique id first and told apart by their strings: many types
// of one unique id (a list written without ids, a shell plug-in) still give what JUCE's
// functions give, with few of them and with more than the lookup takes by id alone.
TEST (KnownPluginListBulk, TypesSharingAUniqueIdAreToldApart)
{
    struct Case
    {
        const char* what;
        int count;
    };
    const Case cases[] { { "a few types of one unique id", 6 }, { "many types of one unique id", 60 } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        // Type i lies in file i % (count / 2): the second half duplicates the first, but
        // every third of them is of another format (and so not present in the merge).
        juce::Array<juce::PluginDescription> types;
        for (int i = 0; i < test.count; ++i)
            types.add (named ("T" + juce::String (i), i >= test.count / 2 && i % 3 == 0 ? "VST" : "VST3",
                              "/p/T" + juce::String (i % (test.count / 2)) + ".vst3", 0, 0));

        juce::XmlElement xml ("KNOWNPLUGINS");
        for (const auto& t : types)
            xml.addChildElement (t.createXml().release());
        juce::KnownPluginList reference, list;
        reference.recreateFromXml (xml);
        bulk::recreateFromXml (list, xml);
        EXPECT_EQ (textOf (list), textOf (reference));

        juce::KnownPluginList referenceAdded, added;
        for (const auto& t : types)
            referenceAdded.addType (t);
        bulk::addTypes (added, types);
        EXPECT_EQ (textOf (added), textOf (referenceAdded));

        // The merge of the second half into the first: only the other format's types are
        // new, and each replaces its namesake of the first half in place.
        juce::Array<juce::PluginDescription> firstHalf, secondHalf;
        firstHalf.addArray (types, 0, test.count / 2);
        secondHalf.addArray (types, test.count / 2);
        juce::KnownPluginList destination, source, expected;
        bulk::replaceTypes (destination, firstHalf);
        bulk::replaceTypes (source, secondHalf);
        bulk::replaceTypes (expected, firstHalf);
        for (const auto& t : secondHalf)
            if (t.pluginFormatName == "VST")
                expected.addType (t);
        main_component_plugin_scan::mergeKnownPluginLists (destination, source);
        EXPECT_EQ (textOf (destination), textOf (expected));
        EXPECT_EQ (destination.getNumTypes(), test.count / 2);
    }
}
