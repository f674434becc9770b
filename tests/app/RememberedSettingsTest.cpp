/*
 * Checks how remembered settings are stored and read back: the last folder for each file chooser
 * purpose, the selected MIDI outputs and the window size. Apart from the width parsing table, the
 * tests first set up a SettingsTestFolder, then put sections in the store or old-style files on
 * disk, call the settings functions, and compare both the returned value and what is left on disk.
 * The chooser answers from a memory copy after its first read, so a section prepared by hand has
 * to be saved before the first query. The lookups for MIDI outputs and the arranger folder outlive
 * a single call, so tests that replace one hold a SeamReset.
 */
#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneFileChooserState.h"
#include "app/CorvaneMidiDeviceSettings.h"
#include "app/CorvaneWindowPlacement.h"
#include "app/SettingsTestFolder.h"

#include "support/FullDiskTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace store = corvane::app_settings_store;
namespace chooser = corvane::file_chooser_state;
namespace midi = corvane::midi_device_settings;
namespace window = corvane::window_settings;
using chooser::Purpose;
using corvane::test::SettingsTestFolder;
using corvane::test::writeText;

namespace
{
// The answer expected when no remembered folder can be offered. It is worked out at run time
// because a machine without a desktop folder, such as a build server, has to expect the home
// folder instead.
juce::File desktopOrHome()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return desktop.isDirectory() ? desktop : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// Restores the default arranger lookup and MIDI device list after a test.
struct SeamReset
{
    // Being a destructor, this also runs when a failed ASSERT returns early from the test, so a
    // fake lookup can't leak into the tests that follow.
    ~SeamReset()
    {
        chooser::setArrangerSampleMapsFolderLookup ({});
        midi::setAvailableOutputsLookup ({});
    }
};

//==============================================================================
TEST (FileChooserState, RemembersTheFolderOfAChosenFilePerPurposeAndWritesItsSection)
{
    SettingsTestFolder folder;
    const auto samples = folder.getBase().getChildFile ("Samples");
    const auto projects = folder.getBase().getChildFile ("Projects");
    ASSERT_TRUE (writeText (samples.getChildFile ("Piano C4.wav"), "x"));
    ASSERT_TRUE (projects.createDirectory());

    // A chosen file is remembered by its parent folder, a chosen folder as itself: "Samples/Piano
    // C4.wav" gives "Samples", and "Projects" stays "Projects".
    chooser::rememberSelection (samples.getChildFile ("Piano C4.wav"), Purpose::importFiles);
    chooser::rememberSelection (projects, Purpose::projectOpen);
    // A save target whose folder does not exist yet records that folder's path.
    const auto newFolder = folder.getBase().getChildFile ("New Export");
    chooser::rememberSelection (newFolder.getChildFile ("Set.sfz"), Purpose::exportFiles);

    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::importFiles), samples);
    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::projectOpen), projects);

    // Reads the store instead of asking the chooser, whose memory copy would give the right
    // folders even if nothing had been saved.
    auto section = store::loadSection ("FileChooserDirectories");
    ASSERT_NE (section, nullptr);
    // Three purposes were remembered, so there are three attributes; a purpose without a folder
    // adds none. The calls above ran import, open, export, so the order checked next can't come
    // from the order of the calls.
    ASSERT_EQ (section->getNumAttributes(), 3);
    // Written in the order of the purposes.
    EXPECT_EQ (section->getAttributeName (0), "projectOpenDirectory");
    EXPECT_EQ (section->getAttributeName (1), "importDirectory");
    EXPECT_EQ (section->getAttributeName (2), "exportDirectory");
    EXPECT_EQ (section->getStringAttribute ("importDirectory"), samples.getFullPathName());
    EXPECT_EQ (section->getStringAttribute ("exportDirectory"), newFolder.getFullPathName());

    // Not yet existing, the export folder is not offered.
    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::exportFiles), desktopOrHome());
    // Creating the folder is enough to change the answer, with no second rememberSelection:
    // existence is checked when the default is asked for, not when the folder is recorded.
    ASSERT_TRUE (newFolder.createDirectory());
    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::exportFiles), newFolder);
}

TEST (FileChooserState, ChoosingAgainInTheSameFolderWritesNothing)
{
    SettingsTestFolder folder;
    const auto samples = folder.getBase().getChildFile ("Samples");
    ASSERT_TRUE (samples.createDirectory());

    chooser::rememberSelection (samples.getChildFile ("a.wav"), Purpose::importFiles);
    // With the file gone, a later write shows up as the file coming back. Neither a.wav nor b.wav
    // exists; just their shared parent folder matters.
    ASSERT_TRUE (folder.settingsFile().deleteFile());

    chooser::rememberSelection (samples.getChildFile ("b.wav"), Purpose::importFiles);
    EXPECT_FALSE (folder.settingsFile().exists());

    // Paths compare case-sensitively here: another spelling is another folder.
    chooser::rememberSelection (folder.getBase().getChildFile ("SAMPLES/c.wav"), Purpose::importFiles);
    EXPECT_TRUE (folder.settingsFile().exists());
}

TEST (FileChooserState, FallsBackToTheDesktopNotToTheGenericFolder)
{
    SettingsTestFolder folder;
    const auto generic = folder.getBase().getChildFile ("Generic");
    const auto gone = folder.getBase().getChildFile ("Gone");
    ASSERT_TRUE (generic.createDirectory());
    ASSERT_TRUE (gone.createDirectory());

    // A generic folder is stored on purpose: if another purpose fell back to it, the expectations
    // below would get "Generic" instead of the desktop.
    chooser::rememberSelection (generic, Purpose::generic);
    chooser::rememberSelection (gone, Purpose::projectSave);
    // The folder must exist while it is remembered and vanish afterwards, which is the case of a
    // folder deleted between two uses. importFiles below covers the other case, a purpose that was
    // never remembered.
    ASSERT_TRUE (gone.deleteRecursively());

    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::generic), generic);
    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::projectSave), desktopOrHome());
    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::importFiles), desktopOrHome());
    // Values outside 1..5 are the generic purpose.
    EXPECT_EQ (chooser::getDefaultDirectory (static_cast<Purpose> (9)), generic);
    EXPECT_EQ (chooser::getDefaultDirectory (static_cast<Purpose> (-1)), generic);
}

TEST (FileChooserState, ArrangerSampleMapsFallBackToTheArrangerFolder)
{
    SettingsTestFolder folder;
    SeamReset reset;
    const auto arranger = folder.getBase().getChildFile ("Perrow/Sample Maps");
    ASSERT_TRUE (arranger.createDirectory());

    // Without a lookup this purpose falls back like the others, which shows that the arranger
    // folder below comes from the lookup and not from the disk layout.
    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::perrowNativeSampleMaps), desktopOrHome());

    // The folder is captured by value because the lookup is kept and called later, from inside
    // getDefaultDirectory.
    chooser::setArrangerSampleMapsFolderLookup ([arranger]
                                                { return arranger; });
    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::perrowNativeSampleMaps), arranger);
    // Only the arranger purpose uses it.
    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::importFiles), desktopOrHome());

    const auto remembered = folder.getBase().getChildFile ("Maps I Used");
    ASSERT_TRUE (remembered.createDirectory());
    // The lookup is still set here, so this pins the order of choice: a remembered folder comes
    // before the arranger folder.
    chooser::rememberSelection (remembered, Purpose::perrowNativeSampleMaps);
    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::perrowNativeSampleMaps), remembered);
}

TEST (FileChooserState, TheSectionIsReadOnceAndThenTheMemoryCopyRules)
{
    SettingsTestFolder folder;
    const auto a = folder.getBase().getChildFile ("A");
    const auto b = folder.getBase().getChildFile ("B");
    ASSERT_TRUE (a.createDirectory());
    ASSERT_TRUE (b.createDirectory());

    juce::XmlElement section ("FileChooserDirectories");
    section.setAttribute ("importDirectory", a.getFullPathName());
    section.setAttribute ("ImportDirectory", b.getFullPathName()); // names match exactly
    // Saved straight to the store, before the chooser has been asked anything, so its first query
    // below is the one that reads the section.
    ASSERT_TRUE (store::saveSection (section));

    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::importFiles), a);

    // The stored value now names B, yet the answer stays A. Code that changes this section behind
    // the chooser's back won't be noticed once the first query has been made.
    section.setAttribute ("importDirectory", b.getFullPathName());
    ASSERT_TRUE (store::saveSection (section));
    EXPECT_EQ (chooser::getDefaultDirectory (Purpose::importFiles), a);
}

//==============================================================================
TEST (MidiDeviceSettings, LoadCleansAndKeepsOnlyAvailableOutputs)
{
    SettingsTestFolder folder;
    SeamReset reset;
    midi::setAvailableOutputsLookup ([]
                                     { return juce::StringArray ("alsa-1", "alsa-2", "Alsa-3"); });

    juce::XmlElement section ("MidiDeviceSettings");
    // Traced through the load: "  alsa-2 " is trimmed and kept, the second "alsa-2" is a
    // duplicate, "" is empty, "unplugged" and "alsa-3" are not in the available list, and "alsa-1"
    // is kept. The result follows the stored order, not the order of the available devices.
    for (const auto* id : { "  alsa-2 ", "alsa-2", "", "unplugged", "alsa-3", "alsa-1" })
        section.createNewChildElement ("SelectedMidiOutput")->setAttribute ("id", id);
    section.createNewChildElement ("selectedmidioutput")->setAttribute ("id", "alsa-1");
    section.createNewChildElement ("SelectedMidiOutput"); // no id
    // "Alsa-3" is an available device, so it would turn up in the result if elements of another
    // name were read too.
    section.createNewChildElement ("Other")->setAttribute ("id", "Alsa-3");
    ASSERT_TRUE (store::saveSection (section));

    // Identifiers compare exactly: "alsa-3" is not "Alsa-3".
    EXPECT_EQ (midi::loadSelectedMidiOutputIdentifiers(), juce::StringArray ("alsa-2", "alsa-1"));
    // The unplugged device stays in the file until the next save.
    EXPECT_TRUE (store::loadSection ("MidiDeviceSettings")->toString().contains ("unplugged"));

    // Loading doesn't rewrite an existing section; saving the cleaned list is what drops the stale
    // entries, leaving the two identifiers that were loaded.
    midi::saveSelectedMidiOutputIdentifiers (midi::loadSelectedMidiOutputIdentifiers());
    const auto saved = store::loadSection ("MidiDeviceSettings");
    ASSERT_NE (saved, nullptr);
    EXPECT_FALSE (saved->toString().contains ("unplugged"));
    ASSERT_EQ (saved->getNumChildElements(), 2);
    EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("id"), "alsa-2");
}

TEST (MidiDeviceSettings, LegacyListIsMigratedOnceAndDeletedAfterTheSave)
{
    SettingsTestFolder folder;
    SeamReset reset;
    midi::setAvailableOutputsLookup ([]
                                     { return juce::StringArray ("port-a", "port-b"); });
    const auto legacy = folder.settingsFolder().getChildFile ("midi-output-devices.txt");
    // Mixes CRLF and LF line ends, a blank line, padding, a repeat and a port that isn't
    // available. What remains is port-b, then port-a: the order of the file, not of the lookup.
    ASSERT_TRUE (writeText (legacy, "port-b\r\n\r\n  port-a  \nport-b\nport-z\n"));

    EXPECT_EQ (midi::loadSelectedMidiOutputIdentifiers(), juce::StringArray ("port-b", "port-a"));
    EXPECT_FALSE (legacy.exists());
    ASSERT_NE (store::loadSection ("MidiDeviceSettings"), nullptr);

    // From now on the section answers.
    EXPECT_EQ (midi::loadSelectedMidiOutputIdentifiers(), juce::StringArray ("port-b", "port-a"));
}

TEST (MidiDeviceSettings, ALegacyListStaysWhenItsSectionCannotBeSaved)
{
    SettingsTestFolder folder;
    SeamReset reset;
    midi::setAvailableOutputsLookup ([]
                                     { return juce::StringArray ("port-a"); });
    const auto legacy = folder.settingsFolder().getChildFile ("midi-output-devices.txt");
    ASSERT_TRUE (writeText (legacy, "port-a\n"));
    // A full disk fails every save.
    {
        // The inner scope keeps the limit around the load alone. The list is still returned
        // although it could not be saved.
        const test_support::ScopedFileSizeLimit full (0);
        EXPECT_EQ (midi::loadSelectedMidiOutputIdentifiers(), juce::StringArray ("port-a"));
    }
    // After a failed save the old file is the sole copy of the selection, so deleting it would
    // lose the user's choice.
    EXPECT_TRUE (legacy.existsAsFile());
}

TEST (MidiDeviceSettings, SaveDeletesALeftoverLegacyList)
{
    SettingsTestFolder folder;
    SeamReset reset;
    midi::setAvailableOutputsLookup ([]
                                     { return juce::StringArray ("port-a"); });
    const auto legacy = folder.settingsFolder().getChildFile ("midi-output-devices.txt");
    ASSERT_TRUE (writeText (legacy, "port-a\n"));

    // "gone" is not an available output, so it must not come back from the load below.
    midi::saveSelectedMidiOutputIdentifiers ({ "port-a", "gone" });
    EXPECT_FALSE (legacy.exists());
    EXPECT_EQ (midi::loadSelectedMidiOutputIdentifiers(), juce::StringArray ("port-a"));
    EXPECT_TRUE (midi::normaliseSelectedMidiOutputIdentifiers ({}).isEmpty());
}

//==============================================================================
TEST (WindowSettings, WidthTextsParseAndClampAsStored)
{
    struct Case
    {
        const char* text;
        int expected;
    };

    // The range is 700 to 3200, with 699 and 3201 testing its edges. Leading space and a plus sign
    // are accepted and reading stops at the first other character, so " 1200px" gives 1200. Text
    // without digits gives the minimum, 700. The very long number has to end at 3200 instead of
    // wrapping round.
    const Case cases[] = {
        { "1600", 1600 },
        { "5000", 3200 },
        { "abc", 700 },
        { "", 700 },
        { " 1200px", 1200 },
        { "+900", 900 },
        { "-1500", 700 },
        { "699", 700 },
        { "3200", 3200 },
        { "3201", 3200 },
        { "99999999999999999999999", 3200 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (window::parseWindowWidth (c.text), c.expected) << '"' << c.text << '"';
}

TEST (WindowSettings, LoadReadsTheSectionWithItsDefaults)
{
    struct Case
    {
        const char* name;
        const char* defaultSize; // null: attribute missing
        const char* width;       // null: attribute missing
        window::Settings expected;
    };

    // A missing width and an unreadable one differ: missing gives the default 1500, "wide" gives
    // 700. For the flag, "0" and "false" read as false, while "1", "yes", "True" and a missing
    // attribute read as true.
    const Case cases[] = {
        { "both stored", "0", "1800", { false, 1800 } },
        { "width too large", "1", "5000", { true, 3200 } },
        { "width without digits", "yes", "wide", { true, 700 } },
        { "width missing", "false", nullptr, { false, 1500 } },
        { "flag missing", nullptr, "1000", { true, 1000 } },
        { "flag text", "True", "1000", { true, 1000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made anew for each case, so that a section saved by the previous one can't supply an
        // attribute this case leaves out.
        SettingsTestFolder folder;
        juce::XmlElement section ("WindowSettings");
        if (c.defaultSize != nullptr)
            section.setAttribute ("alwaysStartWithDefaultWindowSize", c.defaultSize);
        if (c.width != nullptr)
            section.setAttribute ("lastWindowWidth", c.width);
        ASSERT_TRUE (store::saveSection (section));

        const auto loaded = window::load();
        EXPECT_EQ (loaded.alwaysStartWithDefaultWindowSize, c.expected.alwaysStartWithDefaultWindowSize);
        EXPECT_EQ (loaded.lastWindowWidth, c.expected.lastWindowWidth);
    }
}

TEST (WindowSettings, WriteAndLoadRoundTripWithTheWidthClamped)
{
    SettingsTestFolder folder;
    EXPECT_EQ (window::load(), window::Settings {});

    window::writeSettings ({ false, 2100 });
    EXPECT_EQ (window::load(), (window::Settings { false, 2100 }));

    window::writeSettings ({ true, 100 });
    // Looks at the stored text because load clamps as well: a raw "100" in the file would
    // otherwise go unnoticed.
    auto section = store::loadSection ("WindowSettings");
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->getStringAttribute ("alwaysStartWithDefaultWindowSize"), "1");
    EXPECT_EQ (section->getStringAttribute ("lastWindowWidth"), "700");
}

TEST (WindowSettings, LegacyFileIsMigratedOnlyWhenItHoldsWindowSettings)
{
    {
        // The block ends this folder's life before the loop below makes its own.
        SettingsTestFolder folder;
        const auto legacy = folder.settingsFolder().getChildFile ("window-settings.xml");
        ASSERT_TRUE (writeText (legacy, "<windowsettings alwaysStartWithDefaultWindowSize=\"0\" lastWindowWidth=\"1234\"/>"));

        EXPECT_EQ (window::load(), (window::Settings { false, 1234 }));
        EXPECT_FALSE (legacy.exists());
        auto section = store::loadSection ("WindowSettings");
        ASSERT_NE (section, nullptr);
        EXPECT_EQ (section->getTagName(), "windowsettings"); // saved as the element it was
        // The old file is gone, so this answer comes from the section, which is found although its
        // tag is in lower case.
        EXPECT_EQ (window::load(), (window::Settings { false, 1234 }));
    }

    // The first text is well formed but has another root element; the second has the right root
    // but never closes <x>. Either way the defaults are returned, the file stays and no section is
    // written.
    for (const auto* content : { "<Other lastWindowWidth=\"1234\"/>", "<WindowSettings lastWindowWidth=\"1234\"><x></WindowSettings>" })
    {
        SCOPED_TRACE (content);
        SettingsTestFolder folder;
        const auto legacy = folder.settingsFolder().getChildFile ("window-settings.xml");
        ASSERT_TRUE (writeText (legacy, content));

        EXPECT_EQ (window::load(), window::Settings {});
        EXPECT_TRUE (legacy.existsAsFile());
        EXPECT_EQ (store::loadSection ("WindowSettings"), nullptr);
    }
}

TEST (WindowSettings, LegacyFilesTooDeepOrNotRegularAreLeftUnreadWithoutACrashOrAWait)
{
    SettingsTestFolder folder;
    SeamReset reset;
    midi::setAvailableOutputsLookup ([]
                                     { return juce::StringArray ("port-a"); });

    // 100,000 levels would overflow the stack of JUCE's recursive reader.
    const auto legacyWindow = folder.settingsFolder().getChildFile ("window-settings.xml");
    // The root and width are valid, so a reader that got through the nesting would return 1234;
    // the defaults show that the file was turned down.
    ASSERT_TRUE (writeText (legacyWindow, "<WindowSettings lastWindowWidth=\"1234\">"
                                              + juce::String::repeatedString ("<a>", 100000)
                                              + juce::String::repeatedString ("</a>", 100000) + "</WindowSettings>"));
    EXPECT_EQ (window::load(), window::Settings {});
    EXPECT_TRUE (legacyWindow.existsAsFile());

    // Reading a FIFO would wait for a writer for ever.
    const auto legacyMidi = folder.settingsFolder().getChildFile ("midi-output-devices.txt");
    ASSERT_EQ (::mkfifo (legacyMidi.getFullPathName().toRawUTF8(), 0600), 0);
    // port-a is available, so the empty list comes from the skipped file. A regression here would
    // show as a test that hangs, not as a failed expectation.
    EXPECT_TRUE (midi::loadSelectedMidiOutputIdentifiers().isEmpty());
}

TEST (WindowSettings, LegacyFileInTheOldFolderIsMergedAndMigrated)
{
    SettingsTestFolder folder;
    const auto legacy = folder.legacyFolderA().getChildFile ("window-settings.xml");
    ASSERT_TRUE (writeText (legacy, "<WindowSettings alwaysStartWithDefaultWindowSize=\"0\" lastWindowWidth=\"2000\"/>"));

    EXPECT_EQ (window::load(), (window::Settings { false, 2000 }));
    // The whole old folder goes, not just the file, and the next check shows that no copy of the
    // file stays behind in the current settings folder.
    EXPECT_FALSE (folder.legacyFolderA().exists());
    EXPECT_FALSE (folder.settingsFolder().getChildFile ("window-settings.xml").exists());
    EXPECT_NE (store::loadSection ("WindowSettings"), nullptr);
}
} // namespace
