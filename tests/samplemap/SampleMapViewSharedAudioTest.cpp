// Opening a project whose regions are slices of one recording: the page's worker
// decodes the recording once per channel mode and every region holds that one copy,
// so the sampler's map holds one recording's audio, not one per region.

#include "samplemap/SampleMapView.h"

#include "MessageLoopTestSupport.h"
#include "model/RegionAudioTestSupport.h"

#include <gtest/gtest.h>

#include <set>

TEST (SampleMapViewSharedAudio, SlicesOfOneRecordingShareOneDecodedCopy)
{
    constexpr int64_t frames = 22050;
    const auto folder = sample_file_test::scratchFolder ("slices");
    const auto recording = region_audio_test::writeSample (folder.getChildFile ("recording.wav"),
                                                           region_audio_test::quietSignal (2, frames, 7u));

    // 3,000 slices in stereo mode, 20 more of the same file in mode 2.
    constexpr int slices = 3000, otherMode = 20;
    SampleMapProjectState state;
    SampleMapLayerState layer;
    state.layers.add (layer);
    state.selectedLayerId = 1;
    state.selectedLayerIds.add (1);
    for (int i = 0; i < slices + otherMode; ++i)
    {
        SampleMapRegionProjectState region;
        region.filePath = recording.getFullPathName();
        region.name = "Slice " + juce::String (i);
        region.layerId = 1;
        region.lowNote = region.highNote = region.rootNote = i % 128;
        region.channelModeId = i < slices ? 1 : 2;
        region.sourceNumChannels = 2;
        region.hasSourceClipPoints = true;
        region.sourceClipPoints = { (i % 100) * 200, (i % 100) * 200 + 199, -1, -1, 0, 0, 0 };
        state.regions.add (region);
    }

    SampleMapView page;
    page.applyProjectState (state);
    ASSERT_EQ (page.getRegions().size(), slices + otherMode);
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return ! page.getPreview().isLoadingRegionAudio(); },
                                               60000));
    ASSERT_TRUE (message_loop_test::drainPostedMessages());

    std::set<const SampleMapSampleData*> stereo, mode2;
    for (int i = 0; i < page.getRegions().size(); ++i)
    {
        const auto& region = page.getRegions().getReference (i);
        ASSERT_NE (region.sampleData, nullptr) << i;
        (i < slices ? stereo : mode2).insert (region.sampleData.get());
        // Each slice keeps its own clip points.
        EXPECT_EQ (region.sourceClipPoints->sampleStart, (i % 100) * 200) << i;
    }
    ASSERT_EQ (stereo.size(), 1u);
    ASSERT_EQ (mode2.size(), 1u);
    EXPECT_NE (*stereo.begin(), *mode2.begin());
    EXPECT_EQ ((*stereo.begin())->getNumFrames(), frames);

    // The published map's audio: two decoded copies of the recording (one a mode), and
    // a little slack for vector capacity; one copy a region would be 1,510 times that.
    // The 24-bit recording is held at its own depth (3 bytes a sample); a mode's copy
    // may be floats.
    const auto map = page.getPreview().getPlayableMapPublisher().current();
    ASSERT_NE (map, nullptr);
    const int64_t ownDepthCopy = 2 * frames * 3, floatCopy = 2 * frames * (int64_t) sizeof (float);
    EXPECT_EQ ((*stereo.begin())->heldBytes(), ownDepthCopy);
    EXPECT_GE (map->sampleDataBytes(), 2 * ownDepthCopy);
    EXPECT_LE (map->sampleDataBytes(), 3 * floatCopy);
}
