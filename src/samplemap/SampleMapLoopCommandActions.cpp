/*
 * Edits the loop and sample boundaries of listed regions, and builds the batch job that adds a
 * crossfade to an existing loop. The direct edits go through runCommand, which copies a region's
 * effective points, lets applyToPoints change the copy and stores it only when it differs. Undo
 * and refreshes are left to the callbacks; with empty ones, the return value tells the caller
 * whether there is anything to commit. The job works on a snapshot instead and leaves its result
 * in the worker.
 */
#include "samplemap/SampleMapLoopCommandActions.h"
#include "model/SampleMapRegionList.h"

#include "loopsearch/WaveformExactAutoLoop.h"

#include <algorithm>

namespace sample_map_loop_command_actions
{
namespace
{
// A loop of one frame, with start equal to end, counts as valid; the -1 markers of a missing loop
// do not. The sample's boundaries are not checked here.
bool hasValidLoop (const WaveformClipPoints& p) noexcept
{
    return p.loopStart >= 0 && p.loopEnd >= p.loopStart;
}

// Both ends are included: 100 to 199 is 100 frames. Check hasValidLoop first, as the -1/-1 of a
// missing loop would give 1.
int64_t loopLength (const WaveformClipPoints& p) noexcept
{
    return p.loopEnd - p.loopStart + 1;
}
} // namespace

// The first set of points found is used whole, without merging single fields. The result is a copy
// that callers can edit without touching the region.
WaveformClipPoints effectiveClipPoints (const SampleMapRegion& region)
{
    if (region.clipPointsOverride.has_value())
        return *region.clipPointsOverride;
    if (region.sourceClipPoints.has_value())
        return *region.sourceClipPoints;

    const int64_t frames = region.sampleData != nullptr ? region.sampleData->getNumFrames() : 0;
    return WaveformClipPoints { 0, std::max ((int64_t) 0, frames - 1), -1, -1, 0, 0, 0 };
}

// Edits the points in place. The early exits come before any assignment, so a refused command
// leaves them as they were.
bool applyToPoints (Command command, WaveformClipPoints& p, int64_t amount, int64_t divisor)
{
    const auto before = p;

    switch (command)
    {
        case Command::setEndToLoopEnd:
            if (! hasValidLoop (p))
                return false;
            // A crossfade may not be longer than its loop: with a loop of 100 to 499, a length of
            // 600 becomes 400.
            p.crossfadeLength = std::min (p.crossfadeLength, loopLength (p));
            p.sampleEnd = p.loopEnd;
            // Keeps the sample's start from lying behind its new end.
            p.sampleStart = std::min (p.sampleStart, p.loopEnd);
            p.loopStart = std::min (p.loopStart, p.loopEnd);
            break;

        case Command::setStartToLoopStart:
            if (! hasValidLoop (p))
                return false;
            p.crossfadeLength = std::min (p.crossfadeLength, loopLength (p));
            p.sampleStart = p.loopStart;
            // Keeps the sample's end from lying before its new start.
            p.sampleEnd = std::max (p.sampleEnd, p.loopStart);
            p.loopEnd = std::max (p.loopEnd, p.loopStart);
            break;

        case Command::removeCrossfade:
            if (p.crossfadeLength == 0)
                return false;
            p.crossfadeLength = 0;
            break;

        case Command::removeLoop:
            // Goes ahead if even one remnant is left, so a half-set loop or a lone crossfade is
            // cleared too.
            if (p.loopStart < 0 && p.loopEnd < 0 && p.crossfadeLength == 0)
                return false;
            p.loopStart = -1;
            p.loopEnd = -1;
            p.crossfadeLength = 0;
            break;

        case Command::nudgeLoopEnd:
        {
            if (! hasValidLoop (p))
                return false;
            const int64_t wanted = p.loopEnd + amount;
            // Shortening stops at a loop of one frame, lengthening at the sample's end. For a loop
            // of 100 to 199, an amount of -150 asks for 49 and gets 100. A nudge that is already
            // at its limit counts as no change.
            const int64_t end = wanted < p.loopStart ? p.loopStart : std::min (p.sampleEnd, wanted);
            if (end == p.loopEnd)
                return false;
            p.loopEnd = end;
            p.crossfadeLength = std::min (p.crossfadeLength, end - p.loopStart + 1);
            break;
        }

        case Command::scaleLoopLength:
        {
            if (! hasValidLoop (p) || p.sampleEnd <= p.loopStart || divisor <= 0 || amount <= 0)
                return false;
            const int64_t len = loopLength (p);
            // Halving 101 frames gives (101 + 1) / 2 = 51, and doubling that gives 102, so the two
            // do not always cancel out. A single frame halves to 1, which is no change.
            const int64_t scaled = (len * amount + divisor - 1) / divisor; // rounded up
            // The frames from the loop's start to the sample's end. Doubling a loop of 100 to 199
            // in a sample ending at 249 wants 200 frames but gets 150.
            const int64_t room = std::max ((int64_t) 1, p.sampleEnd - p.loopStart + 1);
            const int64_t n = std::min (std::max ((int64_t) 1, scaled), room);
            if (n == len)
                return false;
            p.loopEnd = std::min (p.sampleEnd, p.loopStart + n - 1);
            p.crossfadeLength = std::min (p.crossfadeLength, p.loopEnd - p.loopStart + 1);
            break;
        }
    }

    // Compares instead of assuming a change: setting the end to a loop end it already has returns
    // false and costs no undo step.
    return p != before;
}

// Indices should be unique: a repeated one is edited again from the points just written, so a
// nudge of 1 would move that loop end by 2. The primary index only decides whether refreshPrimary
// is called.
bool runCommand (Command command, const juce::Array<int>& indices, int primaryIndex, SampleMapRegionList& regions,
                 const Callbacks& callbacks, int64_t amount, int64_t divisor)
{
    if (indices.isEmpty() || (command == Command::nudgeLoopEnd && amount == 0))
        return false;

    const bool toLoopCommand = command == Command::setEndToLoopEnd || command == Command::setStartToLoopStart;
    bool undoTaken = false;
    if (command == Command::removeCrossfade)
    {
        // This command leaves an undo step even when no region had a crossfade.
        if (callbacks.pushUndo)
            callbacks.pushUndo();
        undoTaken = true;
    }

    bool changed = false;
    for (const auto index : indices)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;

        const auto& region = regions.getReference (index);
        // A region without edited points works on a copy of its imported ones (the
        // "to loop" commands skip it when it has none). The override is only written
        // when the region changes, after the undo snapshot, so a skipped region keeps
        // its state exactly.
        if (! region.clipPointsOverride.has_value() && ! region.sourceClipPoints.has_value() && toLoopCommand)
            continue;

        auto points = effectiveClipPoints (region);
        if (! applyToPoints (command, points, amount, divisor))
            continue;

        // Taken once, at the first region that really changes, so the snapshot covers the whole
        // walk.
        if (! undoTaken)
        {
            if (callbacks.pushUndo)
                callbacks.pushUndo();
            undoTaken = true;
        }
        // Fetched anew because `region` is const and was obtained before the undo callback ran.
        regions.getReference (index).clipPointsOverride = points;
        changed = true;
    }

    // Without a change nothing is refreshed, even where removeCrossfade has already taken its undo
    // step.
    if (! changed)
        return false;

    if (juce::isPositiveAndBelow (primaryIndex, regions.size()) && callbacks.refreshPrimary)
        callbacks.refreshPrimary (false);
    if (callbacks.refreshCanvas)
        callbacks.refreshCanvas();
    if (command != Command::setEndToLoopEnd && command != Command::setStartToLoopStart && callbacks.syncProperties)
        callbacks.syncProperties();
    if (callbacks.updateMenus)
        callbacks.updateMenus();
    return true;
}

// A negative delta shortens the loop, and 0 does nothing. The divisor of 1 plays no part in a
// nudge.
bool nudgeLoopEndForSelectedRegions (const juce::Array<int>& selected, int primaryIndex, SampleMapRegionList& regions,
                                     int64_t delta, const Callbacks& callbacks)
{
    return runCommand (Command::nudgeLoopEnd, selected, primaryIndex, regions, callbacks, delta, 1);
}

// 1 and 2 halve the loop, 2 and 1 double it. Both numbers must be positive, or no region changes.
bool scaleLoopLengthForSelectedRegions (const juce::Array<int>& selected, int primaryIndex, SampleMapRegionList& regions,
                                        int64_t numerator, int64_t denominator, const Callbacks& callbacks)
{
    return runCommand (Command::scaleLoopLength, selected, primaryIndex, regions, callbacks, numerator, denominator);
}

// The returned job owns its share of the snapshot, so it can run on another thread after the
// caller has returned. It ignores the progress callback.
sample_map_auto_loop_operations::RegionJob makeOptimizedCrossfadeJob (sample_map_auto_loop_modes::RegionsSnapshot regions)
{
    return [regions = std::move (regions)] (WaveformProcessingWorker& worker, int regionIndex, juce::String& error,
                                            sample_map_auto_loop_operations::ProgressCallback)
    {
        if (regions == nullptr || ! juce::isPositiveAndBelow (regionIndex, regions->size()))
        {
            error = "Invalid region selection.";
            return false;
        }

        const auto& region = regions->getReference (regionIndex);
        // Must precede the computation, which works on whatever loop the worker currently holds.
        if (const auto points = sample_map_auto_loop_modes::effectiveClipPoints (region))
            sample_map_auto_loop_modes::applyRegionClipPoints (worker, *points);

        const auto result = waveform_exact_autoloop::computeOptimizedCrossfadeForCurrentLoop (worker);
        if (! result.success)
        {
            error = "No valid loop is set for " + region.name + ".";
            return false;
        }

        // Only the worker receives the result; the snapshot stays unchanged.
        worker.applyAutoLoopResult (result);
        return true;
    };
}
} // namespace sample_map_loop_command_actions
