/*
 * Checks how imported sample descriptions become map regions, first one sample at a time through
 * makeRegion, then whole imports through buildRegions and appendRegionsToLayer. A sample with a
 * key range or a root key keeps its place, while an unmapped one gets a provisional key 0 and is
 * moved to a free key of the target layer when appended. The placement tests therefore look at
 * both the order of the resulting list and the keys, since sorting happens with the provisional
 * key. Further tests cover files that find no free key, the counting of free keys, and
 * out-of-range metadata.
 */
#include "ImportedSampleTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFileOperations.h"
#include "model/SampleMapRegionBuilding.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using namespace sample_map_file_operations;
using namespace import_test;

TEST (SampleMapRegionBuilding, RegionFieldsFollowTheSampleAndItsClass)
{
    struct Expected
    {
        int lowNote, highNote, rootNote, lowVelocity, highVelocity;
        bool cameFromMetadata;
    };

    // Holds a function instead of a finished sample, so each sample is built inside the loop, and
    // cases that need extra fields can set them in a lambda body.
    struct Case
    {
        const char* name;
        std::function<SampleMapImportedSampleInfo()> make;
        Expected expected;
    };

    // Keys and velocities given in the wrong order are swapped, and keys are limited to 0..127.
    // The root is limited to 0..127 only, not to the region's own range, which is why root 90
    // survives on a region covering 40..44.
    const Case cases[] = {
        { "keys 72 and 60 with root 50: 60..72, root 50 below them", []
          { return ranged ("a.wav", 72, 60, 50); },
          { 60, 72, 50, 0, 127, true } },
        { "ranged without root: root is the low key", []
          { return ranged ("a.wav", 40, 44); },
          { 40, 44, 40, 0, 127, true } },
        { "ranged root above the range stays where the file puts it", []
          { return ranged ("a.wav", 40, 44, 90); },
          { 40, 44, 90, 0, 127, true } },
        { "ranged root beyond the last note is the last note", []
          { return ranged ("a.wav", 40, 44, 200); },
          { 40, 44, 127, 0, 127, true } },
        { "ranged root below the first note is the first note", []
          { return ranged ("a.wav", 40, 44, -7); },
          { 40, 44, 0, 0, 127, true } },
        { "only a root key of 64: one key", []
          { return rootOnly ("a.wav", 64); },
          { 64, 64, 64, 0, 127, true } },
        { "velocities 100 and 20 become 20..100",
          []
          {
              auto info = rootOnly ("a.wav", 60);
              info.lowVelocity = 100;
              info.highVelocity = 20;
              return info;
          },
          { 60, 60, 60, 20, 100, true } },
        { "only a low velocity: up to 127",
          []
          {
              auto info = ranged ("a.wav", 1, 2);
              info.lowVelocity = 90;
              return info;
          },
          { 1, 2, 1, 90, 127, true } },
        { "unmapped with velocity metadata still covers 0..127",
          []
          {
              // Without a key range or root the velocity metadata is ignored too: 30..60 is
              // dropped and the region covers 0..127.
              auto info = sample ("a.wav");
              info.lowVelocity = 30;
              info.highVelocity = 60;
              return info;
          },
          { 0, 0, 0, 0, 127, false } },
        { "only keyLow counts as unmapped",
          []
          {
              // One key bound alone is not a mapping, so the 50 is discarded and the region starts
              // at the provisional key 0.
              auto info = sample ("a.wav");
              info.keyLow = 50;
              return info;
          },
          { 0, 0, 0, 0, 127, false } },
        { "keys from another importer outside 0..127 are clamped", []
          { return ranged ("a.wav", -5, 200, 300); },
          { 0, 127, 127, 0, 127, true } },
    };

    for (const auto& c : cases)
    {
        // Adds the case name to any failure below, as the checks themselves are the same for every
        // row.
        SCOPED_TRACE (c.name);
        const auto region = makeRegion (c.make(), 3);
        EXPECT_EQ (region.lowNote, c.expected.lowNote);
        EXPECT_EQ (region.highNote, c.expected.highNote);
        EXPECT_EQ (region.rootNote, c.expected.rootNote);
        EXPECT_EQ (region.lowVelocity, c.expected.lowVelocity);
        EXPECT_EQ (region.highVelocity, c.expected.highVelocity);
        EXPECT_EQ (region.cameFromMetadata, c.expected.cameFromMetadata);
        EXPECT_EQ (region.layerId, 3);
    }
}

TEST (SampleMapRegionBuilding, ValuesAndDefaultsComeFromTheSample)
{
    auto mono = sample ("Kick 1.wav");
    mono.numChannels = 1;
    mono.sampleRate = 48000;
    // Mode 5 is not accepted and has to come out as 1; the second sample below uses mode 2, which
    // is kept.
    mono.crossfadeHiCutCurveMode = 5;
    mono.sampleData = std::make_shared<SampleMapSampleData>();
    WaveformClipPoints clip;
    clip.sampleEnd = 999;
    mono.clipPoints = clip;

    const auto plain = makeRegion (mono, 1);
    EXPECT_EQ (plain.filePath, "/Samples/Kick 1.wav");
    EXPECT_EQ (plain.source.sourceFilePath, "/Samples/Kick 1.wav");
    EXPECT_EQ (plain.name, "Kick 1.wav");
    // One channel selects channel mode 4; the second sample, which keeps the channel count set by
    // the helper, gets mode 1.
    EXPECT_EQ (plain.channelModeId, 4);
    EXPECT_EQ (plain.sampleRate, 48000);
    EXPECT_EQ (plain.sourceNumChannels, 1);
    // Pointer equality shows that the region shares the sample's audio instead of copying it.
    EXPECT_EQ (plain.sampleData, mono.sampleData);
    ASSERT_TRUE (plain.sourceClipPoints.has_value());
    EXPECT_EQ (plain.sourceClipPoints->sampleEnd, 999);
    EXPECT_EQ (plain.crossfadeHiCutCurveMode, 1);
    // This and the following values are what a region gets when the sample leaves the field unset.
    EXPECT_EQ (plain.crossfadeHiCutStartHz, 20000);
    EXPECT_EQ (plain.crossfadeHiCutCurve, -70);
    EXPECT_EQ (plain.crossfadeCurveId, 2);
    EXPECT_EQ (plain.loopModeId, 1);
    EXPECT_EQ (plain.tune, 0);
    EXPECT_EQ (plain.volume, 0);
    EXPECT_EQ (plain.normalizeModeId, 1);
    EXPECT_EQ (plain.normalizeTargetTenthDbfs, -1);
    EXPECT_FALSE (plain.clipPointsOverride.has_value());
    EXPECT_FALSE (plain.pitchCorrectionEnabled);

    auto stereo = sample ("Pad.wav");
    stereo.tune = -60; // beyond the field's -48..48
    stereo.fineTune = 12;
    stereo.volume = -6;
    stereo.pan = 40;
    stereo.crossfadeCurve = 3;
    stereo.crossfadeHiCutStartHz = 800;
    stereo.crossfadeHiCutCurveMode = 2;
    stereo.crossfadeHiCutCurve = 15;
    stereo.loopModeId = 3;

    const auto valued = makeRegion (stereo, 1);
    EXPECT_EQ (valued.channelModeId, 1);
    EXPECT_FALSE (valued.sourceClipPoints.has_value());
    EXPECT_EQ (valued.tune, -48);
    EXPECT_EQ (valued.fineTune, 12);
    EXPECT_EQ (valued.volume, -6);
    EXPECT_EQ (valued.pan, 40);
    EXPECT_EQ (valued.crossfadeCurveId, 3);
    EXPECT_EQ (valued.crossfadeHiCutStartHz, 800);
    EXPECT_EQ (valued.crossfadeHiCutCurveMode, 2);
    EXPECT_EQ (valued.crossfadeHiCutCurve, 15);
    EXPECT_EQ (valued.loopModeId, 3);
}

TEST (SampleMapRegionBuilding, UnmappedFilesFillKeysFromZeroInNaturalNameOrder)
{
    SampleMapRegionList regions;
    // Natural order ignores case and compares digits as numbers, giving 1, 2, 10. A plain
    // character sort would put "Pad 10.wav" first and "pad 1.wav" last.
    const auto result = appendRegionsToLayer ({ sample ("Pad 10.wav"), sample ("pad 1.wav"), sample ("Pad 2.wav") }, 1, regions);

    EXPECT_EQ (result.added, 3);
    EXPECT_EQ (result.notPlaced, 0);
    EXPECT_EQ (namesOf (regions), juce::StringArray ({ "pad 1.wav", "Pad 2.wav", "Pad 10.wav" }));
    EXPECT_EQ (lowNotesOf (regions), (std::vector<int> { 0, 1, 2 }));

    for (const auto& region : regions)
    {
        EXPECT_EQ (region.highNote, region.lowNote);
        EXPECT_EQ (region.rootNote, region.lowNote);
        EXPECT_EQ (region.lowVelocity, 0);
        EXPECT_EQ (region.highVelocity, 127);
        EXPECT_FALSE (region.cameFromMetadata);
    }
}

TEST (SampleMapRegionBuilding, UnmappedFilesTakeFreeKeysAroundExistingRegionsOfTheSameLayerOnly)
{
    // Layer 1 occupies keys 0 and 2, so the three files get 1, 3 and 4. Layer 2 sits on 1 and 3,
    // which must not block them.
    SampleMapRegionList regions { regionOn (1, 0, 0), regionOn (1, 2, 2), regionOn (2, 1, 1), regionOn (2, 3, 3) };
    appendRegionsToLayer ({ sample ("c.wav"), sample ("a.wav"), sample ("b.wav") }, 1, regions);

    ASSERT_EQ (regions.size(), 7);
    // New regions go behind the existing ones in name order, whatever layer the existing ones
    // belong to.
    EXPECT_EQ (namesOf (regions).joinIntoString (","), "old.wav,old.wav,old.wav,old.wav,a.wav,b.wav,c.wav");
    EXPECT_EQ (regions[4].lowNote, 1);
    EXPECT_EQ (regions[5].lowNote, 3);
    EXPECT_EQ (regions[6].lowNote, 4);
}

TEST (SampleMapRegionBuilding, AnUnmappedFileNeverTakesAKeyOfAMappedFileOfTheSameImport)
{
    // Key 0 is taken by an existing region. The unmapped file is ordered before the
    // file mapped to key 1 (its provisional key is 0), and must still leave key 1 to it.
    SampleMapRegionList regions { regionOn (1, 0, 0) };
    appendRegionsToLayer ({ ranged ("mapped.wav", 1, 1), sample ("free.wav") }, 1, regions);

    ASSERT_EQ (regions.size(), 3);
    EXPECT_EQ (regions[1].name, "free.wav");
    // Key 0 is taken by the existing region and key 1 is reserved for the mapped file, so 2 is the
    // first key left.
    EXPECT_EQ (regions[1].lowNote, 2);
    EXPECT_EQ (regions[2].name, "mapped.wav");
    EXPECT_EQ (regions[2].lowNote, 1);

    // A ranged region over keys 3..6 placed later in the order keeps all its keys too.
    SampleMapRegionList layer { regionOn (1, 0, 2) };
    appendRegionsToLayer ({ ranged ("wide.wav", 3, 6), sample ("x1.wav"), sample ("x2.wav") }, 1, layer);
    EXPECT_EQ (namesOf (layer), juce::StringArray ({ "old.wav", "x1.wav", "x2.wav", "wide.wav" }));
    // Keys 0..2 are occupied and 3..6 reserved, which leaves 7 and 8. The wide region is still
    // last in the list, because the order was decided while the other two had provisional key 0.
    EXPECT_EQ (lowNotesOf (layer), (std::vector<int> { 0, 7, 8, 3 }));
}

TEST (SampleMapRegionBuilding, SamplesEqualInEverySortKeyKeepTheirInputOrder)
{
    // Two files of the same name from different folders, mapped alike.
    auto first = ranged ("kick.wav", 36, 36);
    first.file = juce::File ("/A/kick.wav");
    auto second = ranged ("kick.wav", 36, 36);
    second.file = juce::File ("/B/kick.wav");
    // A root-only sample on 36 yields the same single key as the ranged ones, so only the kind of
    // mapping separates it from them.
    auto third = rootOnly ("kick.wav", 36);
    third.file = juce::File ("/C/kick.wav");

    for (int run = 0; run < 2; ++run)
    {
        const bool reversed = run == 1;
        // The reversed run passes third, second, first. The two ranged files swap to B, A, but C
        // stays last although it was passed first.
        const juce::Array<SampleMapImportedSampleInfo> infos = reversed
                                                                   ? juce::Array<SampleMapImportedSampleInfo> { third, second, first }
                                                                   : juce::Array<SampleMapImportedSampleInfo> { first, second, third };
        const auto built = buildRegions (infos, 1);

        juce::StringArray paths;
        for (const auto& region : built.regions)
            paths.add (region.filePath);

        // Ranged samples come before root-only ones, then the stable sorts keep input order.
        EXPECT_EQ (paths, reversed ? juce::StringArray ({ "/B/kick.wav", "/A/kick.wav", "/C/kick.wav" })
                                   : juce::StringArray ({ "/A/kick.wav", "/B/kick.wav", "/C/kick.wav" }));
    }
}

TEST (SampleMapRegionBuilding, PlacementOrderIsByKeyThenVelocityThenRootThenName)
{
    auto loud = rootOnly ("b.wav", 60);
    // Only the low velocity is set, so this region covers 100..127 and sorts after the others that
    // start on key 60.
    loud.lowVelocity = 100;
    auto soft = rootOnly ("z.wav", 60);
    soft.lowVelocity = 0;
    const auto built = buildRegions ({ loud, ranged ("wide.wav", 60, 64, 62), soft, ranged ("low.wav", 10, 20),
                                       ranged ("B.wav", 60, 64, 62) },
                                     1);
    // Key 10 comes first. Among those on key 60, velocity 0 precedes 100, then root 60 precedes
    // 62, then B.wav precedes wide.wav by name. z.wav is root-only yet comes before the ranged
    // files, so these keys outrank the kind of mapping.
    EXPECT_EQ (namesOf (built.regions), juce::StringArray ({ "low.wav", "z.wav", "B.wav", "wide.wav", "b.wav" }));
}

TEST (SampleMapRegionBuilding, FilesBeyondTheLastFreeKeyAreCounted)
{
    struct Case
    {
        const char* name;
        SampleMapRegionList existing;
        juce::Array<SampleMapImportedSampleInfo> infos;
        int added;
        int notPlaced;
    };

    // In the first case keys 126 and 127 are free: r.wav takes 126, u1.wav gets 127 and u2.wav is
    // counted as not placed. Mapped files need no free key and may overlap existing regions, so a
    // full layer still accepts them.
    const Case cases[] = {
        { "two free keys, a mapped file on one of them and two unmapped files", oneKeyRegions (1, 0, 125), { rootOnly ("r.wav", 126), sample ("u1.wav"), sample ("u2.wav") }, 2, 1 },
        { "the import's own ranges cover every key", {}, { ranged ("all.wav", 0, 127), sample ("u.wav"), sample ("v.wav") }, 1, 2 },
        { "a full layer still takes mapped files", oneKeyRegions (1, 0, 127), { rootOnly ("r.wav", 5), sample ("u.wav") }, 1, 1 },
        { "regions of another layer leave the keys free", oneKeyRegions (2, 0, 127), { sample ("u.wav"), sample ("v.wav") }, 2, 0 },
        { "a file with only a high key needs a free key too", oneKeyRegions (1, 0, 127), { []
                                                                                           { auto info = sample ("h.wav"); info.keyHigh = 3; return info; }() },
          0,
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Works on a copy, because appending changes the list and the original size is needed for
        // the last check.
        auto regions = c.existing;
        const auto result = appendRegionsToLayer (c.infos, 1, regions);
        EXPECT_EQ (result.added, c.added);
        EXPECT_EQ (result.notPlaced, c.notPlaced);
        // A file that was not placed must leave no region behind in the list.
        EXPECT_EQ (regions.size(), c.existing.size() + c.added);
    }
}

TEST (SampleMapRegionBuilding, KeySlotsCountOnlyTheLayersRegionsWithinRange)
{
    SampleMapRegionList regions { regionOn (1, 0, 9), regionOn (1, 5, 14), regionOn (1, 40, 30), regionOn (1, -4, -1),
                                  regionOn (1, 120, 300), regionOn (2, 20, 29) };
    // The overlapping 0..9 and 5..14 cover 15 distinct keys, and 120..300 counts as 120..127,
    // which is 8. The inverted 40..30 and the negative range cover nothing, so 105 keys remain.
    EXPECT_EQ (countFreeKeySlots (regions, 1), 128 - 15 - 8);
    // Only 20..29 belongs to layer 2, so 10 of the 128 keys are used; layer 3 has no regions and
    // keeps them all.
    EXPECT_EQ (countFreeKeySlots (regions, 2), 118);
    EXPECT_EQ (countFreeKeySlots (regions, 3), 128);
}
// A sample file whose sampler metadata holds values no map can hold: the region made
// from it has each of them in its field's range (tune -48..48 semitones, fine tune
// -100..100 cents, volume -60..12 dB, pan -100..100, keys 0..127).
TEST (SampleMapRegionBuilding, MetadataValuesBeyondTheirRangesEnterTheMapInRange)
{
    // Passing true makes key lookups in the array ignore case.
    juce::StringPairArray metadata (true);
    metadata.set ("LowNote", "20");
    metadata.set ("HighNote", "400");
    metadata.set ("RootNote", "400");
    // This is the largest 32-bit int, so adding to it before limiting it would overflow.
    metadata.set ("Tune", "2147483647");
    metadata.set ("tuneFine", "99999");
    metadata.set ("Volume", "120");
    metadata.set ("Pan", "-400");
    metadata.set ("CrossfadeCurve", "9");
    metadata.set ("CrossfadeHiCutStartHz", "5");

    auto info = sample ("hostile.wav");
    // Fills the sample in place from the metadata, so it has to run before makeRegion reads the
    // sample.
    fillFromMetadata (info, metadata, 100, readFileMetadata);
    const auto region = makeRegion (info, 1);

    EXPECT_EQ (region.lowNote, 20);
    EXPECT_EQ (region.highNote, 127);
    EXPECT_EQ (region.rootNote, 127);
    EXPECT_EQ (region.tune, 48);
    EXPECT_EQ (region.fineTune, 100);
    EXPECT_EQ (region.volume, 12);
    EXPECT_EQ (region.pan, -100);
    // An unknown curve of 9 becomes 1, neither the nearest valid curve nor the 2 that a sample
    // without any curve receives.
    EXPECT_EQ (region.crossfadeCurveId, 1);
    // The start frequency is raised from 5 to the lower limit of 20, unlike an unset one, which
    // becomes 20000.
    EXPECT_EQ (region.crossfadeHiCutStartHz, 20);
}
} // namespace
