// Projects whose text is not plain UTF-8 (a lone UTF-16 surrogate, a Latin-1 byte, a
// path written in Latin-1 bytes) open, save and open again with the same regions and
// the same sample files, and no save writes a file the reader refuses. The project
// files are written here byte by byte; every expected text is worked out by hand from
// the Unicode and Windows-1252 tables.

#include "model/SampleFileTestSupport.h"
#include "model/SampleMapFileOperations.h"
#include "project/CorvaneProjectDocument.h"
#include "project/ProjectPathBytes.h"

#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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

// What a region's sample path resolves to: its text and whether a file is there.
struct Resolution
{
    juce::String name, filePath;
    bool exists;

    bool operator== (const Resolution& other) const
    {
        return name == other.name && filePath == other.filePath && exists == other.exists;
    }
};

std::vector<Resolution> resolutions (const CorvaneProjectDocument::Data& data)
{
    std::vector<Resolution> result;
    for (const auto& region : data.sampleMap.regions)
        result.push_back ({ region.name, region.filePath, juce::File (region.filePath).existsAsFile() });
    return result;
}

struct EncodingCase
{
    const char* what;
    // Makes the sample files in the folder and returns the project file's bytes.
    std::function<std::string (const std::string& folder)> make;
    std::vector<std::string> expectedNames; // UTF-8, one a region
    // Per region: the sample path as read, relative to the folder (UTF-8), and
    // whether it names a file.
    std::vector<std::pair<std::string, bool>> expectedPaths;
    const char* warningPart;    // a part of the one warning expected, or null for none
    const char* savedBytesPart; // bytes the saved file must hold, or null
};
} // namespace

TEST (ProjectTextEncoding, OpensSavesAndOpensAgainWithTheSameRegions)
{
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
          "Region 1 (\"Pad ",
          nullptr },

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
          nullptr,
          nullptr },

        { "a raw Latin-1 path whose file exists under those bytes",
          [] (const std::string& folder)
          {
              makeFileAt (folder + "/caf\xe9.wav");
              return projectText ("<Region filePath=\"" + folder + "/caf\xe9.wav\" relativeFilePath=\"caf\xe9.wav\" name=\"Kick\"/>");
          },
          { "Kick" },
          // Read as Latin-1 it names no file; the file is kept by its bytes.
          { { "caf\xc3\xa9.wav", false } },
          "caf\\xE9.wav",
          "relativeFilePath=\"caf\xe9.wav\"" },

        { "references to characters no text can carry, as an earlier version wrote them",
          [] (const std::string& folder)
          {
              makeFileAt (folder + "/a" + replacementUtf8 + ".wav");
              return projectText ("<Region filePath=\"" + folder + "/a&#55296;.wav\" name=\"Pad &#xDC01;&#0;\"/>");
          },
          { "Pad " + replacementUtf8 + replacementUtf8 },
          { { "a" + replacementUtf8 + ".wav", true } },
          "Region 1 (\"Pad ",
          nullptr },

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
          "Some text of the project held characters",
          nullptr },

        { "a surrogate written as UTF-8 bytes (ED A0 80) in a name",
          [] (const std::string& folder)
          {
              makeFileAt (folder + "/b.wav");
              return projectText ("<Region filePath=\"" + folder + "/b.wav\" name=\"x\xed\xa0\x80y\"/>");
          },
          { "x" + replacementUtf8 + "y" },
          { { "b.wav", true } },
          "Region 1",
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        project_path_bytes::forgetAll();
        const auto folder = test_scratch::freshFolder ("project-text-encoding");
        const auto folderBytes = folder.getFullPathName().toStdString();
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
            ASSERT_EQ (warnings.size(), 1) << warnings.joinIntoString ("\n");
            EXPECT_TRUE (warnings[0].contains (juce::String::fromUTF8 (c.warningPart))) << warnings[0];
            EXPECT_TRUE (warnings[0].endsWithChar ('.')) << warnings[0];
        }

        ASSERT_EQ (opened.sampleMap.regions.size(), (int) c.expectedNames.size());
        for (int i = 0; i < opened.sampleMap.regions.size(); ++i)
        {
            const auto& region = opened.sampleMap.regions.getReference (i);
            EXPECT_EQ (region.name, utf8 (c.expectedNames[(size_t) i])) << i;
            EXPECT_EQ (region.filePath, folder.getFullPathName() + "/" + utf8 (c.expectedPaths[(size_t) i].first)) << i;
            EXPECT_EQ (juce::File (region.filePath).existsAsFile(), c.expectedPaths[(size_t) i].second) << i;
        }

        // Saved (twice: the second save starts from what the first wrote) and opened
        // again: the reader takes the file, and every region reads as before.
        const auto before = resolutions (opened);
        auto current = opened;
        for (int round = 0; round < 2; ++round)
        {
            const auto saved = folder.getChildFile ("Saved " + juce::String (round) + ".SMP");
            ASSERT_TRUE (CorvaneProjectDocument::save (saved, current, error)) << error;
            if (c.savedBytesPart != nullptr)
            {
                EXPECT_NE (test_scratch::bytesOf (saved).find (c.savedBytesPart), std::string::npos);
            }

            CorvaneProjectDocument::Data reopened;
            juce::StringArray again;
            ASSERT_TRUE (CorvaneProjectDocument::load (saved, reopened, error, again)) << error;
            EXPECT_EQ (resolutions (reopened), before) << round;
            current = reopened;
        }

        if (c.savedBytesPart != nullptr)
        {
            EXPECT_TRUE (isRegularFileAt (folderBytes + "/caf\xe9.wav"));
        }
    }
    project_path_bytes::forgetAll();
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
        EXPECT_EQ (read.filePath, folder.getFullPathName() + "/" + utf8 (c.readBack));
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
        project_path_bytes::forgetAll();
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
    }
    project_path_bytes::forgetAll();
}
