// The Plugins page's table of the known plug-ins and the page's view of it: the rows a
// list makes (blacklist-only rows among them), their order, the selected instrument's
// row, the filter and the summary's counts.

#include "plugins/PluginInventoryRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace inventory = plugin_inventory;

// Builds a description from the name and file alone. The unique id is the name's hash, so the same
// name and file give the same identifier string each time, which idOf relies on. The vendor text
// repeats the name, so a filter such as "of h" can pick out a single plug-in.
juce::PluginDescription makeType (const juce::String& name, const juce::String& file, bool instrument = true)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = "VST3";
    d.manufacturerName = "Maker of " + name;
    d.category = "Synth";
    d.fileOrIdentifier = file;
    d.uniqueId = name.hashCode();
    d.isInstrument = instrument;
    return d;
}

// The identifier of a type that a test added at "/p/<name>.vst3". It must use the same path
// pattern as the lists below, because the file is part of the identifier. A name that was not
// added, such as "Z", gives an identifier that matches no row.
juce::String idOf (const juce::String& name)
{
    return makeType (name, "/p/" + name + ".vst3").createIdentifierString();
}

// The names of the rows a view shows, in order, each with its status after a colon
// unless it is "Inactive".
juce::StringArray shownOf (const inventory::View& view)
{
    juce::StringArray shown;
    for (int row = 0; row < view.size(); ++row)
    {
        const auto status = view.statusText (row);
        // With F selected this gives "F:Active" for its row and plain "B" for an inactive one, so
        // an expected list states order and status together.
        shown.add (view.getRow (row)->name + (status == "Inactive" ? juce::String() : ":" + status));
    }
    return shown;
}

// Pins how a name and a format are read out of raw blacklist text, with no plug-in description to
// help.
TEST (PluginInventoryRows, BlacklistEntriesAreNamedAndGivenAFormat)
{
    struct Case
    {
        const char* entry;
        const char* name;
        const char* format;
    };

    // The name is the part after the last separator: "AudioUnit:a:b" gives "b". When nothing
    // follows the colon, the trimmed entry itself is the name. The AudioUnit prefix and the .vst3
    // ending count in either case. "../rel/Gain.vst3/" still gives "Gain" but no format, while
    // "Baz.component" keeps its ending in the name and is AU.
    const Case cases[] = {
        { "AudioUnit:Foo", "Foo", "AU" },
        { "AudioUnit:a:b", "b", "AU" },
        { "audiounit:Synths/x: ", "audiounit:Synths/x:", "AU" },
        { "   ", "Unknown plugin", "" },
        { "/Library/Audio/Plug-Ins/VST3/Bar.vst3", "Bar", "VST3" },
        { "~/.vst3/Tone.VST3", "Tone", "VST3" },
        { "../rel/Gain.vst3/", "Gain", "" },
        { "Baz.component", "Baz.component", "AU" },
        { "/", "/", "" },
        { "something else", "something else", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        EXPECT_EQ (inventory::blacklistEntryName (c.entry), c.name);
        EXPECT_EQ (inventory::blacklistEntryFormat (c.entry), c.format);
    }
}

// Rows come in two groups, those not blacklisted and then the blacklisted ones, each sorted by
// name ignoring case. That is why "Aa" stands after "Zither".
TEST (PluginInventoryRows, TheTableHoldsEveryTypeAndTheBlacklistEntriesOfNoTypeByName)
{
    juce::KnownPluginList list;
    const auto active = makeType ("Zither", "/p/Zither.vst3");
    for (const auto& type : { makeType ("tone", "/p/Tone.vst3"), makeType ("Bass", "/p/Bass.vst3", false), active,
                              makeType ("Alpha", "/p/Alpha.vst3") })
        list.addType (type);
    list.addToBlacklist ("/p/Alpha.vst3"); // a known type: no second row
    list.addToBlacklist ("/p/alpha.vst3"); // differs in case only: a row of its own
    list.addToBlacklist ("AudioUnit:Aa");

    const auto table = inventory::Table::fromKnownList (list);
    // Four types and three blacklist entries make six rows, because "/p/Alpha.vst3" is both. This
    // has to be an ASSERT, as the fixed positions read below need six names.
    ASSERT_EQ (table->size(), 6);
    // The three are the known Alpha, the lower-case alpha and Aa. A known type counts here as well
    // as the entries that have only a blacklist line.
    EXPECT_EQ (table->getNumBlacklisted(), 3);

    juce::StringArray names;
    for (int i = 0; i < table->size(); ++i)
        names.add ((*table)[i].name);
    // The two blacklisted alphas compare equal ignoring case: their order is not defined.
    EXPECT_EQ (juce::StringArray (names.begin(), 4), (juce::StringArray { "Bass", "tone", "Zither", "Aa" }));
    // One of the two is the known type's own name, the other is taken from the file name of
    // "/p/alpha.vst3".
    EXPECT_TRUE (names[4].equalsIgnoreCase ("alpha") && names[5].equalsIgnoreCase ("alpha")) << names.joinIntoString (", ");

    for (int i = 0; i < table->size(); ++i)
    {
        const auto& row = (*table)[i];
        SCOPED_TRACE (row.fileOrIdentifier);
        // Rows 0 to 2 are Bass, tone and Zither; the blacklisted group starts at 3.
        EXPECT_EQ (row.blacklisted, i >= 3);
        if (row.fileOrIdentifier == "/p/Zither.vst3")
        {
            EXPECT_EQ (row.identifier, active.createIdentifierString());
            EXPECT_EQ (row.vendor, "Maker of Zither");
            EXPECT_EQ (row.category, "Synth");
            EXPECT_EQ (row.format, "VST3");
            EXPECT_TRUE (row.known);
        }
        // A row made from a blacklist entry alone has no description behind it, so its identifier
        // is empty and its format is worked out from the entry's text.
        if (row.fileOrIdentifier == "/p/alpha.vst3" || row.fileOrIdentifier == "AudioUnit:Aa")
        {
            EXPECT_FALSE (row.known);
            EXPECT_TRUE (row.identifier.isEmpty());
            EXPECT_EQ (row.format, row.fileOrIdentifier == "AudioUnit:Aa" ? "AU" : "VST3");
        }
    }
}

// Five known types B, D, F, H, K not on the blacklist, and E and Q on it; the selected
// instrument's row comes first unless it is blacklisted, the others keep their order.
TEST (PluginInventoryRows, TheSelectedInstrumentsRowComesFirstUnlessBlacklisted)
{
    juce::KnownPluginList list;
    // Added out of order, so the expected order can only come from the table's sorting.
    for (const auto* name : { "K", "D", "Q", "B", "H", "E", "F" })
        list.addType (makeType (name, juce::String ("/p/") + name + ".vst3"));
    // E and Q are known types too, so their rows keep an identifier and can be the selected
    // instrument while blacklisted.
    list.addToBlacklist ("/p/E.vst3");
    list.addToBlacklist ("/p/Q.vst3");
    const auto table = inventory::Table::fromKnownList (list);

    struct Case
    {
        const char* label;
        juce::String selected;
        const char* filter;
        juce::StringArray shown;
        const char* summary;
    };
    const juce::StringArray blacklisted { "E:Blacklisted", "Q:Blacklisted" };
    // "Showing" is the view's rows over the table's. "Active" counts the table's rows with the
    // selected identifier, whatever the filter hides: with F selected and "of h" typed, only H is
    // shown but Active stays 1. A selected row that is blacklisted counts as active too, yet its
    // status reads "Blacklisted" and it is not moved to the front.
    const Case cases[] = {
        { "nothing selected", {}, "", { "B", "D", "F", "H", "K", "E:Blacklisted", "Q:Blacklisted" }, "Showing: 7 / 7    Active: 0    Blacklisted: 2" },
        { "the first", idOf ("B"), "", { "B:Active", "D", "F", "H", "K", "E:Blacklisted", "Q:Blacklisted" }, "Showing: 7 / 7    Active: 1    Blacklisted: 2" },
        { "one inside", idOf ("F"), "", { "F:Active", "B", "D", "H", "K", "E:Blacklisted", "Q:Blacklisted" }, "Showing: 7 / 7    Active: 1    Blacklisted: 2" },
        { "the last known", idOf ("K"), "", { "K:Active", "B", "D", "F", "H", "E:Blacklisted", "Q:Blacklisted" }, "Showing: 7 / 7    Active: 1    Blacklisted: 2" },
        { "a blacklisted one", idOf ("E"), "", { "B", "D", "F", "H", "K", "E:Blacklisted", "Q:Blacklisted" }, "Showing: 7 / 7    Active: 1    Blacklisted: 2" },
        { "one not known", idOf ("Z"), "", { "B", "D", "F", "H", "K", "E:Blacklisted", "Q:Blacklisted" }, "Showing: 7 / 7    Active: 0    Blacklisted: 2" },
        // "/p/" is in every location: the filter's path through the rows, showing all.
        { "one inside, filtered", idOf ("F"), " /P/ ", { "F:Active", "B", "D", "H", "K", "E:Blacklisted", "Q:Blacklisted" }, "Showing: 7 / 7    Active: 1    Blacklisted: 2" },
        { "the last known, filtered", idOf ("K"), "/p/", { "K:Active", "B", "D", "F", "H", "E:Blacklisted", "Q:Blacklisted" }, "Showing: 7 / 7    Active: 1    Blacklisted: 2" },
        { "filtered out", idOf ("F"), "of h", { "H" }, "Showing: 1 / 7    Active: 1    Blacklisted: 2" },
        { "filtered in", idOf ("H"), "of h", { "H:Active" }, "Showing: 1 / 7    Active: 1    Blacklisted: 2" },
        { "blacklisted, filtered", idOf ("Q"), "of q", { "Q:Blacklisted" }, "Showing: 1 / 7    Active: 1    Blacklisted: 2" },
        { "nothing matches", idOf ("B"), "zzz", {}, "Showing: 0 / 7    Active: 1    Blacklisted: 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const inventory::View view (table, c.selected, c.filter);
        EXPECT_EQ (shownOf (view), c.shown);
        EXPECT_EQ (view.summaryText(), c.summary);
        // Compares addresses: the view hands out the table's own rows, not copies. With F selected
        // and no filter, view row 0 is table row 2, view row 1 is table row 0, and from view row 3
        // on the two agree.
        for (int row = 0; row < view.size(); ++row)
            EXPECT_EQ (&(*table)[view.tableIndex (row)], view.getRow (row));
        // Rows outside the view get neutral answers instead of a read out of range. When nothing
        // matches, the size is 0 and row 0 is itself outside.
        for (const int outside : { -1, view.size(), view.size() + 1 })
        {
            EXPECT_EQ (view.tableIndex (outside), -1);
            EXPECT_EQ (view.getRow (outside), nullptr);
            EXPECT_FALSE (view.isActive (outside));
            EXPECT_TRUE (view.statusText (outside).isEmpty());
        }
    }
}

// Two known types of one identifier (same name, file and unique id, another old id:
// no duplicates of each other to the list) are both the selected instrument's rows.
TEST (PluginInventoryRows, EveryRowOfTheSelectedIdentifierComesFirst)
{
    auto first = makeType ("Pad", "/p/Pad.vst3");
    first.deprecatedUid = 1;
    auto second = first;
    second.deprecatedUid = 2;
    // Shows that the old id is no part of the identifier; the rest of the test depends on the two
    // being equal.
    ASSERT_EQ (first.createIdentifierString(), second.createIdentifierString());

    juce::KnownPluginList list;
    // "PAD" sorts with the two ignoring case, but is another plug-in.
    for (const auto& type : { makeType ("Lead", "/p/Lead.vst3"), first, makeType ("PAD", "/p/PAD2.vst3"), second,
                              makeType ("Zap", "/p/Zap.vst3") })
        list.addType (type);
    // The list would hold four types if it had merged the two Pads.
    ASSERT_EQ (list.getNumTypes(), 5);
    const auto table = inventory::Table::fromKnownList (list);

    const inventory::View view (table, first.createIdentifierString(), {});
    const auto shown = shownOf (view);
    // The other PAD can stand between the two Pads in the table, so the selected rows need not be
    // neighbours there. The view has to gather them one by one and leave PAD in its sorted place.
    EXPECT_EQ (juce::StringArray (shown.begin(), 2), (juce::StringArray { "Pad:Active", "Pad:Active" }));
    EXPECT_EQ (juce::StringArray (shown.begin() + 2, 3), (juce::StringArray { "Lead", "PAD", "Zap" }));
    // Active counts rows, not instruments, hence 2 for one selected identifier.
    EXPECT_EQ (view.summaryText(), "Showing: 5 / 5    Active: 2    Blacklisted: 0");
    // "vst3" is in the format and location of all five rows, so the filter hides nothing and the
    // order must match the unfiltered view.
    EXPECT_EQ (shownOf (inventory::View (table, first.createIdentifierString(), "vst3")), shown) << "the same through the filter";
}

TEST (PluginInventoryRows, TheFilterLooksAtNameVendorFormatAndLocationOnly)
{
    juce::KnownPluginList list;
    list.addType (makeType ("Tone", "/p/Tone.vst3"));
    // The location has no "vst3" in it, so that filter can find Gain by its format only.
    list.addType (makeType ("Gain", "/opt/Gain.so"));
    list.addToBlacklist ("AudioUnit:Echo");
    const auto table = inventory::Table::fromKnownList (list);

    // Nothing is selected, so no row moves to the front and the names come in table order: Gain
    // and Tone, then the blacklisted Echo.
    const auto namesFor = [&table] (const char* filter)
    {
        const inventory::View view (table, {}, filter);
        juce::StringArray names;
        for (int row = 0; row < view.size(); ++row)
            names.add (view.getRow (row)->name);
        return names;
    };

    // A filter of blanks alone counts as no filter.
    EXPECT_EQ (namesFor ("   "), (juce::StringArray { "Gain", "Tone", "Echo" }));
    EXPECT_EQ (namesFor (" vst3 "), (juce::StringArray { "Gain", "Tone" })) << "format or location";
    EXPECT_EQ (namesFor ("MAKER OF T"), juce::StringArray { "Tone" });
    EXPECT_EQ (namesFor ("au"), (juce::StringArray { "Echo" }));
    // The words run from the end of the name into the start of the vendor "Maker of Tone", so the
    // match is made on one joined text and the order of the fields matters.
    EXPECT_EQ (namesFor ("tone maker"), juce::StringArray { "Tone" }) << "the fields joined by blanks";
    // Both known types have the category "Synth", so a filter that read it would show them.
    EXPECT_TRUE (namesFor ("synth").isEmpty()) << "the category takes no part";
    EXPECT_TRUE (namesFor ("inactive").isEmpty()) << "nor does the status";
}

// A view may be made before there is a table: a null pointer reads as zero rows, just like a table
// of an empty list, even with an instrument selected or a filter typed.
TEST (PluginInventoryRows, AnEmptyOrMissingTableShowsNothing)
{
    for (const auto& table : { std::shared_ptr<const inventory::Table>(), inventory::Table::fromKnownList (juce::KnownPluginList()) })
    {
        for (const auto* filter : { "", "x" })
        {
            const inventory::View view (table, idOf ("Tone"), filter);
            EXPECT_EQ (view.size(), 0);
            EXPECT_EQ (view.getRow (0), nullptr);
            EXPECT_EQ (view.summaryText(), "Showing: 0 / 0    Active: 0    Blacklisted: 0");
        }
    }
    // A default-made view has no table at all and must still answer.
    EXPECT_EQ (inventory::View().size(), 0);
}
} // namespace
