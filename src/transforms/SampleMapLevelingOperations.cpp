/*
 * Brings the listed regions towards the RMS level of the quietest one, working on the job's own
 * copy of the map. The regions are measured first, on several threads, each over the frames left
 * once the scan percentages are clamped and turned into a window of its active range. The gains
 * follow on the calling thread, once every level is known, because the quietest region decides
 * them all. A cancel in that last loop leaves some gains written, so the copy is meant to be used
 * only when `success` is set.
 */
#include "transforms/SampleMapLevelingOperations.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFileOperations.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sample_map_process_operations
{
namespace normalize = sample_map_normalize_operations;

// Non-finite input falls back to the full range first, since std::clamp lets a NaN through. The
// end is limited against the clamped start, so at least one percent remains: 40 and 10 give
// 40..41, 99.5 and 20 give 99..100.
ScanPercent clampScanPercent (double start, double end) noexcept
{
    if (! std::isfinite (start))
        start = 0.0;
    if (! std::isfinite (end))
        end = 100.0;
    const double s = std::clamp (start, 0.0, 99.0);
    return { s, std::clamp (end, s + 1.0, 100.0) };
}

ScanWindow scanWindow (int64_t rangeStart, int64_t rangeEnd, double startPercent, double endPercent) noexcept
{
    // A region without audio or clip points arrives as 0..-1 and becomes the single frame 0 here;
    // measureRms then cuts that off against the frames really there.
    const int64_t start = std::max<int64_t> (rangeStart, 0);
    const int64_t end = std::max (rangeEnd, start);
    const int64_t length = end - start + 1;
    ScanWindow window;
    // The start scales over length - 1 because it names a frame, the end over the full length
    // because it is exclusive. Frames 0..999 scanned from 25 to 75 percent start at 249 (249.75
    // rounded down) and stop before 750.
    window.start = std::min (start + (int64_t) std::floor ((double) (length - 1) * startPercent / 100.0), end);
    window.end = std::min (end + 1, start + (int64_t) std::ceil ((double) length * endPercent / 100.0));
    if (window.end <= window.start)
        window.end = window.start + 1;
    return window;
}

double measureRms (const SampleMapRegion& region, const ScanPercent& scan, int64_t& samplesTaken) noexcept
{
    samplesTaken = 0;
    const auto clamped = clampScanPercent (scan.start, scan.end);
    const auto range = normalize::activeRange (region);
    const auto window = scanWindow (range.start, range.end, clamped.start, clamped.end);

    const auto played = normalize::playedChannelsOf (region.sampleData.get(), region.channelModeId);
    const int64_t first = std::max<int64_t> (window.start, 0);
    // Clip points can reach past the audio, so the window is cut to the played frames. When
    // nothing is left, `samplesTaken` stays 0 and the job reports the region as silent.
    const int64_t last = std::min (window.end, played.frames); // exclusive
    if (played.count == 0 || last <= first)
        return 0.0;

    double sum = 0.0;
    for (int c = 0; c < played.count; ++c)
        for (int64_t i = first; i < last; ++i)
        {
            const double s = played.sample (c, i);
            sum += s * s;
        }
    // Both channels of a stereo region go into one mean: a constant 1.0 on one side and zeros on
    // the other give about 0.707.
    samplesTaken = (last - first) * played.count;
    return std::sqrt (sum / (double) samplesTaken);
}

ApplyLevelingResult runLevelingJob (SampleMapRegionList regions, const juce::Array<int>& indices,
                                    double scanStartPercent, double scanEndPercent,
                                    const normalize::Progress& progress)
{
    ApplyLevelingResult result;
    result.regions = std::move (regions);
    auto& copy = result.regions;

    const auto report = [&progress] (double fraction)
    { return ! progress || progress (std::clamp (fraction, 0.0, 1.0)); };
    if (! report (0.0))
    {
        result.cancelled = true;
        return result;
    }

    juce::Array<int> valid;
    for (const auto index : indices)
        if (juce::isPositiveAndBelow (index, copy.size()))
            valid.add (index);
    const int n = valid.size();
    // An empty list succeeds with nothing changed; beyond this point std::min_element has a level
    // to find.
    if (n == 0)
    {
        result.success = true;
        return result;
    }

    const ScanPercent scan { scanStartPercent, scanEndPercent };
    enum Outcome : char
    {
        measured,
        unloadable,
        silent
    };
    std::vector<float> levels ((size_t) n, 0.0f);
    std::vector<char> outcomes ((size_t) n, measured);
    // The copy shares its runs with the caller's regions: each run the threads write
    // is made the copy's own here, on this thread, so that they only write regions.
    for (int j = 0; j < n; ++j)
        (void) copy.getReference (valid[j]);
    // Runs on the workers without a lock: each call writes only its own region and its own
    // elements of `levels` and `outcomes`, which requires that `valid` names no region twice.
    const auto measure = [&] (int j)
    {
        auto& region = copy.getReference (valid[j]);
        if (! sample_map_file_operations::ensureRegionSampleDataLoaded (region))
        {
            outcomes[(size_t) j] = unloadable;
            return false;
        }
        int64_t taken = 0;
        const double rms = measureRms (region, scan, taken);
        if (taken == 0 || rms <= silenceThreshold)
        {
            outcomes[(size_t) j] = silent;
            return false;
        }
        levels[(size_t) j] = std::max (20.0f * std::log10 ((float) rms), levelFloorDb);
        return true;
    };
    const bool completed = normalize::forEachIndexInParallel (n, normalize::measuringThreadCount(), measure,
                                                              [&] (int done)
                                                              { return report ((double) done / n * 0.5); });

    // Failures come before the cancel check and before any use of `levels`, as regions skipped
    // after a failure still hold 0 dB and `measured`. Walking in list order names the first
    // failing region, whichever thread finished first.
    for (int j = 0; j < n; ++j)
    {
        const auto name = normalize::regionDisplayName (copy.getReference (valid[j]));
        if (outcomes[(size_t) j] == unloadable)
        {
            result.error = "Couldn't load sample data for " + name + ".";
            return result;
        }
        if (outcomes[(size_t) j] == silent)
        {
            result.error = "Selected scan range is silent for " + name + ".";
            return result;
        }
    }
    if (! completed)
    {
        result.cancelled = true;
        return result;
    }

    const float quietest = *std::min_element (levels.begin(), levels.end());
    for (int m = 0; m < n; ++m)
    {
        auto& region = copy.getReference (valid[m]);
        // With levels of -20 and -12 dB the quietest is -20, so the first region's gain moves by 0
        // and the second's by -8 dB, before the clamp.
        region.processGainDb = std::clamp (region.processGainDb + (quietest - levels[(size_t) m]), minimumGainDb, maximumGainDb);
        if (! report (0.5 + (double) (m + 1) / n * 0.5))
        {
            result.cancelled = true;
            return result;
        }
    }
    result.success = true;
    return result;
}
} // namespace sample_map_process_operations
