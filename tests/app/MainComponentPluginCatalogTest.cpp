// The known-plug-in catalogue with its Plugins page: what it stores and reads back in a
// fresh catalogue, the legacy files it migrates, damaged files it reads as far as it
// can, failed saves it reports, the page's edits it keeps, and a scan of the project's
// test plug-ins started from the page.

#include "app/CorvaneAppSettingsStore.h"
#include "app/MainComponentPluginCatalog.h"
#include "app/SettingsTestFolder.h"
#include "model/XmlDepthLimit.h"
#include "plugins/PluginScanTestSupport.h"
#include "plugins/PluginsSettingsComponent.h"
#include "plugins/VostrelPluginSearchPaths.h"
#include "support/FullDiskTestSupport.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <tuple>
#include <utility>

namespace
{
using corvane::test::SettingsTestFolder;
using corvane::test::writeText;
namespace store = corvane::app_settings_store;

// Builds a plug-in description from its name alone, so two calls with the same arguments describe
// the same plug-in. The tests rely on that: they store makeType ("Tone", true) and later ask for
// it again by the identifier string of a second, separately made copy. "Tone" gives the file
// "/plugins/Tone.vst3"; the tests create no bundle there, because reading and writing the list is
// what they look at.
juce::PluginDescription makeType (const juce::String& name, bool instrument)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = "VST3";
    d.manufacturerName = "Vostrel";
    d.fileOrIdentifier = "/plugins/" + name + ".vst3";
    // Derived from the name, so the ID is the same on each call. The identifier string contains
    // it, and a random or counted value would make the lookups by createIdentifierString miss.
    d.uniqueId = name.hashCode();
    d.isInstrument = instrument;
    return d;
}

// A catalogue loaded from the test's settings folder, with its messages recorded.
struct Catalogue
{
    // The object under test. The callbacks set in the constructor write into the two members
    // below, so read those to see what the catalogue reported.
    MainComponentPluginCatalog catalogue;
    juce::StringArray messages;
    // Counts the calls of onInventoryChanged from the constructor on, the ones made during load()
    // included.
    int inventoryChanges = 0;

    // Loads at once, so the settings folder the test wants must be in force before a Catalogue is
    // made. Both callbacks capture `this`; the object therefore has to stay where it was built and
    // must not be copied or moved.
    Catalogue()
    {
        catalogue.showMessage = [this] (const juce::String& m)
        { messages.add (m); };
        catalogue.onInventoryChanged = [this]
        { ++inventoryChanges; };
        // Comes after the callbacks are set, because loading itself can report: the tests with
        // damaged settings read messages[0] right after construction and would find nothing if
        // load() ran first.
        catalogue.load();
    }
};

// Scans of the catalogue run the real executable with `folder` as their private folder.
void scanInFolder (MainComponentPluginCatalog& catalogue, const juce::File& folder, juce::uint32 longStallMs = 900000)
{
    // The folder and the limit are captured by value, since the factory outlives this call and one
    // test even copies it into a second catalogue. The catalogue passes in what it decides itself
    // (path, cache, workers) at the start of a scan.
    catalogue.makeScanSettings = [folder, longStallMs] (const juce::FileSearchPath& path, bool clearCache, bool single)
    {
        // Starts from the scan tests' own settings for the folder and then overwrites just the
        // fields the catalogue chooses. Leaving one of these assignments out would make the scan
        // ignore what the page or the test asked for.
        auto scan = plugin_scan_test::makeSettings (folder, juce::File());
        scan.searchPath = path;
        scan.clearCache = clearCache;
        scan.useSingleWorker = single;
        // Milliseconds. The test of skipped plug-ins passes 12000 so that a second try at a
        // hanging plug-in ends after 12 seconds and not after the default of 900000, which is 15
        // minutes.
        scan.limits.longStallMs = longStallMs;
        return scan;
    };
}

// Turns a search path into full path names in their order, so that one EXPECT_EQ checks the
// folders, their number and their order, and prints both lists when they differ.
juce::StringArray pathsOf (const juce::FileSearchPath& path)
{
    juce::StringArray paths;
    for (int i = 0; i < path.getNumPaths(); ++i)
        paths.add (path[i].getFullPathName());
    return paths;
}

// The same for the page, which lists its folders as a vector of files. With both overloads a test
// can compare the page's list and the catalogue's in the same form.
juce::StringArray pathsOf (const std::vector<juce::File>& folders)
{
    juce::StringArray paths;
    for (const auto& folder : folders)
        paths.add (folder.getFullPathName());
    return paths;
}

// One catalogue saves paths, the scan setting and the list and is then destroyed; a second one is
// loaded from the same folder. Whatever the second knows must have come through the files, as the
// two share no object.
TEST (PluginCatalog, PathsSettingAndListComeBackInAFreshCatalogue)
{
    // Declared before the catalogues and outside the inner block, so the folder with the saved
    // files is still in use when the second catalogue loads.
    SettingsTestFolder settings;
    const auto a = settings.getBase().getChildFile ("plugins a");
    // The semicolon separates the entries of a search path, so this name has to be quoted in the
    // file. Written bare, it would come back as two entries, one ending in "odd" and one reading
    // "name".
    const auto b = settings.getBase().getChildFile ("odd;name");
    {
        Catalogue first;
        juce::FileSearchPath path;
        path.add (a);
        path.add (b);
        EXPECT_TRUE (first.catalogue.savePaths (path));
        EXPECT_EQ (first.catalogue.getStatusText(), "Plugin search paths saved.");
        EXPECT_TRUE (first.catalogue.setUseSingleWorker (true));
        EXPECT_EQ (first.catalogue.getStatusText(), "Plugin scan will use a single worker.");
        // Adding to the list changes it in memory; the file is written by storeKnownPluginList()
        // below, and without that call the second catalogue would not find the two entries.
        first.catalogue.getKnownPluginList().addType (makeType ("Tone", true));
        first.catalogue.getKnownPluginList().addType (makeType ("Gain", false));
        EXPECT_TRUE (first.catalogue.storeKnownPluginList());
        EXPECT_TRUE (first.messages.isEmpty()) << first.messages.joinIntoString ("\n");
    }

    // The file as the format has it: one line, the folder holding ";" quoted.
    EXPECT_EQ (settings.settingsFolder().getChildFile ("plugin-search-paths.txt").loadFileAsString(),
               a.getFullPathName() + ";\"" + b.getFullPathName() + "\"");
    EXPECT_EQ (store::loadSection ("PluginScanSettings")->getStringAttribute ("useSingleWorker"), "1");

    Catalogue second;
    EXPECT_EQ (pathsOf (second.catalogue.getSearchPath()), (juce::StringArray { a.getFullPathName(), b.getFullPathName() }));
    EXPECT_TRUE (second.catalogue.usesSingleWorker());
    ASSERT_EQ (second.catalogue.getKnownPluginList().getNumTypes(), 2);
    // The folders "plugins a" and "odd;name" are not created on disk, so the load may mention
    // them. It does so in one sentence for both, hence a count of 0 or 1 and not 2.
    EXPECT_TRUE (second.catalogue.getLoadProblems().isEmpty() || second.catalogue.getLoadProblems().size() == 1)
        << "only the folders that do not exist may be mentioned";

    EXPECT_TRUE (second.catalogue.setUseSingleWorker (false));
    EXPECT_EQ (second.catalogue.getStatusText(), "Plugin scan will use up to 5 workers.");
    EXPECT_EQ (store::loadSection ("PluginScanSettings")->getStringAttribute ("useSingleWorker"), "0");
}

// Puts files into the settings folder by hand before the first load: the list with a blacklist
// entry, and the scan setting in a file of its own. The load has to take both, delete the scan
// setting's file and leave the list's file in place.
TEST (PluginCatalog, TheListsOwnFileAndTheLegacyScanSettingAreRead)
{
    SettingsTestFolder settings;
    juce::KnownPluginList legacyList;
    legacyList.addType (makeType ("Tone", true));
    // Gives the stored XML a second child beside the one for "Tone". It is there to be dropped,
    // which the child count of the rewritten file shows further down.
    legacyList.addToBlacklist ("/plugins/Crash.vst3");
    const auto legacyKnown = settings.settingsFolder().getChildFile ("known-plugins.xml");
    const auto legacyScan = settings.settingsFolder().getChildFile ("plugin-scan-settings.xml");
    ASSERT_TRUE (writeText (legacyKnown, legacyList.createXml()->toString()));
    ASSERT_TRUE (writeText (legacyScan, "<PluginScanSettings useSingleWorker=\"1\"/>"));

    Catalogue loaded;
    EXPECT_EQ (loaded.catalogue.getKnownPluginList().getNumTypes(), 1);
    EXPECT_TRUE (loaded.catalogue.getKnownPluginList().getBlacklistedFiles().isEmpty()) << "cleared at every start";
    EXPECT_TRUE (loaded.catalogue.usesSingleWorker());
    EXPECT_FALSE (legacyScan.exists());
    // The list keeps its own file (rewritten without the blacklist), out of the settings.
    const auto known = juce::parseXML (legacyKnown);
    ASSERT_NE (known, nullptr);
    // One child is left of two: the entry for "Tone". A count of 2 would mean that the blacklist
    // was cleared in memory but written back to the file.
    EXPECT_EQ (known->getNumChildElements(), 1);
    EXPECT_EQ (store::loadSection ("KNOWNPLUGINS"), nullptr);
    EXPECT_TRUE (loaded.catalogue.getLoadProblems().isEmpty()) << loaded.catalogue.getLoadProblems().joinIntoString ("\n");

    // Without a search-path file: the system folders, not written anywhere.
    EXPECT_EQ (pathsOf (loaded.catalogue.getSearchPath()), vostrel::mixer::plugins::getSystemPluginSearchPaths());
    // The system folders are a default worked out at load. Were they written down here, the file
    // would pin them and a folder added to the defaults later would not show up.
    EXPECT_FALSE (settings.settingsFolder().getChildFile ("plugin-search-paths.txt").exists());
}

// A table of damaged inputs run through one loop. Each case writes its files into a fresh settings
// folder, loads a catalogue and compares the number of plug-ins, the start of each problem
// sentence in order, and whether the list's own file exists afterwards.
TEST (PluginCatalog, DamagedFilesLoadWhatTheyCanAndSayWhatWasSkipped)
{
    juce::KnownPluginList three;
    for (const auto* name : { "Tone", "Gain", "Echo" })
        three.addType (makeType (name, true));
    const auto listText = three.createXml()->toString();
    // Ends 20 characters after the start of the last entry, inside its tag, so two entries are
    // whole and the third is not. The search text "<PLUGIN" does not match the root tag
    // "<KNOWNPLUGINS", where those letters do not follow the bracket.
    const auto cutInThird = listText.substring (0, listText.lastIndexOf ("<PLUGIN") + 20);

    struct Case
    {
        const char* what;
        // Called with the settings folder of the case before the catalogue exists. The lambdas in
        // the table capture local variables by reference, so they may run only inside this test.
        std::function<void (const SettingsTestFolder&)> write;
        int types;
        // Just the beginnings, in the order the catalogue reports them: the rest of most sentences
        // holds paths or names that depend on the run. The number of strings is also the number of
        // problems expected.
        juce::StringArray problemStarts;
        // True where a list was read, in whole or in part, because the load then writes what it
        // got to known-plugins.xml. The case with only a search-path file has no list, so no such
        // file may appear.
        bool ownFileAfter;
    };

    // The same file has two roles here: some cases write an old list into it before the load, and
    // the loop's last check looks at it as the place where the recovered list is stored.
    const auto legacy = [] (const SettingsTestFolder& s)
    { return s.settingsFolder().getChildFile ("known-plugins.xml"); };
    // In the nested case 200 tags are opened and not closed ahead of a list that is itself whole.
    // The XML declaration is cut off the list first, since it may stand only at the start of a
    // document. All three entries must still be found.
    const Case cases[] = {
        { "an old list cut short",
          [&] (const SettingsTestFolder& s)
          { writeText (legacy (s), cutInThird); },
          2,
          { "The list of known plug-ins was damaged, so Corvane kept it as \"" },
          true },
        { "an old list nested too deeply",
          [&] (const SettingsTestFolder& s)
          { writeText (legacy (s), juce::String::repeatedString ("<deep>", 200) + listText.fromFirstOccurrenceOf ("?>", false, false)); },
          3,
          { "The list of known plug-ins was damaged, so Corvane kept it as \"" },
          true },
        { "a settings file cut inside the list",
          [&] (const SettingsTestFolder& s)
          {
              // Lets the store write a proper settings file first and then cuts that text inside
              // its last entry. This keeps the case true to the format the store really writes,
              // whatever surrounds the list in it.
              store::saveSection (*three.createXml());
              const auto text = s.settingsFile().loadFileAsString();
              writeText (s.settingsFile(), text.substring (0, text.lastIndexOf ("<PLUGIN") + 20));
          },
          2,
          { "The settings file was damaged, so Corvane kept it as \"" },
          true },
        { "a stored list with an entry JUCE cannot read",
          [&] (const SettingsTestFolder&)
          {
              // The extra element is well-formed XML but no plug-in entry. The file as a whole is
              // therefore readable: the three good entries load and one is counted as skipped,
              // with no copy set aside.
              auto xml = three.createXml();
              xml->createNewChildElement ("SOMETHING");
              store::saveSection (*xml);
          },
          3,
          { "1 entry of the known plug-in list could not be read and was skipped: " },
          true },
        { "search paths cut short, with garbage and a missing folder",
          [&] (const SettingsTestFolder& s)
          {
              // Four entries, three of them bad: the test's base folder exists, the second is
              // missing, "garbage" is no folder path, and the last opens a quote that is not
              // closed. The unfinished "/cut" is not counted as a missing folder too, as that
              // sentence speaks of 1 folder.
              writeText (s.settingsFolder().getChildFile ("plugin-search-paths.txt"),
                         s.getBase().getFullPathName() + ";/no/such/folder;garbage;\"/cut");
          },
          0,
          { "The plug-in search path file ends inside a quoted path, so it looks cut short",
            "The plug-in search path file holds 1 entry that is no folder path, which was skipped: ",
            "The plug-in search path names 1 folder that does not exist, which the Plugins page leaves out: /no/such/folder" },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new folder for each case, so that files or copies left by one case cannot be read by
        // the next.
        SettingsTestFolder settings;
        c.write (settings);

        Catalogue loaded;
        EXPECT_EQ (loaded.catalogue.getKnownPluginList().getNumTypes(), c.types);
        const auto& problems = loaded.catalogue.getLoadProblems();
        // Stops the test when the counts differ, because the loop below uses the index of one
        // array to read the other.
        ASSERT_EQ (problems.size(), c.problemStarts.size()) << problems.joinIntoString ("\n");
        for (int i = 0; i < problems.size(); ++i)
            EXPECT_TRUE (problems[i].startsWith (c.problemStarts[i])) << problems[i];
        EXPECT_EQ (loaded.catalogue.getStatusText(), problems.joinIntoString ("\n")) << "the page opens with them";
        EXPECT_EQ (legacy (settings).existsAsFile(), c.ownFileAfter) << "what was read is written to the list's own file";
    }
}

// A settings file as an earlier version wrote it, holding a known list of three good
// entries, with one damaged part (`damaged` replaces the marker "@"), whole or cut
// short at the marker.
struct DamagedSettings
{
    // Names the case in the trace printed when a check fails.
    const char* what;
    // The text put in place of the marker. One that begins with "<!DOCTYPE" goes to the head of
    // the document and not among the entries.
    const char* damaged;
    // When true the file ends right after `damaged`, so the closing tags of the list and of the
    // root are missing as well.
    bool cutAtMarker;
    // How many entries the recovery should report as lost. A DOCTYPE damages no entry, so that
    // case has 0 while its file is refused all the same.
    int skipped;
};

// Makes the damaged file by filling markers in a template. For "a DOCTYPE" the result has the
// declaration on the second line and three entries; for "cut short" it has no DOCTYPE line, three
// entries and then the start of a fourth as the last characters of the file.
juce::String damagedSettingsText (const DamagedSettings& d)
{
    // One entry to a line, without an XML header, since the entries are pasted into the middle of
    // a document that already has one.
    juce::String list;
    for (const auto* name : { "Tone", "Gain", "Echo" })
        list << "    " << makeType (name, true).createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\r\n";
    auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n@doctype\r\n<CorvaneSettings version=\"1\">\r\n"
                              "  <WindowSettings lastWidth=\"1234\"/>\r\n  <KNOWNPLUGINS>\r\n")
                + list + "    @\r\n  </KNOWNPLUGINS>\r\n</CorvaneSettings>\r\n";
    // Handled first, because this damage belongs at the "@doctype" marker. The line of the other
    // marker is taken out, so nothing but the declaration is unusual about the file.
    if (juce::String (d.damaged).startsWith ("<!DOCTYPE"))
        return text.replace ("@doctype", d.damaged).replace ("    @\r\n", "");
    // Has to come before the two lines below: "@doctype" also contains "@", so a cut at the first
    // "@" would end the file before its root element, and a replacement would put the damage in
    // two places.
    text = text.replace ("@doctype\r\n", "");
    if (d.cutAtMarker)
        return text.upToFirstOccurrenceOf ("@", false, false) + d.damaged;
    return text.replace ("@", d.damaged);
}

// Two starts on each damaged settings file: the first keeps the file aside, recovers
// the three good entries into the list's own file at once and says so once; the
// second start, after other settings were saved into a new settings file, finds them.
// Also when a save of another section came first and set the file aside itself.
TEST (PluginCatalog, ADamagedSettingsFileKeepsItsListAcrossTwoStartsAndIsSaidOnce)
{
    // Properly closed, so it is the depth alone that makes the reader refuse it: 100 elements
    // inside one entry.
    const juce::String deepEntry = "<PLUGIN name=\"Deep\">" + juce::String::repeatedString ("<a>", 100)
                                   + juce::String::repeatedString ("</a>", 100) + "</PLUGIN>";
    // The pointer from toRawUTF8() refers to the characters held by deepEntry, which must stay
    // alive and unchanged for as long as the table is used.
    const DamagedSettings cases[] = {
        { "an entry nested 100 deep", deepEntry.toRawUTF8(), false, 1 },
        { "cut short inside an entry", "<PLUGIN name=\"Cut\" format=\"VS", true, 1 },
        { "a bad character reference", "<PLUGIN name=\"Bad&#xFFFFFFFF;\" format=\"VST3\" file=\"/plugins/Bad.vst3\"/>", false, 1 },
        { "a DOCTYPE", "<!DOCTYPE CorvaneSettings>", false, 0 },
    };

    // Both orders are run for all four cases, which makes eight runs. Either the catalogue is the
    // first to meet the damaged file, or the save of another section is, and the list must survive
    // both ways.
    for (const bool otherSaveFirst : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (otherSaveFirst ? ", another section saved first" : ""));
            SettingsTestFolder settings;
            const auto text = damagedSettingsText (c);
            ASSERT_TRUE (writeText (settings.settingsFile(), text));
            // Checks the premise of the case. If the strict reader accepted the text, the load
            // would take the ordinary path and the checks below would say nothing about recovery.
            ASSERT_EQ (corvane::xml_depth_limit::parseText (text), nullptr) << "the file must not read as settings:\n"
                                                                            << text;

            juce::XmlElement other ("PluginScanSettings");
            other.setAttribute ("useSingleWorker", 1);
            if (otherSaveFirst)
            {
                // This save meets a settings file it cannot read. It has to set the file aside and
                // start a new one; the catalogue made afterwards then finds its list in the copy
                // that was kept.
                ASSERT_TRUE (store::saveSection (other));
            }

            const auto copy = settings.settingsFolder().getChildFile ("app-settings.unreadable.xml");
            {
                Catalogue first;
                const auto& list = first.catalogue.getKnownPluginList();
                ASSERT_EQ (list.getNumTypes(), 3);
                for (const auto* name : { "Tone", "Gain", "Echo" })
                    EXPECT_NE (list.getTypeForFile ("/plugins/" + juce::String (name) + ".vst3"), nullptr) << name;

                // Exactly one message, whichever of the two set the file aside. The ASSERT also
                // guards the reads of messages[0] below.
                ASSERT_EQ (first.messages.size(), 1) << first.messages.joinIntoString ("\n");
                EXPECT_TRUE (first.messages[0].contains ("\"" + copy.getFullPathName() + "\""))
                    << "names the kept copy: " << first.messages[0];
                // The count decides the noun: "1 entry skipped" for the three cases with a bad
                // entry, "0 entries skipped" for the DOCTYPE.
                EXPECT_TRUE (first.messages[0].contains ("3 plug-ins of its list of known plug-ins were recovered and "
                                                         + juce::String (c.skipped) + (c.skipped == 1 ? " entry" : " entries")
                                                         + " skipped"))
                    << first.messages[0];
                EXPECT_EQ (copy.loadFileAsString(), text) << "the damaged file is kept as it was";
            }

            if (! otherSaveFirst)
            {
                // In this order the other section is saved after the recovery. Either way it is
                // stored by the time of the second start, so the checks below hold for both
                // orders.
                ASSERT_TRUE (store::saveSection (other));
            }

            // Stands for the next start. The list now comes from its own file, and the copy set
            // aside must not be recovered or reported a second time.
            Catalogue second;
            EXPECT_EQ (second.catalogue.getKnownPluginList().getNumTypes(), 3);
            EXPECT_TRUE (second.messages.isEmpty()) << second.messages.joinIntoString ("\n");
            EXPECT_TRUE (second.catalogue.usesSingleWorker()) << "the new settings file holds what was saved since";
            // The wildcard would also catch further copies under a similar name, so a count of 1
            // shows that the second start set nothing else aside.
            EXPECT_EQ (settings.settingsFolder().findChildFiles (juce::File::findFiles, false, "app-settings.unreadable*").size(), 1);
        }
}

// An earlier version's list in the settings file beside a list of this version's own
// file: the earlier one is taken; when the other differs, it is kept aside and said.
TEST (PluginCatalog, AnEarlierVersionsListThatDiffersFromTheOwnFileIsTakenAndTheOtherKeptAside)
{
    // Three separate lists: `same` holds the same two entries as `earlier` but is built on its
    // own, and `other` has "Echo" in addition. The number of entries, 2 or 3, tells later which
    // list was taken.
    juce::KnownPluginList earlier, same, other;
    for (const auto* name : { "Tone", "Gain" })
    {
        earlier.addType (makeType (name, true));
        same.addType (makeType (name, true));
    }
    for (const auto* name : { "Tone", "Gain", "Echo" })
        other.addType (makeType (name, true));

    for (const bool differs : { true, false })
    {
        SCOPED_TRACE (differs ? "the own file differs" : "the own file holds the same list");
        SettingsTestFolder settings;
        // The root tag of the list's XML is KNOWNPLUGINS, so it is stored as the section of that
        // name, where the load looks for an earlier version's list.
        ASSERT_TRUE (store::saveSection (*earlier.createXml()));
        const auto ownFile = settings.settingsFolder().getChildFile ("known-plugins.xml");
        const auto ownText = (differs ? other : same).createXml()->toString();
        ASSERT_TRUE (writeText (ownFile, ownText));

        Catalogue loaded;
        // Read through the const overload, which only looks at the list. The other overload hands
        // the list out to be changed, which after a background load also makes the catalogue take
        // the list at once.
        EXPECT_EQ (std::as_const (loaded.catalogue).getKnownPluginList().getNumTypes(), 2);
        EXPECT_EQ (store::loadSection ("KNOWNPLUGINS"), nullptr) << "moved out of the settings file";
        const auto copy = settings.settingsFolder().getChildFile ("known-plugins.replaced.xml");
        if (differs)
        {
            // Compared as text, not as a list: the file must be moved aside untouched and not
            // written anew from what was read of it.
            EXPECT_EQ (copy.loadFileAsString(), ownText) << "the list not taken is kept as it was";
            ASSERT_EQ (loaded.messages.size(), 1) << loaded.messages.joinIntoString ("\n");
            EXPECT_TRUE (loaded.messages[0].contains ("\"" + copy.getFullPathName() + "\" (3 plug-ins)")) << loaded.messages[0];
            EXPECT_TRUE (loaded.messages[0].contains ("earlier version's list (2 plug-ins)")) << loaded.messages[0];
        }
        else
        {
            // Two equal lists leave nothing to lose, so neither a copy nor a message may appear.
            EXPECT_FALSE (copy.exists());
            EXPECT_TRUE (loaded.messages.isEmpty()) << loaded.messages.joinIntoString ("\n");
        }
        const auto stored = juce::parseXML (ownFile);
        ASSERT_NE (stored, nullptr);
        // Holds for both runs: the own file ends with the two entries taken from the settings
        // file, also where it had three before.
        EXPECT_EQ (stored->getNumChildElements(), 2);
    }
}

// Blocks writing for three saves in turn: the search paths, the scan setting, and the list at the
// end of a scan. Each must return or report its failure, name the file, and put the same sentence
// on the page bound to the catalogue.
TEST (PluginCatalog, FailedSavesAreReportedNamingTheFile)
{
    SettingsTestFolder settings;
    Catalogue loaded;
    PluginsSettingsComponent page;
    page.setSize (964, 624);
    loaded.catalogue.bindPage (page);

    // A full disk: no file grows at all. (A folder where a file belongs is moved aside
    // instead, and the file written.)
    const auto pathsFile = settings.settingsFolder().getChildFile ("plugin-search-paths.txt");
    juce::FileSearchPath path;
    path.add (settings.getBase());
    {
        // The limit is lifted at the closing brace. Keeping the block this small leaves just the
        // one save under it, so the checks that follow are not affected.
        const test_support::ScopedFileSizeLimit full (0);
        EXPECT_FALSE (loaded.catalogue.savePaths (path));
    }
    const auto pathsMessage = "Couldn't save the plug-in search paths, because this file could not be written: "
                              + pathsFile.getFullPathName();
    // Compares the whole array, so a second message about the same failed save would fail here
    // too.
    EXPECT_EQ (loaded.messages, juce::StringArray { pathsMessage });
    EXPECT_EQ (page.getStatusLabel().getText(), pathsMessage) << "the page does not say it was saved";

    // Nor the settings file.
    {
        const test_support::ScopedFileSizeLimit full (0);
        EXPECT_FALSE (loaded.catalogue.setUseSingleWorker (true));
    }
    ASSERT_EQ (loaded.messages.size(), 2);
    EXPECT_EQ (loaded.messages[1], "Couldn't save the scan setting, because the settings file could not be written: "
                                       + settings.settingsFile().getFullPathName());
    EXPECT_EQ (page.getStatusLabel().getText(), loaded.messages[1]);

    // The end of a scan whose list cannot be stored says so under the scan's message.
    {
        const test_support::ScopedFileSizeLimit full (0);
        // Called directly, with no scan started: what matters is the handling of the result once
        // the list cannot be stored, and no child process is needed for that.
        loaded.catalogue.finishScan (juce::String(), "Scan complete: 0 plugins", false);
    }
    ASSERT_EQ (loaded.messages.size(), 3);
    EXPECT_EQ (loaded.messages[2], "The plug-ins found are kept only until Corvane quits, because this file could not be written: "
                                       + settings.settingsFolder().getChildFile ("known-plugins.xml").getFullPathName());
    // The scan's own result stays on the first line and the failure is added below it, so neither
    // hides the other.
    EXPECT_EQ (page.getStatusLabel().getText(), "Scan complete: 0 plugins\n" + loaded.messages[2]);
}

//==============================================================================
TEST (PluginCatalogPage, OpensWithTheCatalogueAndKeepsUnsavedPathEditsOnARefresh)
{
    // Prepares files for one folder that exists and one that does not, plus two known plug-ins,
    // then binds a page to the loaded catalogue. From there the test follows an added folder from
    // the page's list through a refresh to the catalogue, which takes it when Save Paths is
    // pressed.
    SettingsTestFolder settings;
    const auto saved = settings.getBase().getChildFile ("saved");
    const auto added = settings.getBase().getChildFile ("added");
    ASSERT_TRUE (saved.createDirectory());
    ASSERT_TRUE (added.createDirectory());
    ASSERT_TRUE (writeText (settings.settingsFolder().getChildFile ("plugin-search-paths.txt"),
                            saved.getFullPathName() + ";/no/such/folder"));
    juce::KnownPluginList known;
    known.addType (makeType ("Tone", true));
    known.addType (makeType ("Gain", false));
    ASSERT_TRUE (store::saveSection (*known.createXml()));

    Catalogue loaded;
    // Set before bindPage, so that the page can mark the row of this plug-in as active when it is
    // first filled. The identifier matches because makeType gives the same description each time.
    loaded.catalogue.selectedInstrumentId = []
    { return makeType ("Tone", true).createIdentifierString(); };
    PluginsSettingsComponent page;
    page.setSize (964, 624);
    loaded.catalogue.bindPage (page);

    // The folder that does not exist is left out; the status says why.
    EXPECT_EQ (pathsOf (page.getListedFolders()), juce::StringArray { saved.getFullPathName() });
    EXPECT_TRUE (page.getStatusLabel().getText().contains ("/no/such/folder"));
    EXPECT_EQ (page.getInventorySummaryLabel().getText(), "Showing: 2 / 2    Active: 1    Blacklisted: 0");
    ASSERT_NE (page.getInventoryView().getRow (0), nullptr);
    // "Tone" stands ahead of "Gain", so the rows are not simply in order of name.
    EXPECT_EQ (page.getInventoryView().getRow (0)->name, "Tone");
    EXPECT_EQ (page.getInventoryView().statusText (0), "Active");

    // An added folder stays on the page through the toggle's refresh of the page.
    ASSERT_TRUE (page.addPath (added));
    // The synchronous notification runs the toggle's handler before the call returns. The checks
    // below can therefore look at the result without waiting for messages.
    page.getSingleWorkerToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (loaded.catalogue.usesSingleWorker());
    EXPECT_EQ (page.getStatusLabel().getText(), "Plugin scan will use a single worker.");
    EXPECT_EQ (pathsOf (page.getListedFolders()), (juce::StringArray { saved.getFullPathName(), added.getFullPathName() }));
    EXPECT_TRUE (page.hasUnsavedPathEdits());
    // These two are the saved folder and the missing one, not the folder just added: the catalogue
    // still holds what was in its file although the page leaves the missing folder out.
    EXPECT_EQ (pathsOf (loaded.catalogue.getSearchPath()).size(), 2) << "the catalogue changes only through Save Paths";

    // Saved, the list is the catalogue's: without the missing folder.
    page.getSavePathsButton().onClick();
    EXPECT_FALSE (page.hasUnsavedPathEdits());
    // The count is 2 again but the folders have changed: the missing one is gone and the added one
    // has taken its place.
    EXPECT_EQ (pathsOf (loaded.catalogue.getSearchPath()), (juce::StringArray { saved.getFullPathName(), added.getFullPathName() }));
    EXPECT_EQ (page.getStatusLabel().getText(), "Plugin search paths saved.");
    EXPECT_GT (loaded.inventoryChanges, 0) << "the Creator's pickers follow";
}

// Uses a page without a catalogue, with a callback that records what Save Paths hands over. The
// three folders are told apart by name, so each step can state the whole order it expects.
TEST (PluginsSettingsPage, PathButtonsEditOnlyThePagesList)
{
    const auto base = test_scratch::uniqueTemporaryFolder ("plugins-page-paths");
    juce::FileSearchPath path;
    for (const auto* name : { "one", "two", "three" })
    {
        ASSERT_TRUE (base.getChildFile (name).createDirectory());
        path.add (base.getChildFile (name));
    }

    PluginsSettingsComponent page;
    page.setSize (964, 624);
    juce::StringArray savedPaths;
    page.onSavePaths = [&] (const juce::FileSearchPath& p)
    { savedPaths = pathsOf (p); };
    page.setPluginSearchPath (path);
    // A page given a path that is not empty selects its first folder, which the first press of a
    // move button below acts on.
    EXPECT_EQ (page.getSelectedFolderRow(), 0);

    const auto listed = [&]
    { return pathsOf (page.getListedFolders()); };
    const auto full = [&] (const char* name)
    { return base.getChildFile (name).getFullPathName(); };

    // A folder differing only in case is not added twice; the selection stays.
    EXPECT_FALSE (page.addPath (juce::File (full ("one").toUpperCase())));
    EXPECT_EQ (page.getSelectedFolderRow(), 0);

    // Up on the first and Down on the last do nothing.
    page.getMoveUpButton().onClick();
    EXPECT_EQ (listed(), (juce::StringArray { full ("one"), full ("two"), full ("three") }));
    page.getMoveDownButton().onClick();
    EXPECT_EQ (listed(), (juce::StringArray { full ("two"), full ("one"), full ("three") }));
    // The selection follows the folder that moved: "one" went from row 0 to row 1. Otherwise a
    // second press would move a different folder.
    EXPECT_EQ (page.getSelectedFolderRow(), 1);
    // Row 2 is the last of three. Down must leave both the order and the selection alone; Up then
    // moves "one"'s old neighbour "three" from row 2 to row 1.
    page.selectFolderRow (2);
    page.getMoveDownButton().onClick();
    EXPECT_EQ (page.getSelectedFolderRow(), 2);
    page.getMoveUpButton().onClick();
    EXPECT_EQ (listed(), (juce::StringArray { full ("two"), full ("three"), full ("one") }));

    // Remove on the last row of three selects the new last row; on the only row, none.
    page.selectFolderRow (2);
    page.getRemovePathButton().onClick();
    // Removing "one" from row 2 leaves "two" and "three", and row 2 no longer exists, so the
    // selection falls back to row 1. The next removal takes "three" and leaves row 0.
    EXPECT_EQ (page.getSelectedFolderRow(), 1);
    page.getRemovePathButton().onClick();
    EXPECT_EQ (page.getSelectedFolderRow(), 0);
    page.getRemovePathButton().onClick();
    EXPECT_TRUE (listed().isEmpty());
    EXPECT_EQ (page.getSelectedFolderRow(), -1);
    // Pressed once more with no folder left and no row selected (-1), where there is nothing to
    // remove.
    page.getRemovePathButton().onClick();

    EXPECT_TRUE (savedPaths.isEmpty()) << "nothing saved before Save Paths";
    page.addPath (base.getChildFile ("one"));
    page.addPath (base.getChildFile ("two"));
    page.getSavePathsButton().onClick();
    // Neither the removals nor the two additions reached the callback until the button was
    // pressed; it then gets the page's list as it stands.
    EXPECT_EQ (savedPaths, (juce::StringArray { full ("one"), full ("two") }));
    base.deleteRecursively();
}

// Points HOME at a temporary folder holding a ".vst3" folder, works out how many system folders
// exist on this machine, and compares that with what the button adds and says.
TEST (PluginsSettingsPage, AddSystemPathsCountsWhatItAdded)
{
    const auto home = test_scratch::uniqueTemporaryFolder ("plugins-page-home");
    ASSERT_TRUE (home.getChildFile (".vst3").createDirectory());
    // Read before HOME is replaced, so that it can be put back at the end. The environment belongs
    // to the whole process, and tests that run later would otherwise see the temporary home.
    const juce::String oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // Counted and not fixed, because folders outside the home may or may not exist on the machine.
    // With just the temporary ".vst3" folder the count is 1, and the sentence uses the singular.
    int existing = 0;
    for (const auto& folder : vostrel::mixer::plugins::getSystemPluginSearchPaths())
        existing += juce::File (folder).isDirectory() ? 1 : 0;
    ASSERT_GE (existing, 1);

    PluginsSettingsComponent page;
    page.setSize (964, 624);
    page.getAddSystemPathsButton().onClick();
    EXPECT_EQ (page.getStatusLabel().getText(),
               existing == 1 ? juce::String ("Added 1 system path. Remember to Save Paths.")
                             : "Added " + juce::String (existing) + " system paths. Remember to Save Paths.");
    EXPECT_EQ ((int) page.getListedFolders().size(), existing);
    EXPECT_EQ (page.getListedFolders().front(), home.getChildFile (".vst3"));

    page.getAddSystemPathsButton().onClick();
    // The folders are all listed by now, so the second press adds none. The page gives this
    // sentence whenever nothing was added, not just when no folder exists.
    EXPECT_EQ (page.getStatusLabel().getText(), "No system paths found on this machine.");

    ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}

// Sets the scan state on a page by hand, without a scan, and checks the controls and the layout
// before, during and after. The second half uses the same page for the filter.
TEST (PluginsSettingsPage, ARunningScanDisablesItsControlsAndShowsItsProgress)
{
    PluginsSettingsComponent page;
    page.setSize (964, 624);
    EXPECT_FALSE (page.getProgressBar().isVisible());
    // Taken while no scan is running, as the base for the check of how far the progress controls
    // push the label down.
    const auto statusTop = page.getStatusLabel().getY();

    page.setStatusText ("Scanning plugins...\nTone.vst3");
    page.setPluginScanRunning (true);
    EXPECT_FALSE (page.getScanButton().isEnabled());
    EXPECT_FALSE (page.getClearCacheScanButton().isEnabled());
    EXPECT_FALSE (page.getSingleWorkerToggle().isEnabled());
    EXPECT_TRUE (page.getProgressBar().isVisible());
    // A JUCE progress bar given a value outside 0 to 1 shows that work is going on without saying
    // how much, which suits a scan that has not reported yet.
    EXPECT_EQ (page.getScanProgress(), -1.0);
    EXPECT_EQ (page.getStatusLabel().getHeight(), 56) << "two lines at the next layout";
    // The status text sits 28 + 4 + 28 + 10 = 70 pixels lower than before, the room taken by what
    // is shown above it during a scan.
    EXPECT_EQ (page.getStatusLabel().getY(), statusTop + 28 + 4 + 28 + 10);

    page.setScanProgress (0.5, "Scanning 1/2");
    EXPECT_EQ (page.getProgressHeadlineLabel().getText(), "Scanning 1/2");

    page.setPluginScanRunning (false);
    EXPECT_TRUE (page.getScanButton().isEnabled());
    EXPECT_FALSE (page.getProgressBar().isVisible());
    EXPECT_TRUE (page.getProgressHeadlineLabel().getText().isEmpty());

    // The filter changes the table, not the summary.
    juce::KnownPluginList list;
    list.addType (makeType ("Tone", true));
    list.addType (makeType ("Gain", false));
    // Takes the place of a catalogue: the page asks this function for its table on a refresh, so
    // the refresh below has to come after it is set.
    page.inventoryProvider = [&list]
    { return plugin_inventory::Inventory { plugin_inventory::Table::fromKnownList (list), {} }; };
    page.refreshPluginInventory();
    // Passing false sends no change message, so the handler is called by hand on the next line.
    // "tone" in small letters must still find "Tone".
    page.getFilterEditor().setText ("tone", false);
    page.getFilterEditor().onTextChange();
    EXPECT_EQ (page.getInventoryView().size(), 1);
    EXPECT_EQ (page.getPluginTable().getNumRows(), 1);
    EXPECT_EQ (page.getInventorySummaryLabel().getText(), "Showing: 2 / 2    Active: 0    Blacklisted: 0");
}

//==============================================================================
// The start-up reads the known list on a thread of its own: nothing of it is there at
// first, it arrives in one step with its problems, the page and the pickers are told,
// and what needs the list whole takes it at once, losing no change to the arrival.
TEST (PluginCatalogThreaded, TheKnownListArrivesFromItsThreadOrIsTakenWhenNeeded)
{
    // Stores a list with three plug-ins, a blacklisted file and one unreadable entry, then runs
    // three cases: the list arrives while messages are pumped, it is demanded before that, or the
    // catalogue is destroyed first.
    SettingsTestFolder settings;
    juce::KnownPluginList stored;
    for (const auto& [name, instrument] : { std::pair { "Tone", true }, std::pair { "Gain", false }, std::pair { "Bell", true } })
        stored.addType (makeType (name, instrument));
    stored.addToBlacklist ("/plugins/Crashed.vst3");
    auto xml = stored.createXml();
    xml->createNewChildElement ("SOMETHING"); // one entry that cannot be read
    const juce::String problem = "1 entry of the known plug-in list could not be read and was skipped: ";
    juce::XmlElement scanSetting ("PluginScanSettings");
    scanSetting.setAttribute ("useSingleWorker", 1);
    ASSERT_TRUE (store::saveSection (scanSetting));

    {
        SCOPED_TRACE ("arrives by itself");
        // Stored for each case: a load saves the list again without its blacklist.
        ASSERT_TRUE (store::saveSection (*xml));
        // Used directly and not through the Catalogue helper, whose constructor would load the
        // list on the spot.
        MainComponentPluginCatalog catalogue;
        int changes = 0;
        catalogue.onInventoryChanged = [&changes]
        { ++changes; };
        catalogue.loadInBackground();
        PluginsSettingsComponent page;
        page.setSize (964, 624);
        catalogue.bindPage (page);
        // The list may already be there by now, so the empty state is checked only if it is not.
        // In that state the const overload shows no entries and does not wait for the thread.
        if (! catalogue.isKnownListLoaded())
        {
            EXPECT_EQ (std::as_const (catalogue).getKnownPluginList().getNumTypes(), 0);
            EXPECT_EQ (page.getInventoryView().getNumRows(), 0);
            EXPECT_EQ (page.getInventorySummaryLabel().getText(), MainComponentPluginCatalog::knownListLoadingText);
        }

        // Messages must be pumped for the list to arrive; a plain wait on this thread would keep
        // it from being delivered.
        ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                             { return catalogue.isKnownListLoaded(); }));
        EXPECT_EQ (std::as_const (catalogue).getKnownPluginList().getNumTypes(), 3);
        EXPECT_TRUE (std::as_const (catalogue).getKnownPluginList().getBlacklistedFiles().isEmpty());
        // One call for the whole arrival. The list, its problems and the scan setting come
        // together, so the pickers do not have to be filled again for each of them.
        EXPECT_EQ (changes, 1) << "the pickers are refreshed when it arrives";
        EXPECT_TRUE (catalogue.usesSingleWorker()) << "the scan setting comes with it";
        EXPECT_TRUE (page.getSingleWorkerToggle().getToggleState());
        EXPECT_EQ (page.getInventoryView().getNumRows(), 3);
        EXPECT_EQ (page.getInventorySummaryLabel().getText(), "Showing: 3 / 3    Active: 0    Blacklisted: 0");
        EXPECT_TRUE (page.getStatusLabel().getText().startsWith (problem)) << page.getStatusLabel().getText();
        ASSERT_EQ (catalogue.getLoadProblems().size(), 1);
        EXPECT_TRUE (catalogue.getLoadProblems()[0].startsWith (problem));
    }
    {
        SCOPED_TRACE ("taken when the list is to be changed");
        // Stored for each case: a load saves the list again without its blacklist.
        ASSERT_TRUE (store::saveSection (*xml));
        MainComponentPluginCatalog catalogue;
        catalogue.loadInBackground();
        // The overload that is not const promises a list that may be changed, so it cannot hand
        // out an empty one: it takes the loaded list before it returns, as the next line checks.
        auto& list = catalogue.getKnownPluginList();
        EXPECT_TRUE (catalogue.isKnownListLoaded());
        EXPECT_EQ (list.getNumTypes(), 3);
        list.addType (makeType ("Added", false));
        // Delivers whatever the background load had still posted. If that put the stored list in
        // place again, "Added" would be lost and the count would be 3, not 3 + 1 = 4.
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        EXPECT_EQ (list.getNumTypes(), 4) << "the arrival took nothing back";
        EXPECT_TRUE (catalogue.getStatusText().startsWith (problem));
    }
    {
        SCOPED_TRACE ("gone before it arrives");
        auto catalogue = std::make_unique<MainComponentPluginCatalog>();
        catalogue->loadInBackground();
        // Destroyed right after the load began, possibly with the thread still reading. The
        // messages drained below must not reach the object that is gone.
        catalogue.reset();
        EXPECT_TRUE (dialog_test::drainPostedMessages());
    }
}

// The Creator's picker lists come with the list: made on the thread that read it (or on
// the scan thread that changed it), handed out as they are while the list stands, and
// made anew after a change here.
TEST (PluginCatalogThreaded, ThePickerListsFollowTheListFromItsThreadAndAfterAChange)
{
    // Keeps the lists handed out on arrival, changes the known list, and asks again. The old lists
    // and the new ones are then compared side by side.
    SettingsTestFolder settings;
    juce::KnownPluginList stored;
    for (const auto& [name, instrument] : { std::pair { "Tone", true }, std::pair { "Gain", false }, std::pair { "Bell", true } })
        stored.addType (makeType (name, instrument));
    ASSERT_TRUE (store::saveSection (*stored.createXml()));

    MainComponentPluginCatalog catalogue;
    std::shared_ptr<const PluginPickerLists> shown;
    // Asks for the lists inside the callback, as a picker would, so it also checks that they are
    // ready when the change is announced.
    catalogue.onInventoryChanged = [&]
    { shown = catalogue.getPickerLists(); };
    catalogue.loadInBackground();
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return catalogue.isKnownListLoaded(); }));
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->version, catalogue.getKnownListVersion());
    // "None" takes the first place and the plug-ins follow by name: "Bell" comes before "Tone"
    // although it was added after it.
    EXPECT_EQ (shown->instruments->getNames(), juce::StringArray ({ "None", "Bell (VST)", "Tone (VST)" }));
    EXPECT_EQ (shown->effects->getNames(), juce::StringArray ({ "None", "Gain (VST)" }));
    EXPECT_EQ (shown->effects->getVendors(), juce::StringArray ({ "", "Vostrel" }));
    // Compares the pointers, not the contents: while the version stands, the same object is given
    // out and nothing is built again.
    EXPECT_EQ (catalogue.getPickerLists(), shown) << "handed out as they are while the list stands";

    // Blacklisted here: the next lists leave it out.
    catalogue.getKnownPluginList().addToBlacklist ("/plugins/Tone.vst3");
    const auto after = catalogue.getPickerLists();
    EXPECT_EQ (after->version, catalogue.getKnownListVersion());
    EXPECT_EQ (after->instruments->getNames(), juce::StringArray ({ "None", "Bell (VST)" }));
    // Index 1, since 0 belongs to "None". The blacklisted plug-in gives -1 on the next line, so a
    // caller can tell "not offered" from "None".
    EXPECT_EQ (after->instruments->indexOf (makeType ("Bell", true).createIdentifierString()), 1);
    EXPECT_EQ (after->instruments->indexOf (makeType ("Tone", true).createIdentifierString()), -1);
    // Still "None", "Bell" and "Tone". The change made a new object and left this one alone, so a
    // picker can go on using the lists it holds.
    EXPECT_EQ (shown->instruments->getNames().size(), 3) << "lists already shown stay as they were";
}

// Runs a full scan with the buttons of the page: paths saved, scan started, result in the table,
// in the picker lists and in the files. This one needs real child processes, hence the long time
// limit.
TEST (PluginCatalogThreaded, AScanStartedFromThePageFillsTheTableAndTheStore)
{
    SettingsTestFolder settings;
    const auto folder = test_scratch::uniqueTemporaryFolder ("plugin-catalog-scan");
    // With false the folder gives the good plug-ins alone; the test of skipped plug-ins passes
    // true and also gets one that crashes and one that hangs.
    const auto plugins = plugin_scan_test::makePluginFolder (folder.getChildFile ("plugins"), 0, false);

    Catalogue loaded;
    scanInFolder (loaded.catalogue, folder);
    int finished = 0;
    loaded.catalogue.onScanFinished = [&finished]
    { ++finished; };

    PluginsSettingsComponent page;
    page.setSize (964, 624);
    loaded.catalogue.bindPage (page);

    // Empties the page's list first. Without a saved file the catalogue starts with the system
    // folders, and scanning those would make the result depend on what is installed.
    page.setPluginSearchPath ({});
    ASSERT_TRUE (page.addPath (plugins.folder));
    page.getSavePathsButton().onClick();
    ASSERT_EQ (pathsOf (loaded.catalogue.getSearchPath()), juce::StringArray { plugins.folder.getFullPathName() });

    // Pressed twice at once: one scan.
    page.getScanButton().onClick();
    EXPECT_TRUE (loaded.catalogue.isScanRunning());
    EXPECT_FALSE (page.getScanButton().isEnabled());
    EXPECT_TRUE (page.getProgressBar().isVisible());
    // The scan started by the button is still running, so this start is refused. The single call
    // of onScanFinished further down confirms that there was no second scan.
    EXPECT_FALSE (loaded.catalogue.startScan (false));

    // Waits up to 180000 ms, which is three minutes, while messages are pumped, and prints the
    // page's status if the scan has not ended by then.
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return ! loaded.catalogue.isScanRunning(); },
                                         180000))
        << page.getStatusLabel().getText();
    EXPECT_EQ (finished, 1);
    EXPECT_TRUE (page.getStatusLabel().getText().startsWith ("Scan complete")) << page.getStatusLabel().getText();
    EXPECT_EQ (page.getScanProgress(), 1.0);
    EXPECT_EQ (page.getProgressHeadlineLabel().getText(), "Scan complete");
    EXPECT_TRUE (page.getScanButton().isEnabled());

    page.showTab (PluginsSettingsComponent::Tab::plugins);
    ASSERT_EQ (page.getInventoryView().size(), 2) << page.getStatusLabel().getText();
    EXPECT_EQ (page.getInventorySummaryLabel().getText(), "Showing: 2 / 2    Active: 0    Blacklisted: 0");
    juce::StringArray locations;
    for (int row = 0; row < page.getInventoryView().size(); ++row)
        locations.add (page.getInventoryView().getRow (row)->fileOrIdentifier);
    // Both arrays are sorted before the comparison, because the table's order need not be the
    // order in which the test folder names its plug-ins.
    locations.sort (false);
    auto expected = plugins.good;
    expected.sort (false);
    EXPECT_EQ (locations, expected);

    // The pickers' lists were made with the scan's result, and the page shows the
    // table made with them.
    const auto lists = loaded.catalogue.getPickerLists();
    EXPECT_EQ (lists->version, loaded.catalogue.getKnownListVersion());
    // The same table object, not an equal one: the page shows what was made along with the picker
    // lists, so the two cannot disagree.
    EXPECT_EQ (page.getInventoryView().getTable(), lists->inventory);
    juce::StringArray offered;
    // Starts at 1 to leave out "None". Instruments and effects taken together must give each known
    // plug-in once: one missing from both lists, or present in both, would make the sorted arrays
    // differ.
    for (const auto* kind : { lists->instruments.get(), lists->effects.get() })
        for (int i = 1; i < kind->size(); ++i)
            offered.add (kind->getIds()[i]);
    juce::StringArray listed;
    for (const auto& type : std::as_const (loaded.catalogue).getKnownPluginList().getTypes())
        listed.add (type.createIdentifierString());
    offered.sort (false);
    listed.sort (false);
    EXPECT_EQ (offered, listed);

    // Stored: a fresh catalogue finds both.
    Catalogue again;
    EXPECT_EQ (again.catalogue.getKnownPluginList().getNumTypes(), 2);
    EXPECT_TRUE (loaded.messages.isEmpty()) << loaded.messages.joinIntoString ("\n");
    folder.deleteRecursively();
}

// The pickers keep their lists while the known list's version stands: a scan's reads of
// the list (one for each file it hands a child) leave it alone; what the scan changes,
// and its end, move it on.
TEST (PluginCatalogThreaded, AScanMovesTheListsVersionOnlyWhereItChangesTheList)
{
    // The version is read before and after each scan, and the difference is what is checked. The
    // search path is empty, so the scan itself finds nothing that could change the list.
    SettingsTestFolder settings;
    const auto folder = test_scratch::uniqueTemporaryFolder ("plugin-catalog-version");
    Catalogue loaded;
    scanInFolder (loaded.catalogue, folder);
    ASSERT_TRUE (loaded.catalogue.savePaths ({}));
    // Gives the list an entry, so that the scan without clearing has something to keep and the one
    // with clearing has something to remove.
    loaded.catalogue.getKnownPluginList().addType (makeType ("Tone", true));
    ASSERT_TRUE (loaded.catalogue.storeKnownPluginList());

    // Five workers, an empty search path: the scan reads the list for each worker's
    // in-list and changes nothing; only its end (the list replaced by its result) counts.
    const auto scanAndCountVersions = [&] (bool clearCache)
    {
        const auto before = loaded.catalogue.getKnownListVersion();
        EXPECT_TRUE (loaded.catalogue.startScan (clearCache));
        EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                             { return ! loaded.catalogue.isScanRunning(); },
                                             180000))
            << loaded.catalogue.getStatusText();
        // The difference and not the value, as loading and the changes above have already moved
        // the version by a number that does not matter here.
        return loaded.catalogue.getKnownListVersion() - before;
    };
    EXPECT_EQ (scanAndCountVersions (false), 1u) << loaded.catalogue.getStatusText();
    // The entry for "Tone" outlives a scan with an empty search path: finding nothing does not
    // remove what was known.
    EXPECT_EQ (std::as_const (loaded.catalogue).getKnownPluginList().getNumTypes(), 1);

    // "Clear Cache + Scan" empties the list on the scan thread (one change), then ends.
    EXPECT_EQ (scanAndCountVersions (true), 2u) << loaded.catalogue.getStatusText();
    EXPECT_EQ (std::as_const (loaded.catalogue).getKnownPluginList().getNumTypes(), 0);
    folder.deleteRecursively();
}

// Scans a folder with two good plug-ins, one that crashes and one that hangs, looks at how the
// page lists the last two, and then has the hanging one scanned again by itself. Its reason
// changes from 10 to 12 seconds, which shows which limit was in force.
TEST (PluginCatalogThreaded, SkippedPluginsAreListedWithTheirReasonsAndOneIsScannedAgainFromThePage)
{
    SettingsTestFolder settings;
    const auto folder = test_scratch::uniqueTemporaryFolder ("plugin-catalog-skipped");
    const auto plugins = plugin_scan_test::makePluginFolder (folder.getChildFile ("plugins"), 0, true);

    Catalogue loaded;
    // The long limit a timed-out plug-in is tried with again, kept short here.
    scanInFolder (loaded.catalogue, folder, 12000);

    PluginsSettingsComponent page;
    page.setSize (964, 624);
    loaded.catalogue.bindPage (page);
    page.showTab (PluginsSettingsComponent::Tab::plugins);
    EXPECT_FALSE (page.getSkippedList().isVisible()) << "nothing skipped yet";

    page.setPluginSearchPath ({});
    ASSERT_TRUE (page.addPath (plugins.folder));
    page.getSavePathsButton().onClick();
    page.getScanButton().onClick();
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return ! loaded.catalogue.isScanRunning(); },
                                         180000))
        << page.getStatusLabel().getText();

    EXPECT_EQ (page.getStatusLabel().getText(), "Scan complete: 2 plugins, 2 skipped");
    ASSERT_EQ (page.getSkippedPlugins().size(), 2);
    juce::StringArray shown;
    for (const auto& entry : page.getSkippedPlugins())
        shown.add (PluginsSettingsComponent::describeSkipped (entry));
    shown.sort (false);
    // Sorted above, so the crashing one comes first whichever worker ended first. The 10 seconds
    // are the limit of the first try, not the 12000 ms set for the second.
    EXPECT_EQ (shown,
               juce::StringArray ({ "CorvaneTestCrashOnLoad: crashed while scanning",
                                    "CorvaneTestHangOnLoad: did not answer within 10 seconds" }));
    EXPECT_TRUE (page.getSkippedList().isVisible());
    EXPECT_TRUE (page.getScanAgainButton().isVisible());
    EXPECT_FALSE (page.getScanAgainButton().getBounds().isEmpty());
    EXPECT_EQ (page.getSkippedList().getModel()->getNumRows(), 2);
    EXPECT_GE (page.getSkippedList().getHeight(), 2 * page.getSkippedList().getRowHeight()) << "both rows in sight";
    // Converts the list's area to the page's coordinates before the check, because the list's own
    // bounds are relative to its direct parent.
    EXPECT_TRUE (page.getLocalBounds().contains (page.getLocalArea (&page.getSkippedList(), page.getSkippedList().getLocalBounds())));
    EXPECT_EQ (page.getInventoryView().size(), 2);
    dialog_test::writeScreenshot (page, "plugins-page-skipped", "plugins");

    // "Scan Again" on the hanging one: it is loaded again, with the long limit.
    int hangingRow = -1;
    // Looks the row up by its identifier, since the order of the skipped plug-ins depends on how
    // the scan went. A row left at -1 is caught by the ASSERT below.
    for (int i = 0; i < page.getSkippedPlugins().size(); ++i)
        if (page.getSkippedPlugins()[i].identifier == plugins.hanging.getFullPathName())
            hangingRow = i;
    ASSERT_GE (hangingRow, 0);
    page.getSkippedList().selectRow (hangingRow);
    page.getScanAgainButton().onClick();
    EXPECT_TRUE (loaded.catalogue.isScanRunning());
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return ! loaded.catalogue.isScanRunning(); },
                                         180000))
        << page.getStatusLabel().getText();

    // The counts are as before: the plug-in hung again and stays skipped, and the entry of the
    // crashing one, which was not tried, keeps its reason.
    EXPECT_EQ (page.getStatusLabel().getText(), "Scan complete: 2 plugins, 2 skipped");
    ASSERT_EQ (page.getSkippedPlugins().size(), 2);
    for (const auto& entry : page.getSkippedPlugins())
        if (entry.identifier == plugins.hanging.getFullPathName())
            EXPECT_EQ (entry.reason, "did not answer within 12 seconds") << "tried again with the long limit";
        else
            EXPECT_EQ (entry.reason, "crashed while scanning");
    dialog_test::writeScreenshot (page, "plugins-page-skipped-after-scan-again", "plugins");

    // A fresh catalogue lists them before any scan.
    Catalogue again;
    // The constructor has already loaded once, before the scan settings could be given. They are
    // copied from the first catalogue, folder and limit included, and the load is then run again
    // with them in place.
    again.catalogue.makeScanSettings = loaded.catalogue.makeScanSettings;
    again.catalogue.load();
    EXPECT_EQ (again.catalogue.getSkippedPlugins().size(), 2);
    folder.deleteRecursively();
}
// A skipped plug-in the scan no longer meets, because its bundle is gone or its folder
// is no longer searched, is neither reported nor kept.
TEST (PluginCatalogThreaded, SkippedPluginsTheSearchPathNoLongerLeadsToAreDropped)
{
    // Folder A holds an instrument and at times a crashing bundle, folder B an effect. The test
    // first deletes the crashing bundle, then puts it back and moves the search path to B, and in
    // both cases the skipped entry must go.
    SettingsTestFolder settings;
    const auto folder = test_scratch::uniqueTemporaryFolder ("plugin-catalog-skipped-gone");
    const auto pluginsA = folder.getChildFile ("plugins a");
    const auto pluginsB = folder.getChildFile ("plugins b");
    plugin_scan_test::makeBundleCopy (pluginsA, test_plugins::instrumentName, test_plugins::instrumentName);
    plugin_scan_test::makeBundleCopy (pluginsB, test_plugins::effectName, test_plugins::effectName);
    // A function, because the bundle is deleted halfway and has to be made a second time at the
    // same place. It returns the bundle's file, whose path is the identifier of the skipped entry.
    const auto makeCrashing = [&]
    { return plugin_scan_test::makeBundleCopy (pluginsA, test_plugins::crashOnLoadName, "Crash"); };

    Catalogue c;
    scanInFolder (c.catalogue, folder);
    const auto scan = [&] (const juce::File& plugins)
    {
        // Saves the path before starting, since the scan uses the catalogue's search path and this
        // test has no page that would set it.
        juce::FileSearchPath path;
        path.add (plugins);
        EXPECT_TRUE (c.catalogue.savePaths (path));
        EXPECT_TRUE (c.catalogue.startScan (false));
        EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                             { return ! c.catalogue.isScanRunning(); },
                                             180000))
            << c.catalogue.getStatusText();
        return c.catalogue.getStatusText();
    };
    const auto listedByAFreshCatalogue = []
    {
        // Built and destroyed in here, so the number comes from the files in the settings folder
        // and not from what the scanning catalogue holds in memory.
        Catalogue fresh;
        return fresh.catalogue.getSkippedPlugins().size();
    };

    // The bundle deleted, the search path as it was.
    auto crashing = makeCrashing();
    EXPECT_EQ (scan (pluginsA), "Scan complete: 1 plugin, 1 skipped");
    ASSERT_EQ (c.catalogue.getSkippedPlugins().size(), 1);
    EXPECT_EQ (c.catalogue.getSkippedPlugins()[0].identifier, crashing.getFullPathName());
    ASSERT_TRUE (crashing.deleteRecursively());
    // Asked before the next scan runs: the load itself leaves out an entry whose bundle is gone.
    EXPECT_EQ (listedByAFreshCatalogue(), 0) << "not listed at the next start";
    EXPECT_EQ (scan (pluginsA), "Scan complete: 1 plugin");
    EXPECT_TRUE (c.catalogue.getSkippedPlugins().isEmpty());
    EXPECT_EQ (listedByAFreshCatalogue(), 0);

    // The search path changed, the bundle still there.
    crashing = makeCrashing();
    EXPECT_EQ (scan (pluginsA), "Scan complete: 1 plugin, 1 skipped");
    juce::FileSearchPath onlyB;
    onlyB.add (pluginsB);
    EXPECT_TRUE (c.catalogue.savePaths (onlyB));
    EXPECT_TRUE (c.catalogue.getSkippedPlugins().isEmpty()) << "the page stops listing it at once";
    // The effect from B and the instrument still known from A. Good plug-ins stay in the list when
    // their folder is no longer searched, whereas the skipped entry from A is dropped.
    EXPECT_EQ (scan (pluginsB), "Scan complete: 2 plugins");
    EXPECT_EQ (listedByAFreshCatalogue(), 0);
    // Shows that the entry went because of the search path; the bundle was not removed along the
    // way.
    EXPECT_TRUE (crashing.isDirectory());
    folder.deleteRecursively();
}

TEST (PluginCatalogThreaded, EachSettingsFolderKeepsAndReportsOnlyTheSkippedPluginsOfItsOwnScans)
{
    // Two settings folders of one user share one private folder, as they do.
    const auto folder = test_scratch::uniqueTemporaryFolder ("plugin-catalog-two-settings");
    const auto pluginsA = folder.getChildFile ("plugins a");
    const auto pluginsB = folder.getChildFile ("plugins b");
    // The same crashing plug-in under two bundle names, so that each folder has a skipped entry of
    // its own and one from the wrong settings folder would be recognised by its path.
    const auto crashA = plugin_scan_test::makeBundleCopy (pluginsA, test_plugins::crashOnLoadName, "CrashA");
    plugin_scan_test::makeBundleCopy (pluginsA, test_plugins::instrumentName, test_plugins::instrumentName);
    const auto crashB = plugin_scan_test::makeBundleCopy (pluginsB, test_plugins::crashOnLoadName, "CrashB");
    plugin_scan_test::makeBundleCopy (pluginsB, test_plugins::effectName, test_plugins::effectName);

    // A catalogue of the settings folder in use scans `plugins`: its end status and the
    // skipped plug-ins it lists then.
    const auto scanFrom = [&folder] (const juce::File& plugins)
    {
        // A new catalogue for each call, loaded from the settings folder in force at that moment.
        // The same lambda therefore serves both settings folders.
        Catalogue c;
        scanInFolder (c.catalogue, folder);
        juce::FileSearchPath path;
        path.add (plugins);
        EXPECT_TRUE (c.catalogue.savePaths (path));
        EXPECT_TRUE (c.catalogue.startScan (false));
        EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                             { return ! c.catalogue.isScanRunning(); },
                                             180000))
            << c.catalogue.getStatusText();
        juce::StringArray skipped;
        for (const auto& entry : c.catalogue.getSkippedPlugins())
            skipped.add (entry.identifier);
        // Returned as values, because the catalogue and its list of skipped plug-ins are destroyed
        // at the end of the call.
        return std::make_pair (c.catalogue.getStatusText(), skipped);
    };
    // What a fresh catalogue of the settings folder in use lists before any scan.
    const auto listedAtStart = []
    {
        Catalogue c;
        juce::StringArray skipped;
        for (const auto& entry : c.catalogue.getSkippedPlugins())
            skipped.add (entry.identifier);
        return skipped;
    };
    const juce::StringArray onlyA { crashA.getFullPathName() }, onlyB { crashB.getFullPathName() };

    // In force until `second` is made and again once `second` is destroyed. The block below thus
    // switches settings folders, while both go on using the one private folder.
    SettingsTestFolder first;
    EXPECT_EQ (scanFrom (pluginsA), std::make_pair (juce::String ("Scan complete: 1 plugin, 1 skipped"), onlyA));
    {
        SettingsTestFolder second;
        // Folder A has just been scanned with the shared private folder, yet this settings folder
        // has run no scan and must not list CrashA.
        EXPECT_TRUE (listedAtStart().isEmpty());
        // Twice: the second scan starts from what the first left in this settings folder.
        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE (run);
            EXPECT_EQ (scanFrom (pluginsB), std::make_pair (juce::String ("Scan complete: 1 plugin, 1 skipped"), onlyB));
        }
        EXPECT_EQ (listedAtStart(), onlyB);
        EXPECT_TRUE (second.settingsFolder().getChildFile ("plugin-scan-skipped.txt").existsAsFile());
    }

    // Back in the first settings folder: its entry is still there and CrashB has not been added by
    // the scans made in between.
    EXPECT_EQ (listedAtStart(), onlyA);
    EXPECT_EQ (scanFrom (pluginsA), std::make_pair (juce::String ("Scan complete: 1 plugin, 1 skipped"), onlyA));
    folder.deleteRecursively();
}

// A settings folder nothing can be written in (its path runs through a regular file, so
// no user, the superuser included, can make it): what the scans find is kept while the
// catalogue lives, the skipped list as well as the known one, and one sentence says so
// once.
TEST (PluginCatalogThreaded, ScansWithASettingsFolderThatCannotBeWrittenKeepWhatTheyFoundAndSaySoOnce)
{
    // Runs three scans with saves that cannot succeed: a first one, one after the crashing plug-in
    // was mended, and "Scan Again" for it. The results must carry over in memory from scan to
    // scan, while the message about it is given once.
    const auto folder = test_scratch::uniqueTemporaryFolder ("plugin-catalog-unwritable");
    const auto plugins = plugin_scan_test::makePluginFolder (folder.getChildFile ("plugins"), 0, false);
    const auto crashing = plugin_scan_test::makeBundleCopy (plugins.folder, test_plugins::crashOnLoadName, test_plugins::crashOnLoadName);
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    // The base folder lies below a regular file, so creating it fails whatever rights the user
    // has. It is set before the catalogue is made, as that loads in its constructor.
    const corvane::settings_paths::ScopedBaseDirectoryOverride base (blocker.getChildFile ("config"));
    corvane::settings_paths::takeMigrationProblems();
    const auto knownListFile = blocker.getFullPathName() + "/config/Vostrel Audio/Corvane/known-plugins.xml";
    const juce::String notKept = "The plug-ins found are kept only until Corvane quits, because this file could not be written: "
                                 + knownListFile;

    Catalogue loaded;
    scanInFolder (loaded.catalogue, folder);
    PluginsSettingsComponent page;
    page.setSize (964, 624);
    loaded.catalogue.bindPage (page);
    juce::FileSearchPath path;
    path.add (plugins.folder);
    // The save fails, but the catalogue keeps the path and scans with it, as the plug-ins found
    // below show.
    EXPECT_FALSE (loaded.catalogue.savePaths (path));
    // One worker: fewer processes to start for three plug-ins.
    EXPECT_FALSE (loaded.catalogue.setUseSingleWorker (true));
    // The failed saves above have messages of their own. Remembering their number lets the last
    // check look at just those that came with the scans.
    const int messagesBefore = loaded.messages.size();

    // Takes the call that starts the scan as a parameter, because two scans use startScan and the
    // third rescanSkipped. It returns status, known files and skipped files together, so each step
    // is compared in one check.
    const auto scan = [&] (const std::function<bool()>& start)
    {
        EXPECT_TRUE (start());
        EXPECT_TRUE (dialog_test::pumpUntil ([&]
                                             { return ! loaded.catalogue.isScanRunning(); },
                                             180000))
            << loaded.catalogue.getStatusText();
        juce::StringArray known, skipped;
        for (const auto& type : std::as_const (loaded.catalogue).getKnownPluginList().getTypes())
            known.add (type.fileOrIdentifier);
        for (const auto& entry : loaded.catalogue.getSkippedPlugins())
            skipped.add (entry.identifier);
        EXPECT_EQ (page.getStatusLabel().getText(), loaded.catalogue.getStatusText());
        // The known files are sorted, since their order in the list need not match the order in
        // which the test names them. At most one plug-in is skipped here, so that array needs no
        // sorting.
        return std::make_tuple (loaded.catalogue.getStatusText(), plugin_scan_test::sorted (known), skipped);
    };
    const auto good = plugin_scan_test::sorted (plugins.good);
    const juce::StringArray onlyCrashing { crashing.getFullPathName() };

    EXPECT_EQ (scan ([&]
                     { return loaded.catalogue.startScan (false); }),
               std::make_tuple ("Scan complete: 2 plugins, 1 skipped\n" + notKept, good, onlyCrashing));

    // Mended, the crashing plug-in is still skipped by the next scan, as the first left
    // its list; only "Scan Again" tries it.
    plugin_scan_test::makeBundleCopy (plugins.folder, test_plugins::effectName, test_plugins::crashOnLoadName);
    // The bundle would load now, but the result is the same as before: a skipped plug-in is not
    // tried by an ordinary scan. That also shows that the skipped list was kept in memory, as no
    // file holds it.
    EXPECT_EQ (scan ([&]
                     { return loaded.catalogue.startScan (false); }),
               std::make_tuple ("Scan complete: 2 plugins, 1 skipped\n" + notKept, good, onlyCrashing));
    auto all = plugins.good;
    all.add (crashing.getFullPathName());
    // Names the one plug-in to try again. It loads this time, so it moves from the skipped list to
    // the known one: 2 + 1 = 3 plug-ins and nothing skipped.
    EXPECT_EQ (scan ([&]
                     { return loaded.catalogue.rescanSkipped (crashing.getFullPathName()); }),
               std::make_tuple ("Scan complete: 3 plugins\n" + notKept, plugin_scan_test::sorted (all), juce::StringArray()));

    // Said once in three scans.
    auto told = loaded.messages;
    // Leaves the messages added by the three scans. The sentence stands in the status text after
    // each scan, but it may be given as a message just once.
    told.removeRange (0, messagesBefore);
    EXPECT_EQ (told, juce::StringArray { notKept }) << told.joinIntoString ("\n");

    // Nothing reached a file: the next start knows nothing.
    Catalogue again;
    // Contrast with the running catalogue, which knows three plug-ins: they were held in memory
    // alone and end with it.
    EXPECT_EQ (again.catalogue.getKnownPluginList().getNumTypes(), 0);
    EXPECT_TRUE (again.catalogue.getSkippedPlugins().isEmpty());
    folder.deleteRecursively();
}
} // namespace
