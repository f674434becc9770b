/*
 * Detects the pitch of selected sample-map regions and turns it either into automap descriptors or
 * into per-region cent corrections. The automap path filters the selection, lets worker threads
 * each fill one estimate slot per region, then groups the estimates by note and spreads each group
 * over the velocity orders. The correction path runs on the calling thread over its own copy of
 * the map and records which indices it changed; a separate write-back step then copies just those
 * values into the live regions. Both paths poll the progress callback for cancellation, and call
 * it on the thread that started the job.
 */
#include "transforms/SampleMapPitchOperations.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFileOperations.h"
#include "transforms/PitchDetector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sample_map_automap_operations
{
namespace
{
// Keeps the selection's order and its repeats, so position i here is also the slot number of that
// region's estimate.
juce::Array<int> validIndices (const juce::Array<int>& selected, int count)
{
    juce::Array<int> valid;
    for (const int index : selected)
        if (juce::isPositiveAndBelow (index, count))
            valid.add (index);
    return valid;
}

// Runs work(i) for i in 0..count-1 on up to `threads` threads. The calling thread
// reports the finished fraction every few milliseconds; once the report returns false
// no further item is started. Returns false when it was cancelled.
bool runInParallel (int count, int threads, const std::function<void (int)>& work, const SampleMapPitchProgress& progress)
{
    std::atomic<int> next { 0 };
    std::atomic<int> finished { 0 };
    std::atomic<bool> stop { false };
    std::mutex lock;
    std::condition_variable changed;

    // Workers claim indices from the shared counter, so each index is handed out once and a slow
    // item doesn't hold up the others. The counter may run past `count`, as each worker overshoots
    // once before leaving.
    const auto worker = [&]
    {
        for (;;)
        {
            if (stop.load())
                break;
            const int i = next.fetch_add (1);
            if (i >= count)
                break;
            work (i);
            {
                // The waiting thread tests `finished` under this lock. Incrementing outside it
                // could slip between that test and the sleep, and the wake-up would be lost until
                // the timeout.
                const std::lock_guard<std::mutex> held (lock);
                finished.fetch_add (1);
            }
            changed.notify_all();
        }
    };

    // With one thread the caller works itself; otherwise it only reports and waits.
    const int workers = std::clamp (threads, 1, std::max (count, 1));
    const int helpers = workers > 1 ? workers : 0;
    std::vector<std::thread> pool;
    pool.reserve ((size_t) helpers);
    for (int t = 0; t < helpers; ++t)
        pool.emplace_back (worker);

    bool cancelled = false;
    if (helpers == 0)
    {
        // One thread: the caller does the work itself, reporting before each item.
        for (int i = 0; i < count; ++i)
        {
            if (progress && ! progress (std::min (1.0, (double) i / (double) count)))
            {
                cancelled = true;
                break;
            }
            work (i);
        }
        return ! cancelled;
    }

    std::unique_lock<std::mutex> held (lock);
    for (;;)
    {
        const int done = finished.load();
        if (done >= count)
            break;
        // The callback runs unlocked so that workers can go on counting finished items while it is
        // busy.
        held.unlock();
        const bool goOn = ! progress || progress (std::min (1.0, (double) done / (double) count));
        held.lock();
        if (! goOn)
        {
            cancelled = true;
            // Items already running are not interrupted; the joins below wait for them, because
            // the workers use this function's locals by reference.
            stop.store (true);
            break;
        }
        // Waits for progress beyond `done`, so an item finished during the callback is noticed at
        // once. The timeout keeps cancellation responsive while a long item runs.
        changed.wait_for (held, std::chrono::milliseconds (50), [&]
                          { return finished.load() != done; });
    }
    held.unlock();

    for (auto& thread : pool)
        thread.join();
    return ! cancelled;
}
} // namespace

juce::Array<SampleMapAutomapDescriptor> descriptorsFromPitchAnalyses (const juce::Array<RegionPitchAnalysis>& analyses)
{
    std::map<int, std::vector<RegionPitchAnalysis>> groups;
    for (const auto& analysis : analyses)
        groups[analysis.midiNote].push_back (analysis);

    juce::Array<SampleMapAutomapDescriptor> descriptors;
    for (auto& [note, group] : groups)
    {
        // Quietest first; the index breaks ties so that the result doesn't depend on the input
        // order.
        std::sort (group.begin(), group.end(),
                   [] (const RegionPitchAnalysis& a, const RegionPitchAnalysis& b)
                   { return a.rms != b.rms ? a.rms < b.rms : a.regionIndex < b.regionIndex; });

        const auto n = group.size();
        for (size_t i = 0; i < n; ++i)
        {
            SampleMapAutomapDescriptor descriptor;
            descriptor.regionIndex = group[i].regionIndex;
            descriptor.rootKey = note;
            descriptor.rootOverride = note;
            // A single region would divide by zero here, so it keeps the descriptor's default
            // order. Three regions get 0, 64 and 127: the middle one is 63.5, which rounds to even
            // in the default rounding mode.
            if (n > 1)
                descriptor.velocityOrder = (int) std::clamp (std::nearbyint (((double) i / (double) (n - 1)) * 127.0), 0.0, 127.0);
            descriptors.add (descriptor);
        }
    }
    return descriptors;
}

SampleMapPitchDetectBuildResult buildPitchDetectionDescriptors (const juce::Array<int>& selectedIndices,
                                                                const SampleMapRegionList& regions,
                                                                SampleMapPitchProgress progress, int threads)
{
    SampleMapPitchDetectBuildResult result;
    const auto valid = validIndices (selectedIndices, regions.size());
    if (valid.isEmpty())
    {
        result.error = "No valid regions are selected.";
        return result;
    }

    // Each worker analyses its own copy, so audio loaded for it goes nowhere else.
    std::vector<std::optional<PitchEstimate>> estimates ((size_t) valid.size());
    // Each call writes only its own preallocated slot, so no lock is needed. The workers read
    // `regions` at the same time, so it must not change until they are joined.
    const auto work = [&] (int i)
    {
        auto copy = regions[valid[i]];
        estimates[(size_t) i] = detectPitchForRegion (copy);
    };

    // The parallel run never reports 1.0 after its last item, so that is done here; a false answer
    // even at this point discards the finished estimates.
    if (! runInParallel (valid.size(), threads, work, progress) || (progress && ! progress (1.0)))
    {
        result.cancelled = true;
        return result;
    }

    juce::Array<RegionPitchAnalysis> analyses;
    for (int i = 0; i < valid.size(); ++i)
        if (const auto& estimate = estimates[(size_t) i])
            analyses.add ({ valid[i], estimate->midiNote, estimate->rms });

    if (analyses.isEmpty())
    {
        result.error = "Couldn't detect a stable pitch in the selected samples.";
        return result;
    }

    result.descriptors = descriptorsFromPitchAnalyses (analyses);
    return result;
}
} // namespace sample_map_automap_operations

namespace sample_map_process_operations
{
namespace pd = sample_map_automap_operations::pitch_detection;

// For example, 445 Hz against note 69 (440 Hz) is -19.56 cents, rounded to -20; with a fine tune
// of 10 the result is -30, and with 90 the -110 is limited to -100.
int pitchCorrectionCents (double frequencyHz, int fineTune)
{
    const int note = pd::nearestNote (frequencyHz);
    const double target = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    const double cents = std::nearbyint (1200.0 * std::log2 (target / frequencyHz));
    const double correction = std::clamp (cents - (double) fineTune, -100.0, 100.0);
    // Converting a NaN to int is undefined, so it becomes 0.
    return std::isfinite (correction) ? (int) correction : 0;
}

ApplyPitchCorrectionResult runPitchCorrectionScan (const juce::Array<int>& selectedIndices,
                                                   SampleMapRegionList regions,
                                                   const SampleMapPitchProgress& progress)
{
    constexpr int64_t offsetAfterStart = 100;
    constexpr int64_t shortestRange = 1024;

    ApplyPitchCorrectionResult result;
    result.regions = std::move (regions);

    juce::Array<int> valid;
    for (const int index : selectedIndices)
        if (juce::isPositiveAndBelow (index, result.regions.size()))
            valid.add (index);
    if (valid.isEmpty())
    {
        result.error = "No valid regions are selected.";
        return result;
    }

    for (int i = 0; i < valid.size(); ++i)
    {
        if (progress && ! progress (std::min (1.0, (double) i / (double) valid.size())))
        {
            result.cancelled = true;
            return result;
        }

        // A reference into the result's own list, so the values set below travel back with the
        // result.
        auto& region = result.regions.getReference (valid[i]);
        if (! sample_map_file_operations::ensureRegionSampleDataLoaded (region))
            continue;

        const auto range = pd::activeRange (region);
        if (range.end - range.start < shortestRange)
            continue;

        // Skips the first 100 frames, but starts earlier when needed to leave 1024 frames: a range
        // 0..1100 starts at 76, and one of exactly 1024 frames at its beginning.
        const int64_t windowStart = std::min (range.start + offsetAfterStart, range.end - shortestRange);
        const int windowLength = (int) std::min<int64_t> (pd::regionWindowLength (region.sampleRate), range.end - windowStart);
        const auto estimate = sample_map_automap_operations::detectPitchInWindow (
            sample_map_automap_operations::makeAnalysisWindow (region, windowStart, windowLength), (double) region.sampleRate);
        // The negated comparison also rejects a NaN frequency, which `<= 0.0` would let through.
        if (! estimate.has_value() || ! (estimate->frequencyHz > 0.0))
            continue;

        region.pitchCorrectionCents = pitchCorrectionCents (estimate->frequencyHz, region.fineTune);
        region.pitchCorrectionEnabled = true;
        result.corrected.add (valid[i]);
    }

    // Cancelling here or in the loop leaves `success` false, though `corrected` and the copy may
    // already hold some corrections.
    if (progress && ! progress (1.0))
    {
        result.cancelled = true;
        return result;
    }

    if (result.corrected.isEmpty())
        result.error = "Couldn't apply pitch correction. No sample pitch was detected in the analysis window near sample start.";
    else
        result.success = true;
    return result;
}

// Goes by `corrected` alone, without looking at `success` or `cancelled`; an empty list changes
// nothing and returns true.
bool writeBackPitchCorrections (SampleMapRegionList& regions, const ApplyPitchCorrectionResult& result,
                                juce::String& error)
{
    for (const int index : result.corrected)
    {
        // The bounds tests must come first, as they guard the element accesses after them.
        if (! juce::isPositiveAndBelow (index, regions.size()) || ! juce::isPositiveAndBelow (index, result.regions.size())
            || regions.getReference (index).filePath != result.regions.getReference (index).filePath
            || regions.getReference (index).layerId != result.regions.getReference (index).layerId)
        {
            error = "The sample map changed while the pitch was scanned, so no correction was applied.";
            return false;
        }
    }

    // A separate pass, so that a mismatch at a later index can't leave earlier regions already
    // changed.
    for (const int index : result.corrected)
    {
        auto& region = regions.getReference (index);
        region.pitchCorrectionCents = result.regions.getReference (index).pitchCorrectionCents;
        region.pitchCorrectionEnabled = result.regions.getReference (index).pitchCorrectionEnabled;
    }
    return true;
}
} // namespace sample_map_process_operations
