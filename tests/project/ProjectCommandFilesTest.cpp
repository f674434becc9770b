#include "TestScratchFolder.h"

#include "project/ProjectFileExtension.h"
#include "project/ProjectSaveAsRules.h"
#include "project/RecentFileDispatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace main_component_actions;

TEST (ProjectFileExtensionTest, AProjectNameGetsSmpAppendedUnlessItAlreadyEndsInIt)
{
    const juce::File folder ("/projects/Songs");

    struct Case
    {
        const char* given;
        const char* saved;
    };

    // Worked out from the rule: .SMP in any case stays, anything else gets ".SMP"
    // appended after the whole name, its own extension kept.
    const Case cases[] = {
        { "Pads", "Pads.SMP" },
        { "Pads.SMP", "Pads.SMP" },
        { "Pads.smp", "Pads.smp" },
        { "Pads.Smp", "Pads.Smp" },
        { "Pads.txt", "Pads.txt.SMP" },
        { "Pads.smp.txt", "Pads.smp.txt.SMP" },
        { "Pads.", "Pads..SMP" },
        { "Pads.SMPX", "Pads.SMPX.SMP" },
        { "My Pads v2", "My Pads v2.SMP" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ensureProjectExtension (folder.getChildFile (c.given)), folder.getChildFile (c.saved)) << c.given;

    EXPECT_EQ (ensureProjectExtension (juce::File()), juce::File());
}

// Records which opener ran with which file, and answers imports with `importResult`.
struct OpenerLog
{
    std::vector<juce::String> calls;
    bool importResult = true;

    RecentFileOpeners openers()
    {
        RecentFileOpeners o;
        o.openProject = [this] (const juce::File& f) { calls.push_back ("project " + f.getFileName()); };
        o.showSampleMapPage = [this] { calls.push_back ("page"); };
        o.importSfz = [this] (const juce::File& f) { calls.push_back ("sfz " + f.getFileName()); return importResult; };
        o.importSf2 = [this] (const juce::File& f) { calls.push_back ("sf2 " + f.getFileName()); return importResult; };
        o.importPerrowNative = [this] (const juce::File& f) { calls.push_back ("msamp " + f.getFileName()); return importResult; };
        return o;
    }
};

TEST (RecentFileDispatchTest, EachExtensionGoesToItsOpenerAndEverythingElseGivesFalse)
{
    const auto folder = test_scratch::freshFolder ("recent");
    const auto make = [&] (const char* name)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText ("x"));
        return f;
    };

    struct Case
    {
        juce::File file;
        bool importResult;
        bool opened;
        std::vector<juce::String> calls;
    };

    const auto deleted = make ("Deleted.SMP");
    ASSERT_TRUE (deleted.deleteFile());
    const auto subFolder = folder.getChildFile ("Folder.smp");
    test_scratch::expectFolder (subFolder);

    const std::vector<Case> cases = {
        { make ("Song.SMP"), true, true, { "project Song.SMP" } },
        { make ("song.Smp"), true, true, { "project song.Smp" } },
        { make ("Strings.sfz"), true, true, { "page", "sfz Strings.sfz" } },
        { make ("Strings2.SFZ"), false, false, { "page", "sfz Strings2.SFZ" } },
        { make ("Piano.sf2"), true, true, { "page", "sf2 Piano.sf2" } },
        { make ("Kit.MSAMP"), true, true, { "page", "msamp Kit.MSAMP" } },
        { make ("Notes.txt"), true, false, {} },
        { make ("Loop.wav"), true, false, {} },
        { deleted, true, false, {} },
        { subFolder, true, false, {} },
        { juce::File(), true, false, {} },
    };

    for (const auto& c : cases)
    {
        OpenerLog log;
        log.importResult = c.importResult;
        EXPECT_EQ (openRecentFile (c.file, log.openers()), c.opened) << c.file.getFullPathName();
        EXPECT_EQ (log.calls, c.calls) << c.file.getFullPathName();
    }
}

TEST (RecentFileDispatchTest, AnOpenerThatIsNotThereReportsFalse)
{
    const auto folder = test_scratch::freshFolder ("recent-unset");
    for (const auto* name : { "a.smp", "b.sfz", "c.sf2", "d.msamp" })
    {
        const auto f = folder.getChildFile (name);
        ASSERT_TRUE (f.replaceWithText ("x"));
        EXPECT_FALSE (openRecentFile (f, {})) << name;
    }
}
TEST (ProjectSaveAsRulesTest, TheChooserProposesTheProjectNameInTheProjectsFolderOrTheRememberedOne)
{
    const auto folder = test_scratch::freshFolder ("save-as");
    const auto songs = folder.getChildFile ("Songs");
    const auto remembered = folder.getChildFile ("Remembered");
    test_scratch::expectFolder (songs);
    test_scratch::expectFolder (remembered);
    const auto inSongs = songs.getChildFile ("Old Name.SMP");
    const auto inGoneFolder = folder.getChildFile ("Gone").getChildFile ("Old Name.SMP");

    struct Case
    {
        const char* what;
        juce::String name;
        juce::File currentFile;
        juce::File proposed;
    };

    const Case cases[] = {
        { "no file: the name in the remembered folder", "Pads", {}, remembered.getChildFile ("Pads.SMP") },
        { "a file in an existing folder: that folder", "Pads", inSongs, songs.getChildFile ("Pads.SMP") },
        { "a file whose folder is gone: the remembered one", "Pads", inGoneFolder, remembered.getChildFile ("Pads.SMP") },
        { "a blank name falls back on the file's stem", "   ", inSongs, songs.getChildFile ("Old Name.SMP") },
        { "a blank name and no file: New Project", "", {}, remembered.getChildFile ("New Project.SMP") },
        { "the name is trimmed", "  Pads  ", {}, remembered.getChildFile ("Pads.SMP") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (saveAsInitialFile (c.name, c.currentFile, remembered), c.proposed) << c.what;

    EXPECT_EQ (saveAsChooserStart (songs.getChildFile ("Pads.SMP"), remembered), songs.getChildFile ("Pads.SMP"));
    EXPECT_EQ (saveAsChooserStart (inGoneFolder, remembered), remembered.getChildFile ("Old Name.SMP"));
    EXPECT_EQ (saveAsChooserStart ({}, remembered), remembered.getChildFile ("New Project.SMP"));
}

TEST (ProjectSaveAsRulesTest, SavingUnderANewFileNameRenamesTheProjectAfterTheFile)
{
    const juce::File pads ("/projects/Pads.SMP");

    struct Case
    {
        const char* what;
        juce::File previous;
        juce::File target;
        juce::String nameAfter;
    };

    const Case cases[] = {
        { "saved in place keeps its name", pads, pads, "Warm Pads" },
        { "same file in another letter case keeps its name", pads, juce::File ("/projects/PADS.smp"), "Warm Pads" },
        { "a new file name renames the project", pads, juce::File ("/projects/Strings.SMP"), "Strings" },
        { "a first save names it after the file", {}, juce::File ("/projects/Choir.SMP"), "Choir" },
        { "a file whose stem is blank keeps the name", pads, juce::File ("/projects/ .SMP"), "Warm Pads" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (projectNameAfterSave (c.previous, c.target, "Warm Pads"), c.nameAfter) << c.what;
}
} // namespace
