/*
 * Checks the list of recently opened files from an add through storage to the menu. Adding and
 * clearing change an array held by the caller and then run two callbacks, saved before changed.
 * Saving writes the array to the RecentProjects settings section, and loading reads it back
 * without the entries that can't be used, turning to a legacy XML file when the section is
 * missing. The store tests create a CacheTestSettings first, because the project files and the
 * legacy path are placed under its folders. The add and menu tests work on paths alone and need no
 * files.
 */
#include "project/CacheTestSupport.h"
#include "project/CorvaneRecentProjects.h"

#include "model/AtomicFileReplacement.h"

#include <gtest/gtest.h>

namespace recent = corvane::recent_projects;
using corvane::test::CacheTestSettings;

namespace
{
// Files that exist, in a folder of the test's settings base.
juce::File makeProject (const CacheTestSettings& settings, const juce::String& name)
{
    // The file has to exist on disk: loading drops missing entries, so a bare path would vanish
    // from the expected lists.
    const auto file = settings.folder().getBase().getChildFile ("Projects").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("x");
    return file;
}

// Gives the path only. Each test creates the folder and the text itself, so a test that doesn't is
// one without a legacy file.
juce::File legacyFile (const CacheTestSettings& settings)
{
    return settings.folder().settingsFolder().getChildFile ("recent-projects.xml");
}

// Both callbacks write to one array, so a test can check their order as well as their number. The
// returned functions capture this, so the log has to outlive them.
struct CallLog
{
    juce::StringArray calls;
    std::function<void()> saved()
    {
        return [this]
        { calls.add ("saved"); };
    }
    std::function<void()> changed()
    {
        return [this]
        { calls.add ("changed"); };
    }
};

//==============================================================================
TEST (RecentProjectsAdd, TheListKeepsTheFiftyNewestWithoutDuplicates)
{
    juce::Array<juce::File> list;
    CallLog log;

    // Each add goes to the front, so after 51 adds entry i is Song 51 - i: Song 51 at 0, Song 2 at
    // 49, and Song 1 gone.
    for (int i = 1; i <= 51; ++i)
        main_component_actions::addRecentProject (list, juce::File ("/p/Song " + juce::String (i) + ".smp"), log.saved(), log.changed());

    // The 51st add pushed out the first, the oldest.
    ASSERT_EQ (list.size(), 50);
    EXPECT_EQ (list.getFirst().getFullPathName(), "/p/Song 51.smp");
    EXPECT_EQ (list.getLast().getFullPathName(), "/p/Song 2.smp");
    // 51 adds with two callbacks each; the add that drops an entry calls them once like the
    // others.
    EXPECT_EQ (log.calls.size(), 102);
    EXPECT_EQ (log.calls[0], "saved");
    EXPECT_EQ (log.calls[1], "changed");

    // A duplicate in other letter case moves to the front, in the new case, once.
    main_component_actions::addRecentProject (list, juce::File ("/P/song 10.SMP"), log.saved(), log.changed());
    ASSERT_EQ (list.size(), 50);
    EXPECT_EQ (list.getFirst().getFullPathName(), "/P/song 10.SMP");
    // Counted without regard to case, so an old spelling left behind would make this 2.
    int matches = 0;
    for (const auto& entry : list)
        matches += entry.getFullPathName().equalsIgnoreCase ("/p/song 10.smp") ? 1 : 0;
    EXPECT_EQ (matches, 1);
    // Song 10 came from index 41, so the entries that stood before it move down by one and Song 51
    // is now second.
    EXPECT_EQ (list[1].getFullPathName(), "/p/Song 51.smp");
}

TEST (RecentProjectsAdd, RefusedFilesChangeNothingAndCallNothing)
{
    struct Case
    {
        const char* what;
        juce::File file;
        bool accepted;
    };
    // Acceptance goes by the extension in any letter case. The disk isn't asked, which is left to
    // loading and the menu.
    const Case cases[] = {
        { "a wave file", juce::File ("/p/kick.wav"), false },
        { "an empty path", juce::File(), false },
        { "no extension", juce::File ("/p/Song"), false },
        { "a project, any case", juce::File ("/p/Song.sMp"), true },
        { "an SFZ", juce::File ("/p/Piano.SFZ"), true },
        { "an SF2", juce::File ("/p/Piano.sf2"), true },
        { "an arranger map", juce::File ("/p/Map.MSamp"), true },
        { "a path that does not exist is still accepted", juce::File ("/nowhere/x.smp"), true },
    };

    for (const auto& c : cases)
    {
        // One entry is there beforehand, so a refused file must leave 1 entry and 0 calls, and an
        // accepted one gives 2 entries and 2 calls.
        juce::Array<juce::File> list { juce::File ("/p/Old.smp") };
        CallLog log;
        main_component_actions::addRecentProject (list, c.file, log.saved(), log.changed());
        EXPECT_EQ (list.size(), c.accepted ? 2 : 1) << c.what;
        EXPECT_EQ (log.calls.size(), c.accepted ? 2 : 0) << c.what;
        EXPECT_EQ (recent::isAcceptedFile (c.file), c.accepted) << c.what;
    }
}

TEST (RecentProjectsAdd, UnsetCallbacksAreSkipped)
{
    juce::Array<juce::File> list;
    // Calling an empty std::function throws std::bad_function_call, which is what these two checks
    // would catch.
    EXPECT_NO_THROW (main_component_actions::addRecentProject (list, juce::File ("/p/a.smp"), {}, {}));
    EXPECT_EQ (list.size(), 1);
    // The list still holds one entry here, which matters: clearing an empty list runs no callbacks
    // and would prove nothing.
    EXPECT_NO_THROW (recent::clear (list, {}, {}));
    EXPECT_TRUE (list.isEmpty());
}

//==============================================================================
TEST (RecentProjectsStore, SavedListLoadsBackWithOnlyUsableEntries)
{
    CacheTestSettings settings;
    const auto a = makeProject (settings, "A.smp");
    const auto b = makeProject (settings, "B.sfz");
    // A folder with a project's extension passes the name rule, so it is saved, and only the test
    // for a real file drops it on loading.
    const auto folder = settings.folder().getBase().getChildFile ("Projects/Folder.smp");
    folder.createDirectory();

    const juce::Array<juce::File> list { a, juce::File ("/nowhere/gone.smp"), folder, b };
    ASSERT_TRUE (recent::save (list));

    // The stored form: one "File" per accepted entry, existence not tested.
    const auto section = corvane::project_settings_access::loadSection ("RecentProjects");
    ASSERT_NE (section, nullptr);
    ASSERT_EQ (section->getNumChildElements(), 4);
    EXPECT_EQ (section->getChildElement (0)->getTagName(), "File");
    EXPECT_EQ (section->getChildElement (1)->getStringAttribute ("path"), "/nowhere/gone.smp");

    // Loading drops what is missing or a folder; the menu sees the same.
    EXPECT_EQ (recent::load(), (juce::Array<juce::File> { a, b }));
    EXPECT_EQ (recent::usableFiles (list), (juce::Array<juce::File> { a, b }));
}

TEST (RecentProjectsStore, StoredChildrenAreReadByTheirRules)
{
    CacheTestSettings settings;
    const auto a = makeProject (settings, "A.smp");
    const auto b = makeProject (settings, "B.smp");
    // The wave file exists, so it can only be left out for its type, not for being missing.
    const auto wav = makeProject (settings, "C.wav");

    juce::XmlElement section ("RecentProjects");
    section.createNewChildElement ("File")->setAttribute ("path", a.getFullPathName());
    section.createNewChildElement ("project")->setAttribute ("path", a.getFullPathName().toUpperCase()); // same entry
    section.createNewChildElement ("File")->setAttribute ("Path", b.getFullPathName());                  // attribute name is exact
    section.createNewChildElement ("Other")->setAttribute ("path", b.getFullPathName());                 // other tags skipped
    section.createNewChildElement ("File")->setAttribute ("path", wav.getFullPathName());                // not accepted
    section.createNewChildElement ("File")->setAttribute ("path", "Projects/B.smp");                     // not absolute
    // The earlier children that name B are all refused, so B in the result shows that this one was
    // read and that tags match in any case.
    section.createNewChildElement ("PROJECT")->setAttribute ("path", b.getFullPathName());
    ASSERT_TRUE (corvane::app_settings_store::saveSection (section));

    EXPECT_EQ (recent::load(), (juce::Array<juce::File> { a, b }));
}

TEST (RecentProjectsStore, MoreThanFiftyStoredEntriesAllLoadAndTheNextAddTrims)
{
    CacheTestSettings settings;
    juce::XmlElement section ("RecentProjects");
    // Written straight to the store, past the add that would trim the list at 50.
    for (int i = 0; i < 60; ++i)
        section.createNewChildElement ("File")->setAttribute ("path", makeProject (settings, juce::String (i) + ".smp").getFullPathName());
    ASSERT_TRUE (corvane::app_settings_store::saveSection (section));

    auto list = recent::load();
    EXPECT_EQ (list.size(), 60);
    // 60 entries and the new one make 61, and the add cuts all the surplus at once, 11 entries,
    // not just one.
    main_component_actions::addRecentProject (list, makeProject (settings, "New.smp"), {}, {});
    EXPECT_EQ (list.size(), 50);
}

TEST (RecentProjectsStore, LegacyFileMigratesOnlyWhenTheSectionIsMissing)
{
    CacheTestSettings settings;
    const auto a = makeProject (settings, "A.smp");
    const auto b = makeProject (settings, "B.sf2");
    const auto legacy = legacyFile (settings);
    legacy.getParentDirectory().createDirectory();
    // The root tag is arbitrary because migration doesn't depend on it. Note is no project entry,
    // but it must still be copied into the section.
    const auto legacyText = "<Anything><Project path=\"" + a.getFullPathName() + "\"/><Note text=\"kept\"/>"
                                                                                 "<File path=\""
                            + b.getFullPathName() + "\"/></Anything>";

    // A failed save of the section keeps the legacy file (and the next start tries again).
    ASSERT_TRUE (legacy.replaceWithText (legacyText));
    {
        // Saves fail while this object lives. The inner scope ends it, so that the next load can
        // write the section.
        AtomicFileReplacement::ScopedCommitFailureForTesting refuse;
        EXPECT_EQ (recent::load(), (juce::Array<juce::File> { a, b }));
    }
    EXPECT_TRUE (legacy.existsAsFile());
    // The section must stay missing, since that is what sends the next load back to the legacy
    // file.
    EXPECT_EQ (corvane::project_settings_access::loadSection ("RecentProjects"), nullptr);

    // A successful save copies every child into the section, then deletes the legacy file.
    EXPECT_EQ (recent::load(), (juce::Array<juce::File> { a, b }));
    EXPECT_FALSE (legacy.exists());
    const auto section = corvane::project_settings_access::loadSection ("RecentProjects");
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->getNumChildElements(), 3);
    EXPECT_EQ (section->getChildElement (1)->getStringAttribute ("text"), "kept");

    // With the section present, a legacy file is neither read nor deleted.
    ASSERT_TRUE (legacy.replaceWithText ("<R><File path=\"" + makeProject (settings, "C.smp").getFullPathName() + "\"/></R>"));
    // C.smp exists and would be usable, so its absence here shows that the legacy file wasn't
    // read.
    EXPECT_EQ (recent::load(), (juce::Array<juce::File> { a, b }));
    EXPECT_TRUE (legacy.existsAsFile());
}

TEST (RecentProjectsStore, AnUnreadableLegacyFileGivesAnEmptyListAndStaysUntouched)
{
    const char* texts[] = { "", "not xml", "<Open>" };
    for (const auto* text : texts)
    {
        // Created anew for each text, so that nothing stored in one round can decide the next.
        CacheTestSettings settings;
        const auto legacy = legacyFile (settings);
        legacy.getParentDirectory().createDirectory();
        ASSERT_TRUE (legacy.replaceWithText (text));
        EXPECT_TRUE (recent::load().isEmpty()) << text;
        EXPECT_EQ (legacy.loadFileAsString(), text);
        // No empty section may be written either: once a section is present, later loads pass over
        // the legacy file.
        EXPECT_EQ (corvane::project_settings_access::loadSection ("RecentProjects"), nullptr);
    }
}

TEST (RecentProjectsStore, SavingDeletesTheLegacyFileOnlyAfterSuccess)
{
    CacheTestSettings settings;
    const auto legacy = legacyFile (settings);
    legacy.getParentDirectory().createDirectory();
    ASSERT_TRUE (legacy.replaceWithText ("<R/>"));
    const juce::Array<juce::File> list { makeProject (settings, "A.smp") };

    {
        AtomicFileReplacement::ScopedCommitFailureForTesting refuse;
        // Deleting the legacy file before the save has succeeded would lose the only stored list.
        EXPECT_FALSE (recent::save (list));
    }
    EXPECT_TRUE (legacy.existsAsFile());

    EXPECT_TRUE (recent::save (list));
    EXPECT_FALSE (legacy.exists());
}

TEST (RecentProjectsStore, ClearingAnEmptyListWritesNothing)
{
    CacheTestSettings settings;
    const auto settingsFile = settings.folder().settingsFile();

    juce::Array<juce::File> list;
    CallLog log;
    // The callback saves the list it captured by reference, so what reaches the store is the list
    // as it stands when clear calls it.
    recent::clear (
        list, [&]
        { log.calls.add ("saved"); recent::save (list); },
        log.changed());
    EXPECT_TRUE (log.calls.isEmpty());
    EXPECT_FALSE (settingsFile.exists());

    list.add (makeProject (settings, "A.smp"));
    recent::clear (
        list, [&]
        { log.calls.add ("saved"); recent::save (list); },
        log.changed());
    EXPECT_TRUE (list.isEmpty());
    EXPECT_EQ (log.calls, (juce::StringArray { "saved", "changed" }));
    const auto section = corvane::project_settings_access::loadSection ("RecentProjects");
    ASSERT_NE (section, nullptr);
    // The list was emptied before the callback saved it. The section stays, without children, so a
    // later load finds an empty list instead of turning to the legacy file.
    EXPECT_EQ (section->getNumChildElements(), 0);
}

//==============================================================================
TEST (RecentProjectsMenu, MenuItemsOpenTheUsableEntryAtTheirPosition)
{
    const juce::Array<juce::File> files { juce::File ("/p/a.smp"), juce::File ("/p/b.smp") };
    struct Case
    {
        int id;
        std::optional<juce::File> expected;
    };
    // The position is the id minus 0x3000, so 0x3001 gives entry 1. 0x3063 and 0x3064 are
    // positions 99 and 100, beyond these two entries.
    const Case cases[] = {
        { 0x3000, files[0] },
        { 0x3001, files[1] },
        { 0x3002, std::nullopt }, // beyond the list
        { 0x2fff, std::nullopt }, // not a recent item
        { 0x3063, std::nullopt },
        { 0x3064, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (recent::fileForMenuItem (c.id, files), c.expected) << c.id;

    juce::Array<juce::File> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.add (juce::File ("/p/" + juce::String (i) + ".smp"));
    // 0x63 is 99, so this id reaches the hundredth entry once the list is long enough; the same id
    // gave nothing above.
    EXPECT_EQ (recent::fileForMenuItem (0x3063, hundred), hundred[99]);
}
} // namespace
