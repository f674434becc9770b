/*
 * Folds newly recorded frames into per-channel minimum and maximum lists. appendUpTo starts again
 * when its input no longer continues the old one, extends the buckets, then calls
 * mergeNeighbouringBuckets until the limit holds. The channels share framesSeen and bucketFrames,
 * so their bucket counts must stay equal.
 */
#include "creator/CreatorLiveCaptureOverview.h"

#include <algorithm>

// At least one frame avoids a division by zero. At least two buckets lets the merge loop end,
// since a single bucket merges to one again.
CreatorLiveCaptureOverview::CreatorLiveCaptureOverview (int firstBucketFrames, int maxBuckets)
    : firstBucket (std::max (1, firstBucketFrames)),
      bucketLimit (std::max (2, maxBuckets)),
      bucketFrames (firstBucket)
{
}

void CreatorLiveCaptureOverview::clear()
{
    mins.clear();
    maxs.clear();
    framesSeen = 0;
    bucketFrames = firstBucket;
}

void CreatorLiveCaptureOverview::appendUpTo (const std::vector<std::vector<float>>& channels, int recordedFrames)
{
    if (channels.size() != mins.size() || recordedFrames < framesSeen)
    {
        clear();
        mins.resize (channels.size());
        maxs.resize (channels.size());
    }

    // The shortest channel sets the end, which keeps reads in range.
    for (const auto& channel : channels)
        recordedFrames = std::min (recordedFrames, (int) channel.size());
    if (channels.empty() || recordedFrames <= framesSeen)
        return;

    for (size_t c = 0; c < channels.size(); ++c)
    {
        const float* samples = channels[c].data();
        auto& low = mins[c];
        auto& high = maxs[c];
        int frame = framesSeen;
        while (frame < recordedFrames)
        {
            // With 256-frame buckets, 300 frames seen and 600 recorded, frames 300 to 511 widen
            // bucket 1 and 512 to 599 start bucket 2.
            const auto bucket = (size_t) (frame / bucketFrames);
            const int bucketEnd = std::min (recordedFrames, ((int) bucket + 1) * bucketFrames);
            const auto [lowest, highest] = std::minmax_element (samples + frame, samples + bucketEnd);
            if (bucket == low.size())
            {
                low.push_back (*lowest);
                high.push_back (*highest);
            }
            else
            {
                low[bucket] = std::min (low[bucket], *lowest);
                high[bucket] = std::max (high[bucket], *highest);
            }
            frame = bucketEnd;
        }
    }
    framesSeen = recordedFrames;

    // One large append may need several passes: 10000 buckets against 4096 become 5000, then 2500.
    while (getNumBuckets() > bucketLimit)
        mergeNeighbouringBuckets();
}

void CreatorLiveCaptureOverview::mergeNeighbouringBuckets()
{
    for (size_t c = 0; c < mins.size(); ++c)
    {
        auto& low = mins[c];
        auto& high = maxs[c];
        const size_t merged = (low.size() + 1) / 2;
        for (size_t i = 0; i < merged; ++i)
        {
            // An odd last bucket pairs with itself. Writing in place works because i never passes
            // a.
            const size_t a = 2 * i, b = std::min (2 * i + 1, low.size() - 1);
            low[i] = std::min (low[a], low[b]);
            high[i] = std::max (high[a], high[b]);
        }
        low.resize (merged);
        high.resize (merged);
    }
    bucketFrames *= 2;
}

std::vector<std::vector<float>> CreatorLiveCaptureOverview::toEnvelopeChannels() const
{
    std::vector<std::vector<float>> envelope (mins.size());
    for (size_t c = 0; c < mins.size(); ++c)
    {
        auto& out = envelope[c];
        out.reserve (mins[c].size() * 2);
        for (size_t i = 0; i < mins[c].size(); ++i)
        {
            out.push_back (mins[c][i]);
            out.push_back (maxs[c][i]);
        }
    }
    return envelope;
}
