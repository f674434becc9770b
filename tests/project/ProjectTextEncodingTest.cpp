// Projects whose text is not plain UTF-8 (a lone UTF-16 surrogate, a Latin-1 byte, a
// path written in Latin-1 bytes) open, save and open again with the same regions and
// the same sample files, and no save writes a file the reader refuses. The project
// files are written here byte by byte; every expected text is worked out by hand from
// the Unicode and Windows-1252 tables.

#include "model/SampleFileTestSupport.h"
#include "model/SampleMapFileOperations.h"
#include "model/files/FileNameBytes.h"
#include "project/CorvaneProjectDocument.h"

#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const std::string replacementUtf8 = "\xef\xbf\xbd"; // U+FFFD

juce::String utf8 (const std::string& bytes) { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); }

// Makes a file named by raw bytes (which may not be UTF-8).
bool makeFileAt (const std::string& path)
{
    const int descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    const bool written = ::write (descriptor, "RIFF", 4) == 4;
    return ::close (descriptor) == 0 && written;
}

bool isRegularFileAt (const std::string& path)
{
    struct stat status
    {};
    return ::stat (path.c_str(), &status) == 0 && S_ISREG (status.st_mode);
}

// UTF-16 little-endian with its byte-order mark, from code units.
std::string utf16le (const std::u16string& units)
{
    std::string bytes = "\xff\xfe";
    for (const auto unit : units)
    {
        bytes.push_back ((char) (unit & 0xff));
        bytes.push_back ((char) (unit >> 8));
    }
    return bytes;
}

std::u16string units (const std::string& ascii) { return std::u16string (ascii.begin(), ascii.end()); }

std::string projectText (const std::string& regions)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CorvaneProject projectName=\"P\"><SampleMap><Regions>" + regions
           + "</Regions></SampleMap></CorvaneProject>\r\n";
}

// The bytes a text holds (a path kept in the bytes that name its file need not be UTF-8).
std::string bytesHeld (const juce::String& text) { return std::string (text.toRawUTF8()); }

// The file a path's bytes name, by device and inode: {0, 0} when none. Looked at with
// stat, apart from the program's own checks.
std::pair<dev_t, ino_t> identityOf (const std::string& pathBytes)
{
    struct stat status
    {};
    if (pathBytes.empty() || ::stat (pathBytes.c_str(), &status) != 0 || ! S_ISREG (status.st_mode))
        return { 0, 0 };
    return { status.st_dev, status.st_ino };
}

// Every path field of a project, in document order: the Creator's file, then each
// planned region and each region of the map with its own file and its source's and
// parent sources' files.
std::vector<std::string> pathFields (const CorvaneProjectDocument::Data& data)
{
    std::vector<std::string> paths { bytesHeld (data.creator.filePath) };
    const auto addRegions = [&paths] (const juce::Array<SampleMapRegionProjectState>& regions)
    {
        for (const auto& region : regions)
        {
            paths.push_back (bytesHeld (region.filePath));
            for (const auto* level = region.source.kind != 0 ? &region.source : nullptr; level != nullptr;
                 level = level->parent != nullptr && level->parent->kind != 0 ? level->parent.get() : nullptr)
            {
                paths.push_back (bytesHeld (level->sourceFilePath));
                paths.push_back (bytesHeld (level->cacheFilePath));
            }
        }
    };
    addRegions (data.creator.regions);
    addRegions (data.sampleMap.regions);
    return paths;
}

// Each distinct path looked at once: a large project names few files many times.
std::vector<std::pair<dev_t, ino_t>> identities (const CorvaneProjectDocument::Data& data)
{
    std::unordered_map<std::string, std::pair<dev_t, ino_t>> looked;
    std::vector<std::pair<dev_t, ino_t>> result;
    for (const auto& path : pathFields (data))
    {
        auto [entry, inserted] = looked.try_emplace (path);
        if (inserted)
            entry->second = identityOf (path);
        result.push_back (entry->second);
    }
    return result;
}

// The file's bytes, read in one piece.
std::string fileBytes (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary | std::ios::ate);
    std::string bytes ((size_t) juce::jmax ((std::streamoff) 0, (std::streamoff) in.tellg()), '\0');
    in.seekg (0);
    in.read (bytes.data(), (std::streamsize) bytes.size());
    return bytes;
}

// What a region's sample path resolves to: its bytes and whether a file is there.
struct Resolution
{
    std::string name, filePath;
    bool exists;

    bool operator== (const Resolution& other) const = default;
};

std::vector<Resolution> resolutions (const CorvaneProjectDocument::Data& data)
{
    std::vector<Resolution> result;
    for (const auto& region : data.sampleMap.regions)
        result.push_back ({ bytesHeld (region.name), bytesHeld (region.filePath), isRegularFileAt (bytesHeld (region.filePath)) });
    return result;
}

struct EncodingCase
{
    const char* what;
    // Makes the sample files in the folder and returns the project file's bytes.
    std::function<std::string (const std::string& folder)> make;
    std::vector<std::string> expectedNames; // UTF-8, one a region of the map (the first ones)
    // Per region: the sample path as read (bytes), relative to the folder, and whether
    // it names a file.
    std::vector<std::pair<std::string, bool>> expectedPaths;
    const char* warningPart; // a part of the first warning expected, or null for none
    // Bytes every saved file must hold, "{folder}" standing for the folder's bytes.
    std::vector<std::string> savedBytes = {};
    // Bytes no saved file may hold.
    std::vector<std::string> absentBytes = {};
    // When given: each path field of the opened project (pathFields' order), the file
    // it names relative to the folder, or "" for none.
    std::vector<std::string> namedFiles = {};
    int regions = -1; // regions of the map, when more than expectedNames
    int warnings = 1; // warnings expected with warningPart
};

// Project text of a Creator element and the map's regions.
std::string projectWith (const std::string& creator, const std::string& regions)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CorvaneProject projectName=\"P\">" + creator + "<SampleMap><Regions>"
           + regions + "</Regions></SampleMap></CorvaneProject>\r\n";
}

// More distinct paths than any store of remembered paths could hold beside the project
// (100,000 in an earlier version), each naming a file by a Latin-1 byte: every path
// field of 1,500 regions, each with a source and the deepest chain of parent sources
// read (67 paths a region). Path i names file i % manyRawFiles through a folder of
// its own that ".." leaves again, so that the test makes a thousand files rather than
// a hundred thousand.
constexpr int manyRawRegions = 1500;
constexpr int manyRawLevels = 1 + CorvaneProjectDocument::Limits::maximumParentSourceDepth;
constexpr int manyRawPaths = manyRawRegions * (1 + 2 * manyRawLevels);
constexpr int manyRawFiles = 1001;
static_assert (manyRawPaths > 100000);

// Removes a folder and what it holds when the scope ends.
struct RemovedAtEnd
{
    std::string path;
    ~RemovedAtEnd()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }
};

std::string manyRawFileName (int i) { return "many/" + std::to_string (i % manyRawFiles) + "\xe9.wav"; }
std::string manyRawPathName (int i) { return "many/d" + std::to_string (i) + "/../" + std::to_string (i % manyRawFiles) + "\xe9.wav"; }
} // namespace

TEST (ProjectTextEncoding, OpensSavesAndOpensAgainWithTheSameRegions)
{
    std::vector<std::string> manyNamed { "" }; // the Creator's empty path, then one a region
    for (int i = 0; i < manyRawPaths; ++i)
        manyNamed.push_back (manyRawFileName (i));

    const std::vector<EncodingCase> cases = {
        { "a lone surrogate in a path and in a name (UTF-16)",
          [] (const std::string& folder)
          {
              // The sample the path names once its surrogate reads U+FFFD.
              makeFileAt (folder + "/a" + replacementUtf8 + ".wav");
              std::u16string text = units ("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<CorvaneProject><SampleMap><Regions>"
                                           "<Region filePath=\""
                                           + folder + "/a");
              text += (char16_t) 0xd800;
              text += units (".wav\" name=\"Pad ");
              text += (char16_t) 0xdc01;
              text += units ("\"/></Regions></SampleMap></CorvaneProject>\r\n");
              return utf16le (text);
          },
          { "Pad " + replacementUtf8 },
          { { "a" + replacementUtf8 + ".wav", true } },
          "Region 1 (\"Pad " },

        { "valid UTF-8 paths beside one Latin-1 byte elsewhere",
          [] (const std::string& folder)
          {
              makeFileAt (folder + "/\xc3\x89"
                                   "chantillon.wav");    // E acute in UTF-8
              makeFileAt (folder + "/na\xc3\xafve.wav"); // i diaeresis in UTF-8
              return projectText ("<Region filePath=\"" + folder + "/\xc3\x89"
                                                                   "chantillon.wav\" relativeFilePath=\"\xc3\x89"
                                                                   "chantillon.wav\" name=\"Caf\xe9\"/>"
                                                                   "<Region filePath=\""
                                  + folder + "/na\xc3\xafve.wav\" name=\"\xc3\x89t\xc3\xa9\"/>");
          },
          { "Caf\xc3\xa9", "\xc3\x89t\xc3\xa9" },
          { { "\xc3\x89"
              "chantillon.wav",
              true },
            { "na\xc3\xafve.wav", true } },
          nullptr },

        { "a raw Latin-1 path whose file exists under those bytes",
          [] (const std::string& folder)
          {
              makeFileAt (folder + "/caf\xe9.wav");
              return projectText ("<Region filePath=\"" + folder + "/caf\xe9.wav\" relativeFilePath=\"caf\xe9.wav\" name=\"Kick\"/>");
          },
          { "Kick" },
          // Read as Latin-1 it would name no file; the path keeps the bytes that do.
          { { "caf\xe9.wav", true } },
          "caf\\xE9.wav",
          { "relativeFilePath=\"caf\xe9.wav\"", "{folder}/caf\xe9.wav\"" },
          { "caf\xc3\xa9" } },

        { "references to characters no text can carry, as an earlier version wrote them",
          [] (const std::string& folder)
          {
              makeFileAt (folder + "/a" + replacementUtf8 + ".wav");
              return projectText ("<Region filePath=\"" + folder + "/a&#55296;.wav\" name=\"Pad &#xDC01;&#0;\"/>");
          },
          { "Pad " + replacementUtf8 + replacementUtf8 },
          { { "a" + replacementUtf8 + ".wav", true } },
          "Region 1 (\"Pad " },

        { "a reference to a lone surrogate for a file whose name holds its bytes (ED A0 80), as an earlier version wrote it",
          [] (const std::string& folder)
          {
              makeFileAt (folder + "/a\xed\xa0\x80.wav");
              makeFileAt (folder + "/b\xed\xbf\xbf.wav");
              return projectText ("<Region filePath=\"" + folder + "/a&#55296;.wav\" relativeFilePath=\"a&#xD800;.wav\" name=\"A\"/>"
                                  + "<Region filePath=\"" + folder + "/b&#57343;.wav\" name=\"B\"/>");
          },
          { "A", "B" },
          { { "a\xed\xa0\x80.wav", true }, { "b\xed\xbf\xbf.wav", true } },
          "Region 1 (\"A\"): its sample path ",
          // The written bytes name the file; neither the reference nor U+FFFD stands in.
          { "relativeFilePath=\"a\xed\xa0\x80.wav\"", "{folder}/a\xed\xa0\x80.wav\"", "{folder}/b\xed\xbf\xbf.wav\"" },
          { "&#55296;", "&#57343;", "&#65533;", replacementUtf8, "&#xD800;" },
          {},
          -1,
          2 },

        { "bytes that are not UTF-8 in every path field",
          [] (const std::string& folder)
          {
              for (const char* name : { "cr\xe9.wav", "pl\xe9.wav", "ps\xe9.wav", "pc\xed\xa0\x80.wav", "r\xe9.wav", "s\xe9.wav",
                                        "c\xed\xa0\x80.wav", "p\xed\xa0\x80.wav", "pc\xe9.wav", "pp\xe9.wav", "ppc\xe9.wav" })
                  makeFileAt (folder + "/" + name);
              const auto folderName = folder.substr (folder.rfind ('/') + 1);
              const auto creator = "<Creator filePath=\"" + folder + "/cr\xe9.wav\"><Workspace><Regions>"
                                   // Its stored path is gone; the relative one names the file.
                                   + "<Region filePath=\"/gone/pl\xe9.wav\" relativeFilePath=\"pl\xe9.wav\" name=\"Planned\">"
                                   + "<Source kind=\"1\" sourceFilePath=\"" + folder + "/ps\xe9.wav\" cacheFilePath=\"" + folder
                                   + "/pc&#55296;.wav\"/></Region></Regions></Workspace></Creator>";
              const auto region = "<Region filePath=\"" + folder + "/r\xe9.wav\" relativeFilePath=\"r\xe9.wav\" name=\"R\">"
                                  + "<Source kind=\"2\" sourceFilePath=\"" + folder + "/s\xe9.wav\" relativeSourceFilePath=\"s\xe9.wav\""
                                  + " cacheFilePath=\"" + folder + "/c\xed\xa0\x80.wav\">"
                                  + "<ParentSource kind=\"2\" sourceFilePath=\"" + folder + "/p&#55296;.wav\" cacheFilePath=\"" + folder
                                  + "/gone/../pc\xe9.wav\">"
                                  + "<ParentSource kind=\"1\" sourceFilePath=\"/gone/pp\xe9.wav\" relativeSourceFilePath=\"../" + folderName
                                  + "/pp\xe9.wav\" cacheFilePath=\"~/../../../../../../../../../../../.." + folder + "/ppc\xe9.wav\"/>"
                                  + "</ParentSource></Source></Region>";
              return projectWith (creator, region);
          },
          { "R" },
          { { "r\xe9.wav", true } },
          "Region 1 (\"R\"): its sample path ",
          { "relativeFilePath=\"r\xe9.wav\"", "relativeSourceFilePath=\"s\xe9.wav\"", "relativeCacheFilePath=\"c\xed\xa0\x80.wav\"",
            "relativeSourceFilePath=\"p\xed\xa0\x80.wav\"", "relativeCacheFilePath=\"pc\xe9.wav\"", "relativeSourceFilePath=\"pp\xe9.wav\"",
            "relativeCacheFilePath=\"ppc\xe9.wav\"", "relativeFilePath=\"cr\xe9.wav\"", "relativeFilePath=\"pl\xe9.wav\"",
            "relativeCacheFilePath=\"pc\xed\xa0\x80.wav\"" },
          { "&#55296;", replacementUtf8, "/gone" },
          { "cr\xe9.wav", "pl\xe9.wav", "ps\xe9.wav", "pc\xed\xa0\x80.wav", "r\xe9.wav", "s\xe9.wav", "c\xed\xa0\x80.wav",
            "p\xed\xa0\x80.wav", "pc\xe9.wav", "pp\xe9.wav", "ppc\xe9.wav" },
          -1,
          2 },

        { "more paths in bytes that are not UTF-8 than a store beside the project would hold",
          [] (const std::string& folder)
          {
              ::mkdir ((folder + "/many").c_str(), 0755);
              std::string regions;
              for (int i = 0; i < manyRawFiles; ++i)
                  makeFileAt (folder + "/" + manyRawFileName (i));
              int path = 0;
              const auto next = [&]
              { return "\"" + folder + "/" + manyRawPathName (path++) + "\""; };
              for (int r = 0; r < manyRawRegions; ++r)
              {
                  regions += "<Region filePath=" + next() + ">";
                  for (int level = 0; level < manyRawLevels; ++level)
                  {
                      regions += level == 0 ? "<Source" : "<ParentSource";
                      regions += level + 1 < manyRawLevels ? " kind=\"2\"" : " kind=\"1\"";
                      regions += " sourceFilePath=" + next();
                      regions += " cacheFilePath=" + next() + ">";
                  }
                  for (int level = manyRawLevels; --level >= 0;)
                      regions += level == 0 ? "</Source>" : "</ParentSource>";
                  regions += "</Region>";
              }
              return projectText (regions);
          },
          {},
          { { manyRawFileName (0), true } },
          "Region 1: its sample path ",
          { "relativeCacheFilePath=\"" + manyRawFileName (manyRawPaths - 1) + "\"" },
          {},
          manyNamed,
          manyRawRegions,
          21 },

        { "a reference to a surrogate outside every region",
          [] (const std::string& folder)
          {
              makeFileAt (folder + "/c.wav");
              return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CorvaneProject projectName=\"&#xd800;\"><SampleMap><Regions>"
                     "<Region filePath=\""
                     + folder + "/c.wav\" name=\"C\"/></Regions></SampleMap></CorvaneProject>\r\n";
          },
          { "C" },
          { { "c.wav", true } },
          "Some text of the project held characters" },

        { "a surrogate written as UTF-8 bytes (ED A0 80) in a name",
          [] (const std::string& folder)
          {
              makeFileAt (folder + "/b.wav");
              return projectText ("<Region filePath=\"" + folder + "/b.wav\" name=\"x\xed\xa0\x80y\"/>");
          },
          { "x" + replacementUtf8 + "y" },
          { { "b.wav", true } },
          "Region 1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A short folder: the largest case writes its path a few hundred thousand times.
        const auto folder = test_scratch::uniqueTemporaryFolder ("corvane-text");
        const auto folderBytes = folder.getFullPathName().toStdString();
        const RemovedAtEnd removal { folderBytes };
        const auto bytes = c.make (folderBytes);
        const auto file = folder.getChildFile ("Encoded.SMP");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        CorvaneProjectDocument::Data opened;
        juce::String error;
        juce::StringArray warnings;
        ASSERT_TRUE (CorvaneProjectDocument::load (file, opened, error, warnings)) << error;

        if (c.warningPart == nullptr)
        {
            EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
        }
        else
        {
            ASSERT_EQ (warnings.size(), c.warnings) << warnings.joinIntoString ("\n");
            EXPECT_TRUE (warnings[0].contains (juce::String::fromUTF8 (c.warningPart))) << warnings[0];
            for (const auto& warning : warnings)
                EXPECT_TRUE (warning.endsWithChar ('.')) << warning;
        }

        ASSERT_EQ (opened.sampleMap.regions.size(), c.regions >= 0 ? c.regions : (int) c.expectedNames.size());
        for (size_t i = 0; i < c.expectedNames.size(); ++i)
            EXPECT_EQ (opened.sampleMap.regions.getReference ((int) i).name, utf8 (c.expectedNames[i])) << i;
        for (size_t i = 0; i < c.expectedPaths.size(); ++i)
        {
            const auto& path = opened.sampleMap.regions.getReference ((int) i).filePath;
            EXPECT_EQ (bytesHeld (path), folderBytes + "/" + c.expectedPaths[i].first) << i;
            EXPECT_EQ (isRegularFileAt (bytesHeld (path)), c.expectedPaths[i].second) << i;
        }

        const auto namedAtOpen = identities (opened);
        if (! c.namedFiles.empty())
        {
            ASSERT_EQ (namedAtOpen.size(), c.namedFiles.size());
            for (size_t i = 0; i < c.namedFiles.size(); ++i)
            {
                const auto expected = c.namedFiles[i].empty() ? std::pair<dev_t, ino_t> { 0, 0 }
                                                              : identityOf (folderBytes + "/" + c.namedFiles[i]);
                EXPECT_TRUE (c.namedFiles[i].empty() || expected.second != 0) << i;
                ASSERT_EQ (namedAtOpen[i], expected) << "path field " << i;
            }
        }

        // Saved (twice: the second save starts from what the first wrote) and opened
        // again: the reader takes the file, every region reads as before and every path
        // field names the file it named.
        const auto before = resolutions (opened);
        auto current = opened;
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round);
            const auto saved = folder.getChildFile ("Saved " + juce::String (round) + ".SMP");
            ASSERT_TRUE (CorvaneProjectDocument::save (saved, current, error)) << error;
            const auto text = fileBytes (saved);
            for (auto part : c.savedBytes)
            {
                if (part.rfind ("{folder}", 0) == 0)
                    part = folderBytes + part.substr (8);
                EXPECT_NE (text.find (part), std::string::npos) << part;
            }
            for (const auto& part : c.absentBytes)
                EXPECT_EQ (text.find (part), std::string::npos) << part;

            CorvaneProjectDocument::Data reopened;
            juce::StringArray again;
            ASSERT_TRUE (CorvaneProjectDocument::load (saved, reopened, error, again)) << error;
            EXPECT_TRUE (resolutions (reopened) == before);
            EXPECT_TRUE (identities (reopened) == namedAtOpen);
            current = reopened;
        }
    }
}

// Whatever text the program holds, a save writes a file that opens: a surrogate in a
// name or path as JUCE holds one read from disk (bytes ED A0 80), bytes that are not
// UTF-8, characters of every kind. What cannot be written as held reads back as the
// reader reads such bytes, and the save says how many texts that was.
TEST (ProjectTextEncoding, EveryHeldTextIsWrittenSoThatItReadsBack)
{
    const auto folder = test_scratch::freshFolder ("project-text-held");
    const auto file = folder.getChildFile ("Held.SMP");

    const struct
    {
        const char* what;
        std::string held;     // the text's bytes in the juce::String
        std::string readBack; // UTF-8
        bool cleaned;
    } cases[] = {
        { "plain", "Kick 1 <&\"'>", "Kick 1 <&\"'>", false },
        { "accents and a four-byte character", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", false },
        { "control characters and line ends", "a\tb\nc\rd\x01"
                                              "e",
          "a\tb\nc\rd\x01"
          "e",
          false },
        { "a high surrogate from disk", "x\xed\xa0\x80.wav", "x" + replacementUtf8 + ".wav", true },
        { "a low surrogate from disk", "\xed\xbf\xbf", replacementUtf8, true },
        { "a Latin-1 byte from disk", "caf\xe9", "caf\xc3\xa9", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Held as JUCE holds a name read from disk: the bytes as they are.
        const juce::String held (juce::CharPointer_UTF8 (c.held.c_str()));
        ASSERT_EQ (std::string (held.toRawUTF8()), c.held);

        CorvaneProjectDocument::Data data;
        SampleMapRegionProjectState region;
        region.name = held;
        region.filePath = folder.getFullPathName() + "/" + held;
        region.source.kind = 1;
        region.source.displayName = held;
        data.sampleMap.regions.add (region);
        data.sampleMap.layers.add ({});
        data.sampleMap.layers.getReference (0).name = held;

        juce::MemoryOutputStream text;
        const auto written = CorvaneProjectDocument::writeText (data, folder, text);
        EXPECT_TRUE (written.whole);
        EXPECT_EQ (written.cleanedTexts > 0, c.cleaned);
        // JUCE's tree of the same project carries the same texts.
        const auto tree = CorvaneProjectDocument::createXml (data, folder);
        ASSERT_NE (tree, nullptr);

        juce::String error;
        ASSERT_TRUE (CorvaneProjectDocument::save (file, data, error)) << error;
        CorvaneProjectDocument::Data reopened;
        ASSERT_TRUE (CorvaneProjectDocument::load (file, reopened, error)) << error;
        ASSERT_EQ (reopened.sampleMap.regions.size(), 1);
        const auto& read = reopened.sampleMap.regions.getReference (0);
        EXPECT_EQ (read.name, utf8 (c.readBack));
        // A path keeps the bytes it was written in, also while they name no file (the
        // file may be on a drive that is away): the other texts read as text.
        EXPECT_EQ (bytesHeld (read.filePath), folder.getFullPathName().toStdString() + "/" + c.held);
        EXPECT_EQ (read.source.displayName, utf8 (c.readBack));
        ASSERT_EQ (reopened.sampleMap.layers.size(), 1);
        EXPECT_EQ (reopened.sampleMap.layers.getReference (0).name, utf8 (c.readBack));

        const auto element = tree->getChildByName ("SampleMap")->getChildByName ("Regions")->getChildByName ("Region");
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("name"), utf8 (c.readBack));
    }
}

// References that are not well formed (not a number, no ';', beyond Unicode, absurdly
// long digit runs) keep a project from opening, with the one sentence and nothing read;
// a name of many references to surrogates reads whole, each as U+FFFD.
TEST (ProjectTextEncoding, MalformedReferencesAreRefusedAndManyReplacedOnesRead)
{
    const auto folder = test_scratch::freshFolder ("project-text-references");
    const auto file = folder.getChildFile ("References.SMP");
    const std::string refused[] = {
        "&#1114112;",
        "&#x110000;",
        "&#xFFFFFFFF;",
        "&#;",
        "&#x;",
        "&#12a;",
        "&#-1;",
        "&#55296",
        "&#xD800 ",
        "&#0000000000055296;", // 13 digits
        "&#" + std::string (200000, '9') + ";",
        "&#x" + std::string (200000, 'F') + ";",
        "&#" + std::string (200000, '0'),
    };

    for (const auto& reference : refused)
    {
        SCOPED_TRACE (reference.substr (0, 24));
        const auto bytes = projectText ("<Region filePath=\"/x.wav\" name=\"a" + reference + "b\"/>");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        CorvaneProjectDocument::Data data;
        data.projectName = "Untouched";
        juce::String error;
        juce::StringArray warnings;
        EXPECT_FALSE (CorvaneProjectDocument::load (file, data, error, warnings));
        EXPECT_EQ (error, "Invalid .SMP project file.");
        EXPECT_EQ (data.projectName, "Untouched");
        EXPECT_TRUE (data.sampleMap.regions.isEmpty());
    }

    constexpr int count = 100000;
    std::string many;
    for (int i = 0; i < count; ++i)
        many += i % 2 == 0 ? "&#55296;" : "&#xDFFF;";
    const auto bytes = projectText ("<Region filePath=\"/x.wav\" name=\"" + many + "\"/>");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    CorvaneProjectDocument::Data data;
    juce::String error;
    juce::StringArray warnings;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, data, error, warnings)) << error;
    ASSERT_EQ (data.sampleMap.regions.size(), 1);
    const auto& name = data.sampleMap.regions.getReference (0).name;
    ASSERT_EQ (name.length(), count);
    EXPECT_EQ (name.removeCharacters (juce::String::charToString ((juce::juce_wchar) 0xfffd)), juce::String());
    ASSERT_EQ (warnings.size(), 1) << warnings.joinIntoString ("\n");
    EXPECT_TRUE (warnings[0].startsWith ("Region 1 (")) << warnings[0];
}

// A sample whose file name on disk holds bytes no text can carry as they are (a
// surrogate as ED A0 80), added to the map as JUCE lists it: every save
// writes its path in those bytes, so that the project goes on naming the file, and the
// reopened project names the region whose path it can only keep as written.
TEST (ProjectTextEncoding, ASampleNamedInBytesNoTextCarriesIsStillNamedAfterSaves)
{
    const struct
    {
        const char* what;
        std::string fileName;  // bytes on disk
        const char* asWritten; // how the warning shows the path's name
    } cases[] = {
        { "a surrogate", "x\xed\xa0\x80.wav", "x\\xED\\xA0\\x80.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = test_scratch::freshFolder ("project-text-from-disk");
        const auto folderBytes = folder.getFullPathName().toStdString();
        const auto plain = folder.getChildFile ("plain.wav");
        sample_file_test::writeBytes (plain, sample_file_test::simpleWav (1, 44100, 100));
        const auto onDisk = folderBytes + "/" + c.fileName;
        ASSERT_EQ (::rename (plain.getFullPathName().toRawUTF8(), onDisk.c_str()), 0);

        // The file as JUCE lists it, added as the import adds it.
        const auto listed = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
        ASSERT_EQ (listed.size(), 1);
        const auto info = sample_map_file_operations::readImportedSampleInfo (listed[0], false, sample_map_file_operations::ignoreFileMetadata);
        ASSERT_TRUE (info.has_value());
        ASSERT_EQ (info->source.sourceFilePath.toStdString(), onDisk);

        CorvaneProjectDocument::Data data;
        SampleMapRegionProjectState region;
        region.filePath = info->source.sourceFilePath;
        region.name = info->fileName;
        region.source = info->source;
        data.sampleMap.regions.add (region);

        auto current = data;
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round);
            const auto saved = folder.getChildFile ("Saved " + juce::String (round) + ".SMP");
            juce::String error;
            ASSERT_TRUE (CorvaneProjectDocument::save (saved, current, error)) << error;
            const auto text = test_scratch::bytesOf (saved);
            EXPECT_NE (text.find ("filePath=\"" + onDisk + "\""), std::string::npos);
            EXPECT_NE (text.find ("relativeFilePath=\"" + c.fileName + "\""), std::string::npos);
            EXPECT_NE (text.find ("sourceFilePath=\"" + onDisk + "\""), std::string::npos);

            CorvaneProjectDocument::Data reopened;
            juce::StringArray warnings;
            ASSERT_TRUE (CorvaneProjectDocument::load (saved, reopened, error, warnings)) << error;
            ASSERT_EQ (reopened.sampleMap.regions.size(), 1);
            ASSERT_EQ (warnings.size(), 1) << warnings.joinIntoString ("\n");
            EXPECT_TRUE (warnings[0].startsWith ("Region 1")) << warnings[0];
            EXPECT_TRUE (warnings[0].contains (c.asWritten)) << warnings[0];
            current = reopened;
        }

        EXPECT_TRUE (isRegularFileAt (onDisk));

        // Saved while the file cannot be seen (its drive not mounted): the path keeps
        // its bytes, so the project names the file again when it is back.
        const auto aside = folderBytes + "/aside";
        ASSERT_EQ (::rename (onDisk.c_str(), aside.c_str()), 0);
        const auto savedAway = folder.getChildFile ("Saved away.SMP");
        juce::String error;
        ASSERT_TRUE (CorvaneProjectDocument::save (savedAway, current, error)) << error;
        const auto text = test_scratch::bytesOf (savedAway);
        EXPECT_NE (text.find ("filePath=\"" + onDisk + "\""), std::string::npos);
        EXPECT_NE (text.find ("sourceFilePath=\"" + onDisk + "\""), std::string::npos);

        // Opened and saved again while the file is still away: the bytes stay.
        CorvaneProjectDocument::Data away;
        juce::StringArray warnings;
        ASSERT_TRUE (CorvaneProjectDocument::load (savedAway, away, error, warnings)) << error;
        ASSERT_EQ (away.sampleMap.regions.size(), 1);
        EXPECT_EQ (bytesHeld (away.sampleMap.regions[0].filePath), onDisk);
        ASSERT_TRUE (CorvaneProjectDocument::save (savedAway, away, error)) << error;

        ASSERT_EQ (::rename (aside.c_str(), onDisk.c_str()), 0);
        CorvaneProjectDocument::Data back;
        warnings.clear();
        ASSERT_TRUE (CorvaneProjectDocument::load (savedAway, back, error, warnings)) << error;
        ASSERT_EQ (back.sampleMap.regions.size(), 1);
        EXPECT_EQ (std::string (corvane::heldBytes (back.sampleMap.regions[0].filePath)), onDisk);
    }
}

// A file written in Latin-1 throughout holds one changed byte in far more than 16
// (markup, numbers, ASCII names): its paths keep their bytes however many it holds.
// A file of little else is told at open that its paths were read as text.
TEST (ProjectTextEncoding, APathPastAMillionChangedBytesKeepsItsBytesOrTheOpenSaysItCannot)
{
    const auto folder = test_scratch::freshFolder ("project-text-many-changed-bytes");
    const auto folderBytes = folder.getFullPathName().toStdString();
    const auto sample = folderBytes + "/caf\xe9.wav";
    ASSERT_TRUE (makeFileAt (sample));
    const auto region = "<Region name=\"r\" filePath=\"" + sample + "\"/>";

    const struct
    {
        const char* what;
        std::string filler; // repeated in a comment before the region
        int repeats;
        bool pathKept;
    } cases[] = {
        // 1,100,000 changed bytes, one in 20: past a million, the path comes after them all.
        { "sparse", std::string (19, 'a') + "\xe9", 1100000, true },
        // 1,100,000 changed bytes with almost nothing between them.
        { "dense", "a\xe9", 1100000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- ";
        text.reserve (c.filler.size() * (size_t) c.repeats + 512);
        for (int i = 0; i < c.repeats; ++i)
            text += c.filler;
        text += " -->\r\n<CorvaneProject projectName=\"P\"><SampleMap><Regions>" + region + "</Regions></SampleMap></CorvaneProject>\r\n";
        const auto file = folder.getChildFile (juce::String (c.what) + ".SMP");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        CorvaneProjectDocument::Data data;
        juce::String error;
        juce::StringArray warnings;
        ASSERT_TRUE (CorvaneProjectDocument::load (file, data, error, warnings)) << error;
        ASSERT_EQ (data.sampleMap.regions.size(), 1);
        const bool toldNotKept = warnings.joinIntoString ("\n").contains ("more bytes that are not UTF-8 text than Corvane can keep");
        EXPECT_EQ (toldNotKept, ! c.pathKept) << warnings.joinIntoString ("\n");
        EXPECT_EQ (bytesHeld (data.sampleMap.regions[0].filePath) == sample, c.pathKept);

        if (c.pathKept)
        {
            const auto saved = folder.getChildFile (juce::String (c.what) + " saved.SMP");
            ASSERT_TRUE (CorvaneProjectDocument::save (saved, data, error)) << error;
            EXPECT_NE (test_scratch::bytesOf (saved).find ("filePath=\"" + sample + "\""), std::string::npos);
        }
    }
}
