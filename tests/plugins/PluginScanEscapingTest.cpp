// Paths holding a TAB, a line feed, a CR or a backslash cross every exchange file that
// names a plug-in (candidate lines, progress texts, pedals, the dead-man's list) and
// read back exactly; the worker's pedal entry is appended and cut back, never rewritten.

#include "TestScratchFolder.h"
#include "plugins/PluginScanExchangeFiles.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace main_component_plugin_scan;

namespace
{
const juce::String awkwardPaths[] {
    "/p/Plain.vst3",
    "/p/Tab\there.vst3",
    "/p/Line\nfeed/Line\nfeed.vst3",
    "/p/Carriage\rreturn.vst3",
    "/p/Back\\slash\\t\\n.vst3",
    "/p/All\t\\\r\n.vst3",
};

juce::int64 inodeOf (const juce::File& file)
{
    struct stat info
    {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::int64) info.st_ino : -1;
}
} // namespace

TEST (PluginScanEscaping, EveryFileThatNamesAPluginCarriesItsPathExactly)
{
    const auto folder = test_scratch::freshFolder ("escaping");

    for (const auto& path : awkwardPaths)
    {
        SCOPED_TRACE (path.replace ("\t", "<TAB>").replace ("\n", "<LF>").replace ("\r", "<CR>"));

        // The field never holds a raw TAB or line break, and reads back exactly.
        const auto field = escapeLineField (path);
        EXPECT_FALSE (field.containsAnyOf ("\t\r\n"));
        EXPECT_EQ (unescapeLineField (field), path);

        // A candidate line: three fields, however the path looks.
        const auto line = makeCandidateLine ("VST3", path, "Name\twith\nbreaks");
        EXPECT_EQ (splitLines (line).size(), 1);
        const auto candidate = parseCandidateLine (line);
        ASSERT_TRUE (candidate.has_value());
        EXPECT_EQ (candidate->identifier, path);
        EXPECT_EQ (candidate->displayName, "Name with breaks");

        // A candidate file of several such lines.
        const auto file = folder.getChildFile ("candidates.txt");
        ASSERT_TRUE (writeExchangeText (file, joinLines ({ line, makeCandidateLine ("VST3", "/p/Next.vst3", "Next") })));
        const auto read = parseCandidateList (readExchangeText (file));
        ASSERT_EQ (read.size(), 2);
        EXPECT_EQ (read[0].identifier, path);
        EXPECT_EQ (read[1].identifier, "/p/Next.vst3");

        // The progress text names it on its fifth line.
        const auto progress = parseProgressText (makeProgressText (2, 5, "VST3", "Name", path));
        EXPECT_EQ (progress.identifier, path);
        EXPECT_EQ (progress.checkedCount, 2);
        EXPECT_EQ (progress.totalCount, 5);

        // The pedal, written whole, filtered and appended to.
        const auto pedal = folder.getChildFile ("deadmanspedal");
        pedal.deleteFile();
        ASSERT_TRUE (writeDeadMansPedalFile (pedal, { "/p/Other.vst3", path, path }));
        filterDeadMansCrashFile (pedal);
        EXPECT_EQ (readDeadMansPedalFile (pedal), (juce::StringArray { "/p/Other.vst3", path }));

        // The dead-man's list of a scan.
        const juce::Array<SkippedPlugin> skipped { { path, "It crashed the scanner (signal 11) while it was scanned." } };
        EXPECT_EQ (parseDeadMansList (makeDeadMansListText (skipped)), skipped);
    }
}

TEST (PluginScanEscaping, TheWorkersPedalEntryIsAppendedAndCutBackInPlace)
{
    const auto folder = test_scratch::freshFolder ("pedal");
    const auto pedal = folder.getChildFile ("deadmanspedal");

    juce::StringArray earlier;
    for (int i = 0; i < 1000; ++i)
        earlier.add ("/p/Earlier" + juce::String (i) + ".vst3");
    ASSERT_TRUE (writeDeadMansPedalFile (pedal, earlier));
    const auto before = test_scratch::bytesOf (pedal);
    const auto inode = inodeOf (pedal);

    const auto size = appendToDeadMansPedal (pedal, "/p/Tab\there.vst3");
    EXPECT_EQ (size, (juce::int64) before.size());
    EXPECT_EQ (test_scratch::bytesOf (pedal), before + "\r\n/p/Tab\\there.vst3");
    auto withEntry = earlier;
    withEntry.add ("/p/Tab\there.vst3");
    EXPECT_EQ (readDeadMansPedalFile (pedal), withEntry);

    ASSERT_TRUE (truncateDeadMansPedal (pedal, size));
    EXPECT_EQ (test_scratch::bytesOf (pedal), before);
    EXPECT_EQ (inodeOf (pedal), inode) << "the same file, never replaced";

    // A missing pedal is made with the one line; a link in its place is refused.
    const auto fresh = folder.getChildFile ("fresh");
    EXPECT_EQ (appendToDeadMansPedal (fresh, "/p/A.vst3"), 0);
    EXPECT_EQ (test_scratch::bytesOf (fresh), "/p/A.vst3");

    const auto target = folder.getChildFile ("user-file.txt");
    ASSERT_TRUE (target.replaceWithText ("mine"));
    const auto linked = folder.getChildFile ("linked");
    ASSERT_TRUE (target.createSymbolicLink (linked, true));
    EXPECT_EQ (appendToDeadMansPedal (linked, "/p/A.vst3"), -1);
    EXPECT_FALSE (truncateDeadMansPedal (linked, 0));
    EXPECT_EQ (test_scratch::bytesOf (target), "mine");
}

TEST (PluginScanEscaping, ACandidateLineReadsBackAsItWasWrittenOrNotAtAll)
{
    // The identifier field as a file holds it, what reading it gives (nothing: the line
    // is refused), and the line the scan writes for what was read.
    const struct
    {
        const char* field;
        std::optional<juce::String> identifier;
        const char* written;
    } cases[] = {
        // Only white space once unescaped: no identifier.
        { "\\r", std::nullopt, "" },
        { "\\n", std::nullopt, "" },
        { "\\t", std::nullopt, "" },
        { " \\t\\r\\n ", std::nullopt, "" },
        { "   ", std::nullopt, "" },
        // Escaped white space at the ends goes, as the writer trims it; inside it stays.
        { "\\t/p/A.vst3\\n", juce::String ("/p/A.vst3"), "VST3\t/p/A.vst3\tName" },
        { " /p/A.vst3 ", juce::String ("/p/A.vst3"), "VST3\t/p/A.vst3\tName" },
        { "/p/A\\tB\\nC\\rD.vst3", juce::String ("/p/A\tB\nC\rD.vst3"), "VST3\t/p/A\\tB\\nC\\rD.vst3\tName" },
        // Backslashes: doubled ones are one, a lone one before another letter stays.
        { "\\\\", juce::String ("\\"), "VST3\t\\\\\tName" },
        { "/p/\\\\t.vst3", juce::String ("/p/\\t.vst3"), "VST3\t/p/\\\\t.vst3\tName" },
        { "/p/a\\x.vst3", juce::String ("/p/a\\x.vst3"), "VST3\t/p/a\\\\x.vst3\tName" },
        { "\\", juce::String ("\\"), "VST3\t\\\\\tName" },
    };

    for (const auto& c : cases)
    {
        const auto line = juce::String ("VST3\t") + c.field + "\tName";
        SCOPED_TRACE (line.replace ("\t", "<TAB>"));
        const auto read = parseCandidateLine (line);
        ASSERT_EQ (read.has_value(), c.identifier.has_value());
        if (! read)
            continue;

        EXPECT_EQ (read->identifier, *c.identifier);
        const auto written = makeCandidateLine (read->formatName, read->identifier, read->displayName);
        EXPECT_EQ (written, c.written);
        const auto again = parseCandidateLine (written);
        ASSERT_TRUE (again.has_value());
        EXPECT_EQ (again->identifier, read->identifier);
        EXPECT_EQ (again->displayName, "Name");
    }

    // A candidate file of such lines keeps the good ones only.
    const auto read = parseCandidateList ("VST3\t\\r\tBlank id\nVST3\t/p/B.vst3\tB\nVST3\t\\t \\n\t");
    ASSERT_EQ (read.size(), 1);
    EXPECT_EQ (read[0].identifier, "/p/B.vst3");
}
