#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsPaths.h"
#include "app/SettingsTestFolder.h"
#include "model/XmlDepthLimit.h"
#include "support/FullDiskTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace store = corvane::app_settings_store;
using corvane::test::SettingsTestFolder;
using corvane::test::writeText;

namespace
{
juce::XmlElement makeSection (const juce::String& tag, const juce::String& value)
{
    juce::XmlElement section (tag);
    section.setAttribute ("value", value);
    section.createNewChildElement ("Entry")->setAttribute ("id", value + "-child");
    return section;
}

juce::StringArray sectionTagsOnDisk (const juce::File& file)
{
    juce::StringArray tags;
    if (auto root = juce::XmlDocument::parse (file))
        for (auto* child : root->getChildIterator())
            tags.add (child->getTagName());
    return tags;
}

TEST (AppSettingsStore, FirstStartCreatesTheFolderAndAFileWithTheSavedSectionOnly)
{
    SettingsTestFolder folder;
    ASSERT_FALSE (folder.settingsFolder().exists());

    EXPECT_EQ (corvane::settings_paths::getSettingsDirectory(), folder.settingsFolder());
    EXPECT_TRUE (folder.settingsFolder().isDirectory());

    for (const auto* tag : { "WindowSettings", "FileChooserDirectories", "MidiDeviceSettings", "RecentProjects" })
        EXPECT_EQ (store::loadSection (tag), nullptr) << tag;

    ASSERT_TRUE (store::saveSection (makeSection ("WindowSettings", "a")));

    const auto text = folder.settingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    auto root = juce::XmlDocument::parse (folder.settingsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "CorvaneSettings");
    EXPECT_EQ (root->getStringAttribute ("version"), "1");
    EXPECT_EQ (root->getNumAttributes(), 1);
    EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ("WindowSettings"));

    // Only the file and no temporary file is left beside it.
    EXPECT_EQ (folder.settingsFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (AppSettingsStore, SectionsRoundTripAndASavedSectionMovesToTheEnd)
{
    SettingsTestFolder folder;

    for (const auto* tag : { "WindowSettings", "FileChooserDirectories", "MidiDeviceSettings" })
        ASSERT_TRUE (store::saveSection (makeSection (tag, tag)));

    // The file is parsed once and the other sections copied from that parse until it changes.
    for (const auto* tag : { "WindowSettings", "FileChooserDirectories", "MidiDeviceSettings" })
    {
        auto loaded = store::loadSection (tag);
        ASSERT_NE (loaded, nullptr) << tag;
        const auto expected = makeSection (tag, tag);
        EXPECT_TRUE (loaded->isEquivalentTo (&expected, false)) << loaded->toString();
    }

    ASSERT_TRUE (store::saveSection (makeSection ("WindowSettings", "changed")));
    EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()),
               juce::StringArray ("FileChooserDirectories", "MidiDeviceSettings", "WindowSettings"));
    EXPECT_EQ (store::loadSection ("WindowSettings")->getStringAttribute ("value"), "changed");
    EXPECT_EQ (store::loadSection ("MidiDeviceSettings")->getStringAttribute ("value"), "MidiDeviceSettings");
}

// Another writer's change of the file is read at the next load, whether it replaced
// the file or wrote into it, and also after the loads that copy from the last parse.
TEST (AppSettingsStore, ALoadAfterAnotherWriterChangedTheFileReadsTheChange)
{
    SettingsTestFolder folder;
    const auto text = [] (const juce::String& value)
    { return "<CorvaneSettings version=\"1\"><WindowSettings value=\"" + value + "\"/><Other/></CorvaneSettings>"; };

    ASSERT_TRUE (writeText (folder.settingsFile(), text ("one")));
    EXPECT_EQ (store::loadSection ("WindowSettings")->getStringAttribute ("value"), "one");
    EXPECT_NE (store::loadSection ("Other"), nullptr);

    // Replaced: a new file under the name.
    ASSERT_TRUE (writeText (folder.settingsFile(), text ("replaced")));
    EXPECT_EQ (store::loadSection ("WindowSettings")->getStringAttribute ("value"), "replaced");

    // Written into: the same file, longer.
    {
        juce::FileOutputStream out (folder.settingsFile());
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        out.writeText (text ("written into"), false, false, nullptr);
    }
    EXPECT_EQ (store::loadSection ("WindowSettings")->getStringAttribute ("value"), "written into");
    EXPECT_EQ (store::loadSection ("Missing"), nullptr);
}

TEST (AppSettingsStore, TagsCompareWithoutRegardToCase)
{
    SettingsTestFolder folder;
    ASSERT_TRUE (writeText (folder.settingsFile(),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<corvanesettings version=\"7\">\n"
                            "  <windowsettings value=\"old\"/>\n"
                            "  <RecentProjects value=\"kept\"/>\n"
                            "</corvanesettings>\n"));

    // A root that differs only in case is accepted, and so is a section tag.
    auto loaded = store::loadSection ("WindowSettings");
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getStringAttribute ("value"), "old");
    EXPECT_NE (store::loadSection ("RECENTPROJECTS"), nullptr);

    // The replacement goes under the new element's own tag, at the end, and the
    // version is rewritten to 1.
    ASSERT_TRUE (store::saveSection (makeSection ("WindowSettings", "new")));
    EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ("RecentProjects", "WindowSettings"));
    auto root = juce::XmlDocument::parse (folder.settingsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("version"), "1");
    EXPECT_EQ (store::loadSection ("windowSETTINGS")->getStringAttribute ("value"), "new");
    EXPECT_EQ (store::loadSection ("RecentProjects")->getStringAttribute ("value"), "kept");
}

TEST (AppSettingsStore, AnUnreadableFileReadsAsEmptyAndIsKeptAsABackupBeforeASave)
{
    struct Case
    {
        const char* name;
        juce::String content;
    };

    const Case cases[] = {
        { "truncated", "<?xml version=\"1.0\"?>\n<CorvaneSettings version=\"1\">\n  <RecentProjects count=\"3\">" },
        { "another root", "<SomethingElse><RecentProjects/></SomethingElse>" },
        { "not xml", "\x01\x02 this is not a settings file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsTestFolder folder;
        ASSERT_TRUE (writeText (folder.settingsFile(), c.content));
        juce::MemoryBlock original;
        ASSERT_TRUE (folder.settingsFile().loadFileAsData (original));

        EXPECT_EQ (store::loadSection ("RecentProjects"), nullptr);
        ASSERT_TRUE (store::saveSection (makeSection ("WindowSettings", "w")));

        const auto backup = folder.settingsFolder().getChildFile ("app-settings.unreadable.xml");
        juce::MemoryBlock kept;
        ASSERT_TRUE (backup.loadFileAsData (kept));
        EXPECT_EQ (kept, original);
        EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ("WindowSettings"));

        // A second damaged file gets a backup of its own; the first is not replaced.
        ASSERT_TRUE (writeText (folder.settingsFile(), "<broken"));
        ASSERT_TRUE (store::saveSection (makeSection ("WindowSettings", "w2")));
        EXPECT_EQ (backup.loadFileAsString(), juce::String (c.content));
        const auto backups = folder.settingsFolder().findChildFiles (juce::File::findFiles, false,
                                                                     "app-settings.unreadable*.xml");
        EXPECT_EQ (backups.size(), 2);
    }
}

TEST (AppSettingsStore, AnEmptyFileNeedsNoBackupAndAFolderInTheWayIsMovedAsideWhole)
{
    {
        SettingsTestFolder folder;
        ASSERT_TRUE (writeText (folder.settingsFile(), ""));
        EXPECT_TRUE (store::saveSection (makeSection ("WindowSettings", "w")));
        EXPECT_FALSE (folder.settingsFolder().getChildFile ("app-settings.unreadable.xml").exists());
    }
    {
        // A folder that is not empty where the settings file belongs reads as no
        // settings; the save moves it aside with what it holds, and says so.
        SettingsTestFolder folder;
        ASSERT_TRUE (writeText (folder.settingsFile().getChildFile ("in-the-way"), "x"));
        corvane::settings_paths::takeMigrationProblems();
        EXPECT_EQ (store::loadSection ("WindowSettings"), nullptr);
        EXPECT_TRUE (store::saveSection (makeSection ("WindowSettings", "w")));
        EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ("WindowSettings"));
        const auto aside = folder.settingsFolder().getChildFile ("app-settings.not-a-file.xml");
        EXPECT_EQ (aside.getChildFile ("in-the-way").loadFileAsString(), "x");
        const auto said = corvane::settings_paths::takeMigrationProblems();
        ASSERT_EQ (said.size(), 1);
        EXPECT_TRUE (said[0].contains ("a folder") && said[0].contains ("\"" + aside.getFullPathName() + "\"")) << said[0];
    }
}

// A disk that fills up during a save: the settings file byte for byte, no temporary
// file, and the save reports it failed. A damaged file on a full disk stays as it is,
// with no copy of it left behind, however often it is met, and nothing says a new file
// was started. A settings file that is a link is never written through: the file it
// names keeps its content, the link is moved aside and a file of our own takes its
// place.
TEST (AppSettingsStore, AFullDiskKeepsTheFileAndALinkIsNeverWrittenThrough)
{
    {
        SettingsTestFolder folder;
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE (store::saveSection (makeSection ("Section" + juce::String (i), juce::String::repeatedString ("v", 200))));
        juce::MemoryBlock before;
        ASSERT_TRUE (folder.settingsFile().loadFileAsData (before));
        ASSERT_GT (before.getSize(), (size_t) 8192);

        bool saved = true;
        {
            test_support::ScopedFileSizeLimit full (4096);
            ASSERT_TRUE (full.isActive());
            saved = store::saveSection (makeSection ("WindowSettings", "w"));
        }
        EXPECT_FALSE (saved);
        juce::MemoryBlock after;
        ASSERT_TRUE (folder.settingsFile().loadFileAsData (after));
        EXPECT_EQ (after, before);
        EXPECT_EQ (test_support::temporaryFilesIn (folder.settingsFolder()), juce::StringArray());
    }
    {
        SettingsTestFolder folder;
        const juce::String damaged ("<?xml version=\"1.0\"?>\r\n<CorvaneSettings version=\"1\">\r\n  <WindowSettings width=\"9\"/>\r\n  <Cut a=\"");
        ASSERT_TRUE (writeText (folder.settingsFile(), damaged));
        corvane::settings_paths::takeMigrationProblems();

        for (int start = 0; start < 3; ++start)
        {
            SCOPED_TRACE (start);
            std::unique_ptr<juce::XmlElement> loaded;
            bool saved = true;
            {
                test_support::ScopedFileSizeLimit full (0);
                ASSERT_TRUE (full.isActive());
                loaded = store::loadSection ("WindowSettings");
                saved = store::saveSection (makeSection ("CacheSettings", "c"));
            }
            ASSERT_NE (loaded, nullptr) << "what reads whole is used all the same";
            EXPECT_EQ (loaded->getIntAttribute ("width"), 9);
            EXPECT_FALSE (saved);
            EXPECT_EQ (folder.settingsFile().loadFileAsString(), damaged);
            EXPECT_EQ (folder.settingsFolder().findChildFiles (juce::File::findFiles, false, "app-settings.unreadable*").size(), 0);
            EXPECT_EQ (test_support::temporaryFilesIn (folder.settingsFolder()), juce::StringArray());

            const auto said = corvane::settings_paths::takeMigrationProblems();
            ASSERT_EQ (said.size(), 1) << said.joinIntoString ("\n");
            EXPECT_TRUE (said[0].contains ("could not keep a copy of it and write a new one")) << said[0];
            EXPECT_FALSE (said[0].contains ("started a new one")) << said[0];
        }

        // With room again, the first load repairs it.
        ASSERT_NE (store::loadSection ("WindowSettings"), nullptr);
        EXPECT_EQ (folder.settingsFolder().getChildFile ("app-settings.unreadable.xml").loadFileAsString(), damaged);
        EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ("WindowSettings"));
    }
    {
        SettingsTestFolder folder;
        const auto elsewhere = folder.getBase().getChildFile ("dotfiles");
        ASSERT_TRUE (elsewhere.createDirectory().wasOk());
        const auto real = elsewhere.getChildFile ("corvane.xml");
        ASSERT_TRUE (writeText (real, "<broken"));
        corvane::settings_paths::getSettingsDirectory();
        ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), folder.settingsFile().getFullPathName().toRawUTF8()), 0);

        ASSERT_TRUE (store::saveSection (makeSection ("WindowSettings", "w")));
        EXPECT_EQ (real.loadFileAsString(), "<broken") << "nothing written through the link";
        EXPECT_FALSE (folder.settingsFile().isSymbolicLink());
        EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ("WindowSettings"));
        EXPECT_TRUE (folder.settingsFolder().getChildFile ("app-settings.not-a-file.xml").isSymbolicLink());
        EXPECT_EQ (folder.settingsFolder().getChildFile ("app-settings.unreadable.xml").loadFileAsString(), "<broken");
    }
}

// A settings file of an earlier version with a long known list between its other
// sections: each small section reads back as written, before and after the list, and
// the list itself comes whole.
TEST (AppSettingsStore, SectionsBesideAnEarlierVersionsLongListReadAsWritten)
{
    SettingsTestFolder folder;
    // Made in a stream, which grows its buffer geometrically (a String copies itself
    // whole at every append).
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CorvaneSettings version=\"1\">\r\n"
            "  <WindowSettings lastWidth=\"1234\"/>\r\n  <KNOWNPLUGINS>\r\n";
    for (int i = 0; i < 3000; ++i)
        text << "    <PLUGIN name=\"Plug-in " << i << "\" format=\"VST3\" category=\"Fx\" manufacturer=\"Maker &amp; Co\" "
             << "version=\"1.0\" file=\"/x/Plug-in " << i << ".vst3\" uniqueId=\"" << i << "\" isInstrument=\"0\"/>\r\n";
    text << "  </KNOWNPLUGINS>\r\n  <RecentProjects>\r\n    <File path=\"/a&gt;b.smp\"/>\r\n  </RecentProjects>\r\n"
            "  <CacheSettings maxCacheSizeGb=\"7\"/>\r\n</CorvaneSettings>\r\n";
    ASSERT_TRUE (writeText (folder.settingsFile(), text.toString()));
    ASSERT_GT (folder.settingsFile().getSize(), 256 * 1024);

    const auto window = store::loadSection ("WindowSettings");
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getIntAttribute ("lastWidth"), 1234);
    const auto recent = store::loadSection ("RecentProjects");
    ASSERT_NE (recent, nullptr);
    EXPECT_EQ (recent->getChildElement (0)->getStringAttribute ("path"), "/a>b.smp");
    const auto cache = store::loadSection ("CacheSettings");
    ASSERT_NE (cache, nullptr);
    EXPECT_EQ (cache->getIntAttribute ("maxCacheSizeGb"), 7);
    EXPECT_EQ (store::loadSection ("Missing"), nullptr);

    const auto list = store::loadSection ("KNOWNPLUGINS");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getNumChildElements(), 3000);
    EXPECT_EQ (list->getChildElement (2999)->getStringAttribute ("manufacturer"), "Maker & Co");
    EXPECT_FALSE (folder.settingsFolder().getChildFile ("app-settings.unreadable.xml").exists());
}

// A settings file cut short in a later section: the first load (or save) keeps the
// damaged file aside, writes a new one with every section that reads whole, and says
// once, in one sentence, what was kept, what was lost and where the copy is.
TEST (AppSettingsStore, ACutShortFileKeepsItsWholeSectionsAndSaysOnceWhatWasLost)
{
    SettingsTestFolder folder;
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CorvaneSettings version=\"1\">\r\n"
                             "  <WindowSettings lastWidth=\"1234\"/>\r\n"
                             "  <RecentProjects>\r\n    <File path=\"/a.smp\"/>\r\n    <File path=\"/b&gt;.smp\"/>\r\n  </RecentProjects>\r\n"
                             "  <CacheSettings maxCacheSizeGb=\"7\"/>\r\n"
                             "  <CorvaneUi showNames=\"1\">\r\n    <Zoom level=\"");
    ASSERT_TRUE (writeText (folder.settingsFile(), text));
    corvane::settings_paths::takeMigrationProblems();

    const auto cache = store::loadSection ("CacheSettings");
    ASSERT_NE (cache, nullptr);
    EXPECT_EQ (cache->getIntAttribute ("maxCacheSizeGb"), 7);
    const auto recent = store::loadSection ("RecentProjects");
    ASSERT_NE (recent, nullptr);
    EXPECT_EQ (recent->getChildElement (1)->getStringAttribute ("path"), "/b>.smp");
    EXPECT_EQ (store::loadSection ("CorvaneUi"), nullptr);

    const auto copy = folder.settingsFolder().getChildFile ("app-settings.unreadable.xml");
    EXPECT_EQ (copy.loadFileAsString(), text);
    EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ({ "WindowSettings", "RecentProjects", "CacheSettings" }));

    const auto said = corvane::settings_paths::takeMigrationProblems();
    ASSERT_EQ (said.size(), 1) << said.joinIntoString ("\n");
    EXPECT_EQ (said[0], "The settings file was damaged, so Corvane kept it as \"" + copy.getFullPathName()
                            + "\" and started a new one with the settings it could read whole: \"WindowSettings\", "
                              "\"RecentProjects\", \"CacheSettings\". Lost and back to their defaults: \"CorvaneUi\", and "
                              "whatever followed them in the cut-short file.");

    // Met again: nothing more to keep or say.
    ASSERT_TRUE (store::saveSection (makeSection ("ExportSettings", "e")));
    EXPECT_TRUE (corvane::settings_paths::takeMigrationProblems().isEmpty());
    EXPECT_EQ (folder.settingsFolder().findChildFiles (juce::File::findFiles, false, "app-settings.unreadable*").size(), 1);
}

TEST (AppSettingsStore, ConcurrentSavesFromSeveralThreadsLoseNoSection)
{
    SettingsTestFolder folder;
    constexpr int threadCount = 6;
    constexpr int savesPerThread = 20;

    std::vector<std::thread> threads;
    std::vector<int> failures (threadCount, 0);
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back ([t, &failures]
                              {
                                  for (int i = 0; i < savesPerThread; ++i)
                                      if (! store::saveSection (makeSection ("Section" + juce::String (t), juce::String (i))))
                                          ++failures[(size_t) t]; });
    }
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < threadCount; ++t)
    {
        EXPECT_EQ (failures[(size_t) t], 0) << t;
        auto section = store::loadSection ("Section" + juce::String (t));
        ASSERT_NE (section, nullptr) << t;
        EXPECT_EQ (section->getStringAttribute ("value"), juce::String (savesPerThread - 1)) << t;
    }
    EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()).size(), threadCount);
}

TEST (AppSettingsStore, MigratedSectionDeletesTheLegacyFileOnlyAfterASuccessfulSave)
{
    SettingsTestFolder folder;
    const auto legacy = folder.settingsFolder().getChildFile ("old-feature.xml");
    ASSERT_TRUE (writeText (legacy, "<Old/>"));

    // A full disk makes the save fail: the legacy file stays.
    {
        const test_support::ScopedFileSizeLimit full (0);
        EXPECT_FALSE (store::saveMigratedSection (makeSection ("Feature", "x"), legacy));
    }
    EXPECT_TRUE (legacy.existsAsFile());

    EXPECT_TRUE (store::saveMigratedSection (makeSection ("Feature", "x"), legacy));
    EXPECT_FALSE (legacy.exists());
    EXPECT_NE (store::loadSection ("Feature"), nullptr);
}

// A legacy file whose section can't be saved keeps its settings, and the user is told
// in one full sentence where they are; a plain save (no legacy file) reports nothing.
TEST (AppSettingsStore, AMigrationThatCantBeSavedIsReportedAndKeepsTheLegacyFile)
{
    SettingsTestFolder folder;
    corvane::settings_paths::takeMigrationProblems(); // what earlier tests left
    const auto legacy = folder.settingsFolder().getChildFile ("old-feature.xml");
    ASSERT_TRUE (writeText (legacy, "<Old value=\"kept\"/>"));

    {
        // A full disk.
        const test_support::ScopedFileSizeLimit full (0);
        EXPECT_FALSE (store::saveMigratedSection (makeSection ("Feature", "x"), juce::File()));
        EXPECT_TRUE (corvane::settings_paths::takeMigrationProblems().isEmpty());

        EXPECT_FALSE (store::saveMigratedSection (makeSection ("Feature", "x"), legacy));
    }
    EXPECT_EQ (legacy.loadFileAsString(), "<Old value=\"kept\"/>");

    const auto problems = corvane::settings_paths::takeMigrationProblems();
    ASSERT_EQ (problems.size(), 1) << problems.joinIntoString ("\n");
    EXPECT_EQ (problems[0], "The settings of an earlier version in \"" + legacy.getFullPathName()
                                + "\" couldn't be saved into \"app-settings.xml\", so they stay in their old file and Corvane "
                                  "tries again at its next start.");
}

// `levels` nested elements in total, the root included: a "Deep" section holding a
// chain of "Level" elements.
juce::String settingsNestedTo (int levels)
{
    // Built in one piece: appending to a juce::String grows it by the appended length
    // only, so 100,000 appends would copy gigabytes.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CorvaneSettings version=\"1\"><Deep>"
           + juce::String::repeatedString ("<Level>", levels - 2) + juce::String::repeatedString ("</Level>", levels - 2)
           + "</Deep></CorvaneSettings>\r\n";
}

int chainLength (const juce::XmlElement& element)
{
    int length = 1;
    for (auto* e = element.getFirstChildElement(); e != nullptr; e = e->getFirstChildElement())
        ++length;
    return length;
}

TEST (AppSettingsStore, ANestingBeyondTheLimitIsUnreadableAndKeptAsideWhileOneWithinItSurvivesASave)
{
    const int limit = corvane::xml_depth_limit::defaultMaximumDepth;

    // 100,000 levels overflow the stack of JUCE's recursive reader; one level more
    // than the limit is refused the same way.
    for (const int levels : { 100000, limit + 1 })
    {
        SCOPED_TRACE (levels);
        SettingsTestFolder folder;
        ASSERT_TRUE (writeText (folder.settingsFile(), settingsNestedTo (levels)));
        juce::MemoryBlock original;
        ASSERT_TRUE (folder.settingsFile().loadFileAsData (original));

        EXPECT_EQ (store::loadSection ("Deep"), nullptr);
        ASSERT_TRUE (store::saveSection (makeSection ("WindowSettings", "w")));

        juce::MemoryBlock kept;
        ASSERT_TRUE (folder.settingsFolder().getChildFile ("app-settings.unreadable.xml").loadFileAsData (kept));
        EXPECT_EQ (kept, original);
        EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ("WindowSettings"));
        EXPECT_LT (folder.settingsFile().getSize(), 1000);
    }

    // At the limit the section is read and kept by the next save of another section.
    // The rewrite indents each of the 64 levels two spaces more than the one above,
    // on its start and its end line: 4 x (0 + 1 + ... + 63) = 8064 spaces, plus the
    // tags and line ends, about 10 kB, where JUCE's own format at 10,000 levels wrote
    // some 200 MB.
    SettingsTestFolder folder;
    ASSERT_TRUE (writeText (folder.settingsFile(), settingsNestedTo (limit)));
    const auto deep = store::loadSection ("Deep");
    ASSERT_NE (deep, nullptr);
    EXPECT_EQ (chainLength (*deep), limit - 1);

    ASSERT_TRUE (store::saveSection (makeSection ("WindowSettings", "w")));
    EXPECT_FALSE (folder.settingsFolder().getChildFile ("app-settings.unreadable.xml").exists());
    EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ("Deep", "WindowSettings"));
    EXPECT_GT (folder.settingsFile().getSize(), 8064);
    EXPECT_LT (folder.settingsFile().getSize(), 16 * 1024);

    // The rewritten file is as deep as before, so it stays readable.
    const auto deepAgain = store::loadSection ("Deep");
    ASSERT_NE (deepAgain, nullptr);
    EXPECT_EQ (chainLength (*deepAgain), limit - 1);
}

TEST (AppSettingsStore, AFifoInPlaceOfTheFileIsNeitherReadNorCopiedAndTheSaveReplacesIt)
{
    SettingsTestFolder folder;
    corvane::settings_paths::getSettingsDirectory();
    ASSERT_EQ (::mkfifo (folder.settingsFile().getFullPathName().toRawUTF8(), 0600), 0);

    // Reading or copying a FIFO would wait for a writer for ever.
    EXPECT_EQ (store::loadSection ("WindowSettings"), nullptr);
    ASSERT_TRUE (store::saveSection (makeSection ("WindowSettings", "w")));

    EXPECT_FALSE (folder.settingsFolder().getChildFile ("app-settings.unreadable.xml").exists());
    EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ("WindowSettings"));
}

// A section taken out of the file is handed over as the bytes the file holds, and the
// file rewritten with the rest only when it was kept; a file that does not read whole,
// or one without the section (also with its tag in another case), is left as it is.
TEST (AppSettingsStore, ASectionIsTakenOutAsItsTextOnlyFromAFileThatReadsWhole)
{
    using Outcome = store::SectionTakeOut;
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CorvaneSettings version=\"1\">\r\n"
                              "  <!-- a <Big> comment -->\r\n  <WindowSettings lastWidth=\"5\"/>\r\n  ";
    const juce::String big = "<Big a=\"x > y\"><Entry id=\"1\"/><![CDATA[</Big>]]><Big/></Big>";
    const juce::String tail = "\r\n  <CacheSettings maxCacheSizeGb=\"7\"/>\r\n</CorvaneSettings>\r\n";
    struct Case
    {
        const char* name;
        juce::String text;
        bool keep;
        Outcome outcome;
    };
    const Case cases[] = {
        { "taken", head + big + tail, true, Outcome::taken },
        { "not kept", head + big + tail, false, Outcome::notKept },
        { "no section", head + tail, true, Outcome::none },
        { "its tag in another case", head + big.replace ("Big", "big") + tail, true, Outcome::none },
        { "another root", (head + big + tail).replace ("CorvaneSettings", "Other"), true, Outcome::none },
        { "cut short", head + big + "\r\n  <CacheSettings maxCache", true, Outcome::notWhole },
        { "a DOCTYPE", (head + big + tail).replace ("<CorvaneSettings", "<!DOCTYPE CorvaneSettings>\r\n<CorvaneSettings"), true,
          Outcome::notWhole },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsTestFolder folder;
        ASSERT_TRUE (writeText (folder.settingsFile(), c.text));

        std::string handed;
        const auto outcome = store::takeSectionOut ("Big", [&] (const char* utf8, size_t bytes)
                                                    {
            handed.assign (utf8, bytes);
            return c.keep; });
        EXPECT_EQ (outcome, c.outcome);

        if (c.outcome == Outcome::taken || c.outcome == Outcome::notKept)
            EXPECT_EQ (handed, big.toStdString());
        else
            EXPECT_TRUE (handed.empty());

        if (c.outcome == Outcome::taken)
        {
            EXPECT_EQ (sectionTagsOnDisk (folder.settingsFile()), juce::StringArray ("WindowSettings", "CacheSettings"));
            EXPECT_EQ (store::loadSection ("Big"), nullptr);
            ASSERT_NE (store::loadSection ("CacheSettings"), nullptr);
            EXPECT_EQ (store::loadSection ("CacheSettings")->getIntAttribute ("maxCacheSizeGb"), 7);
        }
        else
            EXPECT_EQ (folder.settingsFile().loadFileAsString(), c.text) << "left as it is";
    }
}

// A job run first has the file to itself: a load made after it was started sees what
// it saved, and its own store calls do not wait for it.
TEST (AppSettingsStore, ALoadWaitsForTheJobRunFirst)
{
    SettingsTestFolder folder;
    store::runFirst ([]
                     { store::saveSection (makeSection ("WindowSettings", "first")); });
    const auto loaded = store::loadSection ("WindowSettings");
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getStringAttribute ("value"), "first");
}
} // namespace
