#include "ProjectDocumentTestSupport.h"
#include "TestScratchFolder.h"

#include "project/CorvaneProjectDocument.h"
#include "project/ProjectXmlSinks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

// The project text is written as it is made, element by element, instead of through
// a whole JUCE tree. What it writes is checked against JUCE's own writer: the tree of
// the same project written by juce::XmlElement::writeTo.
namespace
{
using Data = CorvaneProjectDocument::Data;

std::string juceText (const Data& data, const juce::File& base)
{
    juce::MemoryOutputStream out;
    CorvaneProjectDocument::createXml (data, base)->writeTo (out, juce::XmlElement::TextFormat());
    return out.toString().toStdString();
}

std::string streamedText (const Data& data, const juce::File& base)
{
    juce::MemoryOutputStream out;
    const auto written = CorvaneProjectDocument::writeText (data, base, out);
    EXPECT_TRUE (written.whole);
    EXPECT_FALSE (written.tooLarge);
    EXPECT_EQ (written.bytes, (juce::int64) out.getDataSize());
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

// Texts the writer escapes or wraps: references for everything outside JUCE's plain
// characters (accents, the euro sign, a character beyond the BMP, new lines, tabs,
// the five markup characters) and attribute lines long enough to wrap.
Data awkwardTexts()
{
    auto data = corvane::test::richProjectData();
    const auto accents = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9"));
    data.projectName = "Tab\there & <there> \"quoted\" 'single'";
    data.creator.onlineMidiOutputId = accents + "\r\nline two";
    data.creator.hostedInstrumentStateBase64 = juce::String::repeatedString ("AbCd", 5000); // longer than a buffer piece
    data.sampleMap.layers.getReference (0).name = accents;

    SampleMapRegionProjectState longPaths;
    longPaths.filePath = "/a/very/long/folder/name/that/goes/on/and/on/for/the/wrap/" + accents + ".wav";
    longPaths.name = juce::String::repeatedString ("x", 200);
    longPaths.pendingSplitMarkers = { -5, 0, std::numeric_limits<int64_t>::max() };
    longPaths.source.kind = 1;
    longPaths.source.sourceFilePath = "/elsewhere/" + accents + "/take.wav";
    data.sampleMap.regions.add (longPaths);

    data.sampleMap.selectedRegionIndices.clear();
    data.sampleMap.layers.add ({});
    return data;
}

TEST (ProjectXmlText, TheStreamedTextIsJucesTextOfTheSameProject)
{
    const auto folder = test_scratch::freshFolder ("streamed-text");
    const struct
    {
        const char* what;
        Data data;
    } cases[] = {
        { "default project", Data() },
        { "every field set", corvane::test::richProjectData() },
        { "texts that are escaped and wrapped", awkwardTexts() },
    };

    for (const auto& c : cases)
        for (const auto& base : { juce::File(), folder })
        {
            const auto expected = juceText (c.data, base);
            const auto streamed = streamedText (c.data, base);
            EXPECT_EQ (streamed, expected) << c.what << (base == juce::File() ? "" : ", with relative paths");
        }
}

// save writes that same text, relative to the target's folder, and serialise without
// relative paths.
TEST (ProjectXmlText, SaveAndSerialiseWriteJucesText)
{
    const auto folder = test_scratch::freshFolder ("save-text");
    const auto data = awkwardTexts();
    const auto target = folder.getChildFile ("Awkward.SMP");

    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (target, data, error)) << error;
    EXPECT_EQ (test_scratch::bytesOf (target), juceText (data, folder));
    EXPECT_EQ (CorvaneProjectDocument::serialise (data).toStdString(), juceText (data, juce::File()));
}

// Reals are written as juce::XmlElement::setAttribute writes a double.
TEST (ProjectXmlText, RealsAreWrittenAsJuceWritesADouble)
{
    const double values[] = { 0.0, -0.0, 7.0, -30.0, 0.5, (double) -3.7f, (double) 0.8f, 0.000001, 1.0e-7, 2500000.0,
                              123456789.125, 1.0 / 3.0, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min() };
    const juce::Identifier name ("value");

    for (const auto value : values)
    {
        juce::XmlElement reference ("x");
        reference.setAttribute (name, value);

        project_xml::AttributeList list;
        list.setAttribute (name, value);
        ASSERT_EQ (list.all().size(), 1u);
        EXPECT_EQ (list.all()[0].value, reference.getStringAttribute (name)) << value;
    }
}
} // namespace

// The size a save's text would have is counted, not made: to the byte the length of the
// text the save writes, escapes, numbers and wrapped lines included.
TEST (ProjectXmlText, TheCountedSizeIsTheWrittenTextsToTheByte)
{
    const auto folder = test_scratch::freshFolder ("counted-text");
    const struct
    {
        const char* what;
        Data data;
    } cases[] = {
        { "every field set", corvane::test::richProjectData() },
        { "texts that are escaped and wrapped", awkwardTexts() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto size = (juce::int64) streamedText (c.data, folder).size();
        EXPECT_EQ (CorvaneProjectDocument::refusalToSave (c.data, folder, size), juce::String());
        EXPECT_TRUE (CorvaneProjectDocument::refusalToSave (c.data, folder, size - 1).startsWith ("The project is too large to save: its file would be larger than"));
    }
}

// Every character a name holds is counted as the bytes the writer makes of it, worked
// out here by hand: a character outside the plain ones as its reference, a byte that
// is not UTF-8 as the reference to its Windows-1252 character, a surrogate as
// U+FFFD's. Enough regions that the count runs in parts on threads of its own; each
// count is checked against the file the save writes.
TEST (ProjectTextCountThreaded, EscapedCharactersAreCountedAsTheBytesTheSaveWrites)
{
    const auto folder = test_scratch::freshFolder ("counted-escapes");
    constexpr int regions = 4500;
    // A name this long already wraps its line as every longer one does, so that two
    // projects differ by their names' bytes alone.
    const auto prefix = juce::String::repeatedString ("a", 100);

    const auto project = [&] (const juce::String& name)
    {
        Data data;
        SampleMapRegionProjectState region;
        region.name = prefix + name;
        region.filePath = folder.getChildFile ("takes").getChildFile ("take.wav").getFullPathName();
        region.source.kind = 1;
        region.source.sourceFilePath = region.filePath;
        for (int i = 0; i < regions; ++i)
            data.sampleMap.regions.add (region);
        return data;
    };

    // The bytes a saved project takes, read back from the file.
    const auto savedBytes = [&] (const Data& data, const juce::String& fileName)
    {
        const auto target = folder.getChildFile (fileName + ".SMP");
        juce::String error;
        EXPECT_TRUE (CorvaneProjectDocument::save (target, data, error)) << error;
        return target.getSize();
    };

    const auto plainBytes = savedBytes (project ({}), "plain");

    const struct
    {
        const char* what;
        const char* nameBytes;
        juce::int64 writtenBytes; // by hand
    } cases[] = {
        { "accented (e acute, U+00E9)", "Caf\xc3\xa9", 3 + 6 },                        // Caf&#233;
        { "the first and last characters of two bytes", "\xc2\x80\xdf\xbf", 6 + 7 },   // &#128;&#2047;
        { "a letter of two bytes past U+03E7 (Cyrillic Zhe, U+0416)", "\xd0\x96", 7 }, // &#1046;
        { "the euro sign, three bytes", "\xe2\x82\xac", 7 },                           // &#8364;
        { "a character of four bytes (U+1F3B9)", "\xf0\x9f\x8e\xb9", 9 },              // &#127929;
        { "stray bytes written as references", "\x99\xe9!", 7 + 6 + 1 },               // &#8482;&#233;!
        { "a lone surrogate", "\xed\xa0\x80", 8 },                                     // &#65533;
        { "the end of a CDATA section", "]]>", 2 + 4 },                                // ]]&gt;
        { "control characters", "\t\r\n\x01", 4 + 5 + 5 + 4 },                         // &#9;&#13;&#10;&#1;
        { "markup characters", "&\"<>'", 5 + 6 + 4 + 4 + 1 },                          // &amp;&quot;&lt;&gt;'
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto data = project (juce::String (juce::CharPointer_UTF8 (c.nameBytes)));
        const auto bytes = savedBytes (data, "case");
        EXPECT_EQ (bytes - plainBytes, regions * c.writtenBytes);

        EXPECT_EQ (CorvaneProjectDocument::refusalToSave (data, folder, bytes), juce::String());
        EXPECT_TRUE (CorvaneProjectDocument::refusalToSave (data, folder, bytes - 1).startsWith ("The project is too large to save: its file would be larger than"));
    }
}

// The relative companion of every path is counted as the bytes the save writes for it,
// whatever the path's place beside the project's folder.
TEST (ProjectXmlText, EachPathsCompanionIsCountedAsTheSaveWritesIt)
{
    const auto folder = test_scratch::freshFolder ("counted-paths").getChildFile (juce::CharPointer_UTF8 ("Caf\xc3\xa9 Song"));
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto base = folder.getFullPathName();
    const auto parent = folder.getParentDirectory().getFullPathName();
    const auto accents = juce::String (juce::CharPointer_UTF8 ("D\xc3\xa9j\xc3\xa0 & <vu>"));

    const juce::String paths[] = {
        base + "/take.wav",                       // below the folder
        base + "/Takes/" + accents + "/take.wav", // deeper, escaped
        base,                                     // the folder itself: "."
        parent + "/Other Song/take.wav",          // beside it: "../"
        base + " 2/take.wav",                     // a folder whose name starts as the folder's
        "/take.wav",                              // at the root
        base + "/Takes/../take.wav",              // not plain: read as juce::File reads it
        base + "/./Takes//take.wav",
        "~/Samples/" + accents + ".wav", // the home folder
        "Samples/take.wav",              // relative already: copied
        {},                              // none: no companion
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.toStdString());
        Data data;
        SampleMapRegionProjectState region;
        region.filePath = path;
        region.source.kind = 1;
        region.source.sourceFilePath = path;
        region.source.cacheFilePath = path + ".cache";
        data.sampleMap.regions.add (region);

        const auto size = (juce::int64) streamedText (data, folder).size();
        EXPECT_EQ (CorvaneProjectDocument::refusalToSave (data, folder, size), juce::String());
        EXPECT_TRUE (CorvaneProjectDocument::refusalToSave (data, folder, size - 1).startsWith ("The project is too large to save: its file would be larger than"));
    }
}
