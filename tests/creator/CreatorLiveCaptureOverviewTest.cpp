// The live outline of an online capture: what it holds after the recording arrived in
// pieces is what min and max over each bucket of the whole recording give, worked out
// here from the raw samples.

#include "creator/CreatorLiveCaptureOverview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Two channels of a recording with its extremes scattered about: a sine and a
// descending saw, each with a spike on its own frame.
std::vector<std::vector<float>> recording (int frames)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) frames));
    for (int i = 0; i < frames; ++i)
    {
        channels[0][(size_t) i] = 0.5f * std::sin ((float) i * 0.37f);
        channels[1][(size_t) i] = 0.25f - (float) (i % 11) * 0.05f;
    }
    channels[0][(size_t) frames / 3] = 0.9f;
    channels[1][(size_t) frames / 2] = -0.95f;
    return channels;
}

// By hand: min and max over frames [b × bucket, (b + 1) × bucket) of the first `frames`.
void expectOutline (const CreatorLiveCaptureOverview& overview, const std::vector<std::vector<float>>& channels,
                    int frames, int bucket, const std::string& what)
{
    ASSERT_EQ (overview.getBucketFrames(), bucket) << what;
    ASSERT_EQ (overview.getNumChannels(), (int) channels.size()) << what;
    const int buckets = (frames + bucket - 1) / bucket;
    ASSERT_EQ (overview.getNumBuckets(), buckets) << what;
    for (size_t c = 0; c < channels.size(); ++c)
        for (int b = 0; b < buckets; ++b)
        {
            float low = channels[c][(size_t) (b * bucket)], high = low;
            for (int i = b * bucket; i < std::min (frames, (b + 1) * bucket); ++i)
            {
                low = std::min (low, channels[c][(size_t) i]);
                high = std::max (high, channels[c][(size_t) i]);
            }
            EXPECT_EQ (overview.getMins ((int) c)[(size_t) b], low) << what << " channel " << c << " bucket " << b;
            EXPECT_EQ (overview.getMaxs ((int) c)[(size_t) b], high) << what << " channel " << c << " bucket " << b;
        }
}

TEST (CreatorLiveCaptureOverview, PiecesGiveTheOutlineOfTheWholeRecording)
{
    // Buckets of 4 frames, at most 8 of them: 50 frames need 13, so the bucket doubles
    // to 8 frames (7 buckets, the last one holding 2 frames).
    const auto channels = recording (50);
    struct Case
    {
        const char* what;
        std::vector<int> pieceEnds;
        int bucket;
    };
    const Case cases[] = {
        { "all at once", { 50 }, 8 },
        { "one frame at a time", {}, 8 },
        { "pieces that end inside buckets", { 3, 5, 6, 17, 31, 32, 49, 50 }, 8 },
        { "ticks with nothing new", { 10, 10, 10, 30, 30, 50, 50 }, 8 },
        { "under the bucket limit", { 7, 20 }, 4 },
    };
    for (const auto& c : cases)
    {
        CreatorLiveCaptureOverview overview (4, 8);
        auto ends = c.pieceEnds;
        if (ends.empty())
            for (int i = 1; i <= 50; ++i)
                ends.push_back (i);
        for (const int end : ends)
            overview.appendUpTo (channels, end);
        expectOutline (overview, channels, ends.back(), c.bucket, c.what);
        EXPECT_EQ (overview.getFramesSeen(), ends.back()) << c.what;
    }
}

TEST (CreatorLiveCaptureOverview, ALongRecordingStaysWithinTheBucketLimit)
{
    // 48 kHz for 30 s in buckets of 256 frames at most 4096 of them: 5625 buckets would
    // be needed, so they are 512 frames wide (2813 buckets).
    const int frames = 48000 * 30;
    const auto channels = recording (frames);
    CreatorLiveCaptureOverview overview;
    for (int end = 1600; end < frames + 1600; end += 1600)
        overview.appendUpTo (channels, std::min (end, frames));
    expectOutline (overview, channels, frames, 512, "30 s in 33 ms ticks");

    const auto envelope = overview.toEnvelopeChannels();
    ASSERT_EQ (envelope.size(), 2u);
    ASSERT_EQ (envelope[0].size(), 2u * 2813u);
    EXPECT_EQ (envelope[0][0], overview.getMins (0)[0]);
    EXPECT_EQ (envelope[0][1], overview.getMaxs (0)[0]);
    EXPECT_EQ (envelope[1][2 * 2812 + 1], overview.getMaxs (1)[2812]);
}

TEST (CreatorLiveCaptureOverview, ANewRecordingStartsAgain)
{
    CreatorLiveCaptureOverview overview (4, 8);
    overview.appendUpTo (recording (40), 40);

    // Fewer frames than seen, then another channel count: each starts afresh.
    const auto shorter = recording (12);
    overview.appendUpTo (shorter, 12);
    expectOutline (overview, shorter, 12, 4, "a shorter recording");

    const std::vector<std::vector<float>> mono { shorter[0] };
    overview.appendUpTo (mono, 12);
    expectOutline (overview, mono, 12, 4, "a mono recording");

    // Frames past the end of the channels are not read.
    overview.clear();
    overview.appendUpTo (mono, 1000);
    EXPECT_EQ (overview.getFramesSeen(), 12);
    EXPECT_EQ (overview.getNumBuckets(), 3);

    overview.clear();
    EXPECT_EQ (overview.getNumBuckets(), 0);
    EXPECT_EQ (overview.getBucketFrames(), 4);
}
} // namespace
