// Reading a project file for the run folders it names, without building the project:
// every spelling of a path the reader takes (absolute, relative, escaped, UTF-16), and
// what counts as read, gone or unreadable.

#include "project/ProjectRunFolderScan.h"
#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

namespace
{
namespace cache = corvane::sampled_audio_cache;
using Outcome = cache::ProjectScan::Outcome;

const juce::String runA = "0123456789abcdef0123456789abcdef";
const juce::String runB = "fedcba9876543210fedcba9876543210";
const std::set<juce::String> runs { runA, runB };

juce::File writeBytes (const juce::File& file, const void* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (data, size));
    return file;
}

juce::File writeText (const juce::File& file, const std::string& text)
{
    return writeBytes (file, text.data(), text.size());
}

// The text as UTF-16 code units, little- or big-endian, after a byte-order mark.
std::string utf16 (const std::string& ascii, bool littleEndian)
{
    std::string bytes = littleEndian ? std::string ("\xff\xfe", 2) : std::string ("\xfe\xff", 2);
    for (const char c : ascii)
        bytes += littleEndian ? std::string { c, '\0' } : std::string { '\0', c };
    return bytes;
}

TEST (ProjectRunFolderScan, EverySpellingOfARunFolderInAPathIsFound)
{
    juce::TemporaryFile temporary;
    const auto folder = temporary.getFile();
    const std::string a = runA.toStdString();
    const std::string upper = runA.toUpperCase().toStdString();
    // The second run's name with its digits written as character references.
    std::string escapedB;
    for (const char c : runB.toStdString())
        escapedB += "&#" + std::to_string ((int) c) + ";";

    struct Case
    {
        const char* what;
        std::string text;
        std::set<juce::String> expected;
    };
    const std::vector<Case> cases {
        { "absolute", "<R filePath=\"/home/u/.config/Vostrel Audio/Corvane/Sampled Audio Cache/" + a + "/C4.wav\"/>", { runA } },
        { "relative", "<R relativeFilePath=\"../Sampled Audio Cache/" + a + "/C4.wav\"/>", { runA } },
        { "at the start of a relative path", "<R relativeFilePath=\"" + a + "/C4.wav\"/>", { runA } },
        { "slashes escaped", "<R filePath=\"&#47;c&#x2F;" + a + "&#x2f;C4.wav\"/>", { runA } },
        { "digits escaped", "<R cacheFilePath=\"/c/" + escapedB + "/x.wav\"/>", { runB } },
        { "upper case", "<R filePath=\"/c/" + upper + "/C4.wav\"/>", { runA } },
        { "both, among other attributes", "<P><R filePath=\"/c/" + a + "/1.wav\" name=\"x\"/><S sourceFilePath=\"/d/" + runB.toStdString() + "/2.wav\"/></P>", { runA, runB } },
        { "part of a longer word", "<R filePath=\"/c/" + a + "0/C4.wav\" other=\"/c/x" + a + "/y\"/>", {} },
        { "an unknown entity ends a word", "<R filePath=\"/c/&zz;" + a + "&zz;/y\"/>", { runA } },
        { "a broken reference passes as written", "<R filePath=\"/c/&#12" + a + "/y\"/>", {} },
        { "not a run", "<R filePath=\"/c/00000000000000000000000000000000/C4.wav\"/>", {} },
        { "UTF-16 little-endian", utf16 ("<R filePath=\"/c/" + a + "/C4.wav\"/>", true), { runA } },
        { "UTF-16 big-endian", utf16 ("<R filePath=\"/c/" + a + "/C4.wav\"/>", false), { runA } },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = writeText (folder.getChildFile ("p" + juce::String (index++) + ".smp"), c.text);
        const auto scan = cache::scanProjectForRuns (file, runs);
        EXPECT_EQ (scan.outcome, Outcome::read);
        EXPECT_EQ (scan.runs, c.expected);
    }

    // A path the program holds follows the same rule.
    std::set<juce::String> named;
    cache::addRunsNamedByPath ("/a/" + runB + "/b.wav", runs, named);
    cache::addRunsNamedByPath ("/a/x" + runA + "/b.wav", runs, named);
    EXPECT_EQ (named, std::set<juce::String> { runB });
}

TEST (ProjectRunFolderScan, ALargeFileIsReadAcrossItsChunksAndOnlyPastTheBoundIsItUnreadable)
{
    juce::TemporaryFile temporary;
    const auto folder = temporary.getFile();
    // The name straddles the first chunk's end (1 MiB), in bytes and in UTF-16.
    for (const bool wide : { false, true })
    {
        SCOPED_TRACE (wide ? "UTF-16" : "bytes");
        const size_t chunk = 1 << 20;
        std::string text = "<P a=\"";
        const std::string path = "/c/" + runA.toStdString() + "/C4.wav";
        const size_t unitsBefore = (wide ? chunk / 2 - 1 : chunk) - 10;
        text += std::string (unitsBefore - text.size(), 'x') + " " + path + "\"/>";
        const auto bytes = wide ? utf16 (text, true) : text;
        const auto file = writeText (folder.getChildFile (wide ? "wide.smp" : "narrow.smp"), bytes);

        const auto scan = cache::scanProjectForRuns (file, runs);
        EXPECT_EQ (scan.outcome, Outcome::read);
        EXPECT_EQ (scan.runs, std::set<juce::String> { runA });

        EXPECT_EQ (cache::scanProjectForRuns (file, runs, (juce::int64) bytes.size() - 1).outcome, Outcome::unreadable);
        EXPECT_EQ (cache::scanProjectForRuns (file, runs, (juce::int64) bytes.size()).outcome, Outcome::read);
    }
}

TEST (ProjectRunFolderScan, AMissingFileIsGoneOnlyWhileItsFolderIsThere)
{
    juce::TemporaryFile temporary;
    const auto folder = temporary.getFile();
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_EQ (cache::scanProjectForRuns (folder.getChildFile ("Deleted.smp"), runs).outcome, Outcome::gone);
    // The folder of a drive that is not mounted now.
    EXPECT_EQ (cache::scanProjectForRuns (folder.getChildFile ("Drive/Song.smp"), runs).outcome, Outcome::unreadable);
    EXPECT_EQ (cache::scanProjectForRuns (folder, runs).outcome, Outcome::unreadable) << "a folder";
    EXPECT_EQ (cache::scanProjectForRuns (juce::File(), runs).outcome, Outcome::unreadable);

    // A FIFO at the name is never opened (nothing would ever write to it).
    const auto fifo = folder.getChildFile ("Pipe.smp");
    const auto made = test_support::makeNonRegularFile (test_support::NonRegularFile::fifo, fifo);
    ASSERT_TRUE (made.empty()) << made;
    EXPECT_EQ (cache::scanProjectForRuns (fifo, runs).outcome, Outcome::unreadable);

    // A stopped scan is unreadable too: what it did not read may name anything.
    const auto file = writeText (folder.getChildFile ("Song.smp"), "<R filePath=\"/c/" + runA.toStdString() + "/C4.wav\"/>");
    EXPECT_EQ (cache::scanProjectForRuns (file, runs, cache::maximumScannedProjectBytes, []
                                          { return true; })
                   .outcome,
               Outcome::unreadable);
}
} // namespace
