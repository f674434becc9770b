#include "model/SampleMapRegionConversion.h"
#include "model/SampleMapRegionFields.h"

#include <gtest/gtest.h>

namespace
{
// A value away from `base` for each field type; `step` keeps the fields apart.
int awayFrom (int base, int step) { return base + 3 + step; }
bool awayFrom (bool base, int) { return ! base; }
float awayFrom (float base, int step) { return base + 0.25f + (float) step; }
juce::String awayFrom (const juce::String& base, int step) { return base + "field " + juce::String (step); }

// A live region with every listed field away from its default (no range is kept:
// the conversion copies without clamping), and the fields beside the list set too.
SampleMapRegion regionAwayFromDefaults()
{
    const SampleMapRegion defaults;
    SampleMapRegion region;
    int step = 0;
#define CORVANE_TEST_FIELD_SET(Type, member, defaultValue, rule, xmlAttribute) region.member = awayFrom (defaults.member, ++step);
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_TEST_FIELD_SET)
#undef CORVANE_TEST_FIELD_SET

    region.filePath = "/samples/cello A2.wav";
    region.source.kind = 1;
    region.source.sourceFilePath = "/samples/cello A2.wav";
    region.sourceClipPoints = WaveformClipPoints { 0, 1000, 100, 900, 10, 1, 2 };
    region.clipPointsOverride = WaveformClipPoints { 5, 995, 200, 800, 20, 3, 4 };
    region.pendingSplitMarkers = { 250, 500 };
    return region;
}

// Live region to stored and back through fresh values: every listed field, and each
// field beside the list, comes back as it was.
TEST (SampleMapRegionFields, ARegionKeepsEveryFieldThroughItsStoredForm)
{
    const SampleMapRegion defaults;
    const auto original = regionAwayFromDefaults();
    const auto stored = sample_map_region_conversion::toOwnProjectState (original);
    const auto back = sample_map_region_conversion::toRegion (stored);

#define CORVANE_TEST_FIELD_KEPT(Type, member, defaultValue, rule, xmlAttribute)                       \
    EXPECT_FALSE (sample_map_region_fields::sameValue (original.member, defaults.member)) << #member; \
    EXPECT_TRUE (sample_map_region_fields::sameValue (stored.member, original.member)) << #member;    \
    EXPECT_TRUE (sample_map_region_fields::sameValue (back.member, original.member)) << #member;
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_TEST_FIELD_KEPT)
#undef CORVANE_TEST_FIELD_KEPT

    EXPECT_EQ (back.filePath, original.filePath);
    EXPECT_EQ (back.source.kind, 1);
    EXPECT_EQ (back.source.sourceFilePath, original.source.sourceFilePath);
    EXPECT_TRUE (stored.hasSourceClipPoints);
    EXPECT_TRUE (stored.hasClipPointsOverride);
    EXPECT_EQ (back.sourceClipPoints, original.sourceClipPoints);
    EXPECT_EQ (back.clipPointsOverride, original.clipPointsOverride);
    EXPECT_EQ (back.pendingSplitMarkers, original.pendingSplitMarkers);
    EXPECT_EQ (back.sampleData, nullptr);
}

// The list itself, checked by hand: two fields written out by name go through the
// conversion, and the defaults the list gives are those the map documents (the whole
// velocity range, the first layer, the hi-cut off with its default curve).
TEST (SampleMapRegionFields, TwoFieldsNamedByHandGoThroughAndTheDefaultsAreTheDocumentedOnes)
{
    SampleMapRegion region;
    region.volume = -7;
    region.processGainDb = 3.5f;

    const auto stored = sample_map_region_conversion::toOwnProjectState (region);
    EXPECT_EQ (stored.volume, -7);
    EXPECT_EQ (stored.processGainDb, 3.5f);

    const auto back = sample_map_region_conversion::toRegion (stored);
    EXPECT_EQ (back.volume, -7);
    EXPECT_EQ (back.processGainDb, 3.5f);

    const SampleMapRegionProjectState fresh;
    EXPECT_EQ (fresh.layerId, 1);
    EXPECT_EQ (fresh.lowVelocity, 0);
    EXPECT_EQ (fresh.highVelocity, 127);
    EXPECT_EQ (fresh.crossfadeCurveId, 2);
    EXPECT_EQ (fresh.crossfadeHiCutStartHz, 20000);
    EXPECT_EQ (fresh.crossfadeHiCutCurve, -70);
    EXPECT_EQ (fresh.normalizeTargetTenthDbfs, -1);
    EXPECT_EQ (fresh.sampleRate, 44100);
    EXPECT_EQ (fresh.sourceNumChannels, 1);
    EXPECT_TRUE (fresh.name.isEmpty());
    EXPECT_FALSE (fresh.cameFromMetadata);
}
} // namespace
