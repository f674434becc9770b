/*
 * Checks the rules a project save follows around names: which extension is added, what path the
 * chooser starts with, what the project is called afterwards and which question comes before
 * writing. Each test feeds a table of rows to one function and prints the row's own text on
 * failure, then some add single checks for empty or special input. The extension and rename tests
 * use made-up paths, as their answers come from the text alone. The chooser and question tests
 * build real folders and files first, because those answers depend on what is on the disk.
 */
#include "TestScratchFolder.h"

#include "project/ProjectFileExtension.h"
#include "project/ProjectSaveAsRules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

    // Whole paths are compared, so a row also fails if the file moves to another folder.
    // "Pads.smp.txt" shows that only the end of the name counts: the .smp in the middle does not
    // stop .SMP from being added.
    for (const auto& c : cases)
        EXPECT_EQ (ensureProjectExtension (folder.getChildFile (c.given)), folder.getChildFile (c.saved)) << c.given;

    // An empty File has no name to extend. It has to come back empty and not turn into a file
    // called just ".SMP".
    EXPECT_EQ (ensureProjectExtension (juce::File()), juce::File());
}

TEST (ProjectSaveAsRulesTest, TheChooserProposesTheProjectNameInTheProjectsFolderOrTheRememberedOne)
{
    const auto folder = test_scratch::freshFolder ("save-as");
    const auto songs = folder.getChildFile ("Songs");
    const auto remembered = folder.getChildFile ("Remembered");
    test_scratch::expectFolder (songs);
    test_scratch::expectFolder (remembered);
    const auto inSongs = songs.getChildFile ("Old Name.SMP");
    // Gone is never created, so this path has a usable file name but no folder to save into.
    const auto inGoneFolder = folder.getChildFile ("Gone").getChildFile ("Old Name.SMP");

    struct Case
    {
        const char* what;
        juce::String name;
        juce::File currentFile;
        juce::File proposed;
    };

    // Folder, stem and extension are settled separately. With the name "Pads" and the current file
    // P3.Smp, the folder and the ".Smp" come from the file and the stem from the name, giving
    // Pads.Smp. Pads.xml lends only its folder, since .xml is not the project extension.
    const Case cases[] = {
        { "no file: the name in the remembered folder", "Pads", {}, remembered.getChildFile ("Pads.SMP") },
        { "a file in an existing folder: that folder", "Pads", inSongs, songs.getChildFile ("Pads.SMP") },
        { "a file whose folder is gone: the remembered one", "Pads", inGoneFolder, remembered.getChildFile ("Pads.SMP") },
        { "a blank name falls back on the file's stem", "   ", inSongs, songs.getChildFile ("Old Name.SMP") },
        { "a blank name and no file: New Project", "", {}, remembered.getChildFile ("New Project.SMP") },
        { "the name is trimmed", "  Pads  ", {}, remembered.getChildFile ("Pads.SMP") },
        { "the project's own file keeps the case of its extension", "P3", songs.getChildFile ("P3.smp"),
          songs.getChildFile ("P3.smp") },
        { "and so does a new name beside it", "Pads", songs.getChildFile ("P3.Smp"), songs.getChildFile ("Pads.Smp") },
        { "a file of another kind gives the project extension", "Pads", songs.getChildFile ("Pads.xml"),
          songs.getChildFile ("Pads.SMP") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (saveAsInitialFile (c.name, c.currentFile, remembered), c.proposed) << c.what;

    // Here a whole file is passed in, not a name. It is kept while its folder exists; otherwise
    // its file name moves to the remembered folder, and an empty file becomes New Project.SMP
    // there.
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
        // Empty when the project has never been saved.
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

    // "Warm Pads" differs on purpose from the stem "Pads", so a row that keeps the name cannot
    // pass by taking the stem instead.
    for (const auto& c : cases)
        EXPECT_EQ (projectNameAfterSave (c.previous, c.target, "Warm Pads"), c.nameAfter) << c.what;
}
// What a save asks before it writes: nothing for a new file or the file named
// exactly; an existing file reached only by adding the extension is asked about; a
// read-only file (by its mode bits, also through a link) always; a name that holds no
// file (a FIFO) nothing, as the save refuses it.
TEST (ProjectSaveAsRulesTest, ASaveAsksAboutAFileNotNamedExactlyOrReadOnly)
{
    const auto folder = test_scratch::freshFolder ("save-question");
    const auto pads = folder.getChildFile ("Pads.SMP");
    const auto locked = folder.getChildFile ("Locked.SMP");
    const auto link = folder.getChildFile ("Link.SMP");
    ASSERT_TRUE (pads.replaceWithText ("pads"));
    ASSERT_TRUE (locked.replaceWithText ("locked"));
    // 0444 clears the write bit for owner, group and others.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0444), 0);
    // The link text is relative, so it is resolved from the link's own folder and reaches the
    // locked file beside it.
    ASSERT_EQ (::symlink ("Locked.SMP", link.getFullPathName().toRawUTF8()), 0);
    const auto pipe = folder.getChildFile ("Pipe.SMP");
    // The FIFO has no write bits either, so a check of the mode alone would call it a read-only
    // file. The row expecting no question proves that the kind of file counts first.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0444), 0);

    using Q = SaveTargetQuestion;
    const struct
    {
        const char* what;
        // named is the path as it was given, target the path that would be written once the
        // extension is there. "Pads" against "Pads.SMP" is what makes the file count as not named
        // exactly.
        juce::File named, target;
        Q expected;
    } cases[] = {
        { "a new file", folder.getChildFile ("New"), folder.getChildFile ("New.SMP"), Q::none },
        { "the existing file named exactly", pads, pads, Q::none },
        { "the existing file reached by adding the extension", folder.getChildFile ("Pads"), pads, Q::replaceUnnamedFile },
        { "a read-only file named exactly", locked, locked, Q::replaceReadOnlyFile },
        { "a read-only file reached by adding the extension", folder.getChildFile ("Locked"), locked, Q::replaceReadOnlyFile },
        { "a link to a read-only file", link, link, Q::replaceReadOnlyFile },
        // The save refuses it with its own sentence; a question first would be moot.
        { "a read-only FIFO reached by adding the extension", folder.getChildFile ("Pipe"), pipe, Q::none },
    };

    // When both reasons apply, as for "Locked" leading to Locked.SMP, the read-only question wins.
    for (const auto& c : cases)
        EXPECT_EQ (questionBeforeSaving (c.named, c.target), c.expected) << c.what;

    // The messages show the file name without its folder, and no question gives an empty text.
    EXPECT_EQ (saveTargetQuestionMessage (Q::replaceUnnamedFile, pads), "There's already a file called \"Pads.SMP\".\n\nDo you want to replace it?");
    EXPECT_EQ (saveTargetQuestionMessage (Q::replaceReadOnlyFile, locked), "The file \"Locked.SMP\" is read-only.\n\nDo you want to replace it?");
    EXPECT_EQ (saveTargetQuestionMessage (Q::none, pads), "");
}
} // namespace
