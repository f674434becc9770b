// The files the plug-in scan thread and its workers exchange: candidate lines,
// progress texts, dead-man's pedals, known lists, and the private folder they live in.

#include "ScopedEnvironment.h"
#include "TestScratchFolder.h"
#include "plugins/PluginScanExchangeFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace main_component_plugin_scan;

namespace
{
// The number comes from lstat, so for a link it is the link's own and not that of the file behind
// it. 0 stands for a failed call. The pedal test compares the number before and after a call: a
// file put in the place of another has a different inode, even when the bytes are the same.
ino_t inodeOf (const juce::File& file)
{
    // The keyword "struct" has to stay, because stat is also the name of a function.
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

// The mask 07777 drops the file-type bits and keeps the permissions with the set-id and sticky
// bits, so a plain private folder compares equal to 0700. A failed lstat gives 0, which a folder
// of mode 000 would give too.
mode_t modeOf (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}
} // namespace

// A line with a TAB is split into format, identifier and name, each trimmed; a missing name is
// allowed, an empty identifier is not. A line without a TAB is judged by its look:
// "~/plugs/Old.VST3" becomes VST3 with the name "Old", a .component path becomes AU, and "word" is
// kept as an identifier with an empty format.
TEST (PluginScanExchangeFiles, CandidateLinesParseByTheirTabsOrByTheirLook)
{
    const struct
    {
        juce::String line;
        // nullopt means that the line gives no candidate at all, unlike a candidate whose format
        // or name is empty.
        std::optional<ScanCandidate> expected;
    } cases[] = {
        { "VST3\t/Library/Audio/Plug-Ins/VST3/A.vst3\tA", ScanCandidate { "VST3", "/Library/Audio/Plug-Ins/VST3/A.vst3", "A" } },
        { "  VST3 \t /p/B.vst3 \t Big Synth  ", ScanCandidate { "VST3", "/p/B.vst3", "Big Synth" } },
        { "VST3\t/p/C.vst3", ScanCandidate { "VST3", "/p/C.vst3", "" } },
        { "VST3\t\tName", std::nullopt },
        { "", std::nullopt },
        { "   \t  ", std::nullopt },
        { "/home/u/.vst3/Pad Machine.vst3", ScanCandidate { "VST3", "/home/u/.vst3/Pad Machine.vst3", "Pad Machine" } },
        { "~/plugs/Old.VST3", ScanCandidate { "VST3", "~/plugs/Old.VST3", "Old" } },
        { "AudioUnit:Synths/aumu,abcd,Vndr", ScanCandidate { "AU", "AudioUnit:Synths/aumu,abcd,Vndr", "" } },
        { "/Library/Audio/Plug-Ins/Components/Delay.component", ScanCandidate { "AU", "/Library/Audio/Plug-Ins/Components/Delay.component", "Delay" } },
        { "word", ScanCandidate { "", "word", "" } },
        // The third field may hold a further TAB: it belongs to the display name.
        { "VST3\t/p/D.vst3\tOne\tTwo", ScanCandidate { "VST3", "/p/D.vst3", "One\tTwo" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line.toStdString());
        const auto parsed = parseCandidateLine (c.line);
        // This must be an ASSERT: once both sides agree, a parsed value means that c.expected
        // holds one too, and the reads through -> below rely on that.
        ASSERT_EQ (parsed.has_value(), c.expected.has_value());
        if (parsed)
        {
            EXPECT_EQ (parsed->formatName, c.expected->formatName);
            EXPECT_EQ (parsed->identifier, c.expected->identifier);
            EXPECT_EQ (parsed->displayName, c.expected->displayName);
        }
    }
}

TEST (PluginScanExchangeFiles, AWrittenCandidateLineHoldsExactlyTwoTabsAndParsesBack)
{
    // The outer blanks go, and each TAB, CR and LF inside the name becomes one space. CR LF
    // therefore leaves two spaces after "here", while the lone CR leaves one after "and".
    const auto line = makeCandidateLine (" VST3 ", " /p/E.vst3 ", "Tab\there\r\nand\rthere ");
    EXPECT_EQ (line, "VST3\t/p/E.vst3\tTab here  and there");
    // The TABs are counted as the length lost when they are removed. A third one would come from
    // the name, and a line feed left in it would split the candidate over two lines.
    EXPECT_EQ (line.length() - line.removeCharacters ("\t").length(), 2);

    const auto parsed = parseCandidateLine (line);
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->displayName, "Tab here  and there");
}

TEST (PluginScanExchangeFiles, WaveShellsAreTheBundlesWhoseOwnNameSaysSo)
{
    // The match ignores case and may lie anywhere in the last part of the path, and the format
    // "vst" counts as well as "VST3".
    EXPECT_TRUE (isWaveShellCandidate ("VST3", "/p/WaveShell1-VST3 14.21.vst3"));
    EXPECT_TRUE (isWaveShellCandidate ("vst", "/p/my-WAVESHELL.vst3"));
    // Only the folder is called WaveShell here; the bundle's own name decides.
    EXPECT_FALSE (isWaveShellCandidate ("VST3", "/p/WaveShell/Plain.vst3"));
    // The name matches, but the AU format rules it out.
    EXPECT_FALSE (isWaveShellCandidate ("AU", "/p/WaveShell.component"));
}

// A fraction of -1 means that the text gave none, as with "7", which is only a count. Where no
// separate identifier follows the name, the name serves as both: "7\nName" gives "Name" twice.
// Words in place of numbers read as 0, so "y/z" gives 0 and 0.
TEST (PluginScanExchangeFiles, ProgressTextsGiveTheirCountsNamesAndIdentifier)
{
    const struct
    {
        juce::String text;
        // The lowest int is written as -2147483647 - 1 in the last case because 2147483648 does
        // not fit an int, and negating it would be a narrowing conversion inside the braces.
        ProgressInfo expected;
    } cases[] = {
        { "0.250\n3/12\nVST3\nSynth\n/p/Synth.vst3", { 0.25, 3, 12, "VST3", "Synth", "/p/Synth.vst3" } },
        { "0.250\r\n3/12\r\nVST3\r\nSynth\r\n/p/Synth.vst3", { 0.25, 3, 12, "VST3", "Synth", "/p/Synth.vst3" } },
        { "7", { -1.0, 7, 0, "", "", "" } },
        { "7\nName", { -1.0, 7, 0, "", "Name", "Name" } },
        { "0.5\n/3\nThird", { 0.5, 0, 0, "", "Third", "Third" } },
        { "1.000\n4/4\nVST3\nFour", { 1.0, 4, 4, "VST3", "Four", "Four" } },
        { "x\ny/z\nVST3\nN\nI", { 0.0, 0, 0, "VST3", "N", "I" } },
        { "", { -1.0, 0, 0, "", "", "" } },
        // A count beyond the int range is held at its end.
        { "0.1\n99999999999999999999/-99999999999999999999\nVST3\nN\nI", { 0.1, 2147483647, -2147483647 - 1, "VST3", "N", "I" } },
    };

    for (const auto& c : cases)
    {
        // The line ends are made visible so that the label stays on one line and the LF and CR LF
        // forms of the same text can be told apart.
        SCOPED_TRACE (c.text.replace ("\n", "|").replace ("\r", "^").toStdString());
        const auto info = parseProgressText (c.text);
        EXPECT_DOUBLE_EQ (info.fraction, c.expected.fraction);
        EXPECT_EQ (info.checkedCount, c.expected.checkedCount);
        EXPECT_EQ (info.totalCount, c.expected.totalCount);
        EXPECT_EQ (info.format, c.expected.format);
        EXPECT_EQ (info.name, c.expected.name);
        EXPECT_EQ (info.identifier, c.expected.identifier);
    }

    // The fraction is worked out from the counts and written with three decimals: 3 / 12 gives
    // "0.250".
    EXPECT_EQ (makeProgressText (3, 12, "VST3", "Synth", "/p/Synth.vst3"), "0.250\n3/12\nVST3\nSynth\n/p/Synth.vst3");
    EXPECT_EQ (makeProgressText (1, 1, "VST3", "A", "/a"), "1.000\n1/1\nVST3\nA\n/a");
}

TEST (PluginScanExchangeFiles, FilesAreWrittenWholeWithCrLfAndNoByteOrderMark)
{
    const auto folder = test_scratch::freshFolder ("write");
    const auto file = folder.getChildFile ("list.txt");

    // The text mixes LF and CR LF. The lone LF gains a CR, the existing pair is not doubled, and
    // no line end is added after "c".
    ASSERT_TRUE (writeExchangeText (file, "a\nb\r\nc"));
    EXPECT_EQ (test_scratch::bytesOf (file), "a\r\nb\r\nc");

    // CharPointer_UTF8 is needed because a juce::String made from a plain char pointer expects
    // ASCII. Comparing the raw bytes afterwards would show a byte order mark in front.
    ASSERT_TRUE (writeExchangeText (file, juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
    EXPECT_EQ (test_scratch::bytesOf (file), "Caf\xc3\xa9");
    EXPECT_EQ (readExchangeText (file), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));

    // No temporary file is left beside it.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // The count above leaves out hidden files, so a leftover whose name begins with a dot needs
    // this second look.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

TEST (PluginScanExchangeFiles, LinksAreNeitherFollowedWhenReadNorWrittenThrough)
{
    const auto folder = test_scratch::freshFolder ("links");
    const auto elsewhere = folder.getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("the user's file"));

    const auto link = folder.getChildFile ("progress.txt");
    // createSymbolicLink is called on the target and takes the place of the new link as its
    // argument; true lets it replace something already there.
    ASSERT_TRUE (elsewhere.createSymbolicLink (link, true));

    EXPECT_EQ (readExchangeText (link), "") << "a link is read as nothing";
    EXPECT_FALSE (isRegularFile (link));

    // Writing succeeds on a link, but it is the link itself that gives way to a regular file, as
    // the next checks show.
    ASSERT_TRUE (writeExchangeText (link, "new"));
    EXPECT_EQ (elsewhere.loadFileAsString(), "the user's file") << "the file behind the link is untouched";
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (readExchangeText (link), "new");
}

TEST (PluginScanExchangeFiles, OnlyBoundedRegularFilesAreRead)
{
    const auto folder = test_scratch::freshFolder ("bounded");

    // A FIFO would block a plain read for ever.
    const auto fifo = folder.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Nothing ever opens the other end, so a reader that waited for a writer would hang the test
    // here instead of failing it.
    EXPECT_EQ (readExchangeText (fifo), "");

    EXPECT_EQ (readExchangeText (folder), "") << "a folder";
    EXPECT_EQ (readExchangeText (folder.getChildFile ("missing")), "");

    const auto big = folder.getChildFile ("big.txt");
    ASSERT_TRUE (big.replaceWithText (juce::String::repeatedString ("x", 2000)));
    // The limit is inclusive, and a file above it is refused whole, not cut: 2000 bytes give
    // nothing at 1999 and everything at 2000.
    EXPECT_EQ (readExchangeText (big, 1999), "");
    EXPECT_EQ (readExchangeText (big, 2000).length(), 2000);

    // A NUL byte ends the text.
    const auto nul = folder.getChildFile ("nul.txt");
    // The size is passed because the data holds a NUL; 5 counts "ab", the NUL and "cd" without the
    // literal's own terminator.
    ASSERT_TRUE (nul.replaceWithData ("ab\0cd", 5));
    EXPECT_EQ (readExchangeText (nul), "ab");
}

TEST (PluginScanExchangeFiles, ThePedalIsCleanedOfWaveShellsAndRepeatsAndLeftAloneOtherwise)
{
    const auto folder = test_scratch::freshFolder ("pedal");
    const auto pedal = folder.getChildFile ("deadmanspedal");

    // Of five lines one survives: the wave shell, the empty line, the blank line and the repeat
    // all go, and no line end follows the last entry.
    ASSERT_TRUE (pedal.replaceWithText ("/p/WaveShell1-VST3.vst3\r\n/p/Other.vst3\r\n\r\n   \r\n/p/Other.vst3"));
    filterDeadMansCrashFile (pedal);
    EXPECT_EQ (test_scratch::bytesOf (pedal), "/p/Other.vst3");

    ASSERT_TRUE (pedal.replaceWithText ("/p/Only.vst3"));
    // Taken after the pedal was set up, so that only the filter call lies between the two
    // readings.
    const auto before = inodeOf (pedal);
    filterDeadMansCrashFile (pedal);
    EXPECT_EQ (inodeOf (pedal), before) << "not rewritten";
    EXPECT_EQ (test_scratch::bytesOf (pedal), "/p/Only.vst3");

    const auto missing = folder.getChildFile ("none");
    filterDeadMansCrashFile (missing);
    EXPECT_FALSE (missing.exists()) << "a pedal with no lines is never written";

    ASSERT_TRUE (addToDeadMansPedal (pedal, "/p/Two.vst3"));
    // The pedal already began with this entry. Adding it again moves it to the end instead of
    // listing it twice, so the order becomes Two, Only.
    ASSERT_TRUE (addToDeadMansPedal (pedal, "/p/Only.vst3"));
    EXPECT_EQ (test_scratch::bytesOf (pedal), "/p/Two.vst3\r\n/p/Only.vst3");
    ASSERT_TRUE (removeFromDeadMansPedal (pedal, "/p/Two.vst3"));
    EXPECT_EQ (readDeadMansPedalFile (pedal), juce::StringArray { "/p/Only.vst3" });
}

TEST (PluginScanExchangeFiles, TheDeadMansListKeepsEachPluginOnceWithItsLatestReason)
{
    // A keeps its first place in the list but takes the reason of its later line. B has no reason
    // and is still kept, while the empty line and the line without an identifier are dropped.
    const auto text = juce::String ("/p/A.vst3\tIt crashed.\n/p/B.vst3\n\n/p/A.vst3\tIt hung.\n\tno identifier");
    const auto entries = parseDeadMansList (text);
    // An ASSERT, because the entries are read by index below.
    ASSERT_EQ (entries.size(), 2);
    EXPECT_EQ (entries[0], (SkippedPlugin { "/p/A.vst3", "It hung." }));
    EXPECT_EQ (entries[1], (SkippedPlugin { "/p/B.vst3", "" }));

    EXPECT_EQ (parseDeadMansList (makeDeadMansListText (entries)), entries);
}

TEST (PluginScanExchangeFiles, AKnownListCutShortIsReadAsFarAsItsEntriesAreWhole)
{
    juce::XmlElement list ("KNOWNPLUGINS");
    for (int i = 0; i < 3; ++i)
    {
        // The new element belongs to the list, so it is not deleted here.
        auto* plugin = list.createNewChildElement ("PLUGIN");
        plugin->setAttribute ("name", "P" + juce::String (i));
        plugin->setAttribute ("file", "/p/P" + juce::String (i) + ".vst3");
        // The value holds characters that open and close tags, so it tests whether markup inside
        // an attribute is kept apart from the real end of an entry.
        plugin->setAttribute ("descriptiveName", "a > b / c <d/>");
    }
    const auto text = knownListXmlText (&list);

    ASSERT_NE (parseKnownListText (text), nullptr);
    EXPECT_EQ (parseKnownListText (text)->getNumChildElements(), 3);

    // Every cut: never more entries than were whole before the cut, each one intact.
    int lastCount = 0;
    // The upper bound is included, so the last round parses the full text and leaves its count in
    // lastCount.
    for (int cut = 0; cut <= text.length(); ++cut)
    {
        const auto xml = parseKnownListText (text.substring (0, cut));
        const int count = xml != nullptr ? xml->getNumChildElements() : 0;
        // Each "/>" removed shortens the text by two characters, hence the division below: two
        // closed entries give 4, which allows at most 2.
        const int whole = text.substring (0, cut).length() - text.substring (0, cut).replace ("/>", "").length();
        SCOPED_TRACE (cut);
        EXPECT_LE (count, whole / 2);
        EXPECT_GE (count, lastCount) << "a longer text never reads as fewer entries";
        lastCount = count;
        if (xml != nullptr)
        {
            // The file name ends in .vst3 only if the attribute was read to its end, so this would
            // catch an entry cut inside it.
            for (auto* plugin : xml->getChildIterator())
                EXPECT_TRUE (plugin->getStringAttribute ("file").endsWith (".vst3"));
        }
    }
    EXPECT_EQ (lastCount, 3);

    EXPECT_EQ (parseKnownListText (""), nullptr);
    // A different root gives null, as do empty and unreadable texts, whereas an empty KNOWNPLUGINS
    // element is a valid list with no entries. Callers can tell the two apart.
    EXPECT_EQ (parseKnownListText ("<OTHER/>"), nullptr);
    EXPECT_EQ (parseKnownListText ("garbage"), nullptr);
    EXPECT_EQ (knownListXmlText (nullptr), "<KNOWNPLUGINS/>");
    ASSERT_NE (parseKnownListText ("<KNOWNPLUGINS/>"), nullptr);
}

TEST (PluginScanExchangeFiles, ThePrivateFolderIsMadeForThisUserAloneAndCheckedBeforeUse)
{
    const auto root = test_scratch::freshFolder ("private");

    const auto made = root.getChildFile ("made");
    // The result is an empty string on success and otherwise a sentence saying why the folder was
    // refused.
    EXPECT_EQ (preparePrivateFolder (made), "");
    EXPECT_EQ (modeOf (made), 0700u);
    EXPECT_EQ (preparePrivateFolder (made), "") << "used again as it is";

    const auto open = root.getChildFile ("open");
    ASSERT_TRUE (open.createDirectory());
    // The mode is set by chmod because the one given at creation is narrowed by the process's
    // umask.
    ASSERT_EQ (::chmod (open.getFullPathName().toRawUTF8(), 0777), 0);
    EXPECT_TRUE (preparePrivateFolder (open).contains ("open to other users"));
    EXPECT_EQ (modeOf (open), 0777u) << "left as it is";

    const auto link = root.getChildFile ("link");
    // The link leads to a folder that passed the checks above, so only its being a link can be the
    // reason for the refusal.
    ASSERT_TRUE (made.createSymbolicLink (link, true));
    EXPECT_TRUE (preparePrivateFolder (link).contains ("not a folder of its own"));

    const auto file = root.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_TRUE (preparePrivateFolder (file).contains ("not a folder of its own"));

    // The missing parent is not created on the way.
    EXPECT_TRUE (preparePrivateFolder (root.getChildFile ("no/parent")).isNotEmpty());

    if (::geteuid() == 0)
    {
        // Only the superuser can give a folder to someone else.
        const auto foreign = root.getChildFile ("foreign");
        ASSERT_TRUE (foreign.createDirectory());
        // With mode 0700 the permissions are in order, which leaves the owner as the only ground
        // for refusal.
        ASSERT_EQ (::chmod (foreign.getFullPathName().toRawUTF8(), 0700), 0);
        ASSERT_EQ (::chown (foreign.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        EXPECT_TRUE (preparePrivateFolder (foreign).contains ("belongs to another user"));
    }
}

TEST (PluginScanExchangeFiles, TheDefaultPlaceIsPrivateToTheUser)
{
    const auto base = getDefaultPrivateBase();
    EXPECT_TRUE (base.getFullPathName().startsWith ("/"));
    EXPECT_FALSE (base.getFullPathName() == "/tmp") << "never the shared temporary folder itself";
    // The temporary folder can be moved by the environment, so the name "/tmp" alone would not
    // cover it.
    EXPECT_NE (base.getFullPathName(), juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName());
}

TEST (PluginScanExchangeFiles, TheRuntimeFolderIsTakenOnlyWhenItIsPrivateAndCanBeWritten)
{
    const auto root = test_scratch::uniqueTemporaryFolder ("plugin-scan-runtime");
    const auto temporary = root.getChildFile ("tmp");
    ASSERT_TRUE (temporary.createDirectory());
    const ScopedEnvironment tmpdir ("TMPDIR", temporary.getFullPathName().toRawUTF8());
    // The fallback carries the effective user id in its name, so users who share a temporary
    // folder get different ones: user 1000 gets a name ending in "-1000".
    const auto inTemporary = temporary.getChildFile ("corvane-" + juce::String ((juce::int64)::geteuid()));

    const auto folderWithMode = [&root] (const char* name, mode_t mode)
    {
        const auto folder = root.getChildFile (name);
        // EXPECT is used here because ASSERT returns without a value, which a lambda that returns
        // a folder cannot do.
        EXPECT_TRUE (folder.createDirectory());
        EXPECT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), mode), 0);
        return folder;
    };
    const auto file = root.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));

    struct Case
    {
        const char* what;
        juce::String runtime; // empty: unset
        juce::File expected;
    };
    // A folder of mode 0755 is refused although only its owner may write, since others can still
    // read it. A relative path and a plain file also lead to the fallback.
    std::vector<Case> cases {
        { "private", folderWithMode ("private", 0700).getFullPathName(), root.getChildFile ("private") },
        { "unset", {}, inTemporary },
        { "relative", "run/user", inTemporary },
        { "open to others", folderWithMode ("open", 0755).getFullPathName(), inTemporary },
        { "a file", file.getFullPathName(), inTemporary },
    };
    // A mode that refuses writes refuses none to the superuser, for whom such a folder
    // can be written.
    if (::geteuid() != 0)
        cases.push_back ({ "read-only", folderWithMode ("read-only", 0500).getFullPathName(), inTemporary });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set anew in each round and passed as a null pointer for the "unset" case, so that a
        // value from the machine running the test cannot decide the result.
        const ScopedEnvironment runtime ("XDG_RUNTIME_DIR", c.runtime.isEmpty() ? nullptr : c.runtime.toRawUTF8());
        EXPECT_EQ (getDefaultPrivateBase().getFullPathName(), c.expected.getFullPathName());
    }

    ::chmod (root.getChildFile ("read-only").getFullPathName().toRawUTF8(), 0700);
    root.deleteRecursively();
}
