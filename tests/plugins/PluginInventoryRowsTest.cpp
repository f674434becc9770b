// The Plugins table's rows as the catalogue builds them: blacklist-only rows, the
// active instrument, the order, the filter and the summary.

#include "plugins/PluginInventoryRows.h"

#include <gtest/gtest.h>

namespace
{
namespace inventory = plugin_inventory;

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

TEST (PluginInventoryRows, BlacklistEntriesAreNamedAndGivenAFormat)
{
    struct Case
    {
        const char* entry;
        const char* name;
        const char* format;
    };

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

TEST (PluginInventoryRows, ActiveFirstThenKnownThenBlacklistedEachByName)
{
    juce::KnownPluginList list;
    const auto tone = makeType ("tone", "/p/Tone.vst3");
    const auto active = makeType ("Zither", "/p/Zither.vst3");
    const auto crash = makeType ("Alpha", "/p/Alpha.vst3");
    for (const auto& type : { tone, makeType ("Bass", "/p/Bass.vst3", false), active, crash })
        list.addType (type);
    list.addToBlacklist ("/p/Alpha.vst3"); // a known type: no second row
    list.addToBlacklist ("/p/alpha.vst3"); // differs in case only: a row of its own
    list.addToBlacklist ("AudioUnit:Aa");

    const auto rows = inventory::buildRows (list, active.createIdentifierString());

    std::vector<std::pair<juce::String, juce::String>> seen;
    for (const auto& row : rows)
        seen.emplace_back (row.name, inventory::statusText (row));

    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "Zither", "Active" },
        { "Bass", "Inactive" },
        { "tone", "Inactive" },
        { "Aa", "Blacklisted" },
        { "alpha", "Blacklisted" },
        { "Alpha", "Blacklisted" },
    };
    ASSERT_EQ (seen.size(), expected.size());
    // The two blacklisted alphas compare equal ignoring case: their order is not defined.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (seen[i], expected[i]) << i;
    EXPECT_TRUE (seen[4].first.equalsIgnoreCase ("alpha") && seen[5].first.equalsIgnoreCase ("alpha"));

    const auto& zither = rows[0];
    EXPECT_EQ (zither.identifier, active.createIdentifierString());
    EXPECT_EQ (zither.vendor, "Maker of Zither");
    EXPECT_EQ (zither.category, "Synth");
    EXPECT_EQ (zither.format, "VST3");
    EXPECT_TRUE (zither.known);

    for (const auto& row : rows)
        if (row.fileOrIdentifier == "/p/alpha.vst3")
        {
            EXPECT_FALSE (row.known);
            EXPECT_TRUE (row.identifier.isEmpty());
            EXPECT_EQ (row.format, "VST3");
        }

    // The selected instrument on the blacklist sorts with the blacklisted rows.
    const auto blacklistedActive = inventory::buildRows (list, crash.createIdentifierString());
    EXPECT_EQ (blacklistedActive.front().name, "Bass");
    for (const auto& row : blacklistedActive)
        if (row.known && row.name == "Alpha")
        {
            EXPECT_TRUE (row.active);
            EXPECT_EQ (inventory::statusText (row), "Blacklisted");
        }
}

TEST (PluginInventoryRows, TheFilterLooksAtNameVendorFormatAndLocationOnly)
{
    juce::KnownPluginList list;
    list.addType (makeType ("Tone", "/p/Tone.vst3"));
    list.addType (makeType ("Gain", "/opt/Gain.so"));
    list.addToBlacklist ("AudioUnit:Echo");
    const auto rows = inventory::buildRows (list, {});
    ASSERT_EQ (rows.size(), 3u);

    const auto namesOf = [&rows] (const std::vector<int>& indices)
    {
        juce::StringArray names;
        for (const int i : indices)
            names.add (rows[(size_t) i].name);
        return names;
    };

    EXPECT_EQ (namesOf (inventory::filterRows (rows, "   ")), (juce::StringArray { "Gain", "Tone", "Echo" }));
    EXPECT_EQ (namesOf (inventory::filterRows (rows, " vst3 ")), (juce::StringArray { "Gain", "Tone" })) << "format or location";
    EXPECT_EQ (namesOf (inventory::filterRows (rows, "MAKER OF T")), juce::StringArray { "Tone" });
    EXPECT_EQ (namesOf (inventory::filterRows (rows, "au")), (juce::StringArray { "Echo" }));
    EXPECT_TRUE (inventory::filterRows (rows, "synth").empty()) << "the category takes no part";
    EXPECT_TRUE (inventory::filterRows (rows, "inactive").empty()) << "nor does the status";

    EXPECT_EQ (inventory::summaryText (rows, 1), "Showing: 1 / 3    Active: 0    Blacklisted: 1");
}
} // namespace
