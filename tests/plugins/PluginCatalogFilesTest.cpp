// The plug-in catalogue's own file readers: the search-path text and the recovery of
// the complete entries of a known list that does not read whole.

#include "TestScratchFolder.h"
#include "plugins/PluginCatalogFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
namespace files = corvane::plugin_catalog_files;

// Each row is parsed once, and its folders, its count of skipped entries and its open-quote flag
// are compared separately, so a row can expect any mix of the three.
TEST (PluginSearchPathText, EntriesAreSplitUnquotedAndCheckedAsFolderPaths)
{
    struct Case
    {
        const char* text;
        juce::StringArray folders;
        // Counts entries that hold text but are no folder path. Blank pieces between semicolons do
        // not count, so " ; ;; " expects 0.
        int skipped;
        // Independent of the skip count: a lone opening quote at the end sets this with 0 skipped,
        // while an unfinished "/cut sh" sets it and also counts as 1 skipped.
        bool endsInsideQuotes;
    };

    // A semicolon inside quotes belongs to the path, so the fifth row gives two folders and not
    // three. Repeated folders stay, in the order written. A path holding a TAB or a quote in its
    // middle is skipped without affecting its neighbours.
    const Case cases[] = {
        { "", {}, 0, false },
        { " ; ;; ", {}, 0, false },
        { "/opt/vst3;/home/me/plugins", { "/opt/vst3", "/home/me/plugins" }, 0, false },
        { "  /opt/vst3 ; /opt/vst3 ", { "/opt/vst3", "/opt/vst3" }, 0, false },
        { "\"/a;b\";/c", { "/a;b", "/c" }, 0, false },
        { "\" /quoted \"", { "/quoted" }, 0, false },
        { "relative/path;/ok", { "/ok" }, 1, false },
        { "/ok;\"/cut sh", { "/ok" }, 1, true },
        { "/ok;\"", { "/ok" }, 0, true },
        { "/with\ttab;/with\"quote\"inside;/fine", { "/fine" }, 2, false },
        { "C:\\Plugins;/fine", { "/fine" }, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto read = files::parseSearchPathText (juce::String::fromUTF8 (c.text));
        EXPECT_EQ (read.folders, c.folders);
        EXPECT_EQ (read.skippedEntries, c.skipped);
        EXPECT_EQ (read.endsInsideQuotes, c.endsInsideQuotes);
    }

    // A path longer than any folder path is skipped, not kept.
    EXPECT_EQ (files::parseSearchPathText ("/" + juce::String::repeatedString ("a", files::maximumPathLength)).skippedEntries, 1);
}

TEST (PluginSearchPathText, WrittenTextIsWhatJuceWritesAndReadsBackTheSame)
{
    // The middle path holds the separator itself, so it needs quotes; the repeated first path
    // shows that writing drops no duplicates.
    const juce::StringArray folders { "/opt/vst3", "/home/me/my;plugins", "/opt/vst3" };
    const auto text = files::makeSearchPathText (folders);
    EXPECT_EQ (text, "/opt/vst3;\"/home/me/my;plugins\";/opt/vst3");

    // The same folders go through juce::FileSearchPath, so a change to the quoting rule on our
    // side alone fails here.
    juce::FileSearchPath juces;
    for (const auto& folder : folders)
        juces.add (juce::File (folder));
    EXPECT_EQ (text, juces.toString());
    EXPECT_EQ (files::parseSearchPathText (text).folders, folders);
}

// One path goes through four states in turn: missing, damaged, too large and a folder. Each step
// relies on what the one before left on disk.
TEST (PluginSearchPathFile, ReadingSaysWhatItSkippedAndNamesTheFile)
{
    const auto folder = test_scratch::uniqueTemporaryFolder ("plugin-search-path-file");
    const auto file = folder.getChildFile ("plugin-search-paths.txt");

    EXPECT_FALSE (files::readSearchPathFile (file).exists);

    // Keeps "/a", skips "not-a-path" and cuts "/b" short. The cut path has a sentence of its own
    // and is left out of the second sentence's count, which therefore says 1 entry and not 2.
    ASSERT_TRUE (file.replaceWithText ("/a;not-a-path;\"/b"));
    auto read = files::readSearchPathFile (file);
    EXPECT_TRUE (read.exists);
    EXPECT_TRUE (read.read);
    EXPECT_EQ (read.content.folders, juce::StringArray { "/a" });
    ASSERT_EQ (read.problems.size(), 2) << read.problems.joinIntoString ("\n");
    EXPECT_EQ (read.problems[0], "The plug-in search path file ends inside a quoted path, so it looks cut short; the "
                                 "unfinished path was skipped: "
                                     + file.getFullPathName());
    EXPECT_EQ (read.problems[1], "The plug-in search path file holds 1 entry that is no folder path, which was skipped: "
                                     + file.getFullPathName());

    // Too large to be a search path: not read at all.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("/a;", 400000)));
    // The 3 characters written 400,000 times make 1,200,000 bytes, past the 1 MB limit. The file
    // still counts as existing, which tells a refused file from a missing one.
    read = files::readSearchPathFile (file);
    EXPECT_TRUE (read.exists);
    EXPECT_FALSE (read.read);
    EXPECT_TRUE (read.content.folders.isEmpty());
    ASSERT_EQ (read.problems.size(), 1);
    EXPECT_TRUE (read.problems[0].startsWith ("The plug-in search path file is larger than 1 MB"));

    // A folder of that name is no file.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());
    EXPECT_FALSE (files::readSearchPathFile (file).exists);
    folder.deleteRecursively();
}

TEST (PluginSearchPathFile, WritingIsWholeOrNothing)
{
    const auto folder = test_scratch::uniqueTemporaryFolder ("plugin-search-path-write");
    const auto file = folder.getChildFile ("plugin-search-paths.txt");

    juce::String notice;
    ASSERT_TRUE (files::writeSearchPathFile (file, { "/a", "/b;c" }, notice));
    EXPECT_TRUE (notice.isEmpty()) << notice;
    // Compared as raw bytes because loadFileAsString would drop a byte-order mark and so hide it.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "/a;\"/b;c\"") << "plain text, no byte-order mark, no line end";

    // A folder where the file should be is moved aside whole, and said; the file is
    // written in its place.
    const auto blocked = folder.getChildFile ("blocked.txt");
    // This creates "blocked.txt" itself as a folder too; the inner folder shows later that the
    // content moved along with it.
    ASSERT_TRUE (blocked.getChildFile ("inside").createDirectory());
    EXPECT_TRUE (files::writeSearchPathFile (blocked, { "/a" }, notice));
    EXPECT_TRUE (folder.getChildFile ("blocked.not-a-file.txt").getChildFile ("inside").isDirectory());
    EXPECT_EQ (blocked.loadFileAsString(), "/a");
    // The write succeeded and still left a notice, so a true result does not mean that the notice
    // is empty.
    EXPECT_TRUE (notice.contains ("a folder") && notice.contains ("blocked.not-a-file.txt")) << notice;

    // The parent folder does not exist, and the write fails.
    EXPECT_FALSE (files::writeSearchPathFile (folder.getChildFile ("missing").getChildFile ("x.txt"), { "/a" }, notice));
    folder.deleteRecursively();
}

//==============================================================================
juce::String knownListText (int plugins)
{
    juce::KnownPluginList list;
    for (int i = 0; i < plugins; ++i)
    {
        juce::PluginDescription d;
        d.name = "Plug " + juce::String (i);
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/plugins/Plug" + juce::String (i) + ".vst3";
        // The id follows the number in the name, so "Plug 2" has 1002; the recovery test uses this
        // to check that name and id still belong together.
        d.uniqueId = 1000 + i;
        list.addType (d);
    }
    // Adds an element that is no plug-in entry, which recovery must not count.
    list.addToBlacklist ("/plugins/Crash.vst3");
    return list.createXml()->toString();
}

TEST (KnownListRecovery, CompleteEntriesOfADamagedListAreKept)
{
    // Cutting 20 characters after the start of the third entry leaves two whole ones, hence 2 kept
    // and 1 damaged.
    const auto whole = knownListText (3);
    // Cut inside the last entry.
    const auto cut = whole.substring (0, whole.lastIndexOf ("<PLUGIN") + 20);

    struct Case
    {
        const char* what;
        juce::String text;
        int kept;
        int damaged;
    };

    // Just 10 of the 5,000 opened tags are closed and the XML header stands in the middle, so the
    // entries must be found although the text is no well-formed document.
    const juce::String deep = juce::String::repeatedString ("<a>", 5000) + whole + juce::String::repeatedString ("</a>", 10);
    // The PLUGIN tags before and after the list must not be counted: 3 are kept, not 5. The outer
    // element is never closed.
    const juce::String inSettings = "<CorvaneSettings version=\"1\"><Other><PLUGIN name=\"not the list\"/></Other>"
                                    + whole.fromFirstOccurrenceOf ("?>", false, false) + "<Later><PLUGIN name=\"x\"/></Later>";
    // In the broken markup row, entry "a" runs into the next tag and is damaged, while "b" is
    // still kept. PLUGINS merely begins like PLUGIN and counts as neither.
    const Case cases[] = {
        { "whole", whole, 3, 0 },
        { "cut inside an entry", cut, 2, 1 },
        { "nested thousands deep", deep, 3, 0 },
        { "a section of a settings file", inSettings, 3, 0 },
        { "an entry with broken markup", "<KNOWNPLUGINS><PLUGIN name=\"a\" <PLUGIN name=\"b\"/></KNOWNPLUGINS>", 1, 1 },
        { "an entry that does not close itself", "<KNOWNPLUGINS><PLUGIN name=\"a\"></PLUGIN></KNOWNPLUGINS>", 0, 1 },
        { "other tags only", "<KNOWNPLUGINS><PLUGINS/><BLACKLISTED id=\"x\"/></KNOWNPLUGINS>", 0, 0 },
        { "nothing", "", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto recovery = corvane::plugin_catalog_files::recoverKnownList (c.text);
        // A list element is expected even for empty text; the lines below dereference it.
        ASSERT_NE (recovery.list, nullptr);
        EXPECT_EQ (recovery.list->getNumChildElements(), c.kept);
        EXPECT_EQ (recovery.damagedEntries, c.damaged);

        // Loading the result into a real list shows that JUCE accepts the recovered element and
        // its entries, beyond the element count being right.
        juce::KnownPluginList list;
        list.recreateFromXml (*recovery.list);
        EXPECT_EQ (list.getNumTypes(), c.kept);
        // The handwritten rows carry no ids, so the check is limited to texts built by
        // knownListText.
        if (c.text.contains ("Plug 0"))
        {
            for (const auto& type : list.getTypes())
            {
                EXPECT_EQ (type.uniqueId, 1000 + type.name.getTrailingIntValue()) << type.name;
            }
        }
    }
}
} // namespace
