// One load's reads of region audio: regions on the same file with the same channel
// mode share one decoded copy; another mode, another file (even a byte-for-byte copy)
// or another object read again. A link to a file is the file it names.

#include "RegionAudioTestSupport.h"

#include "model/SampleMapFileOperations.h"
#include "model/SampleMapSharedAudioReads.h"

#include <gtest/gtest.h>

#include <set>

#include <unistd.h>

namespace
{
constexpr int64_t frames = 4410;

struct SharedAudioReads : ::testing::Test
{
    juce::File folder = sample_file_test::scratchFolder ("shared-reads");
    std::vector<std::vector<float>> signal = region_audio_test::quietSignal (2, frames, 31u);
    juce::File take = region_audio_test::writeSample (folder.getChildFile ("take.wav"), signal);

    static SampleMapRegion region (const juce::File& file, int channelModeId)
    {
        auto r = region_audio_test::regionForFile (file);
        r.channelModeId = channelModeId;
        return r;
    }
};
} // namespace

// 3,000 slices of one recording: one decode, one buffer, and every region gets what
// loading it alone gives (the file's samples, clip points and rate).
TEST_F (SharedAudioReads, RegionsOnOneFileShareOneDecodedCopy)
{
    SampleMapSharedAudioReads reads;
    std::vector<SampleMapRegion> regions (3000, region (take, 1));
    for (auto& r : regions)
        ASSERT_TRUE (reads.ensureRegionSampleDataLoaded (r));

    EXPECT_EQ (reads.decodeCount(), 1);
    std::set<const SampleMapSampleData*> buffers;
    for (const auto& r : regions)
        buffers.insert (r.sampleData.get());
    ASSERT_EQ (buffers.size(), 1u);

    // The shared copy is the file as written, and the regions hold nothing else: the
    // decoded audio of all 3,000 is one file's frames.
    const auto& data = *regions.front().sampleData;
    ASSERT_EQ (data.getNumChannels(), 2);
    ASSERT_EQ (data.getNumFrames(), frames);
    EXPECT_EQ (data.floatChannels(), signal);

    auto alone = region (take, 1);
    ASSERT_TRUE (sample_map_file_operations::ensureRegionSampleDataLoaded (alone));
    for (const auto& r : regions)
    {
        EXPECT_EQ (r.sourceClipPoints, alone.sourceClipPoints);
        EXPECT_EQ (r.sampleRate, alone.sampleRate);
    }
}

TEST_F (SharedAudioReads, WhatSharesAndWhatDoesNot)
{
    const auto copy = folder.getChildFile ("copy.wav");
    ASSERT_TRUE (take.copyFileTo (copy));
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_EQ (::symlink (take.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    SampleMapSharedAudioReads reads;
    auto mode1 = region (take, 1), alsoMode1 = region (take, 1), mode2 = region (take, 2), mode4 = region (take, 4);
    auto ofCopy = region (copy, 1), ofLink = region (link, 1);
    for (auto* r : { &mode1, &alsoMode1, &mode2, &mode4, &ofCopy, &ofLink })
        ASSERT_TRUE (reads.ensureRegionSampleDataLoaded (*r));

    EXPECT_EQ (mode1.sampleData, alsoMode1.sampleData);
    EXPECT_EQ (mode1.sampleData, ofLink.sampleData);
    EXPECT_NE (mode1.sampleData, mode2.sampleData);
    EXPECT_NE (mode1.sampleData, mode4.sampleData);
    EXPECT_NE (mode2.sampleData, mode4.sampleData);
    EXPECT_NE (mode1.sampleData, ofCopy.sampleData);
    EXPECT_EQ (reads.decodeCount(), 4);

    // Another load reads again.
    SampleMapSharedAudioReads later;
    auto again = region (take, 1);
    ASSERT_TRUE (later.ensureRegionSampleDataLoaded (again));
    EXPECT_NE (again.sampleData, mode1.sampleData);
    EXPECT_EQ (again.sampleData->floatChannels(), mode1.sampleData->floatChannels());
}

// A region that holds audio keeps it; a missing file fails once for all its regions,
// and leaves them unchanged.
TEST_F (SharedAudioReads, HeldAudioStaysAndMissingFilesFail)
{
    SampleMapSharedAudioReads reads;
    auto held = region (take, 1);
    auto own = std::make_shared<SampleMapSampleData>();
    own->channels.assign (1, std::vector<float> (10, 0.5f));
    held.sampleData = own;
    ASSERT_TRUE (reads.ensureRegionSampleDataLoaded (held));
    EXPECT_EQ (held.sampleData, own);
    EXPECT_EQ (reads.decodeCount(), 0);

    auto missing = region (folder.getChildFile ("gone.wav"), 1);
    const auto before = missing.sourceClipPoints;
    EXPECT_FALSE (reads.ensureRegionSampleDataLoaded (missing));
    EXPECT_EQ (missing.sampleData, nullptr);
    EXPECT_EQ (missing.sourceClipPoints, before);

    const auto unreadable = sample_file_test::writeBytes (folder.getChildFile ("noise.wav"), sample_file_test::Bytes().le32 (0x01020304));
    auto first = region (unreadable, 1), second = region (unreadable, 1);
    EXPECT_FALSE (reads.ensureRegionSampleDataLoaded (first));
    EXPECT_FALSE (reads.ensureRegionSampleDataLoaded (second));
    EXPECT_EQ (reads.decodeCount(), 1);
}

// Each path is looked at once a load: a region on a path already read takes the shared
// copy without another look (the file removed meanwhile changes nothing for this load);
// a folder at a path is no sample file, as when a region loads alone.
TEST_F (SharedAudioReads, EachPathIsLookedAtOnceAndAFolderIsNoSample)
{
    SampleMapSharedAudioReads reads;
    auto first = region (take, 1);
    ASSERT_TRUE (reads.ensureRegionSampleDataLoaded (first));
    ASSERT_TRUE (take.deleteFile());

    auto second = region (take, 1), otherMode = region (take, 2);
    ASSERT_TRUE (reads.ensureRegionSampleDataLoaded (second));
    EXPECT_EQ (second.sampleData, first.sampleData);
    // The same file in another mode is decoded again, and it is gone now.
    EXPECT_FALSE (reads.ensureRegionSampleDataLoaded (otherMode));
    EXPECT_EQ (reads.decodeCount(), 2);

    const auto subfolder = folder.getChildFile ("folder.wav");
    ASSERT_TRUE (subfolder.createDirectory());
    auto ofFolder = region (subfolder, 1);
    EXPECT_FALSE (reads.ensureRegionSampleDataLoaded (ofFolder));
    EXPECT_FALSE (sample_map_file_operations::ensureRegionSampleDataLoaded (ofFolder));
    EXPECT_EQ (reads.decodeCount(), 2);
}
