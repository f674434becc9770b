/*
 * These tests fix what CorvaneProjectDocument accepts when it reads a project file, what each
 * missing or odd value turns into, and what a save followed by a load gives back. Most of them
 * write a small piece of XML into a scratch folder, load it into a Data and compare single fields.
 * The Data handed to load matters as much as the file, because some values the file leaves out
 * keep what the caller had, while others are reset to a default. Refused files are checked by
 * serialising the Data before and after the call. The round-trip tests start from the rich
 * fixtures and state by hand which fields reading is expected to change.
 */
#include "project/ProjectDocumentTestSupport.h"

#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <unistd.h>

using corvane::test::projectFixture;
using corvane::test::richCreatorState;
using corvane::test::richProjectData;
using Data = CorvaneProjectDocument::Data;

namespace
{
// Ties a scratch folder to a scope: the constructor obtains it and the destructor removes it with
// everything inside. Tests keep one as a local, so it must outlive each load or file check that
// uses its paths.
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (test_scratch::freshFolder ("project-load"))
    {
    }
    // Runs on every way out of a test, including the early return of a failed ASSERT, so files
    // don't pile up between runs.
    ~TemporaryFolder() { folder.deleteRecursively(); }
    const juce::File& get() const { return folder; }

    // Writes the text and returns the file for handing straight to load. The two false arguments
    // select UTF-8 without a byte order mark instead of UTF-16, and the last one fixes the line
    // ending to a line feed, so the bytes are the same on each platform.
    juce::File write (const juce::String& name, const juce::String& text) const
    {
        const auto file = folder.getChildFile (name);
        // The name may contain subfolders, so the parent is created first; writing into a folder
        // that doesn't exist would fail.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, "\n");
        return file;
    }

private:
    juce::File folder;
};

// A project document around the given body (the root's children).
juce::String project (const juce::String& body, const juce::String& rootAttributes = {})
{
    // The body and the extra attributes are pasted in verbatim, so a caller must pass text that is
    // already escaped for XML.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CorvaneProject formatVersion=\"5\" " + rootAttributes + ">"
           + body + "</CorvaneProject>\n";
}

// Loads the text as a file and returns the resulting Data. The start value plays the part of what
// the caller held before loading, which shows whether a missing attribute keeps or resets a field.
// The scratch folder is gone when this returns, so file paths in the result can be compared as
// text but no longer opened.
Data loadText (const juce::String& text, const Data& start = {})
{
    TemporaryFolder folder;
    auto data = start;
    juce::String error;
    // EXPECT rather than ASSERT, since gtest's fatal macros need a function returning void. After
    // a refused load the test goes on with whatever the Data holds. The name is always Song here,
    // because the file's own name decides it.
    EXPECT_TRUE (CorvaneProjectDocument::load (folder.write ("Song.SMP", text), data, error)) << error;
    return data;
}

//==============================================================================
TEST (ProjectFileLoad, RefusedFilesLeaveTheDataAsItWas)
{
    TemporaryFolder folder;
    const juce::String missing = "Project file doesn't exist.";
    const juce::String invalid = "Invalid .SMP project file.";

    // A file nested deeper than any project: JUCE's recursive reader would overflow the stack.
    const auto deep = juce::String::repeatedString ("<a>", 100000);

    // One refused file and the exact message it must give. Paths that lead to no regular file get
    // the first message; files that exist but can't be read as a project get the second.
    struct Case
    {
        const char* what;
        juce::File file;
        juce::String error;
    };
    // A real directory carrying the project extension, made before the loop so that it exists when
    // load sees it. It must be reported like a missing file, not like a broken one.
    folder.get().getChildFile ("Folder.SMP").createDirectory();
    const Case cases[] = {
        { "empty path", juce::File(), missing },
        { "nothing there", folder.get().getChildFile ("Missing.SMP"), missing },
        { "a folder", folder.get().getChildFile ("Folder.SMP"), missing },
        { "an empty file", folder.write ("Empty.SMP", ""), invalid },
        { "plain text", folder.write ("Text.SMP", "just some words"), invalid },
        { "another root", folder.write ("Other.SMP", "<SampleMap/>"), invalid },
        { "malformed", folder.write ("Broken.SMP", "<CorvaneProject><Creator></CorvaneProject>"), invalid },
        { "cut short", folder.write ("Short.SMP", "<CorvaneProject projectName=\"A"), invalid },
        { "100000 levels deep", folder.write ("Deep.SMP", "<CorvaneProject>" + deep), invalid },
    };

    for (const auto& c : cases)
    {
        // Each case starts from full data, not an empty Data, because a load that cleared or half
        // filled its target would go unnoticed if there were nothing to lose.
        auto data = richProjectData();
        const auto before = CorvaneProjectDocument::serialise (data);
        // A marker that no real message equals, so the check below proves that load wrote the text
        // itself.
        juce::String error = "untouched";
        EXPECT_FALSE (CorvaneProjectDocument::load (c.file, data, error)) << c.what;
        EXPECT_EQ (error, c.error) << c.what;
        // Comparing the serialised text covers the fields the writer puts out in one step. The
        // name is compared directly as well, so that check doesn't rest on the writer.
        EXPECT_EQ (CorvaneProjectDocument::serialise (data), before) << c.what;
        EXPECT_EQ (data.projectName, richProjectData().projectName) << c.what;
    }
}

TEST (ProjectFileLoad, AFileAboveTheSizeLimitIsRefused)
{
    TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("Huge.SMP");
    {
        // The stream has its own scope because its destructor flushes and closes the file. Growing
        // the file while bytes were still buffered could leave it with a different length.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        stream << "<CorvaneProject/>";
    }
    // Grown sparse, without writing the bytes.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) CorvaneProjectDocument::Limits::maximumFileBytes + 1), 0);

    Data data;
    juce::String error;
    EXPECT_FALSE (CorvaneProjectDocument::load (file, data, error));
    EXPECT_EQ (error, "Invalid .SMP project file.");
}

TEST (ProjectFileLoad, RootNameAndPageFollowTheirRules)
{
    // One file name and root element with the name and page they must give. Both creator and
    // sampleEdit select page 1, and everything else, including a missing attribute, gives 0. The
    // root tag ignores case but the attribute's value doesn't.
    struct Case
    {
        const char* fileName;
        juce::String root;
        const char* expectedName;
        int expectedTab;
    };
    // For the GUID case, the dot and the 32 hexadecimal digits after it are cut from the file
    // name, leaving Strings. The name Strings.Soft also has a dotted ending, but not one of that
    // form, so it stays whole.
    const Case cases[] = {
        // The file's name wins over the stored one.
        { "Song.SMP", "<CorvaneProject projectName=\"Stored\" selectedTab=\"creator\"/>", "Song", 1 },
        { "Song.SMP", "<corvaneproject projectName=\"Stored\" selectedTab=\"sampleEdit\"/>", "Song", 1 },
        { "Song.SMP", "<CORVANEPROJECT selectedTab=\"Creator\"/>", "Song", 0 }, // values compare exactly
        { "Song.SMP", "<CorvaneProject selectedTab=\"sampleMap\"/>", "Song", 0 },
        { "Song.SMP", "<CorvaneProject/>", "Song", 0 },
        // A blank or GUID-only file name gives way to the stored name, or "New Project".
        { "   .SMP", "<CorvaneProject projectName=\"Stored\"/>", "Stored", 0 },
        { "   .SMP", "<CorvaneProject/>", "New Project", 0 },
        { "Strings.0123456789abcdef0123456789ABCDEF.SMP", "<CorvaneProject/>", "Strings", 0 },
        { "Strings.Soft.SMP", "<CorvaneProject/>", "Strings.Soft", 0 },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        // Starting from rich data shows two things at once: name and page are replaced even when
        // the root lacks both attributes, while the parts with no element in the file survive.
        auto data = richProjectData();
        const auto before = CorvaneProjectDocument::serialise (data);
        juce::String error = "untouched";
        ASSERT_TRUE (CorvaneProjectDocument::load (folder.write (c.fileName, c.root), data, error)) << c.fileName;
        // A successful load leaves the error text alone, so callers must go by the returned bool
        // and not by whether the text is empty.
        EXPECT_EQ (error, "untouched");
        EXPECT_EQ (data.projectName, c.expectedName) << c.root;
        EXPECT_EQ (data.selectedTab, c.expectedTab) << c.root;

        // A document of only its root leaves the Creator and the sample map as they were.
        data.projectName = richProjectData().projectName;
        // Name and page are put back by hand because the load has just replaced them. Any
        // difference still left in the serialised text must then come from the Creator or the
        // sample map.
        data.selectedTab = 1;
        EXPECT_EQ (CorvaneProjectDocument::serialise (data), before) << c.root;
    }
}

//==============================================================================
TEST (ProjectFileLoad, TextFormsAreReadLeniently)
{
    // Integers: the atoi rule, saturating beyond the range.
    struct IntCase
    {
        const char* text;
        int value;
    };
    // Leading spaces and one sign are accepted, then digits up to the first other character, so
    // 12abc gives 12 and 3.9 gives 3. In "- 7" the space follows the sign, so no digit is reached
    // and the result is 0. 2147483648 is one above the int maximum and sticks there, while
    // -2147483648 still fits exactly.
    const IntCase ints[] = {
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { "  42", 42 },
        { "-7", -7 },
        { "+9", 9 },
        { "- 7", 0 },
        { "3.9", 3 },
        { "2147483647", 2147483647 },
        { "2147483648", std::numeric_limits<int>::max() },
        { "-2147483648", std::numeric_limits<int>::min() },
        { "-99999999999999999999999", std::numeric_limits<int>::min() },
        { "99999999999999999999999", std::numeric_limits<int>::max() },
    };
    for (const auto& c : ints)
        EXPECT_EQ (CorvaneProjectDocument::parseInt (c.text), c.value) << c.text;

    struct Int64Case
    {
        const char* text;
        juce::int64 value;
    };
    // The same rule with 64 bits. 6000000000 would not fit an int and must come through whole.
    // 9223372036854775808 is one too many and stays at the maximum, whereas its negative is
    // exactly the minimum.
    const Int64Case int64s[] = {
        { "6000000000", 6000000000LL },
        { "-1", -1 },
        { "9223372036854775807", std::numeric_limits<juce::int64>::max() },
        { "9223372036854775808", std::numeric_limits<juce::int64>::max() },
        { "-9223372036854775808", std::numeric_limits<juce::int64>::min() },
        { "-123456789012345678901234567890", std::numeric_limits<juce::int64>::min() },
        { "x1", 0 },
    };
    for (const auto& c : int64s)
        EXPECT_EQ (CorvaneProjectDocument::parseInt64 (c.text), c.value) << c.text;

    // Booleans, through a region flag.
    struct BoolCase
    {
        const char* text;
        bool value;
    };
    // Only a few forms count as true, with case and a leading space ignored. This is not a test
    // for non-zero: 2 reads as false, and so does empty text.
    const BoolCase bools[] = {
        { "1", true },
        { "true", true },
        { "True", true },
        { "yes", true },
        { "Y", true },
        { " 1", true },
        { "0", false },
        { "false", false },
        { "no", false },
        { "", false },
        { "2", false },
    };
    for (const auto& c : bools)
    {
        const auto data = loadText (project ("<SampleMap><Regions><Region cameFromMetadata=\"" + juce::String (c.text) + "\"/></Regions></SampleMap>"));
        // juce::Array returns a default element for an index out of range instead of failing.
        // Without this size check, a region that was never read would satisfy each case that
        // expects false.
        ASSERT_EQ (data.sampleMap.regions.size(), 1);
        EXPECT_EQ (data.sampleMap.regions[0].cameFromMetadata, c.value) << c.text;
    }

    // Reals, held as float where the field is a float; beyond the float range the value
    // is not a finite number, and the field takes its default.
    const auto reals = loadText (project ("<SampleMap visibleNotes=\"1.5e1x\"><InstrumentEnvelope velocitySensitivityDb=\"1e300\"/>"
                                          "<Regions><Region normalizeGainDb=\"-2.25\" processGainDb=\"abc\"/></Regions></SampleMap>"));
    // 1.5e1x shows that an exponent is understood and that reading stops at the x, giving 15.
    EXPECT_EQ (reals.sampleMap.visibleNotes, 15.0);
    // 1e300 is far above the largest float, about 3.4e38, so narrowing gives infinity and the
    // default of -30 takes its place. The abc below is different: it parses as 0, which is a
    // finite value.
    EXPECT_EQ (reals.sampleMap.velocitySensitivityDb, -30.0f);
    EXPECT_EQ (reals.sampleMap.regions[0].normalizeGainDb, -2.25f);
    EXPECT_EQ (reals.sampleMap.regions[0].processGainDb, 0.0f);
}

TEST (ProjectFileLoad, MissingValuesTakeTheirDefaultsOrKeepTheCallersValue)
{
    // The caller's values are chosen to tell the two outcomes apart. Creator fields should mostly
    // come back as set here, while the envelope and volume values should be replaced, because
    // their elements are present but carry no attributes.
    Data start;
    start.creator.channelModeId = 3;
    start.creator.sourceModeId = 1;
    start.creator.onlineMidiChannel = 40; // kept, then clamped
    start.creator.offlineRenderChannelCount = 1;
    start.creator.processingMonitorGainLinear = 0.5f;
    start.creator.filePath = "/kept.wav"; // not kept: a path pair reads empty
    start.creator.rootAnchorNote = 50;
    start.creator.planSettings.noteStep = 9;
    start.sampleMap.envelope.decayMs = 5000;
    start.sampleMap.instrumentVolumeDb = -12;

    // Every element here is present but empty. That differs from leaving the element out, which
    // for the envelope keeps the caller's numbers, as the leniency table shows.
    const auto data = loadText (project ("<Creator><PlanSettings/><Workspace/></Creator>"
                                         "<SampleMap><InstrumentEnvelope/><Regions><Region/></Regions>"
                                         "<Layers><Layer/></Layers></SampleMap>"),
                                start);
    const auto& creator = data.creator;
    EXPECT_EQ (creator.channelModeId, 3);
    EXPECT_EQ (creator.sourceModeId, 1);
    EXPECT_EQ (creator.onlineMidiChannel, 16);
    EXPECT_EQ (creator.offlineRenderChannelCount, 1);
    EXPECT_EQ (creator.processingMonitorGainLinear, 0.5f);
    EXPECT_EQ (creator.filePath, "");
    EXPECT_EQ (creator.rootAnchorNote, 50);
    // Unlike the root note above, a missing selection is reset to none instead of being kept.
    EXPECT_EQ (creator.selectedRegionIndex, -1);
    EXPECT_EQ (creator.planSettings.noteStep, 9);
    EXPECT_TRUE (creator.hasExtendedState); // PlanSettings and Workspace are present
    EXPECT_FALSE (creator.hasState);

    // An empty envelope element: 0, 0, 0 (not 5000), 100, 0 (not 35), 0, -30, off.
    const auto& map = data.sampleMap;
    EXPECT_EQ (map.envelope.attackMs, 0);
    EXPECT_EQ (map.envelope.holdMs, 0);
    EXPECT_EQ (map.envelope.decayMs, 0);
    EXPECT_EQ (map.envelope.sustainPercent, 100);
    EXPECT_EQ (map.envelope.releaseMs, 0);
    EXPECT_EQ (map.instrumentVolumeDb, 0);
    EXPECT_EQ (map.velocitySensitivityDb, -30.0f);
    EXPECT_FALSE (map.drumsPercussionMode);
    EXPECT_FALSE (map.soundFontVelocityResponse); // a file from before it existed
    EXPECT_EQ (map.selectedLayerId, 1);           // missing reads 1, not the type's -1
    EXPECT_EQ (map.visibleNotes, 128.0);

    // Indexing a juce::Array returns a copy, and binding it to a const reference keeps that copy
    // alive to the end of the test.
    const auto& region = map.regions[0];
    EXPECT_EQ (region.layerId, 1);
    EXPECT_EQ (region.highVelocity, 127);
    EXPECT_EQ (region.crossfadeCurveId, 2);
    EXPECT_EQ (region.crossfadeHiCutStartHz, 20000);
    EXPECT_EQ (region.crossfadeHiCutCurve, -70);
    EXPECT_EQ (region.normalizeTargetTenthDbfs, -1);
    // The default applies only when the attribute is missing. A sample rate written as 0 stays 0,
    // which the leniency table checks.
    EXPECT_EQ (region.sampleRate, 44100);
    EXPECT_EQ (region.sourceNumChannels, 1);
    // The region has no Source child, so its descriptor stays at kind 0 with no parent.
    EXPECT_EQ (region.source.kind, 0);
    EXPECT_EQ (region.source.parent, nullptr);

    // The layer number and the name built from it are both supplied by the reader, so an empty
    // Layer element still gives a usable layer.
    EXPECT_EQ (map.layers[0].id, 1);
    EXPECT_EQ (map.layers[0].name, "Layer 1");
    EXPECT_EQ (map.layers[0].levelingScanEndPercent, 100.0);
    EXPECT_EQ (map.layers[0].anchorNote, 60);
}

TEST (ProjectFileLoad, LeniencyTable)
{
    // One XML body and a function that inspects the Data read from it. Every body is loaded over a
    // default Data, so a field the file doesn't set shows the type's own default.
    struct Case
    {
        const char* what;
        juce::String body;
        // The checks return void, which gtest's ASSERT macros need. A failed ASSERT leaves only
        // that check, and the loop goes on to the next case.
        std::function<void (const Data&)> check;
    };
    const Case cases[] = {
        { "channel 0 reads 1", "<Creator onlineMidiChannel=\"0\"/>",
          [] (const Data& d)
          { EXPECT_EQ (d.creator.onlineMidiChannel, 1); } },
        { "channel 17 reads 16", "<Creator onlineMidiChannel=\"17\"/>",
          [] (const Data& d)
          { EXPECT_EQ (d.creator.onlineMidiChannel, 16); } },
        { "extended state set by a child", "<Creator hasExtendedState=\"0\"><PlanSettings/></Creator>",
          [] (const Data& d)
          { EXPECT_TRUE (d.creator.hasExtendedState); } },
        { "extended state from the attribute alone", "<Creator hasExtendedState=\"1\"/>",
          [] (const Data& d)
          { EXPECT_TRUE (d.creator.hasExtendedState); } },
        { "no children keep a false attribute", "<Creator hasExtendedState=\"0\"><clipPoints/></Creator>",
          [] (const Data& d)
          { EXPECT_FALSE (d.creator.hasExtendedState); } },
        { "Creator wins over SampleEdit", "<SampleEdit channelModeId=\"4\"/><Creator channelModeId=\"2\"/>",
          [] (const Data& d)
          { EXPECT_EQ (d.creator.channelModeId, 2); } },
        { "SampleEdit alone reads as Creator", "<SampleEdit channelModeId=\"4\" onlineAudioInputId=\"mono:1\"/>",
          [] (const Data& d)
          { EXPECT_EQ (d.creator.channelModeId, 4); EXPECT_EQ (d.creator.onlineAudioInputId, "mono:1"); } },
        { "tags ignore case", "<creator><PLANSETTINGS noteStep=\"2\"/></creator>",
          [] (const Data& d)
          { EXPECT_EQ (d.creator.planSettings.noteStep, 2); } },
        { "attribute names are exact", "<Creator ChannelModeId=\"4\"/>",
          [] (const Data& d)
          { EXPECT_EQ (d.creator.channelModeId, 1); } },
        { "the first single child counts", "<Creator><PlanSettings noteStep=\"2\"/><PlanSettings noteStep=\"3\"/></Creator>",
          [] (const Data& d)
          { EXPECT_EQ (d.creator.planSettings.noteStep, 2); } },
        { "slots keep document order", "<Creator><ProcessingSlots><Slot index=\"5\" pluginId=\"B\"/><Other/><Slot index=\"1\" bypassed=\"yes\"/></ProcessingSlots></Creator>",
          [] (const Data& d)
          {
              // The unknown Other element is passed over without leaving a gap. The index
              // attribute is plain data and neither sorts nor places a slot, so 5 stays ahead of
              // 1.
              ASSERT_EQ (d.creator.processingSlots.size(), 2);
              EXPECT_EQ (d.creator.processingSlots[0].index, 5);
              EXPECT_EQ (d.creator.processingSlots[0].pluginId, "B");
              EXPECT_EQ (d.creator.processingSlots[1].index, 1);
              EXPECT_TRUE (d.creator.processingSlots[1].bypassed);
          } },
        { "sustain 150 reads 100, release -5 reads 0", "<SampleMap><InstrumentEnvelope sustainPercent=\"150\" releaseMs=\"-5\" attackMs=\"20000\"/></SampleMap>",
          [] (const Data& d)
          {
              // Values outside the range move to the nearer end: 150 to 100, -5 to 0 and 20000 to
              // 10000.
              EXPECT_EQ (d.sampleMap.envelope.sustainPercent, 100);
              EXPECT_EQ (d.sampleMap.envelope.releaseMs, 0);
              EXPECT_EQ (d.sampleMap.envelope.attackMs, 10000);
          } },
        { "a missing envelope leaves it", "<SampleMap/>",
          [] (const Data& d)
          { EXPECT_EQ (d.sampleMap.envelope.decayMs, 5000); EXPECT_EQ (d.sampleMap.envelope.releaseMs, 35); } },
        { "flag without its child keeps the default points", "<SampleMap><Regions><Region hasSourceClipPoints=\"1\"/></Regions></SampleMap>",
          [] (const Data& d)
          {
              // The flag and the points are read separately, so a set flag doesn't prove that the
              // file contained any points.
              EXPECT_TRUE (d.sampleMap.regions[0].hasSourceClipPoints);
              EXPECT_EQ (d.sampleMap.regions[0].sourceClipPoints, WaveformClipPoints());
          } },
        { "a child behind a false flag is not read", "<SampleMap><Regions><Region hasClipPointsOverride=\"0\"><clipPointsOverride sampleEnd=\"9\"/></Region></Regions></SampleMap>",
          [] (const Data& d)
          { EXPECT_EQ (d.sampleMap.regions[0].clipPointsOverride, WaveformClipPoints()); } },
        { "clip points without loop points read 0", "<Creator><clipPoints sampleEnd=\"100\"/></Creator>",
          [] (const Data& d)
          {
              // The element is present, so each point it doesn't name becomes 0. Only sampleEnd,
              // the second argument, has a value.
              EXPECT_EQ (d.creator.clipPoints, corvane::test::clipPoints (0, 100, 0, 0, 0, 0, 0));
          } },
        { "region values are brought into their ranges", "<SampleMap><Regions><Region lowNote=\"-4\" highNote=\"300\" sampleRate=\"0\"/></Regions></SampleMap>",
          [] (const Data& d)
          {
              EXPECT_EQ (d.sampleMap.regions[0].lowNote, 0);
              EXPECT_EQ (d.sampleMap.regions[0].highNote, 127);
              EXPECT_EQ (d.sampleMap.regions[0].sampleRate, 0) << "below 1: the audio's own rate";
          } },
        { "markers in order, a missing sample reads 0", "<SampleMap><Regions><Region><PendingSplitMarkers><Marker sample=\"9\"/><Marker/></PendingSplitMarkers></Region></Regions></SampleMap>",
          [] (const Data& d)
          { EXPECT_EQ (d.sampleMap.regions[0].pendingSplitMarkers, (juce::Array<int64_t> { 9, 0 })); } },
        { "templates without an id or a file are dropped", "<SampleMap><PerrowNativeTemplate><LayerTemplates>"
                                                           "<LayerTemplate layerId=\"0\" msampFileName=\"a\" msplFileName=\"b\"/>"
                                                           "<LayerTemplate layerId=\"2\" msampFileName=\"a\"/>"
                                                           "<LayerTemplate layerId=\"3\" msampFileName=\"a\" msplFileName=\"b\"><EmbeddedWaveNames><WaveName/><WaveName value=\"x\"/></EmbeddedWaveNames></LayerTemplate>"
                                                           "</LayerTemplates></PerrowNativeTemplate></SampleMap>",
          [] (const Data& d)
          {
              // The first template falls out for its layer id of 0 and the second for its missing
              // msplFileName, which leaves only the one for layer 3.
              ASSERT_EQ (d.sampleMap.perrowNativeLayerTemplates.size(), 1);
              const auto& t = d.sampleMap.perrowNativeLayerTemplates.getReference (0);
              EXPECT_EQ (t.layerId, 3);
              // A missing key stays an empty optional, so it can be told apart from a key of 0.
              EXPECT_FALSE (t.sourceLayerKey.has_value());
              // A WaveName without a value is kept as empty text, because dropping it would move
              // the names after it to other positions.
              EXPECT_EQ (t.embeddedWaveNames, (juce::StringArray { "", "x" }));
          } },
        { "a source kind outside the known kinds is kept", "<SampleMap><Regions><Region><Source kind=\"42\"><ParentSource/></Source></Region></Regions></SampleMap>",
          [] (const Data& d)
          {
              // An unknown kind passes through unchanged, so code that switches on the kind needs
              // a branch for values it doesn't know. The parent element is still read below it.
              EXPECT_EQ (d.sampleMap.regions[0].source.kind, 42);
              ASSERT_NE (d.sampleMap.regions[0].source.parent, nullptr);
              EXPECT_EQ (d.sampleMap.regions[0].source.parent->kind, 0);
              EXPECT_EQ (d.sampleMap.regions[0].source.parent->recipeRootNote, 60);
          } },
        { "selections are not checked", "<SampleMap selectedRegionIndex=\"99\"><SelectedLayerIds><LayerId value=\"7\"/><LayerId/></SelectedLayerIds></SampleMap>",
          [] (const Data& d)
          {
              // The map has no regions at all, yet index 99 comes back. Whoever uses a loaded
              // selection must check it against the regions and layers first.
              EXPECT_EQ (d.sampleMap.selectedRegionIndex, 99);
              EXPECT_EQ (d.sampleMap.selectedLayerIds, (juce::Array<int> { 7, 0 }));
          } },
        { "only direct children count", "<SampleMap><Wrapper><Regions><Region/></Regions></Wrapper></SampleMap>",
          [] (const Data& d)
          { EXPECT_TRUE (d.sampleMap.regions.isEmpty()); } },
    };

    for (const auto& c : cases)
    {
        // The checks carry no message of their own and loadText reports failures at its own line,
        // so the trace is what names the failing case.
        SCOPED_TRACE (c.what);
        c.check (loadText (project (c.body)));
    }
}

//==============================================================================
// The captured-region rule, with the bound that an index must name a planned region
// (so a hostile index cannot pad the name list to two billion entries).
TEST (ProjectFileLoad, CapturedRegionsNameOnlyPlannedRegions)
{
    // Six regions make 0 to 5 the valid indices, so 5 and 6 test both sides of the bound.
    const juce::String sixRegions = "<Regions><Region/><Region/><Region/><Region/><Region/><Region/></Regions>";
    struct Case
    {
        const char* what;
        juce::String regions;
        juce::String captured;
        // Region indices in the order they are first seen, without repeats.
        juce::Array<int> indices;
        // Names sit at the region's own index, not at its place in the list of indices, so gaps
        // are filled with empty text.
        juce::StringArray names;
    };
    // In the first case, index 3 grows the names to four entries and stores "first" in the last
    // one. Index 1 fits already and has no name. The second 3 adds no index but overwrites the
    // name, giving indices 3, 1 and "second" in the last entry. 99999999999 sticks at the int
    // maximum and is then skipped like any index that is too high.
    const Case cases[] = {
        { "a repeated index keeps its place and takes the last name", sixRegions, "<CapturedRegion index=\"3\" displayName=\"first\"/><CapturedRegion index=\"1\"/><CapturedRegion index=\"3\" displayName=\"second\"/>", { 3, 1 }, { "", "", "", "second" } },
        { "-1 and a missing index add nothing", sixRegions, "<CapturedRegion index=\"-1\" displayName=\"x\"/><CapturedRegion displayName=\"y\"/>", {}, {} },
        { "index 5 alone pads the names to six", sixRegions, "<CapturedRegion index=\"5\" displayName=\"five\"/>", { 5 }, { "", "", "", "", "", "five" } },
        { "an index beyond the regions is skipped", sixRegions, "<CapturedRegion index=\"6\" displayName=\"six\"/><CapturedRegion index=\"2147483647\"/><CapturedRegion index=\"99999999999\"/>", {}, {} },
        { "without regions nothing is captured", "<Regions/>", "<CapturedRegion index=\"0\" displayName=\"zero\"/>", {}, {} },
        { "regions after the captured list still count", "", "<CapturedRegion index=\"1\" displayName=\"one\"/>", { 1 }, { "", "one" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Empty regions text in a case is a signal: two regions are used and placed after the
        // captured list. The bound must therefore be taken from the Regions element, not from what
        // has been read so far. The text "<Regions/>" isn't empty, so that case takes the usual
        // order with no regions.
        const auto regions = c.regions.isNotEmpty() ? c.regions : juce::String ("<Regions><Region/><Region/></Regions>");
        const auto body = c.regions.isNotEmpty()
                              ? "<Creator><Workspace>" + regions + "<CapturedRegions>" + c.captured + "</CapturedRegions></Workspace></Creator>"
                              : "<Creator><Workspace><CapturedRegions>" + c.captured + "</CapturedRegions>" + regions + "</Workspace></Creator>";
        const auto data = loadText (project (body));
        EXPECT_EQ (data.creator.capturedRegionIndices, c.indices);
        EXPECT_EQ (data.creator.capturedRegionDisplayNames, c.names);
    }
}

TEST (ProjectFileLoad, TheParentChainStopsAtItsDepthLimit)
{
    const int limit = CorvaneProjectDocument::Limits::maximumParentSourceDepth;
    // Builds a Source with the given number of parents nested one inside the other. Opening tags
    // are appended and closing tags put in front, so the tags close from the inside out and Source
    // closes last. The kinds run 1, 2, 3, 1 and so on, never 0.
    const auto chain = [] (int parents)
    {
        juce::String open = "<Source kind=\"5\">", close = "</Source>";
        for (int i = 0; i < parents; ++i)
        {
            open << "<ParentSource kind=\"" << (i % 3) + 1 << "\">";
            close = "</ParentSource>" + close;
        }
        return open + close;
    };
    // Counts the parents above a descriptor, not the descriptor itself, so a chain built with n
    // parents counts n when nothing is cut off.
    const auto chainLength = [] (const SampleMapSourceDescriptor& descriptor)
    {
        int levels = 0;
        for (auto parent = descriptor.parent; parent != nullptr; parent = parent->parent)
            ++levels;
        return levels;
    };

    // Five levels beyond the limit: the file loads, the chain ends at the limit.
    {
        // A chain that is too long is shortened without an error, in contrast to the nesting limit
        // below, which refuses the whole file.
        const auto data = loadText (project ("<SampleMap><Regions><Region>" + chain (limit + 5) + "</Region></Regions></SampleMap>"));
        ASSERT_EQ (data.sampleMap.regions.size(), 1);
        EXPECT_EQ (chainLength (data.sampleMap.regions[0].source), limit);
    }

    // Nested deeper than any project the writer makes: refused, never a stack overflow.
    {
        TemporaryFolder folder;
        Data data;
        juce::String error;
        // The parents alone reach the XML depth limit, and the root, SampleMap, Regions, Region
        // and Source around them push the nesting past it.
        const auto file = folder.write ("Deep.SMP", project ("<SampleMap><Regions><Region>" + chain (CorvaneProjectDocument::Limits::maximumXmlDepth) + "</Region></Regions></SampleMap>"));
        EXPECT_FALSE (CorvaneProjectDocument::load (file, data, error));
        EXPECT_EQ (error, "Invalid .SMP project file.");
    }

    // Read directly (as a caller holding a parsed element may), the chain ends at the limit too.
    const auto element = juce::parseXML (chain (limit + 5));
    // The chain must first parse as plain XML, since the next line dereferences the pointer.
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (chainLength (CorvaneProjectDocument::readSourceDescriptor (*element, {})), limit);
}

//==============================================================================
TEST (ProjectFileLoad, PathPairsResolveAgainstTheProjectFolder)
{
    // The project sits in Song, one sample lies below it, one in a sibling folder and one beside
    // it. Being real files, they let the lookup tell a path that exists from one that doesn't.
    TemporaryFolder root;
    const auto projectFolder = root.get().getChildFile ("Song");
    projectFolder.createDirectory();
    const auto relativeSample = projectFolder.getChildFile ("Samples/a.wav");
    const auto absoluteSample = root.get().getChildFile ("Elsewhere/a.wav");
    const auto parentSample = root.get().getChildFile ("b.wav");
    relativeSample.getParentDirectory().createDirectory();
    absoluteSample.getParentDirectory().createDirectory();
    relativeSample.replaceWithText ("x");
    absoluteSample.replaceWithText ("x");
    parentSample.replaceWithText ("x");
    // A directory with a sample's name: a lookup that only asked whether the path exists would
    // pick it over the stored file.
    projectFolder.getChildFile ("Folder.wav").createDirectory();

    const auto p = projectFolder.getFullPathName();
    struct Case
    {
        const char* what;
        juce::String stored;
        juce::String relative;
        juce::File base;
        juce::String expected;
    };
    // The order is the relative path if it names an existing file, then the stored path if that
    // does, then the relative candidate although nothing is there. The last step yields a path
    // inside the project folder, where a missing sample would be expected. Without a relative text
    // or a base folder, the stored path is returned with no lookup.
    const Case cases[] = {
        { "the relative file exists", absoluteSample.getFullPathName(), "Samples/a.wav", projectFolder, relativeSample.getFullPathName() },
        { "only the stored file exists", absoluteSample.getFullPathName(), "Gone/a.wav", projectFolder, absoluteSample.getFullPathName() },
        { "neither exists: the relative candidate", "/nowhere/a.wav", "Gone/a.wav", projectFolder, p + "/Gone/a.wav" },
        { "../ climbs one folder", "", "../b.wav", projectFolder, parentSample.getFullPathName() },
        { "./ is dropped", "", "./Samples/a.wav", projectFolder, relativeSample.getFullPathName() },
        { "a relative text starting with / is absolute", "", absoluteSample.getFullPathName(), projectFolder, absoluteSample.getFullPathName() },
        { "a folder is not a file", absoluteSample.getFullPathName(), "Folder.wav", projectFolder, absoluteSample.getFullPathName() },
        { "no relative text: the stored path as it is", "/nowhere/x.wav", "", projectFolder, "/nowhere/x.wav" },
        { "no base folder: the stored path as it is", "/nowhere/x.wav", "Samples/a.wav", juce::File(), "/nowhere/x.wav" },
        { "a stored path that is not absolute is not looked up", "Samples/a.wav", "Gone/a.wav", projectFolder, p + "/Gone/a.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CorvaneProjectDocument::resolvePathPair (c.stored, c.relative, c.base), c.expected) << c.what;

    // Through a file: the project moved with its samples finds them by the relative path.
    const auto file = projectFolder.getChildFile ("Song.SMP");
    // The stored paths point to places that don't exist, so only the relative ones can lead to the
    // samples. The project file must lie in the Song folder, because load resolves them against
    // the folder of the file it reads.
    file.replaceWithText (project ("<SampleMap><Regions><Region filePath=\"/old/place/Samples/a.wav\" relativeFilePath=\"Samples/a.wav\">"
                                   "<Source kind=\"1\" sourceFilePath=\"/old/b.wav\" relativeSourceFilePath=\"../b.wav\"/></Region></Regions></SampleMap>"));
    Data data;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, data, error));
    // The region and its source descriptor each hold their own pair of paths, and both have to be
    // resolved.
    EXPECT_EQ (data.sampleMap.regions[0].filePath, relativeSample.getFullPathName());
    EXPECT_EQ (data.sampleMap.regions[0].source.sourceFilePath, parentSample.getFullPathName());
}

//==============================================================================
TEST (ProjectFileRoundTrip, RichDataReadsBackAsWrittenThroughAFreshData)
{
    TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("Quartet.SMP");
    const auto original = richProjectData();
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (file, original, error)) << error;

    // A fresh Data has nothing of the original in it, so a field the writer left out can't pass by
    // being kept from before.
    Data loaded;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, loaded, error)) << error;

    // What reading changes by its rules, worked out from the data: the name comes from
    // the file; channel 17 was written as 16; captured -1 and 7 (no such region) are
    // skipped; the kick's path that was not absolute now resolves in the project's
    // folder; clip points behind a false flag and the kind-0 descriptor's paths were
    // never written, nor the kind-0 parent at the chain's end.
    auto expected = original;
    expected.projectName = "Quartet";
    expected.creator.onlineMidiChannel = 16;
    expected.creator.capturedRegionIndices = { 1 };
    // A reference into the expected array, not a copy, so the changes below reach the data that is
    // compared.
    auto& kick = expected.sampleMap.regions.getReference (1);
    kick.filePath = folder.get().getChildFile ("Samples/kick.wav").getFullPathName();
    kick.sourceClipPoints = {};
    kick.source = {};

    EXPECT_EQ (loaded.projectName, expected.projectName);
    // Both sides go through the same writer, so a field it drops would be missing from both and
    // still match. The direct checks below cover some fields without it.
    EXPECT_EQ (CorvaneProjectDocument::serialise (loaded), CorvaneProjectDocument::serialise (expected));

    // Spot checks that do not go through the writer.
    const auto& piano = loaded.sampleMap.regions.getReference (0);
    // The second marker doesn't fit in 32 bits, so a read through a plain int would show here.
    EXPECT_EQ (piano.pendingSplitMarkers, (juce::Array<int64_t> { 1200, 6000000000LL }));
    EXPECT_EQ (piano.processGainDb, -0.25f);
    ASSERT_NE (piano.source.parent, nullptr);
    ASSERT_NE (piano.source.parent->parent, nullptr);
    EXPECT_EQ (piano.source.parent->parent->kind, 1);
    // The chain ends after two parents.
    EXPECT_EQ (piano.source.parent->parent->parent, nullptr);
    EXPECT_EQ (piano.source.cacheFilePath, "/songs/Cache/piano D4.wav");
    EXPECT_EQ (loaded.sampleMap.perrowNativeLayerTemplates[0].sourceLayerKey, std::optional<int> (3));
    EXPECT_EQ (loaded.creator.timeSelectionEnd, 5000000000LL);
    // The angle brackets, ampersand and quotes must be escaped on writing and restored on reading.
    EXPECT_EQ (loaded.creator.onlineMidiOutputId, "Port <1> & \"Synth\"");
}

// The Creator's part, with every field set, comes back unchanged.
TEST (ProjectFileRoundTrip, CreatorStateWithEveryFieldSetIsUnchanged)
{
    TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("Creator.SMP");
    Data original;
    original.creator = richCreatorState();
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (file, original, error));

    Data loaded;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, loaded, error));
    // The fields are compared one at a time instead of as serialised text, so a field missing from
    // the writer is noticed. A new Creator field needs its own line here.
    const auto& a = original.creator;
    const auto& b = loaded.creator;
    EXPECT_EQ (b.hasLoadedFile, a.hasLoadedFile);
    EXPECT_EQ (b.filePath, a.filePath);
    EXPECT_EQ (b.clipPoints, a.clipPoints);
    EXPECT_EQ (b.hasTimeSelection, a.hasTimeSelection);
    EXPECT_EQ (b.timeSelectionStart, a.timeSelectionStart);
    EXPECT_EQ (b.timeSelectionEnd, a.timeSelectionEnd);
    EXPECT_EQ (b.channelModeId, a.channelModeId);
    EXPECT_EQ (b.hasExtendedState, a.hasExtendedState);
    EXPECT_EQ (b.sourceModeId, a.sourceModeId);
    EXPECT_EQ (b.hostedInstrumentPluginId, a.hostedInstrumentPluginId);
    EXPECT_EQ (b.hostedInstrumentStateBase64, a.hostedInstrumentStateBase64);
    EXPECT_EQ (b.onlineMidiOutputId, a.onlineMidiOutputId);
    EXPECT_EQ (b.onlineMidiChannel, a.onlineMidiChannel);
    EXPECT_EQ (b.onlineAudioInputId, a.onlineAudioInputId);
    EXPECT_EQ (b.offlineRenderChannelCount, a.offlineRenderChannelCount);
    EXPECT_EQ (b.processingMonitorGainLinear, a.processingMonitorGainLinear);
    // The counts must match before the loop, because an index out of range would quietly give a
    // default slot.
    ASSERT_EQ (b.processingSlots.size(), a.processingSlots.size());
    for (int i = 0; i < a.processingSlots.size(); ++i)
    {
        EXPECT_EQ (b.processingSlots[i].index, a.processingSlots[i].index);
        EXPECT_EQ (b.processingSlots[i].pluginId, a.processingSlots[i].pluginId);
        EXPECT_EQ (b.processingSlots[i].bypassed, a.processingSlots[i].bypassed);
        EXPECT_EQ (b.processingSlots[i].stateBase64, a.processingSlots[i].stateBase64);
    }
    EXPECT_EQ (b.hasState, a.hasState);
    EXPECT_TRUE (b.planSettings == a.planSettings);
    EXPECT_EQ (b.rootAnchorNote, a.rootAnchorNote);
    EXPECT_EQ (b.selectedRegionIndex, a.selectedRegionIndex);
    EXPECT_EQ (b.selectedRegionIndices, a.selectedRegionIndices);
    ASSERT_EQ (b.regions.size(), a.regions.size());
    EXPECT_EQ (b.regions[0].filePath, a.regions[0].filePath);
    EXPECT_EQ (b.regions[1].name, a.regions[1].name);
    EXPECT_EQ (b.regions[1].lowVelocity, a.regions[1].lowVelocity);
    EXPECT_EQ (b.capturedRegionIndices, a.capturedRegionIndices);
    EXPECT_EQ (b.capturedRegionDisplayNames, a.capturedRegionDisplayNames);
}

// The golden files read back: the fuzz target's seeds are valid projects.
TEST (ProjectFileRoundTrip, GoldenFilesLoad)
{
    // These files only have to load without an error; their contents aren't compared. Each gets a
    // new Data, so nothing carries over from one to the next.
    for (const auto* name : { "default.SMP", "rich.SMP", "rich-serialised.SMP" })
    {
        Data data;
        juce::String error;
        EXPECT_TRUE (CorvaneProjectDocument::load (projectFixture (name), data, error)) << name << ": " << error;
    }
}
} // namespace
