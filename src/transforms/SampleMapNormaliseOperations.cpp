/*
 * Finds the peak of each selected region over the channels and frames it plays and turns it into a
 * gain towards a target level. The job works on its own copy: a parallel pass loads and measures,
 * then one loop on the calling thread writes the gains, since group mode needs the loudest peak of
 * them all. A separate step copies the finished fields back into the live map if its shape still
 * matches. The parallel runner and the channel and range helpers also serve other measuring jobs.
 */
#include "transforms/SampleMapNormaliseOperations.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFileOperations.h"
#include "model/WaveformChannelProcessing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sample_map_normalize_operations
{
PlayedChannels playedChannelsOf (const SampleMapSampleData* data, int channelModeId) noexcept
{
    PlayedChannels played;
    if (data == nullptr || ! data->holdsFrames())
        return played;

    const bool twoOrMore = data->getNumChannels() >= 2;
    // Audio with a single channel is always played as that channel, whatever mode the region asks
    // for, so left, right or stereo can't point at a channel that isn't there.
    const auto mode = twoOrMore ? channelModeId : (int) WaveformChannelMode::monoMix;
    // The shorter of the two channels sets the length, for left and right alone as well, so no
    // later read runs past either one.
    const auto frames = twoOrMore ? std::min (data->getNumFrames (0), data->getNumFrames (1)) : data->getNumFrames (0);
    if (frames == 0)
        return played;

    played.data = data;
    played.frames = frames;
    switch (mode)
    {
        case (int) WaveformChannelMode::stereo:
            played.count = 2;
            break;
        case (int) WaveformChannelMode::left:
        case (int) WaveformChannelMode::right:
            played.first = mode == (int) WaveformChannelMode::left ? 0 : 1;
            played.count = 1;
            break;
        case (int) WaveformChannelMode::monoMix:
            played.count = 1;
            played.mix = twoOrMore;
            break;
        // An unknown mode leaves `count` at 0 though `data` is already set, so callers test
        // `count` and not the pointer.
        default:
            played.frames = 0;
            break;
    }
    return played;
}

// Clip points are handed on unchecked and may lie outside the audio; the measuring functions limit
// them. Without points or audio the result is the empty range 0..-1.
FrameRange activeRange (const SampleMapRegion& region) noexcept
{
    const auto& points = region.clipPointsOverride.has_value() ? region.clipPointsOverride : region.sourceClipPoints;
    if (points.has_value())
        return { (int64_t) points->sampleStart, (int64_t) points->sampleEnd };
    const auto frames = region.sampleData != nullptr ? region.sampleData->getNumFrames() : 0;
    return { 0, frames - 1 };
}

float measurePeak (const SampleMapRegion& region) noexcept
{
    if (region.sampleData == nullptr || region.sampleData->getNumFrames() < 1)
        return 0.0f;

    const auto played = playedChannelsOf (region.sampleData.get(), region.channelModeId);
    if (played.count == 0)
        return 0.0f;

    const auto range = activeRange (region);
    const int64_t last = played.frames - 1;
    // The range is forced onto the audio, so at least one frame is read: with 1000 frames, a range
    // of 1200..1500 measures frame 999 alone. `last` can't be negative, since a nonzero `count`
    // comes only with frames.
    const int64_t first = std::clamp<int64_t> (range.start, 0, last);
    const int64_t final = std::clamp<int64_t> (range.end, first, last);

    // Read in blocks of floats, whatever the depth the data holds.
    constexpr int blockFrames = 4096;
    float a[blockFrames], b[blockFrames];
    float peak = 0.0f;
    for (int c = 0; c < played.count; ++c)
        for (int64_t start = first; start <= final; start += blockFrames)
        {
            // The last block is shorter: 10000 frames are read as 4096, 4096 and 1808.
            const int n = (int) std::min<int64_t> (blockFrames, final - start + 1);
            played.data->readFloats (c == 0 ? played.first : played.second, start, n, a);
            if (played.mix)
            {
                played.data->readFloats (played.second, start, n, b);
                // The channels are averaged before the absolute value is taken, as in playback of
                // the mix, so opposite samples of 0.8 and -0.8 count as 0.
                for (int i = 0; i < n; ++i)
                    peak = std::max (peak, std::abs ((a[i] + b[i]) * 0.5f));
                continue;
            }
            for (int i = 0; i < n; ++i)
                peak = std::max (peak, std::abs (a[i]));
        }
    return peak;
}

float gainForPeak (float peak, int targetTenthDbfs) noexcept
{
    // Written as a negated comparison so that a NaN peak also ends up with no gain.
    if (! (peak > silenceThreshold))
        return 0.0f;
    const float targetDb = (float) targetTenthDbfs / 10.0f;
    // A peak of 0.5 is about -6.02 dB, so a target of -10 tenths (-1 dB) gives a gain of about
    // +5.02 dB.
    const float levelDb = std::max (20.0f * std::log10 (peak), peakFloorDb);
    return std::clamp (targetDb - levelDb, minimumGainDb, maximumGainDb);
}

juce::String regionDisplayName (const SampleMapRegion& region)
{
    return region.name.isNotEmpty() ? region.name : juce::File (region.filePath).getFileName();
}

int measuringThreadCount() noexcept
{
    // hardware_concurrency may return 0 when the count is unknown; the lower bound turns that into
    // one thread.
    return (int) std::clamp (std::thread::hardware_concurrency(), 1u, 8u);
}

// The calling thread runs no work itself: it waits, reports progress and joins. `work` runs on the
// pool threads at the same time for different indices and must not throw, as nothing there catches
// it. A stop lets the indices already taken finish.
bool forEachIndexInParallel (int count, int maxThreads, const std::function<bool (int)>& work,
                             const std::function<bool (int done)>& finished)
{
    if (count <= 0)
        return true;

    std::atomic<int> next { 0 };
    std::atomic<bool> stop { false };
    std::mutex mutex;
    std::condition_variable wake;
    int done = 0, exited = 0;
    const int threads = std::clamp (std::min (maxThreads, count), 1, 64);

    const auto run = [&]
    {
        while (! stop.load())
        {
            // A taken index is always worked on, as the stop flag is read only before taking one.
            // So when index 5 fails, 0 to 4 have been taken too and will finish, which lets
            // callers name the first failure in list order.
            const int index = next.fetch_add (1);
            if (index >= count)
                break;
            const bool ok = work (index);
            if (! ok)
                stop.store (true);
            {
                // `done` and `exited` change only under the mutex that the waiting thread holds
                // while it tests them; otherwise a wake-up could slip between its test and its
                // sleep.
                const std::lock_guard<std::mutex> lock (mutex);
                ++done;
            }
            wake.notify_one();
        }
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++exited;
        }
        wake.notify_one();
    };

    std::vector<std::thread> pool;
    pool.reserve ((size_t) threads);
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (run);

    bool cancelled = false;
    int reported = 0;
    for (;;)
    {
        std::unique_lock<std::mutex> lock (mutex);
        wake.wait (lock, [&]
                   { return done > reported || exited == threads; });
        // Both values are read under one lock: once all threads have exited, `done` is final, so
        // the loop below reports the last indices before leaving. The lock is released first so
        // that a slow `finished` doesn't hold up the workers.
        const int nowDone = done;
        const bool allExited = exited == threads;
        lock.unlock();

        while (reported < nowDone)
        {
            // Counting goes on after a cancel, without further calls; otherwise `done > reported`
            // would stay true and the wait would never sleep.
            ++reported;
            if (! cancelled && finished && ! finished (reported))
            {
                cancelled = true;
                stop.store (true);
            }
        }
        if (allExited)
            break;
    }

    for (auto& thread : pool)
        thread.join();
    // A stop caused by `work` also returns true, so callers have to check their own failure marks.
    return ! cancelled;
}

ApplyResult runNormalizeJob (SampleMapRegionList regions, const juce::Array<int>& selection, int mode,
                             int targetTenthDbfs, const Progress& progress)
{
    ApplyResult result;
    result.regions = std::move (regions);
    auto& copy = result.regions;

    juce::Array<int> valid;
    for (const auto index : selection)
        if (juce::isPositiveAndBelow (index, copy.size()))
            valid.add (index);
    if (valid.isEmpty())
    {
        result.error = "No valid regions are selected.";
        return result;
    }

    const auto report = [&progress] (double fraction)
    { return ! progress || progress (std::clamp (fraction, 0.0, 1.0)); };
    if (! report (0.0))
    {
        result.cancelled = true;
        return result;
    }

    const int n = valid.size();
    // Any mode other than 2 or 3 is stored as 1 with a gain of 0, without loading or measuring
    // audio.
    if (mode != 2 && mode != 3)
    {
        for (int k = 0; k < n; ++k)
        {
            auto& region = copy.getReference (valid[k]);
            region.normalizeModeId = 1;
            region.normalizeTargetTenthDbfs = targetTenthDbfs;
            region.normalizeGainDb = 0.0f;
            if (! report (std::min (1.0, (double) (k + 1) / n)))
            {
                result.cancelled = true;
                return result;
            }
        }
        result.success = true;
        return result;
    }

    // Measuring pass, side by side; the first region in selection order that can't be
    // loaded is the one reported.
    std::vector<float> peaks ((size_t) n, 0.0f);
    std::vector<char> failed ((size_t) n, 0);
    // The copy shares its runs with the caller's regions: each run the threads write
    // is made the copy's own here, on this thread, so that they only write regions.
    for (int k = 0; k < n; ++k)
        (void) copy.getReference (valid[k]);
    // Workers take no lock here: each writes only its own region and its own elements of `peaks`
    // and `failed`, so `valid` must not name a region twice.
    const auto measure = [&] (int k)
    {
        auto& region = copy.getReference (valid[k]);
        if (! sample_map_file_operations::ensureRegionSampleDataLoaded (region))
        {
            failed[(size_t) k] = 1;
            return false;
        }
        peaks[(size_t) k] = measurePeak (region);
        return true;
    };
    // Measuring fills the first half of the progress and writing the gains the second: with four
    // regions, two measured report 0.25 and two written 0.75.
    const bool completed = forEachIndexInParallel (n, measuringThreadCount(), measure,
                                                   [&] (int done)
                                                   { return report ((double) done / n * 0.5); });

    // A load failure wins over a cancel, and both return before the peaks are used, as regions
    // that were never reached still hold 0.
    for (int k = 0; k < n; ++k)
        if (failed[(size_t) k] != 0)
        {
            result.error = "Couldn't load sample data for " + regionDisplayName (copy.getReference (valid[k])) + ".";
            return result;
        }
    if (! completed)
    {
        result.cancelled = true;
        return result;
    }

    const float loudest = *std::max_element (peaks.begin(), peaks.end());
    const float groupGain = gainForPeak (loudest, targetTenthDbfs);
    for (int l = 0; l < n; ++l)
    {
        auto& region = copy.getReference (valid[l]);
        region.normalizeModeId = mode;
        region.normalizeTargetTenthDbfs = targetTenthDbfs;
        // Peaks of 0.5 and 0.25 with a target of 0 dB get about +6 and +12 dB individually, but +6
        // dB each as a group, which keeps their balance. A silent region gets 0 on its own, yet
        // the shared gain in a group.
        region.normalizeGainDb = mode == 3 ? groupGain : gainForPeak (peaks[(size_t) l], targetTenthDbfs);
        if (! report (0.5 + (double) (l + 1) / n * 0.5))
        {
            result.cancelled = true;
            return result;
        }
    }
    result.success = true;
    return result;
}

bool writeBackNormalize (SampleMapRegionList& regions, const SampleMapRegionList& result)
{
    if (regions.size() != result.size())
        return false;
    // All paths are compared before the first write, so a mismatch at the last region still leaves
    // the map as it was. Audio the job loaded stays in `result`, as only the three normalise
    // fields are copied.
    for (int i = 0; i < regions.size(); ++i)
        if (regions.getReference (i).filePath != result.getReference (i).filePath)
            return false;
    for (int i = 0; i < regions.size(); ++i)
    {
        auto& region = regions.getReference (i);
        const auto& from = result.getReference (i);
        region.normalizeModeId = from.normalizeModeId;
        region.normalizeTargetTenthDbfs = from.normalizeTargetTenthDbfs;
        region.normalizeGainDb = from.normalizeGainDb;
    }
    return true;
}
} // namespace sample_map_normalize_operations
