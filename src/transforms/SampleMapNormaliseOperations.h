#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

// Normalising: a gain per region that brings its peak to a target level, stored in
// the region (`normalizeGainDb`) and applied by playback and export; the audio is
// never changed. Also the pieces the leveling job shares: the active range of a
// region and a view of the channels it plays. Plain C++ over copies of the regions:
// the job runs on a worker thread and touches nothing else.
namespace sample_map_normalize_operations
{
// The reporter of a job: the fraction done; returns false once the user cancelled.
using Progress = std::function<bool (double fraction)>;

inline constexpr float silenceThreshold = 1.0e-6f; // a linear peak at or below: silent
inline constexpr float peakFloorDb = -100.0f;
inline constexpr float minimumGainDb = -96.0f;
inline constexpr float maximumGainDb = 96.0f;

struct ApplyResult
{
    bool success = false;        // the job ran to the end; `regions` is to be applied
    bool cancelled = false;      // the user cancelled
    SampleMapRegionList regions; // the job's copy of the whole array, normalise fields written
    juce::String error;          // one user-facing sentence; empty when none
};

// The channels a region plays (its channel mode over its audio), read in place: one
// or two channels, all `frames` long; none without audio or with an unknown mode.
struct PlayedChannels
{
    const SampleMapSampleData* data = nullptr;
    int first = 0;  // the data's channel of played channel 0
    int second = 1; // the data's channel of played channel 1, or mixed with the first
    int64_t frames = 0;
    int count = 0;    // played channels: 0, 1 or 2
    bool mix = false; // one channel, the mean of first and second

    float sample (int channel, int64_t frame) const noexcept
    {
        if (mix)
            return (data->sampleAt (first, frame) + data->sampleAt (second, frame)) * 0.5f;
        return data->sampleAt (channel == 0 ? first : second, frame);
    }
};
PlayedChannels playedChannelsOf (const SampleMapSampleData* data, int channelModeId) noexcept;

// The region's active range, both ends inclusive: the edited clip points' sample start
// and end, else the imported ones', else 0 .. frames - 1 (frames of its first channel).
struct FrameRange
{
    int64_t start = 0;
    int64_t end = -1;
};
FrameRange activeRange (const SampleMapRegion& region) noexcept;

// The largest absolute sample of the played channels inside the active range; 0
// without audio.
float measurePeak (const SampleMapRegion& region) noexcept;

// The gain that brings `peak` to `targetTenthDbfs`: 0 for a silent peak, else
// target - level (the level at least -100 dB), within -96..96 dB.
float gainForPeak (float peak, int targetTenthDbfs) noexcept;

// The name a message gives a region: its name, else the file name of its path.
juce::String regionDisplayName (const SampleMapRegion& region);

// Runs `work (i)` for i = 0..count-1 on up to `maxThreads` threads (the caller's
// among them), each index once, taken in ascending order. After each finished index
// `finished (done)` is called on the calling thread with the number finished so far;
// false from it stops handing out indices. `work` returning false stops that too.
// Returns false when stopped by `finished`.
bool forEachIndexInParallel (int count, int maxThreads, const std::function<bool (int)>& work,
                             const std::function<bool (int done)>& finished);

// The threads the measuring passes use.
int measuringThreadCount() noexcept;

// The whole job: mode 1 switches normalising off (no audio read); modes 2 ("Individual")
// and 3 ("By Group") measure the selected regions (loading audio they lack) and set
// their gains. Any thread.
ApplyResult runNormalizeJob (SampleMapRegionList regions, const juce::Array<int>& selection, int mode,
                             int targetTenthDbfs, const Progress& progress);

// Writes the normalise fields of `result.regions` into `regions` (same count and the
// same file at each index); everything else stays. False, with nothing changed, when
// the map changed shape meanwhile.
bool writeBackNormalize (SampleMapRegionList& regions, const SampleMapRegionList& result);
} // namespace sample_map_normalize_operations
