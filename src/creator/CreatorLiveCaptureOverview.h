#pragma once

#include <cstddef>
#include <vector>

// The overview of an online capture while it records: the smallest and largest sample
// of every bucket of frames, per channel, extended by the frames recorded since the
// last look instead of rebuilt from the whole recording. Bucket i covers frames
// [i × bucketFrames, (i + 1) × bucketFrames); the last one may be partly filled. When
// the buckets would pass maxBuckets, neighbouring pairs merge and the bucket doubles,
// so the overview stays small however long the capture runs.
// Message thread only (the recording it reads may still grow on the audio thread
// beyond the frames it is told about).
class CreatorLiveCaptureOverview
{
public:
    explicit CreatorLiveCaptureOverview (int firstBucketFrames = 256, int maxBuckets = 4096);

    void clear();

    // Takes in frames [getFramesSeen(), recordedFrames) of `channels`, each of which
    // holds at least recordedFrames samples. A different channel count, or fewer
    // frames than already seen, starts the overview again.
    void appendUpTo (const std::vector<std::vector<float>>& channels, int recordedFrames);

    int getNumChannels() const noexcept { return (int) mins.size(); }
    int getFramesSeen() const noexcept { return framesSeen; }
    int getBucketFrames() const noexcept { return bucketFrames; }
    int getNumBuckets() const noexcept { return mins.empty() ? 0 : (int) mins.front().size(); }
    const std::vector<float>& getMins (int channel) const { return mins[(std::size_t) channel]; }
    const std::vector<float>& getMaxs (int channel) const { return maxs[(std::size_t) channel]; }

    // The overview as short channels a waveform view draws the same outline from: the
    // minimum and then the maximum of each bucket, two samples a bucket.
    std::vector<std::vector<float>> toEnvelopeChannels() const;

private:
    void mergeNeighbouringBuckets();

    int firstBucket;
    int bucketLimit;
    int bucketFrames;
    int framesSeen = 0;
    std::vector<std::vector<float>> mins, maxs;
};
