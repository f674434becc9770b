#include "project/ProjectDocumentTestSupport.h"
#include "TestScratchFolder.h"

#include "model/SampleMapRegionFields.h"
#include "project/SavedProjectSnapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <type_traits>

using corvane::test::clipPoints;
using corvane::test::projectBytes;
using corvane::test::projectFixture;
using Data = CorvaneProjectDocument::Data;

namespace
{
// A region with every saved field away from its default and inside its range, so
// that it reads back unchanged.
SampleMapRegionProjectState regionWithEveryField()
{
    SampleMapRegionProjectState region;
    region.filePath = "/songs/Song/Samples/viola C3.wav";
    region.source.kind = 1;
    region.source.sourceFilePath = "/songs/Song/Samples/viola C3.wav";
    region.source.displayName = "viola C3";
    region.name = "Viola C3";
    region.layerId = 3;
    region.lowNote = 40;
    region.highNote = 52;
    region.lowVelocity = 20;
    region.highVelocity = 110;
    region.rootNote = 48;
    region.tune = 5;
    region.fineTune = -33;
    region.pitchCorrectionCents = 17;
    region.pitchCorrectionEnabled = true;
    region.volume = -12;
    region.pan = -40;
    region.crossfadeCurveId = 1;
    region.crossfadeHiCutStartHz = 4000;
    region.crossfadeHiCutCurveMode = 2;
    region.crossfadeHiCutCurve = 55;
    region.loopModeId = 3;
    region.channelModeId = 4;
    region.normalizeModeId = 3;
    region.normalizeTargetTenthDbfs = -60;
    region.normalizeGainDb = 1.25f;
    region.processGainDb = -6.5f;
    region.sampleRate = 96000;
    region.sourceNumChannels = 6;
    region.cameFromMetadata = true;
    region.hasSourceClipPoints = true;
    region.sourceClipPoints = clipPoints (0, 192000, 4000, 180000, 2048, 8, 96);
    region.hasClipPointsOverride = true;
    region.clipPointsOverride = clipPoints (12, 190000, 5000, 170000, 1000, 4, 200);
    region.pendingSplitMarkers = { 300, 4000 };
    return region;
}

// The region both in the map and in the Creator's plan (the two lists share the
// region's element), on the layer it names.
Data projectWithEveryRegionField()
{
    Data data;
    data.sampleMap.regions.add (regionWithEveryField());
    data.creator.hasState = true;
    data.creator.regions.add (regionWithEveryField());

    SampleMapLayerProjectState layer;
    layer.id = 3;
    layer.name = "Bowed";
    data.sampleMap.layers.add (layer);
    data.sampleMap.selectedLayerId = 3;
    return data;
}

juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 ((const char*) block.getData(), (int) block.getSize());
}

//==============================================================================
// The golden file was written by the writer before the region's fields were declared
// in one list, and read through by hand: each field once, under its own name, in the
// order name, layerId, the key and velocity range, root, tuning, level, crossfade,
// modes, gains, rate, channels, the metadata flag, then the clip points and markers.
// The writer must keep giving these bytes.
TEST (ProjectRegionFields, EveryRegionFieldIsWrittenAsTheGoldenFileHoldsIt)
{
    juce::MemoryBlock golden;
    ASSERT_TRUE (projectFixture ("region-fields.SMP").loadFileAsData (golden));

    const auto written = projectBytes (*CorvaneProjectDocument::createXml (projectWithEveryRegionField(), juce::File ("/songs/Song")));
    if (written != golden)
    {
        // Kept beside the failed test's other files, to compare by eye.
        const auto folder = test_scratch::freshFolder ("written");
        folder.getChildFile ("region-fields.SMP").replaceWithData (written.getData(), written.getSize());
    }
    EXPECT_EQ (textOf (written), textOf (golden));
}

// Written without relative paths, read back from the file: every field holds what
// was written, bit for bit.
TEST (ProjectRegionFields, EveryRegionFieldReadsBackWhatWasWritten)
{
    const auto folder = test_scratch::freshFolder ("project");
    const auto file = folder.getChildFile ("Fields.SMP");
    const auto written = projectWithEveryRegionField();
    ASSERT_TRUE (file.replaceWithText (CorvaneProjectDocument::serialise (written)));

    Data loaded;
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::load (file, loaded, error)) << error;
    ASSERT_EQ (loaded.sampleMap.regions.size(), 1);
    ASSERT_EQ (loaded.creator.regions.size(), 1);

    const auto expected = regionWithEveryField();
    for (const auto* region : { &loaded.sampleMap.regions.getReference (0), &loaded.creator.regions.getReference (0) })
    {
        EXPECT_EQ (region->filePath, expected.filePath);
        EXPECT_EQ (region->source.kind, expected.source.kind);
        EXPECT_EQ (region->source.sourceFilePath, expected.source.sourceFilePath);
        EXPECT_EQ (region->name, expected.name);
        EXPECT_EQ (region->layerId, 3);
        EXPECT_EQ (region->lowNote, 40);
        EXPECT_EQ (region->highNote, 52);
        EXPECT_EQ (region->lowVelocity, 20);
        EXPECT_EQ (region->highVelocity, 110);
        EXPECT_EQ (region->rootNote, 48);
        EXPECT_EQ (region->tune, 5);
        EXPECT_EQ (region->fineTune, -33);
        EXPECT_EQ (region->pitchCorrectionCents, 17);
        EXPECT_TRUE (region->pitchCorrectionEnabled);
        EXPECT_EQ (region->volume, -12);
        EXPECT_EQ (region->pan, -40);
        EXPECT_EQ (region->crossfadeCurveId, 1);
        EXPECT_EQ (region->crossfadeHiCutStartHz, 4000);
        EXPECT_EQ (region->crossfadeHiCutCurveMode, 2);
        EXPECT_EQ (region->crossfadeHiCutCurve, 55);
        EXPECT_EQ (region->loopModeId, 3);
        EXPECT_EQ (region->channelModeId, 4);
        EXPECT_EQ (region->normalizeModeId, 3);
        EXPECT_EQ (region->normalizeTargetTenthDbfs, -60);
        EXPECT_EQ (region->normalizeGainDb, 1.25f);
        EXPECT_EQ (region->processGainDb, -6.5f);
        EXPECT_EQ (region->sampleRate, 96000);
        EXPECT_EQ (region->sourceNumChannels, 6);
        EXPECT_TRUE (region->cameFromMetadata);
        EXPECT_TRUE (region->hasSourceClipPoints);
        EXPECT_EQ (region->sourceClipPoints, expected.sourceClipPoints);
        EXPECT_TRUE (region->hasClipPointsOverride);
        EXPECT_EQ (region->clipPointsOverride, expected.clipPointsOverride);
        EXPECT_EQ (region->pendingSplitMarkers, (juce::Array<int64_t> { 300, 4000 }));
    }
}

int changed (int value) { return value + 1; }
bool changed (bool value) { return ! value; }
float changed (float value) { return value + 0.5f; }
juce::String changed (const juce::String& value) { return value + "x"; }

// The dirty test: a change to any one listed field of a plan cell marks the project
// changed, field by field; a map region's change is seen by the map's version (which
// every edit moves), never by its fields.
TEST (ProjectRegionFields, AChangeToAnyListedFieldMarksTheProjectChanged)
{
    const auto saved = projectWithEveryRegionField();
    SavedProjectSnapshot snapshot;
    snapshot.remember (1, saved);
    EXPECT_FALSE (snapshot.differsFrom (1, saved));

#define CORVANE_TEST_FIELD_CHANGED(Type, member, defaultValue, rule, xmlAttribute)                         \
    for (const bool inCreator : { false, true })                                                           \
    {                                                                                                      \
        auto current = saved;                                                                              \
        auto& region = (inCreator ? current.creator.regions : current.sampleMap.regions).getReference (0); \
        region.member = changed (region.member);                                                           \
        EXPECT_EQ (snapshot.differsFrom (1, current), inCreator) << #member;                               \
    }
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_TEST_FIELD_CHANGED)
#undef CORVANE_TEST_FIELD_CHANGED
}

std::optional<double> asNumber (int value) { return value; }
std::optional<double> asNumber (float value) { return value; }
std::optional<double> asNumber (bool value) { return value ? 1.0 : 0.0; }
std::optional<double> asNumber (const juce::String&) { return std::nullopt; }

// A listed field of the region as a number, by its attribute name; nothing for a text
// field or a name the list does not hold.
std::optional<double> numberOf (const SampleMapRegionProjectState& region, const std::string& attribute)
{
#define CORVANE_TEST_FIELD_NUMBER(Type, member, defaultValue, rule, xmlAttribute) \
    if (attribute == xmlAttribute)                                                \
        return asNumber (region.member);
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_TEST_FIELD_NUMBER)
#undef CORVANE_TEST_FIELD_NUMBER
    return std::nullopt;
}

// Each limited field, read with a value beyond either end of its range, enters at the
// limit its range sets (sample_map_limits, worked here by hand); an id that names
// nothing becomes the id the map plays it as. Each case sets the range's other end
// where one exists, so that the pair is not put in order instead.
TEST (ProjectRegionFields, EachFieldReadOutsideItsRangeEntersAtItsLimit)
{
    struct Case
    {
        const char* field;
        const char* attributes;
        double expected;
    };

    const Case cases[] = {
        { "lowNote", "lowNote=\"-5\" highNote=\"127\"", 0 },
        { "lowNote", "lowNote=\"400\" highNote=\"127\"", 127 },
        { "highNote", "lowNote=\"0\" highNote=\"-5\"", 0 },
        { "highNote", "lowNote=\"0\" highNote=\"400\"", 127 },
        { "lowVelocity", "lowVelocity=\"-5\" highVelocity=\"127\"", 0 },
        { "lowVelocity", "lowVelocity=\"400\" highVelocity=\"127\"", 127 },
        { "highVelocity", "lowVelocity=\"0\" highVelocity=\"-5\"", 0 },
        { "highVelocity", "lowVelocity=\"0\" highVelocity=\"400\"", 127 },
        { "rootNote", "rootNote=\"-1\"", 0 },
        { "rootNote", "rootNote=\"128\"", 127 },
        { "tune", "tune=\"-49\"", -48 },
        { "tune", "tune=\"49\"", 48 },
        { "fineTune", "fineTune=\"-101\"", -100 },
        { "fineTune", "fineTune=\"101\"", 100 },
        { "pitchCorrectionCents", "pitchCorrectionCents=\"-101\"", -100 },
        { "pitchCorrectionCents", "pitchCorrectionCents=\"101\"", 100 },
        { "volume", "volume=\"-61\"", -60 },
        { "volume", "volume=\"13\"", 12 },
        { "pan", "pan=\"-101\"", -100 },
        { "pan", "pan=\"101\"", 100 },
        { "crossfadeCurveId", "crossfadeCurveId=\"0\"", 1 }, // the linear curve
        { "crossfadeCurveId", "crossfadeCurveId=\"4\"", 1 },
        { "crossfadeHiCutStartHz", "crossfadeHiCutStartHz=\"19\"", 20 },
        { "crossfadeHiCutStartHz", "crossfadeHiCutStartHz=\"20001\"", 20000 },
        { "crossfadeHiCutCurveMode", "crossfadeHiCutCurveMode=\"0\"", 1 },
        { "crossfadeHiCutCurveMode", "crossfadeHiCutCurveMode=\"3\"", 1 },
        { "crossfadeHiCutCurve", "crossfadeHiCutCurve=\"-101\"", -100 },
        { "crossfadeHiCutCurve", "crossfadeHiCutCurve=\"101\"", 100 },
        { "loopModeId", "loopModeId=\"0\"", 1 },
        { "loopModeId", "loopModeId=\"4\"", 1 },
        { "channelModeId", "channelModeId=\"0\"", 1 },
        { "channelModeId", "channelModeId=\"5\"", 1 },
        { "normalizeModeId", "normalizeModeId=\"0\"", 1 },
        { "normalizeModeId", "normalizeModeId=\"4\"", 1 },
        { "normalizeTargetTenthDbfs", "normalizeTargetTenthDbfs=\"-121\"", -120 },
        { "normalizeTargetTenthDbfs", "normalizeTargetTenthDbfs=\"1\"", 0 },
        { "normalizeGainDb", "normalizeGainDb=\"-96.5\"", -96 },
        { "normalizeGainDb", "normalizeGainDb=\"96.5\"", 96 },
        { "normalizeGainDb", "normalizeGainDb=\"nan\"", 0 },
        { "processGainDb", "processGainDb=\"-1000\"", -96 },
        { "processGainDb", "processGainDb=\"1000\"", 96 },
        { "processGainDb", "processGainDb=\"inf\"", 0 },
        { "sampleRate", "sampleRate=\"0\"", 0 }, // "the audio's own rate"
        { "sampleRate", "sampleRate=\"-5\"", 0 },
        { "sampleRate", "sampleRate=\"768001\"", 768000 },
        { "sourceNumChannels", "sourceNumChannels=\"0\"", 1 },
        { "sourceNumChannels", "sourceNumChannels=\"65\"", 64 },
    };

    const auto folder = test_scratch::freshFolder ("project");
    std::set<std::string> covered;

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("Limits.SMP");
        const juce::String text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CorvaneProject formatVersion=\"5\">"
                                                "<SampleMap><Regions><Region name=\"Limit\" ")
                                  + c.attributes + "/></Regions></SampleMap></CorvaneProject>\n";
        ASSERT_TRUE (file.replaceWithText (text));

        Data loaded;
        juce::String error;
        ASSERT_TRUE (CorvaneProjectDocument::load (file, loaded, error)) << error;
        ASSERT_EQ (loaded.sampleMap.regions.size(), 1) << c.attributes;

        const auto value = numberOf (loaded.sampleMap.regions.getReference (0), c.field);
        ASSERT_TRUE (value.has_value()) << c.field;
        EXPECT_EQ (*value, c.expected) << c.attributes;
        covered.insert (c.field);
    }

    // Every field of the list that has a range has its cases above: a new field gets
    // its own.
#define CORVANE_TEST_FIELD_COVERED(Type, member, defaultValue, rule, xmlAttribute)                \
    if (! std::is_same_v<std::decay_t<decltype (rule)>, sample_map_region_fields::entry::AsRead>) \
    {                                                                                             \
        EXPECT_TRUE (covered.count (xmlAttribute) == 1) << xmlAttribute << " has no case";        \
    }
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_TEST_FIELD_COVERED)
#undef CORVANE_TEST_FIELD_COVERED
}
} // namespace
