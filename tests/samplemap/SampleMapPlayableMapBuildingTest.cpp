// The sampler's picture of a small hand-made map: which regions sound and which are
// found for a key and velocity, and the records the sounding ones play. Every expected
// region and value is worked out by hand from the table of regions below.

#include "samplemap/SampleMapPlayableMapBuilding.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// Layers: 1 plain, 2 release (note-off trigger), 3 muted, 4 tilted +6 dB about key 60.
juce::Array<SampleMapLayerState> layers()
{
    juce::Array<SampleMapLayerState> result;
    for (int id = 1; id <= 4; ++id)
    {
        SampleMapLayerState layer;
        layer.id = id;
        layer.noteOffTrigger = id == 2;
        layer.mute = id == 3;
        layer.tiltDb = id == 4 ? 6 : 0;
        layer.anchorNote = 60;
        result.add (layer);
    }
    return result;
}

SampleMapSampleDataPtr audioOf (int frames)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> ((size_t) frames, 0.25f));
    return data;
}

SampleMapRegion region (int layerId, int lowNote, int highNote, int lowVelocity, int highVelocity, bool loaded)
{
    SampleMapRegion r;
    r.layerId = layerId;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.rootNote = 60;
    r.sampleRate = 48000;
    r.filePath = "/Samples/r.wav";
    if (loaded)
        r.sampleData = audioOf (100);
    return r;
}

// index: keys, velocities, layer, audio
//   0: 60..62,   0..63,  layer 1, loaded (fine tune 10 + enabled correction 5, edited clip)
//   1: 60..60,  64..127, layer 1, loaded (50 frames, no clip points: the whole audio)
//   2: 61..64,   0..127, layer 1, not loaded yet
//   3: 60..64,   0..127, layer 2 (release), loaded
//   4: 60..60,   0..127, layer 3 (muted), loaded
//   5: 62..62, 100..127, layer 4 (tilt), loaded, root 127, process gain 1 dB
//   6: 60..60,   0..127, layer 99 (no such layer), loaded
SampleMapRegionList regions()
{
    SampleMapRegionList result;
    result.add (region (1, 60, 62, 0, 63, true));
    result.getReference (0).fineTune = 10;
    result.getReference (0).pitchCorrectionCents = 5;
    result.getReference (0).pitchCorrectionEnabled = true;
    result.getReference (0).sourceClipPoints = WaveformClipPoints { 0, 99, -1, -1, 0, 0, 0 };
    result.getReference (0).clipPointsOverride = WaveformClipPoints { 10, 90, 20, 80, 5, 0, 0 };
    result.add (region (1, 60, 60, 64, 127, true));
    result.getReference (1).sampleData = audioOf (50);
    result.add (region (1, 61, 64, 0, 127, false));
    result.add (region (2, 60, 64, 0, 127, true));
    result.add (region (3, 60, 60, 0, 127, true));
    result.add (region (4, 62, 62, 100, 127, true));
    result.getReference (5).rootNote = 127;
    result.getReference (5).processGainDb = 1.0f;
    result.add (region (99, 60, 60, 0, 127, true));
    return result;
}

// The map's records, named by the region whose audio they share.
struct Heard final : SampleMapPlayableMap::RegionSink
{
    explicit Heard (const SampleMapRegionList& map)
    {
        for (int i = 0; i < map.size(); ++i)
            if (map.getReference (i).sampleData != nullptr)
                regionOf[map.getReference (i).sampleData.get()] = i;
    }

    void addRegion (const SampleMapPlaybackRegion& record) override
    {
        const auto found = regionOf.find (record.sampleData.get());
        indices.push_back (found != regionOf.end() ? found->second : -1);
    }

    std::map<const SampleMapSampleData*, int> regionOf;
    std::vector<int> indices;
};

std::vector<int> heard (const SampleMapPlayableMap& map, const SampleMapRegionList& from, int note, int velocity, bool release)
{
    Heard sink (from);
    map.regionsForNote (note, velocity, release, sink);
    return sink.indices;
}
} // namespace

TEST (SampleMapPlayableMapBuilding, PlaysAndFindsTheRegionsOfEachKeyAndVelocity)
{
    const auto map = regions();
    const auto built = sample_map_playable_map_building::build (map, layers(), {}, 0, {});
    ASSERT_EQ (built->size(), map.size());

    struct Case
    {
        int note, velocity;
        std::vector<int> noteOn, release;
        int foundForNoteAndVelocity, foundForNote;
    };
    const Case cases[] = {
        { 60, 30, { 0 }, { 3 }, 0, 0 },
        { 60, 100, { 1 }, { 3 }, 1, 0 },
        { 61, 30, { 0 }, { 3 }, 0, 0 },
        // Region 2 holds the cell but has no audio yet: found, not heard.
        { 61, 100, {}, { 3 }, 2, 0 },
        { 62, 110, { 5 }, { 3 }, 2, 0 },
        { 63, 10, {}, { 3 }, 2, 2 },
        { 65, 10, {}, {}, -1, -1 },
        { 128, 10, {}, {}, -1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << " velocity " << c.velocity);
        EXPECT_EQ (heard (*built, map, c.note, c.velocity, false), c.noteOn);
        EXPECT_EQ (heard (*built, map, c.note, c.velocity, true), c.release);
        EXPECT_EQ (built->findRegionForNoteAndVelocity (c.note, c.velocity), c.foundForNoteAndVelocity);
        EXPECT_EQ (built->findRegionForNote (c.note), c.foundForNote);
    }
}

TEST (SampleMapPlayableMapBuilding, OnlyRegionsWithAudioHaveARecordAndEachRecordIsTheRegionAsPlayed)
{
    const auto map = regions();
    const auto built = sample_map_playable_map_building::build (map, layers(), {}, 0, { -5, 20000, 300, 150, 40 });

    EXPECT_EQ (built->playback (2), nullptr);
    EXPECT_EQ (built->playback (-1), nullptr);
    EXPECT_EQ (built->playback (7), nullptr);
    for (const int i : { 0, 1, 3, 4, 5, 6 })
    {
        ASSERT_NE (built->playback (i), nullptr) << i;
        EXPECT_EQ (built->playback (i)->sampleData, map.getReference (i).sampleData) << i;
        // The envelope clamped: attack below 0 and sustain above 100 brought in.
        EXPECT_EQ (built->playback (i)->envelope.attackMs, 0) << i;
        EXPECT_EQ (built->playback (i)->envelope.holdMs, 10000) << i;
        EXPECT_EQ (built->playback (i)->envelope.sustainPercent, 100) << i;
        EXPECT_EQ (built->playback (i)->envelope.releaseMs, 40) << i;
    }
    // Five records of 100 floats and one of 50: 550 floats of 4 bytes.
    EXPECT_EQ (built->sampleDataBytes(), 2200);

    // Region 0: fine tune 10 + 5 of correction, its edited clip points.
    const auto& first = *built->playback (0);
    EXPECT_EQ (first.fineTune, 15);
    EXPECT_EQ (first.clipPoints, (WaveformClipPoints { 10, 90, 20, 80, 5, 0, 0 }));
    EXPECT_FALSE (first.releaseTrigger);
    EXPECT_FLOAT_EQ (first.processGainDb, 0.0f);

    // Region 1 without clip points plays its 50 frames without a loop.
    EXPECT_EQ (built->playback (1)->clipPoints, (WaveformClipPoints { 0, 49, -1, -1, 0, 0, 0 }));

    // Region 3 is on the release layer.
    EXPECT_TRUE (built->playback (3)->releaseTrigger);

    // Region 5, rooted at 127 on a layer tilted +6 dB about 60: 1 + 6 dB.
    EXPECT_FLOAT_EQ (built->playback (5)->processGainDb, 7.0f);
}

TEST (SampleMapPlayableMapBuilding, ARegionWhoseAudioArrivesSoundsInTheNextPicture)
{
    auto map = regions();
    const auto before = sample_map_playable_map_building::build (map, layers(), {}, 0, {});
    EXPECT_TRUE (heard (*before, map, 64, 100, false).empty());

    map.getReference (2).sampleData = audioOf (30);
    const auto after = sample_map_playable_map_building::build (map, layers(), {}, 0, {});
    EXPECT_EQ (heard (*after, map, 64, 100, false), (std::vector<int> { 2 }));
    EXPECT_EQ (heard (*after, map, 61, 100, false), (std::vector<int> { 2 }));
    ASSERT_NE (after->playback (2), nullptr);
    EXPECT_EQ (after->playback (2)->clipPoints, (WaveformClipPoints { 0, 29, -1, -1, 0, 0, 0 }));
}

TEST (SampleMapPlayableMapBuilding, TheActiveStackPlaysOnlyItsRegions)
{
    const auto map = regions();
    // Regions 0 and 1 in stack 0, the others in stack 1 (index 6 has no entry: no stack).
    const juce::Array<int> stacks { 0, 0, 1, 1, 1, 1 };
    const auto first = sample_map_playable_map_building::build (map, layers(), stacks, 1, {});
    EXPECT_EQ (heard (*first, map, 60, 30, false), (std::vector<int> { 0 }));
    EXPECT_TRUE (heard (*first, map, 60, 30, true).empty());

    const auto second = sample_map_playable_map_building::build (map, layers(), stacks, 2, {});
    EXPECT_TRUE (heard (*second, map, 60, 30, false).empty());
    EXPECT_EQ (heard (*second, map, 60, 30, true), (std::vector<int> { 3 }));
    EXPECT_EQ (heard (*second, map, 62, 110, false), (std::vector<int> { 5 }));
    EXPECT_EQ (second->findRegionForNote (61), 2);
}
