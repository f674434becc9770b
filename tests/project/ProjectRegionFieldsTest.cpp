#include "project/ProjectDocumentTestSupport.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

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
} // namespace
