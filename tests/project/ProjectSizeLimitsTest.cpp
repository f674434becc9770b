#include "support/ProcessMemory.h"
#include "TestScratchFolder.h"

#include "project/CorvaneProjectDocument.h"
#include "project/ProjectOpenStep.h"
#include "project/ProjectSizeLimits.h"
#include "project/ProjectXmlTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <optional>
#include <functional>
#include <string>
#include <vector>

// How large a project may be: the regions and layers the window can hold, the
// elements of its document, the memory a text that is not UTF-8 costs, and the size of
// the text a save makes.
namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif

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

// A name as JUCE reads it from disk, of bytes that are not UTF-8, grows most when it is
// written: each stray byte 0x99 becomes the reference to Windows-1252's trade mark
// sign, "&#8482;", seven bytes for one. The refusal, found before any text is made, knows that: a limit one
// byte short of the file refuses the save, the file's own size takes it.
TEST (ProjectSizeLimits, StrayBytesThatGrowSevenfoldAreMeasuredBeforeTheSave)
{
    constexpr int strayBytes = 400000;
    Data data;
    SampleMapRegionProjectState region;
    region.name = juce::String (juce::CharPointer_UTF8 (std::string ((size_t) strayBytes, '\x99').c_str()));
    ASSERT_EQ (region.name.getNumBytesAsUTF8(), (size_t) strayBytes);
    data.sampleMap.regions.add (region);

    CountingStream counted;
    const auto text = CorvaneProjectDocument::writeText (data, juce::File(), counted);
    ASSERT_TRUE (text.whole);
    EXPECT_GE (text.bytes, 7 * (juce::int64) strayBytes);

    EXPECT_EQ (CorvaneProjectDocument::refusalToSave (data, juce::File(), text.bytes - 1),
               "The project is too large to save: its file would be larger than 2 MB, more than Corvane can open.");
    EXPECT_EQ (CorvaneProjectDocument::refusalToSave (data, juce::File(), text.bytes), juce::String());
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

//==============================================================================
// What a save writes is held to the reader's limits, and what opens can be saved.
namespace
{
using project_size_limits::Size;

// Regions, layers and elements of a written text, counted by JUCE's own reader.
Size countedByJuce (const juce::String& text)
{
    const auto root = juce::XmlDocument::parse (text);
    EXPECT_NE (root, nullptr);
    Size size;
    std::vector<const juce::XmlElement*> open { root.get() };
    while (! open.empty())
    {
        const auto* element = open.back();
        open.pop_back();
        ++size.elements;
        if (element->hasTagName ("Region"))
            ++size.regions;
        if (element->hasTagName ("Layer"))
            ++size.layers;
        for (const auto* child : element->getChildIterator())
            open.push_back (child);
    }
    return size;
}

SampleMapSourceDescriptor sourceChain (int levels, bool renderClipPoints)
{
    SampleMapSourceDescriptor descriptor;
    for (int level = 0; level < levels; ++level)
    {
        SampleMapSourceDescriptor outer;
        outer.kind = 1 + level % 5;
        outer.sourceFilePath = "/samples/level" + juce::String (level) + ".wav";
        outer.hasRenderClipPoints = renderClipPoints && level % 2 == 0;
        if (descriptor.kind != 0)
            outer.parent = std::make_shared<SampleMapSourceDescriptor> (descriptor);
        descriptor = outer;
    }
    return descriptor;
}

} // namespace

namespace project_size_limits
{
inline std::ostream& operator<< (std::ostream& out, const Size& s)
{
    return out << s.regions << " regions, " << s.layers << " layers, " << s.elements << " elements";
}
} // namespace project_size_limits

// The counts the checks go by are those of the text the writer makes, as another
// reader counts them: source chains (cut where the writer cuts them), clip points,
// split markers, templates, the Creator's plan, slots and marks, and the selections.
TEST (ProjectSizeLimits, TheCountsAreThoseOfTheWrittenText)
{
    const auto regionWith = [] (int chainLevels, bool clipPoints, int markers)
    {
        SampleMapRegionProjectState region;
        region.filePath = "/samples/a.wav";
        region.source = sourceChain (chainLevels, true);
        region.hasSourceClipPoints = clipPoints;
        region.hasClipPointsOverride = clipPoints && markers > 0;
        for (int m = 0; m < markers; ++m)
            region.pendingSplitMarkers.add (100 * (m + 1));
        return region;
    };

    const struct
    {
        const char* name;
        std::function<void (Data&)> fill;
    } cases[] = {
        { "a new project", [] (Data&) {} },
        { "plain regions, layers and selections", [] (Data& d)
          {
              for (int i = 0; i < 5; ++i)
                  d.sampleMap.regions.add (SampleMapRegionProjectState());
              d.sampleMap.layers.add ({});
              d.sampleMap.layers.add ({});
              d.sampleMap.selectedRegionIndices = { 0, 3 };
              d.sampleMap.selectedLayerIds = { 1 };
          } },
        { "sources, clip points and markers", [&] (Data& d)
          {
              d.sampleMap.regions.add (regionWith (1, true, 0));
              d.sampleMap.regions.add (regionWith (3, false, 2));
              d.sampleMap.regions.add (regionWith (4, true, 5));
          } },
        { "a chain deeper than the writer writes", [&] (Data& d)
          { d.sampleMap.regions.add (regionWith (Limits::maximumParentSourceDepth + 8, true, 1)); } },
        { "templates", [] (Data& d)
          {
              CorvanePerrowNativeLayerTemplateState withLists, bare;
              withLists.layerId = 1;
              withLists.embeddedWaveNames = { "a", "", "c" };
              withLists.msplSegments = { "QUJD" };
              d.sampleMap.perrowNativeLayerTemplates = { withLists, bare };
          } },
        { "the Creator's plan, slots and marks", [&] (Data& d)
          {
              d.creator.regions.add (regionWith (2, true, 1));
              d.creator.regions.add (SampleMapRegionProjectState());
              d.creator.processingSlots.resize (8);
              d.creator.selectedRegionIndices = { 1 };
              d.creator.capturedRegionIndices = { 0, 1 };
              d.creator.capturedRegionDisplayNames = { "one", "two" };
          } },
    };

    for (const auto& c : cases)
    {
        Data data;
        c.fill (data);
        EXPECT_EQ (project_size_limits::sizeOf (data), countedByJuce (CorvaneProjectDocument::serialise (data))) << c.name;
    }
}

// Attributes past those an element holds freely count as elements: the limit bounds
// repeated attributes as it bounds elements.
TEST (ProjectSizeLimits, AttributesPastAnElementsShareCountAsElements)
{
    const auto element = [] (int attributes)
    {
        juce::String text ("<e");
        for (int i = 0; i < attributes; ++i)
            text << " a=\"\"";
        return text + "/>";
    };

    // At most ten elements; four attributes an element go free.
    const struct
    {
        const char* name;
        juce::String children;
        bool accepted;
    } cases[] = {
        { "nine children of four attributes", juce::String::repeatedString (element (4), 9), true },
        { "one child of twelve: the root, itself and eight more", element (12), true },
        { "one child of thirteen", element (13), false },
        { "eight plain children and one of six", juce::String::repeatedString (element (0), 8) + element (6), false },
        { "six plain children and one of six", juce::String::repeatedString (element (0), 6) + element (6), true },
    };

    for (const auto& c : cases)
    {
        const auto tree = ProjectXmlTree::parse ("<root>" + c.children + "</root>", 10, 16, 4);
        EXPECT_EQ (tree != nullptr, c.accepted) << c.name;
    }
}

namespace
{
// Writes `repeats` copies of `piece` between `head` and `tail` onto `file`, a piece at a
// time.
void streamFile (const juce::File& file, const std::string& head, const std::string& piece, int repeats, const std::string& tail)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary);
    out << head;
    std::string block;
    constexpr int perBlock = 4096;
    for (int i = 0; i < perBlock; ++i)
        block += piece;
    int left = repeats;
    for (; left >= perBlock; left -= perBlock)
        out.write (block.data(), (std::streamsize) block.size());
    for (; left > 0; --left)
        out << piece;
    out << tail;
    ASSERT_TRUE (out.good());
}
} // namespace

// Files that open are saved as files that open again, or are refused at open with a
// sentence; their refusal costs little memory.
TEST (ProjectSizeLimits, LargeProjectsOpenAgainAfterASaveOrAreRefusedAtOpen)
{
    const auto folder = test_scratch::freshFolder ("open-save-open");
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CorvaneProject><SampleMap><Regions>";
    const std::string tail = "</Regions><Layers><Layer id=\"1\"/></Layers></SampleMap></CorvaneProject>\n";
    // Saved again, each region also gets a path relative to the project's folder, one
    // "../" per level of the folder the test runs in: 900-byte names keep the saved file
    // some 35 MB under the limit whatever the checkout's depth.
    const std::string longName (900, 'n');

    const struct
    {
        const char* name;
        std::string regionsHead, piece, regionsTail;
        int repeats;
        juce::String refusal; // empty: it opens, and opens again after a save
        long peakMb;          // the most the open may hold beyond the file's bytes
    } cases[] = {
        { "20M repeated empty attributes on one region", "<Region", " a=\"\"", "/>", 20 * 1000 * 1000,
          "The project is too large to open: it holds more than 3,000,000 XML elements.", 64 },
        { "300,000 regions with 900-byte names", "", "<Region filePath=\"/missing/a.wav\" name=\"" + longName + "\"/>", "", 300000, {}, 256 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("Large.SMP");
        streamFile (file, head + c.regionsHead, c.piece, c.repeats, c.regionsTail + tail);
        const auto fileMb = file.getSize() / (1024 * 1024);

        const bool measured = resetPeak();
        const auto before = currentKb();
        Data data;
        juce::String error;
        const bool opened = CorvaneProjectDocument::load (file, data, error);
        const auto peak = peakKb();
        // The address sanitizer pads and quarantines every allocation, so its peak is not
        // the program's: the bound is checked in the plain build.
        if (measured && peak && ! underAddressSanitizer)
        {
            EXPECT_LT ((*peak - before) / 1024, fileMb + c.peakMb) << "MB more at the peak, for a file of " << fileMb << " MB";
        }

        if (c.refusal.isNotEmpty())
        {
            EXPECT_FALSE (opened);
            EXPECT_EQ (error, c.refusal);
            EXPECT_EQ (data.sampleMap.regions.size(), 0);
            continue;
        }

        ASSERT_TRUE (opened) << error;
        const auto saved = folder.getChildFile ("Saved.SMP");
        ASSERT_TRUE (CorvaneProjectDocument::save (saved, data, error)) << error;
        const auto regions = data.sampleMap.regions.size();
        data = {};
        Data again;
        ASSERT_TRUE (CorvaneProjectDocument::load (saved, again, error)) << error;
        EXPECT_EQ (again.sampleMap.regions.size(), regions);
    }
}

// A project at every limit at once saves and opens again; one past any of them is
// refused before anything is written, and the file keeps its bytes.
TEST (ProjectSizeLimits, ASaveAtEachLimitOpensAgainAndOnePastItIsRefused)
{
    const auto folder = test_scratch::freshFolder ("save-at-the-limits");
    const auto target = folder.getChildFile ("At the limits.SMP");

    Data data;
    data.creator.regions.add (SampleMapRegionProjectState());
    data.sampleMap.regions.resize (Limits::maximumRegions - 1);
    data.sampleMap.layers.resize (Limits::maximumLayers);
    // The elements up to their limit: one selection entry each.
    const auto elementsBefore = project_size_limits::sizeOf (data).elements;
    data.sampleMap.selectedRegionIndices.resize ((int) (Limits::maximumXmlElements - elementsBefore));
    ASSERT_EQ (project_size_limits::sizeOf (data), (Size { Limits::maximumRegions, Limits::maximumLayers, Limits::maximumXmlElements }));

    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (target, data, error)) << error;
    const auto savedSize = target.getSize();
    const auto savedTime = target.getLastModificationTime();

    const struct
    {
        const char* name;
        std::function<void (Data&)> pastTheLimit;
        juce::String sentence;
    } cases[] = {
        { "a region more", [] (Data& d)
          { d.sampleMap.regions.add ({}); },
          "The project is too large to save: it holds more regions than Corvane can open (at most 300,000)." },
        { "a plan region more", [] (Data& d)
          { d.creator.regions.add ({}); },
          "The project is too large to save: it holds more regions than Corvane can open (at most 300,000)." },
        { "a layer more", [] (Data& d)
          { d.sampleMap.layers.add ({}); },
          "The project is too large to save: it holds more layers than Corvane can open (at most 300,000)." },
        { "an element more", [] (Data& d)
          { d.sampleMap.selectedLayerIds.add (1); },
          "The project is too large to save: its file would hold more than 3,000,000 XML elements, more than Corvane can open." },
    };

    for (const auto& c : cases)
    {
        auto past = data;
        c.pastTheLimit (past);
        EXPECT_FALSE (CorvaneProjectDocument::save (target, past, error)) << c.name;
        EXPECT_EQ (error, c.sentence) << c.name;
        EXPECT_EQ (target.getSize(), savedSize) << c.name;
        EXPECT_EQ (target.getLastModificationTime(), savedTime) << c.name;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << c.name << ": a temporary file was left";
    }

    data = {};
    Data again;
    ASSERT_TRUE (CorvaneProjectDocument::load (target, again, error)) << error;
    EXPECT_EQ (again.creator.regions.size(), 1);
    EXPECT_EQ (again.sampleMap.regions.size(), Limits::maximumRegions - 1);
    EXPECT_EQ (again.sampleMap.layers.size(), Limits::maximumLayers);
    EXPECT_EQ (project_size_limits::sizeOf (again).elements, Limits::maximumXmlElements);
}
