/*
 * Runs the startup loaders against a settings folder made for each test and checks both what they
 * return and what they leave on disk. The usual path is to write a legacy file or a store section,
 * call a loader, then look at the result, the section and the legacy file. A first load can
 * migrate, delete or rename files, so the order of calls within a test matters, and a second load
 * stands for the next start. The loaders take no folder argument, so the SettingsTestFolder has to
 * exist before anything is written or loaded. Two table tests, on export attributes and project
 * names, work on values alone and touch no settings.
 */
#include "app/CorvaneAppSettingsStore.h"
#include "app/MainComponentStartup.h"
#include "app/SettingsTestFolder.h"
#include "plugins/VostrelPluginSearchPaths.h"
#include "project/CorvaneProjectName.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace startup = main_component_startup;
namespace store = corvane::app_settings_store;
using corvane::export_settings::InstallGuidMode;
using corvane::test::SettingsTestFolder;
using corvane::test::writeText;

namespace
{
// Gives null when the text is not well-formed XML, so callers have to check the result before they
// dereference it.
std::unique_ptr<juce::XmlElement> xml (const juce::String& text)
{
    return juce::parseXML (text);
}

//==============================================================================
TEST (ExportSettingsReading, AttributesReadAsTheTableSays)
{
    struct Case
    {
        // Spliced into the start tag as it stands, so it must be valid attribute text; an empty
        // string gives an element without attributes.
        const char* attributes;
        // The table's lambdas take auto&, which becomes a reference to const Settings here, so a
        // check can read the settings but not change them.
        std::function<bool (const corvane::export_settings::Settings&)> check;
        const char* what;
    };

    const Case cases[] = {
        { "", [] (auto& s)
          { return s == corvane::export_settings::Settings {}; },
          "no attributes: the defaults" },
        { "exportSmp=\"  no\"", [] (auto& s)
          { return ! s.exportSmp; },
          "a boolean not beginning with 1/t/y is false" },
        { "exportSfz=\" Yes\" exportSf2=\"T\" exportSamples=\"1\"",
          [] (auto& s)
          { return s.exportSfz && s.exportSf2 && s.exportSamples; },
          "1, t, y after blanks are true" },
        { "audioFileFormat=\"AIFF\"", [] (auto& s)
          { return s.audioFileFormat == 1; },
          "aiff ignoring case" },
        { "audioFileFormat=\"Flac\"", [] (auto& s)
          { return s.audioFileFormat == 2; },
          "flac ignoring case" },
        { "audioFileFormat=\"mp3\"", [] (auto& s)
          { return s.audioFileFormat == 0; },
          "anything else is WAV" },
        { "flacCompressionLevel=\"12\"", [] (auto& s)
          { return s.flacCompressionLevel == 8; },
          "12 clamps to 8" },
        { "flacCompressionLevel=\"-3\"", [] (auto& s)
          { return s.flacCompressionLevel == 0; },
          "-3 clamps to 0" },
        { "sampleRate=\"abc\"", [] (auto& s)
          { return s.sampleRate == 0; },
          "no digits read as 0" },
        { "sampleRate=\" 96000Hz\" bitDepth=\"16.5\"", [] (auto& s)
          { return s.sampleRate == 96000 && s.bitDepth == 16; },
          "the leading integer" },
        { "sampleRate=\"99999999999999999999\"", [] (auto& s)
          { return s.sampleRate == std::numeric_limits<int>::max(); },
          "saturated, not overflowed" },
        { "namingScheme=\"GENERATED\"", [] (auto& s)
          { return s.namingScheme == 1; },
          "generated ignoring case" },
        { "davoGuidMode=\"REGENERATE\"", [] (auto& s)
          { return s.installGuidMode == InstallGuidMode::regenerate; },
          "the legacy attribute stands in" },
        { "installGuidMode=\"keep\" davoGuidMode=\"regenerate\"",
          [] (auto& s)
          { return s.installGuidMode == InstallGuidMode::keep; },
          "the new attribute wins" },
    };

    for (const auto& c : cases)
    {
        // The explicit juce::String on the left makes + join text; two plain char pointers could
        // not be added. The second row, for example, becomes <ExportSettings exportSmp="  no"/>.
        const auto element = xml (juce::String ("<ExportSettings ") + c.attributes + "/>");
        // Ends the test on a row that does not parse, because the next line dereferences the
        // element.
        ASSERT_NE (element, nullptr) << c.what;
        EXPECT_TRUE (c.check (startup::readExportSettings (*element))) << c.what;
    }
}

TEST (ExportSettingsReading, LegacyFileIsMigratedOnceAndAForeignOneKept)
{
    {
        // Each block has a settings folder of its own. With a shared one, the section migrated
        // here would answer the load in the second block and its foreign file would not be put to
        // the test.
        SettingsTestFolder folder;
        const auto legacy = folder.settingsFolder().getChildFile ("export-settings.xml");
        // The root tag is all lower case while the section is looked up as "ExportSettings" below,
        // so this also covers matching the tag without regard to case.
        ASSERT_TRUE (writeText (legacy, "<exportsettings exportSf2=\"1\" bitDepth=\"16\"/>"));

        // This one call reads the legacy file, stores the section and deletes the file; the checks
        // below look at those three effects.
        const auto settings = startup::loadExportSettings();
        EXPECT_TRUE (settings.exportSf2);
        EXPECT_EQ (settings.bitDepth, 16);
        EXPECT_FALSE (legacy.exists());
        const auto section = store::loadSection ("ExportSettings");
        ASSERT_NE (section, nullptr);
        // Read from the store rather than through the loader, so it shows that the value itself
        // was migrated and not only returned.
        EXPECT_EQ (section->getIntAttribute ("bitDepth"), 16);

        // The next start reads the section only.
        EXPECT_EQ (startup::loadExportSettings(), settings);
    }
    {
        SettingsTestFolder folder;
        const auto legacy = folder.settingsFolder().getChildFile ("export-settings.xml");
        // The attribute is one the reader knows; the root tag is what makes the file foreign.
        ASSERT_TRUE (writeText (legacy, "<Other exportSf2=\"1\"/>"));

        EXPECT_EQ (startup::loadExportSettings(), corvane::export_settings::Settings {});
        EXPECT_TRUE (legacy.existsAsFile());
        // Falling back to the defaults does not store them: the load leaves no section behind.
        EXPECT_EQ (store::loadSection ("ExportSettings"), nullptr);
    }
}

//==============================================================================
TEST (RecentProjectsLoading, KeepsExistingOpenableFilesOnceInOrder)
{
    SettingsTestFolder folder;
    const auto base = folder.getBase();
    // c.txt really exists, so its absence from the result is down to its extension and not to a
    // missing file. The upper-case b.SFZ covers extensions in another case.
    for (auto name : { "a.smp", "b.SFZ", "c.txt", "d.msamp" })
        ASSERT_TRUE (writeText (base.getChildFile (name), "x"));
    // A folder with an accepted extension: it exists, but it is not a file, so a plain existence
    // test would let it through.
    ASSERT_TRUE (base.getChildFile ("folder.smp").createDirectory());

    const auto path = [&] (const char* name)
    { return base.getChildFile (name).getFullPathName(); };
    juce::XmlElement section ("RecentProjects");
    // Appends in call order, and that order is what the loaded list has to keep.
    const auto add = [&section] (const char* tag, const juce::String& value)
    {
        auto* child = section.createNewChildElement (tag);
        child->setAttribute ("path", value);
    };
    add ("Project", path ("a.smp"));
    // A second accepted tag: "file" counts like "Project", and the last entry shows that case does
    // not matter either.
    add ("file", path ("b.SFZ"));
    add ("Project", path ("c.txt"));       // another extension
    add ("Project", path ("missing.smp")); // gone
    add ("Project", path ("folder.smp"));  // a folder
    add ("Project", path ("a.smp"));       // again
    add ("Project", "relative/d.msamp");   // not absolute
    add ("Other", path ("d.msamp"));       // another tag
    add ("PROJECT", path ("d.msamp"));
    ASSERT_TRUE (store::saveSection (section));

    const auto recent = startup::loadRecentProjects();
    // Nine entries go in and three come out: a.smp from its first mention, b.SFZ through the
    // "file" tag and d.msamp through the last entry. The size is asserted first because the lines
    // below index the list.
    ASSERT_EQ (recent.size(), 3);
    EXPECT_EQ (recent[0], base.getChildFile ("a.smp"));
    EXPECT_EQ (recent[1], base.getChildFile ("b.SFZ"));
    EXPECT_EQ (recent[2], base.getChildFile ("d.msamp"));
}

TEST (RecentProjectsLoading, LegacyFileIsCopiedIntoTheSectionWholeAndDeleted)
{
    SettingsTestFolder folder;
    const auto project = folder.getBase().getChildFile ("song.smp");
    ASSERT_TRUE (writeText (project, "x"));
    const auto legacy = folder.settingsFolder().getChildFile ("recent-projects.xml");
    // The root here is "Recent", not the section's name "RecentProjects", and the file is still
    // taken over. The second path does not exist, which separates what is returned from what is
    // stored.
    ASSERT_TRUE (writeText (legacy, "<Recent><Project path=\"" + project.getFullPathName()
                                        + "\"/><Project path=\"/nowhere/gone.smp\"/></Recent>"));

    const auto recent = startup::loadRecentProjects();
    ASSERT_EQ (recent.size(), 1);
    EXPECT_EQ (recent[0], project);
    EXPECT_FALSE (legacy.exists());

    // Every child is copied, also the one whose file is gone.
    const auto section = store::loadSection ("RecentProjects");
    ASSERT_NE (section, nullptr);
    // Two children are stored although one project was returned, so the existence filter applies
    // to the returned list and not to the migration.
    EXPECT_EQ (section->getNumChildElements(), 2);
}

//==============================================================================
TEST (PluginCatalogueLoading, SearchPathComesFromItsFileElseFromTheSystemFolders)
{
    SettingsTestFolder folder;
    const auto stateFile = folder.settingsFolder().getChildFile ("plugin-search-paths.txt");

    // No file: the system folders, each once.
    const auto system = vostrel::mixer::plugins::getSystemPluginSearchPaths();
    auto path = startup::loadPluginSearchPath();
    // The sizes must agree before the loop compares by index, in order. This holds only if no
    // folder appears twice in the system list, since the loaded path has each once.
    ASSERT_EQ (path.getNumPaths(), system.size());
    for (int i = 0; i < system.size(); ++i)
        EXPECT_EQ (path[i].getFullPathName(), system[i]);

    // Only blanks: empty, no system folders.
    ASSERT_TRUE (writeText (stateFile, "  \n "));
    // An existing file decides even when it names nothing: 0 paths here, against the full system
    // list when there is no file.
    EXPECT_EQ (startup::loadPluginSearchPath().getNumPaths(), 0);

    // The blanks and the line break around the text must be trimmed, or the first and last folder
    // would carry them; the semicolon separates the two. The test creates neither folder, so being
    // listed does not depend on that.
    ASSERT_TRUE (writeText (stateFile, " /opt/vst3;/home/me/plugins \n"));
    path = startup::loadPluginSearchPath();
    ASSERT_EQ (path.getNumPaths(), 2);
    EXPECT_EQ (path[0].getFullPathName(), "/opt/vst3");
    EXPECT_EQ (path[1].getFullPathName(), "/home/me/plugins");

    // A folder of that name counts as no file.
    ASSERT_TRUE (stateFile.deleteFile());
    // The text file has to be deleted first, since a folder cannot be created where a file already
    // has the name.
    ASSERT_TRUE (stateFile.createDirectory());
    EXPECT_EQ (startup::loadPluginSearchPath().getNumPaths(), system.size());
}

// The path and the id both derive from the name. JUCE's list treats entries with the same file and
// ids as one plug-in, so a test needs distinct names to get distinct entries.
juce::PluginDescription makeDescription (const juce::String& name, bool instrument)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = "VST3";
    description.fileOrIdentifier = "/plugins/" + name + ".vst3";
    description.uniqueId = name.hashCode();
    description.isInstrument = instrument;
    return description;
}

// The known list's own file, read by JUCE's reader: the number of plug-in entries and
// of blacklist entries under a "KNOWNPLUGINS" root; {-1, -1} without one.
std::pair<int, int> storedEntries (const juce::File& file)
{
    const auto xml = juce::parseXML (file);
    // Null covers a missing file as well as malformed text. The -1 pair keeps both apart from a
    // valid but empty list, which gives {0, 0}.
    if (xml == nullptr || ! xml->hasTagName ("KNOWNPLUGINS"))
        return { -1, -1 };
    int plugins = 0, blacklisted = 0;
    for (auto* child : xml->getChildIterator())
    {
        // A child with any other tag adds to neither count.
        plugins += child->hasTagName ("PLUGIN") ? 1 : 0;
        blacklisted += child->hasTagName ("BLACKLISTED") ? 1 : 0;
    }
    return { plugins, blacklisted };
}

TEST (PluginCatalogueLoading, AListInTheSettingsFileMovesToItsOwnFileOnceWithoutItsBlacklist)
{
    SettingsTestFolder folder;
    juce::KnownPluginList stored;
    stored.addType (makeDescription ("Tone", true));
    stored.addType (makeDescription ("Gain", false));
    // Stored so that its loss can be seen: the loaded list and the new file must both come out
    // without it.
    stored.addToBlacklist ("/plugins/Crash.vst3");
    juce::XmlElement window ("WindowSettings");
    window.setAttribute ("lastWidth", 1234);
    // A neighbouring section with a value of its own; the checks after the load use it to show
    // that removing the plug-in section leaves the rest of the settings file intact.
    ASSERT_TRUE (store::saveSection (window));
    // JUCE names the root of this XML "KNOWNPLUGINS", which therefore becomes the section's name
    // in the store.
    ASSERT_TRUE (store::saveSection (*stored.createXml()));

    juce::KnownPluginList list;
    juce::StringArray problems, notices;
    // The move happens inside this call: the list is filled from the section, written to its own
    // file, and the section is removed. Both string lists stay empty, as an ordinary move is
    // neither a problem nor worth a notice.
    startup::loadKnownPlugins (list, &problems, &notices);
    EXPECT_EQ (list.getNumTypes(), 2);
    EXPECT_TRUE (list.getBlacklistedFiles().isEmpty());
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    EXPECT_TRUE (notices.isEmpty()) << notices.joinIntoString ("\n");

    const auto ownFile = folder.settingsFolder().getChildFile ("known-plugins.xml");
    EXPECT_EQ (storedEntries (ownFile), std::make_pair (2, 0));
    EXPECT_EQ (store::loadSection ("KNOWNPLUGINS"), nullptr) << "the section goes once the file holds the list";
    ASSERT_NE (store::loadSection ("WindowSettings"), nullptr);
    EXPECT_EQ (store::loadSection ("WindowSettings")->getIntAttribute ("lastWidth"), 1234);

    // The next start reads the list's own file, and the settings file stays without it.
    const auto settingsText = folder.settingsFile().loadFileAsString();
    juce::KnownPluginList next;
    startup::loadKnownPlugins (next);
    EXPECT_EQ (next.getNumTypes(), 2);
    EXPECT_EQ (folder.settingsFile().loadFileAsString(), settingsText);

    // A save writes the list's file alone.
    next.addType (makeDescription ("Echo", false));
    ASSERT_TRUE (startup::saveKnownPluginList (next));
    // Two moved plug-ins plus "Echo" make three, and the blacklist count stays 0.
    EXPECT_EQ (storedEntries (ownFile), std::make_pair (3, 0));
    EXPECT_EQ (folder.settingsFile().loadFileAsString(), settingsText);
}

TEST (PluginCatalogueLoading, TheListsOwnFileIsReadAndADamagedOneIsCopiedAsideAndRecovered)
{
    {
        SettingsTestFolder folder;
        juce::KnownPluginList stored;
        stored.addType (makeDescription ("Gain", false));
        // Puts a blacklist entry into the list's own file this time, so the load has to drop it
        // and write the file again: {1, 1} on disk becomes {1, 0}.
        stored.addToBlacklist ("/plugins/Hang.vst3");
        const auto ownFile = folder.settingsFolder().getChildFile ("known-plugins.xml");
        ASSERT_TRUE (writeText (ownFile, stored.createXml()->toString()));

        juce::KnownPluginList list;
        startup::loadKnownPlugins (list);
        EXPECT_EQ (list.getNumTypes(), 1);
        EXPECT_TRUE (list.getBlacklistedFiles().isEmpty());
        EXPECT_EQ (storedEntries (ownFile), std::make_pair (1, 0)) << "written again without the blacklist";
        EXPECT_EQ (store::loadSection ("KNOWNPLUGINS"), nullptr) << "nothing moves into the settings file";
    }
    {
        SettingsTestFolder folder;
        const auto ownFile = folder.settingsFolder().getChildFile ("known-plugins.xml");
        // One complete entry, then a second cut off inside its name, with the root left open. The
        // whole is not well-formed XML, so a plain parse yields nothing; recovery has to find the
        // first entry and count the second as skipped.
        const juce::String damaged = "<KNOWNPLUGINS><PLUGIN name=\"Tone\" format=\"VST3\" category=\"\" manufacturer=\"\""
                                     " version=\"\" file=\"/plugins/Tone.vst3\" uniqueId=\"1\" isInstrument=\"1\""
                                     " fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"0\" numOutputs=\"2\""
                                     " isShell=\"0\" hasARAExtension=\"0\" uid=\"1\"/><PLUGIN name=\"Cut";
        ASSERT_TRUE (writeText (ownFile, damaged));

        juce::KnownPluginList list;
        juce::StringArray notices;
        // The problems argument may be null; the notice about the damage arrives through the last
        // one.
        startup::loadKnownPlugins (list, nullptr, &notices);
        EXPECT_EQ (list.getNumTypes(), 1);
        const auto copy = folder.settingsFolder().getChildFile ("known-plugins.unreadable.xml");
        EXPECT_EQ (copy.loadFileAsString(), damaged) << "the damaged file is kept as it was";
        EXPECT_EQ (storedEntries (ownFile), std::make_pair (1, 0)) << "the recovered list is written at once";
        ASSERT_EQ (notices.size(), 1);
        EXPECT_EQ (notices[0], "The list of known plug-ins was damaged, so Corvane kept it as \"" + copy.getFullPathName()
                                   + "\"; 1 plug-in of its list of known plug-ins was recovered and 1 entry skipped.");

        // Said once: the next start reads the written file.
        juce::KnownPluginList next;
        juce::StringArray nextNotices;
        startup::loadKnownPlugins (next, nullptr, &nextNotices);
        EXPECT_EQ (next.getNumTypes(), 1);
        EXPECT_TRUE (nextNotices.isEmpty());
    }
}

TEST (PluginCatalogueLoading, ALinkAtTheListsNameIsReadOnlyWhenItNamesAListAndIsOtherwiseMovedAside)
{
    const struct
    {
        const char* what;
        // Null stands for a real list, whose text is made in the loop from a KnownPluginList.
        const char* target; // the text of the file the link names
        int types;
        bool movedAside;
    } cases[] = {
        { "a link to another program's file", "PNG, not a list at all", 0, true },
        { "a link to another program's XML", "<config><value>1</value></config>", 0, true },
        { "a link to a list", nullptr, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SettingsTestFolder folder;
        const auto ownFile = folder.settingsFolder().getChildFile ("known-plugins.xml");
        // Lies beside the settings folder, not in it, as another program's file would.
        const auto target = folder.settingsFolder().getSiblingFile ("elsewhere.xml");
        juce::KnownPluginList stored;
        stored.addType (makeDescription ("Gain", false));
        const juce::String text = c.target != nullptr ? juce::String (c.target) : stored.createXml()->toString();
        // Creating a symbolic link does not create its parent folder, so the settings folder has
        // to be there first.
        ASSERT_TRUE (folder.settingsFolder().createDirectory());
        ASSERT_TRUE (writeText (target, text));
        // The object is the file pointed to and the argument is the link to create; true replaces
        // anything already at that name.
        ASSERT_TRUE (target.createSymbolicLink (ownFile, true));

        juce::KnownPluginList list;
        juce::StringArray problems, notices;
        startup::loadKnownPlugins (list, &problems, &notices);
        EXPECT_EQ (list.getNumTypes(), c.types);
        EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
        EXPECT_EQ (target.loadFileAsString(), text) << "what the link names is left alone";
        // A link to something else must not take the path for damaged lists, which would copy the
        // foreign contents into the settings folder.
        EXPECT_FALSE (folder.settingsFolder().getChildFile ("known-plugins.unreadable.xml").exists())
            << "no damaged list of Corvane's was kept";

        const auto aside = folder.settingsFolder().getChildFile ("known-plugins.not-a-file.xml");
        if (c.movedAside)
        {
            // The link itself was renamed: what lies aside is still a link, not a copy of the file
            // it names.
            EXPECT_TRUE (aside.isSymbolicLink());
            EXPECT_FALSE (ownFile.isSymbolicLink());
            ASSERT_EQ (notices.size(), 1);
            EXPECT_EQ (notices[0], "\"" + ownFile.getFullPathName() + "\" was a symbolic link to \"" + target.getFullPathName()
                                       + "\" rather than a file of Corvane's own, so Corvane moved it aside as \""
                                       + aside.getFullPathName() + "\".");
        }
        else
        {
            // A link to a valid list is kept as a link, and loading through it does not replace it
            // with a regular file.
            EXPECT_TRUE (ownFile.isSymbolicLink());
            EXPECT_TRUE (notices.isEmpty()) << notices.joinIntoString ("\n");
        }
    }
}

TEST (PluginCatalogueLoading, ScanSettingAndSelectedInstrumentLegacyFiles)
{
    SettingsTestFolder folder;
    EXPECT_FALSE (startup::loadUseSingleScanWorker());

    const auto legacy = folder.settingsFolder().getChildFile ("plugin-scan-settings.xml");
    ASSERT_TRUE (writeText (legacy, "<pluginscansettings useSingleWorker=\"1\"/>"));
    EXPECT_TRUE (startup::loadUseSingleScanWorker());
    EXPECT_FALSE (legacy.exists());
    // The legacy file is gone by now, so this value can only come from what the previous call
    // stored.
    EXPECT_TRUE (startup::loadUseSingleScanWorker());

    const auto selected = folder.settingsFolder().getChildFile ("selected-instrument-plugin.txt");
    ASSERT_TRUE (writeText (selected, "VST3-Tone"));
    startup::deleteSelectedInstrumentLegacyFile();
    EXPECT_FALSE (selected.exists());
}

//==============================================================================
TEST (CreatorSourceLoading, DefaultsSectionValuesClampsAndLegacyFile)
{
    SettingsTestFolder folder;
    auto source = startup::loadCreatorSource();
    EXPECT_EQ (source.sourceMode, CorvaneCreatorOnlineSourceController::offline);
    EXPECT_EQ (source.onlineMidiChannel, 1);
    EXPECT_EQ (source.offlineRenderChannelCount, 2);

    const auto legacy = folder.settingsFolder().getChildFile ("creator-source-state.xml");
    // Two values lie outside their ranges: channel 40 comes back as 16, and a render channel count
    // of 0 as 1.
    ASSERT_TRUE (writeText (legacy, "<creator_source_state online=\"1\" onlineMidiOutputId=\"out-1\" "
                                    "onlineMidiChannel=\"40\" onlineAudioInputId=\"stereo:2,3\" "
                                    "offlineRenderChannelCount=\"0\"/>"));
    source = startup::loadCreatorSource();
    EXPECT_EQ (source.sourceMode, CorvaneCreatorOnlineSourceController::online);
    EXPECT_EQ (source.onlineMidiOutputId, "out-1");
    EXPECT_EQ (source.onlineMidiChannel, 16);
    EXPECT_EQ (source.onlineAudioInputId, "stereo:2,3");
    EXPECT_EQ (source.offlineRenderChannelCount, 1);
    EXPECT_FALSE (legacy.exists());
    EXPECT_NE (store::loadSection ("CREATOR_SOURCE_STATE"), nullptr);
}

TEST (CreatorSourceLoading, SavingWritesEveryAttributeAndRetiresTheLegacyFile)
{
    SettingsTestFolder folder;
    const auto legacy = folder.settingsFolder().getChildFile ("creator-source-state.xml");
    // Says offline while the state saved below says online, so the load at the end would show it
    // if the old file still had a say.
    ASSERT_TRUE (writeText (legacy, "<CREATOR_SOURCE_STATE online=\"0\"/>"));

    CorvaneCreatorOnlineSourceController source;
    source.sourceMode = CorvaneCreatorOnlineSourceController::online;
    source.onlineMidiOutputId = "synth-out";
    // The controller holds 40 and 0 as given; the clamping is done when the section is written.
    source.onlineMidiChannel = 40;
    source.onlineAudioInputId = "mono:3";
    source.offlineRenderChannelCount = 0;
    ASSERT_TRUE (startup::saveCreatorSource (source));
    EXPECT_FALSE (legacy.exists());

    // The section as written, read back by the store: all five attributes, the channel
    // clamped to 16 and the render count written as 1.
    const auto section = store::loadSection ("CREATOR_SOURCE_STATE");
    ASSERT_NE (section, nullptr);
    // The exact count also catches an attribute written in addition to the five checked below.
    EXPECT_EQ (section->getNumAttributes(), 5);
    // Compared as text to pin the stored form: online is "1", and the channel is already clamped
    // in the file rather than on the next read.
    EXPECT_EQ (section->getStringAttribute ("online"), "1");
    EXPECT_EQ (section->getStringAttribute ("onlineMidiOutputId"), "synth-out");
    EXPECT_EQ (section->getStringAttribute ("onlineMidiChannel"), "16");
    EXPECT_EQ (section->getStringAttribute ("onlineAudioInputId"), "mono:3");
    EXPECT_EQ (section->getStringAttribute ("offlineRenderChannelCount"), "1");

    // A fresh load gives back what was saved.
    const auto loaded = startup::loadCreatorSource();
    EXPECT_EQ (loaded.sourceMode, CorvaneCreatorOnlineSourceController::online);
    EXPECT_EQ (loaded.onlineMidiOutputId, "synth-out");
    EXPECT_EQ (loaded.onlineMidiChannel, 16);
    EXPECT_EQ (loaded.onlineAudioInputId, "mono:3");
    EXPECT_EQ (loaded.offlineRenderChannelCount, 1);
}

TEST (CreatorSourceLoading, WithoutASectionTheCurrentValuesStay)
{
    SettingsTestFolder folder;
    CorvaneCreatorOnlineSourceController current;
    // Differs from the default channel of 1, so the result tells the passed values from the
    // defaults.
    current.onlineMidiChannel = 9;
    current.onlineAudioInputId = "stereo:0,1";

    // Nothing stored, and a legacy file with another root tag, which stays unread.
    const auto legacy = folder.settingsFolder().getChildFile ("creator-source-state.xml");
    ASSERT_TRUE (writeText (legacy, "<SOMETHING_ELSE online=\"1\"/>"));
    const auto loaded = startup::loadCreatorSource (current);
    EXPECT_EQ (loaded.onlineMidiChannel, 9);
    EXPECT_EQ (loaded.onlineAudioInputId, "stereo:0,1");
    EXPECT_EQ (loaded.sourceMode, CorvaneCreatorOnlineSourceController::offline);
    EXPECT_TRUE (legacy.exists());
    EXPECT_EQ (store::loadSection ("CREATOR_SOURCE_STATE"), nullptr);

    // Missing attributes take their defaults; 0 and 99 clamp, 5 render channels read as 2.
    juce::XmlElement partial ("creator_source_state");
    partial.setAttribute ("onlineMidiChannel", 0);
    partial.setAttribute ("offlineRenderChannelCount", 5);
    ASSERT_TRUE (store::saveSection (partial));
    // The passed values stand in for a missing section as a whole, not for single attributes: the
    // input id comes back empty here although the passed state has "stereo:0,1".
    auto read = startup::loadCreatorSource (current);
    EXPECT_EQ (read.onlineMidiChannel, 1);
    EXPECT_EQ (read.offlineRenderChannelCount, 2);
    EXPECT_EQ (read.onlineAudioInputId, "");
    partial.setAttribute ("onlineMidiChannel", 99);
    // Saving again replaces the section of the same name, so the channel goes from 0 to 99 and is
    // read as 16.
    ASSERT_TRUE (store::saveSection (partial));
    EXPECT_EQ (startup::loadCreatorSource (current).onlineMidiChannel, 16);
}

TEST (ArrangerFolderLoading, PathTextFromTheSectionOrItsLegacyFile)
{
    SettingsTestFolder folder;
    // Nothing stored: the arranger's own default folder.
    EXPECT_EQ (startup::loadPerrowNativeSampleMapsPathText(), "~/Library/Application Support/Brannoch/Sulvo/SampleMaps");

    const auto legacy = folder.settingsFolder().getChildFile ("perrow-native-settings.xml");
    ASSERT_TRUE (writeText (legacy, "<PERROWNATIVESETTINGS sampleMapsPath=\" ~/Maps \"/>"));
    // The blanks around the path are trimmed, but the tilde stays as text; the loader does not
    // expand it to a home folder.
    EXPECT_EQ (startup::loadPerrowNativeSampleMapsPathText(), "~/Maps");
    EXPECT_FALSE (legacy.exists());
}

//==============================================================================
TEST (ProjectName, NormaliseTable)
{
    // Exactly 32 hexadecimal digits, with both letter cases, which is the length the suffix rule
    // asks for.
    const juce::String hash = "0123456789abcdefABCDEF0123456789";
    struct Case
    {
        juce::String name, fallback, expected;
    };
    // A dot followed by exactly 32 hexadecimal digits at the end is cut off. One digit more, or a
    // "g" in place of an "a", keeps the name whole. A name that is blank after trimming gives way
    // to the fallback, which is trimmed and cut in the same way, and when both are empty the
    // result is "New Project".
    const Case cases[] = {
        { "  Strings  ", "x", "Strings" },
        { "Strings." + hash, "x", "Strings" },
        { "Strings." + hash + "0", "x", "Strings." + hash + "0" }, // 33 digits: kept
        { "Strings." + hash.replace ("a", "g"), "x", "Strings." + hash.replace ("a", "g") },
        { "  ", " Piano." + hash, "Piano" },
        { "." + hash, "", "." + hash }, // a dot in first position never starts a suffix
        { "", "", "New Project" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (corvane::project_name::normalise (c.name, c.fallback), c.expected) << c.name;

    // The name comes from the path alone, as the test creates no such file: the extension goes,
    // the blank inside stays.
    EXPECT_EQ (corvane::project_name::fromFile (juce::File ("/songs/Brass Set.smp"), {}), "Brass Set");
}
} // namespace
