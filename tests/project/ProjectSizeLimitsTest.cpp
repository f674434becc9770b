#include "support/ProcessMemory.h"
#include "TestScratchFolder.h"

#include "project/CorvaneProjectDocument.h"
#include "project/ProjectOpenStep.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <optional>
#include <string>

// How large a project may be: the regions and layers the window can hold, the
// elements of its document, the memory a text that is not UTF-8 costs, and the size of
// the text a save makes.
namespace
{
using Data = CorvaneProjectDocument::Data;
using Limits = CorvaneProjectDocument::Limits;
using main_component_actions::loadProjectForOpen;
using Next = main_component_actions::ProjectOpenStep::Next;

using process_memory::currentKb;
using process_memory::peakKb;
using process_memory::resetPeak;

// A project of bare elements: `planRegions` regions in the Creator's plan, then
// `mapRegions` regions and `layers` layers in the sample map.
juce::File writeBareProject (const juce::File& file, int planRegions, int mapRegions, int layers)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CorvaneProject>"
                       "<Creator><Workspace><Regions>";
    for (int i = 0; i < planRegions; ++i)
        text += "<Region/>";
    text += "</Regions></Workspace></Creator><SampleMap><Regions>";
    for (int i = 0; i < mapRegions; ++i)
        text += "<Region/>";
    text += "</Regions><Layers>";
    for (int i = 0; i < layers; ++i)
        text += "<Layer/>";
    text += "</Layers></SampleMap></CorvaneProject>\n";

    EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
    return file;
}

// A project one past the limit is refused with its sentence by the window's open path,
// and refusing it costs little memory: the lists are counted before anything is sized
// by them.
TEST (ProjectSizeLimits, RegionsOrLayersPastTheLimitAreRefusedWithASentence)
{
    const auto folder = test_scratch::freshFolder ("past-the-limit");
    const juce::String regionsSentence = "The project holds more regions than Corvane can open (at most 300,000).";
    const juce::String layersSentence = "The project holds more layers than Corvane can open (at most 300,000).";
    ASSERT_EQ (Limits::maximumRegions, 300000);
    ASSERT_EQ (Limits::maximumLayers, 300000);

    const struct
    {
        const char* name;
        int planRegions, mapRegions, layers;
        juce::String sentence;
    } cases[] = {
        { "map regions", 0, 300001, 1, regionsSentence },
        { "plan and map regions together", 2, 299999, 1, regionsSentence },
        { "layers", 0, 1, 300001, layersSentence },
    };

    for (const auto& c : cases)
    {
        const auto file = writeBareProject (folder.getChildFile (juce::String (c.name) + ".SMP"), c.planRegions, c.mapRegions, c.layers);
        const bool measured = resetPeak();
        const auto before = currentKb();

        const auto step = loadProjectForOpen (file);
        EXPECT_EQ (step.next, Next::showLoadError) << c.name;
        EXPECT_EQ (step.error, c.sentence) << c.name;
        EXPECT_EQ (step.data.sampleMap.regions.size(), 0) << c.name;

        // The file is about 2.7 MB and its element table about 7 MB.
        if (measured && peakKb())
        {
            EXPECT_LT (*peakKb() - before, 48 * 1024) << c.name << ": kB more at the peak";
        }
    }
}

TEST (ProjectSizeLimits, AProjectAtTheLimitsOpens)
{
    const auto folder = test_scratch::freshFolder ("at-the-limit");
    const auto file = writeBareProject (folder.getChildFile ("At the limit.SMP"), 1, Limits::maximumRegions - 1, Limits::maximumLayers);

    Data data;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, data, error)) << error;
    EXPECT_EQ (data.creator.regions.size(), 1);
    EXPECT_EQ (data.sampleMap.regions.size(), Limits::maximumRegions - 1);
    EXPECT_EQ (data.sampleMap.layers.size(), Limits::maximumLayers);
}

// Any list may grow the document, not regions and layers alone: a document of more
// elements than allowed is refused before its table of elements grows past them.
TEST (ProjectSizeLimits, ADocumentOfTooManyElementsIsRefusedWithASentence)
{
    const auto folder = test_scratch::freshFolder ("too-many-elements");
    const auto file = folder.getChildFile ("Indices.SMP");
    std::string text = "<CorvaneProject><SampleMap><SelectedRegionIndices>";
    text.reserve ((size_t) Limits::maximumXmlElements * 8 + 100);
    for (int i = 0; i < Limits::maximumXmlElements; ++i)
        text += "<Index/>";
    text += "</SelectedRegionIndices></SampleMap></CorvaneProject>";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    Data data;
    juce::String error;
    EXPECT_FALSE (CorvaneProjectDocument::load (file, data, error));
    EXPECT_EQ (error, "The project is too large to open: it holds more than 3,000,000 XML elements.");
    EXPECT_EQ (data.sampleMap.selectedRegionIndices.size(), 0);
}

// A project that is not UTF-8 is read as Windows-1252 and rewritten as UTF-8 where it
// was read: the load costs a small multiple of the file's size (it cost seven times
// the size when the text went through wide characters).
TEST (ProjectSizeLimits, ALatin1ProjectLoadsWithinASmallMultipleOfItsSize)
{
    const auto folder = test_scratch::freshFolder ("latin-1");
    const auto file = folder.getChildFile ("Latin.SMP");

    // "Café " 6 million times: 30 MB of Latin-1 (e acute is the byte E9).
    constexpr int repeats = 6 * 1000 * 1000;
    std::string name;
    name.reserve ((size_t) repeats * 5);
    for (int i = 0; i < repeats; ++i)
        name += "Caf\xe9 ";
    const std::string text = "<CorvaneProject><SampleMap><Regions><Region name=\"" + name + "\"/></Regions></SampleMap></CorvaneProject>";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    const long fileKb = (long) (text.size() / 1024);

    const bool measured = resetPeak();
    const auto before = currentKb();
    Data data;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, data, error)) << error;
    const auto peak = peakKb();

    ASSERT_EQ (data.sampleMap.regions.size(), 1);
    const auto& loaded = data.sampleMap.regions.getReference (0).name;
    EXPECT_EQ (loaded.length(), repeats * 5);
    EXPECT_EQ (loaded.substring (0, 10), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 Caf\xc3\xa9 ")));
    EXPECT_EQ (loaded.getNumBytesAsUTF8(), (size_t) repeats * 6);

    // The bytes read, grown to their UTF-8 form in place (36 MB), and the name taken
    // from them (36 MB).
    if (measured && peak)
    {
        EXPECT_LT (*peak - before, 4 * fileKb + 16 * 1024) << "kB more at the peak, for a file of " << fileKb << " kB";
    }
}

// Takes bytes and only counts them.
class CountingStream final : public juce::OutputStream
{
public:
    juce::int64 count = 0;
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return count; }
    bool write (const void*, size_t numBytes) override
    {
        count += (juce::int64) numBytes;
        return true;
    }
};

// A text of more than 2 GB (one 64 MB name on 34 regions) is counted in 64 bits, whole
// when the limit lets it be; past the file limit it is cut short and said to be so.
TEST (ProjectSizeLimits, TextSizesBeyondTwoGigabytesAreCountedIn64Bits)
{
    constexpr int regions = 34;
    constexpr juce::int64 nameBytes = 64 * 1024 * 1024;

    const auto project = [] (const juce::String& name)
    {
        Data data;
        SampleMapRegionProjectState region;
        region.name = name;
        for (int i = 0; i < regions; ++i)
            data.sampleMap.regions.add (region);
        return data;
    };

    // A name of 100 letters already makes its attribute line wrap as the long one does,
    // so the two texts differ by the names' lengths alone.
    constexpr int shortName = 100;
    CountingStream small;
    const auto shortText = CorvaneProjectDocument::writeText (project (juce::String::repeatedString ("a", shortName)), juce::File(), small);
    ASSERT_TRUE (shortText.whole);

    const auto large = project (juce::String::repeatedString ("a", (int) nameBytes));
    CountingStream counted;
    const auto whole = CorvaneProjectDocument::writeText (large, juce::File(), counted, 3LL * 1024 * 1024 * 1024);
    EXPECT_TRUE (whole.whole);
    EXPECT_FALSE (whole.tooLarge);
    EXPECT_EQ (whole.bytes, shortText.bytes + regions * (nameBytes - shortName));
    EXPECT_GT (whole.bytes, (juce::int64) INT_MAX);
    EXPECT_EQ (counted.count, whole.bytes);

    CountingStream cut;
    const auto refused = CorvaneProjectDocument::writeText (large, juce::File(), cut);
    EXPECT_FALSE (refused.whole);
    EXPECT_TRUE (refused.tooLarge);
    EXPECT_LE (refused.bytes, Limits::maximumFileBytes);
    EXPECT_EQ (cut.count, refused.bytes);
}

// A project whose file would pass the limit is not saved, and the file it would have
// replaced keeps its bytes (the limit is made small here, as a 512 MB text would take
// long to make).
TEST (ProjectSizeLimits, ASaveWhoseFileWouldPassTheLimitIsRefusedAndTheOldFileKept)
{
    const auto folder = test_scratch::freshFolder ("save-limit");
    const auto target = folder.getChildFile ("Song.SMP");
    ASSERT_TRUE (target.replaceWithText ("the previous project"));

    Data data;
    for (int i = 0; i < 100; ++i)
    {
        SampleMapRegionProjectState region;
        region.name = "Region " + juce::String (i);
        data.sampleMap.regions.add (region);
    }

    juce::String error;
    EXPECT_FALSE (CorvaneProjectDocument::save (target, data, error, false, 8 * 1024));
    EXPECT_EQ (error, "The project is too large to save: its file would be larger than 8 KB, more than Corvane can open.");
    EXPECT_EQ (target.loadFileAsString(), "the previous project");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "a temporary file was left";

    // The same limit takes a project that fits it.
    EXPECT_TRUE (CorvaneProjectDocument::save (target, Data(), error, false, 8 * 1024)) << error;
    EXPECT_EQ (target.loadFileAsString(), CorvaneProjectDocument::serialise (Data()));
}
} // namespace
