/*
 * Turns one region and the prompt's values into loop points on a worker. Both job makers return a
 * closure that first moves the region's clip points into the worker and then either searches for a
 * loop or computes one from percentages. The search path checks its result against the clip before
 * applying it, while the quick path edits the worker's clip directly. The order matters: the
 * searches and the percentages both start from worker.clipPoints, so these have to be in place
 * first.
 */
#include "loopsearch/SampleMapAutoLoopModes.h"

#include "model/SampleMapFieldLimits.h"
#include "model/WaveformClipEditing.h"
#include "loopsearch/DecayAutoLoop.h"
#include "loopsearch/TremoloAutoLoop.h"
#include "loopsearch/VibratoAutoLoop.h"
#include "loopsearch/WaveformAutoLoop.h"
#include "loopsearch/WaveformExactAutoLoop.h"
#include "model/ProgressCancelledMarker.h"

#include <cmath>

namespace sample_map_auto_loop_modes
{
namespace
{
// Upper bound in frames for the Sustain crossfade, however long the loop is.
constexpr int64_t sustainCrossfadeLimit = 8192;

// Both jobs accept a null result and then work with the clip points the worker already holds.
const SampleMapRegion* regionAt (const RegionsSnapshot& regions, int index)
{
    if (regions == nullptr || ! juce::isPositiveAndBelow (index, regions->size()))
        return nullptr;
    return &regions->getReference (index);
}

void applyClipPointsOfRegion (WaveformProcessingWorker& worker, const SampleMapRegion* region, const ClipPointsOf& clipPointsOf)
{
    if (region == nullptr)
        return;
    // An empty clipPointsOf is replaced by effectiveClipPoints, since calling an empty
    // std::function throws.
    if (const auto points = clipPointsOf ? clipPointsOf (*region) : effectiveClipPoints (*region))
        applyRegionClipPoints (worker, *points);
}

// 0 without a valid loop; negative differences count as 0.
int64_t forwardCrossfadeRoom (const WaveformClipPoints& points)
{
    if (points.loopStart < 0 || points.loopEnd < points.loopStart)
        return 0;
    // The + 1 counts the inclusive end. With the clip starting at 0, a loop of 100..299 is 200
    // frames long but has 100 before it, so the room is 100.
    const int64_t loopLength = points.loopEnd - points.loopStart + 1;
    return juce::jmax ((int64_t) 0, juce::jmin (loopLength, points.loopStart - points.sampleStart));
}
} // namespace

std::optional<WaveformClipPoints> effectiveClipPoints (const SampleMapRegion& region)
{
    if (region.clipPointsOverride.has_value())
        return region.clipPointsOverride;
    if (region.sourceClipPoints.has_value())
        return region.sourceClipPoints;

    const int64_t frames = region.sampleData != nullptr ? region.sampleData->getNumFrames() : 0;
    if (frames < 1)
        return std::nullopt;
    // The last frame is frames - 1 because clip ends are inclusive, and -1 in both loop points
    // stands for no loop.
    return WaveformClipPoints { 0, frames - 1, -1, -1, 0, 0, 0 };
}

void applyRegionClipPoints (WaveformProcessingWorker& worker, const WaveformClipPoints& points)
{
    const auto snap = worker.makeSnapFn();
    const auto mode = worker.loopMode;
    const int64_t frames = worker.totalFrames;
    auto& clip = worker.clipPoints;

    // Each clip setter limits its point by the other point as the worker holds it, so
    // the one moving away from the other goes second: a clip that lies wholly after the
    // worker's is reached end first. The loop is set as a whole, for the same reason.
    if (points.sampleStart > clip.sampleEnd)
    {
        waveform_clip_editing::setSampleEnd (clip, points.sampleEnd, frames, snap, mode);
        waveform_clip_editing::setSampleStart (clip, points.sampleStart, frames, snap, mode);
    }
    else
    {
        waveform_clip_editing::setSampleStart (clip, points.sampleStart, frames, snap, mode);
        waveform_clip_editing::setSampleEnd (clip, points.sampleEnd, frames, snap, mode);
    }
    if (frames > 0 && points.loopStart >= 0 && points.loopEnd >= points.loopStart)
        waveform_clip_editing::applyLoopSelection (clip, points.loopStart, points.loopEnd, 0, snap, mode);

    // Runs after the loop is set and measures the worker's clip, not the requested points, because
    // the setters may have snapped or limited them. Without a valid loop the room is 0 and so is
    // the crossfade.
    clip.crossfadeLength = juce::jlimit ((int64_t) 0, forwardCrossfadeRoom (clip), juce::jmax ((int64_t) 0, points.crossfadeLength));
    const int64_t clipLength = juce::jmax ((int64_t) 0, clip.sampleEnd - clip.sampleStart);
    clip.fadeInLength = juce::jlimit ((int64_t) 0, clipLength, points.fadeInLength);
    clip.fadeOutLength = juce::jlimit ((int64_t) 0, clipLength, points.fadeOutLength);
}

WaveformAutoLoopOperationResult computeSearchMode (const WaveformProcessingWorker& worker,
                                                   const SampleMapRegion* region,
                                                   const SampleMapAutoLoopPromptValues& values,
                                                   const std::function<bool (double)>& progress)
{
    // Handled before the sample check below, as this search takes the whole worker and fails by
    // itself.
    if (values.mode == 2)
    {
        const int rootNote = region != nullptr ? region->rootNote : -1;
        const int tune = region != nullptr ? region->tune : 0;
        const int cents = region != nullptr
                              ? sample_map_limits::effectiveFineTune (region->fineTune, region->pitchCorrectionCents,
                                                                      region->pitchCorrectionEnabled)
                              : 0;
        return waveform_exact_autoloop::computeAutoLoopWaveformExact (worker, values.startPercent, values.endPercent,
                                                                      rootNote, tune, cents, progress);
    }

    const auto& samples = worker.analysisSamples();
    if (samples.empty() || worker.totalFrames < 1)
        return WaveformAutoLoopOperationResult::failure();

    const auto& clip = worker.clipPoints;
    const int rate = juce::jmax (1, worker.sampleRate);
    const double s = juce::jlimit (0.0, 1.0, values.startPercent / 100.0);
    const double e = juce::jlimit (0.0, 1.0, values.endPercent / 100.0);
    // Widens an empty or reversed range to one percent, so 60 and 20 become 0.60..0.61. Vibrato
    // and Tremolo get e itself and not this widened end.
    const double e2 = juce::jmax (s + 0.01, e);

    switch (values.mode)
    {
        case 3:
        {
            // The asked minimum is raised to 0.7 when it is smaller: 0.2 becomes 0.7, 1.5 stays.
            auto result = waveform_autoloop::findAutoLoop (samples, clip, rate, s, e2, juce::jmax (values.minLengthOrCrossfade, 0.7),
                                                           progress, WaveformAutoLoopSearchIntent::longSustain);
            if (! result.success)
                return result;
            if (result.loopStart >= 0 && result.loopEnd > result.loopStart)
            {
                // loopEnd is still exclusive here, so the plain difference is the loop length.
                // With the clip at 0 and a loop from 20000 to 50000, the smaller of 30000 and
                // 20000 is capped at 8192; a loop of that length starting at 3000 gets 3000.
                result.crossfadeLength = juce::jlimit ((int64_t) 0, sustainCrossfadeLimit,
                                                       juce::jmin (result.loopEnd - result.loopStart, result.loopStart - clip.sampleStart));
                result.curve = corvane::CrossfadeCurve::equalPower;
            }
            else
            {
                result.curve = corvane::CrossfadeCurve::sCurve;
            }
            // Converted last, because the crossfade above needs the exclusive end.
            result.loopEnd = inclusiveLoopEndFromExclusive (result.loopEnd);
            return result;
        }
        case 4:
            // Decay takes the raw percentages, as it limits them itself, and its end is already
            // inclusive, so it needs no conversion.
            return DecayAutoLoop::compute (clip, values.startPercent, values.endPercent, progress);
        case 5:
            return VibratoAutoLoop::compute (samples, clip, rate, s, e, values.minLengthOrCrossfade, progress);
        case 6:
            return TremoloAutoLoop::compute (samples, clip, rate, s, e, values.minLengthOrCrossfade, progress);
        default:
        {
            auto result = waveform_autoloop::findAutoLoop (samples, clip, rate, s, e2, values.minLengthOrCrossfade, progress,
                                                           WaveformAutoLoopSearchIntent::general);
            if (result.success)
                result.loopEnd = inclusiveLoopEndFromExclusive (result.loopEnd);
            return result;
        }
    }
}

sample_map_auto_loop_operations::RegionJob makeSearchJob (RegionsSnapshot regions,
                                                          SampleMapAutoLoopPromptValues values,
                                                          ClipPointsOf clipPointsOf)
{
    // The closure owns its snapshot, values and function, so it can outlive this call, and it
    // changes none of them when run, which lets several workers call the same job.
    return [regions = std::move (regions), values, clipPointsOf = std::move (clipPointsOf)] (
               WaveformProcessingWorker& worker, int regionIndex, juce::String& error,
               sample_map_auto_loop_operations::ProgressCallback progress)
    {
        const auto* region = regionAt (regions, regionIndex);
        applyClipPointsOfRegion (worker, region, clipPointsOf);

        const auto result = computeSearchMode (worker, region, values, progress);
        if (result.cancelled)
        {
            // The marker is how the batch tells a cancel from a search that found nothing; without
            // it the region would count as failed.
            error = sample_map_batch_progress_ui::cancelledMarker;
            return false;
        }
        if (! result.success)
            return false;

        // A loop the clip cannot hold would be squeezed into it when applied: not the
        // loop that was found, and possibly a single frame.
        const auto& clip = worker.clipPoints;
        // Both ends are inclusive, so a loop ending exactly on sampleEnd passes. For a clip
        // 1000..5000 a loop 900..3000 is refused.
        if (result.loopStart < clip.sampleStart || result.loopEnd > clip.sampleEnd || result.loopEnd < result.loopStart)
            return false;

        worker.applyAutoLoopResult (result);
        return true;
    };
}

sample_map_auto_loop_operations::RegionJob makeQuickSetJob (RegionsSnapshot regions,
                                                            SampleMapAutoLoopPromptValues values,
                                                            ClipPointsOf clipPointsOf)
{
    // The progress callback has no name because this job neither reports nor asks for a cancel;
    // once started it runs to its end.
    return [regions = std::move (regions), values, clipPointsOf = std::move (clipPointsOf)] (
               WaveformProcessingWorker& worker, int regionIndex, juce::String& error,
               sample_map_auto_loop_operations::ProgressCallback)
    {
        const auto* region = regionAt (regions, regionIndex);
        applyClipPointsOfRegion (worker, region, clipPointsOf);

        auto& clip = worker.clipPoints;
        const double s = juce::jlimit (0.0, 1.0, values.startPercent / 100.0);
        const double e = juce::jlimit (0.0, 1.0, values.endPercent / 100.0);
        const double e2 = juce::jmax (s + 0.01, e);
        int64_t span = clip.sampleEnd - clip.sampleStart;
        if (span < 2)
            span = 1;

        // Both points at once: set one by one, the first would be limited by the loop the
        // region had before. The old loop's crossfade goes with it.
        const int64_t sampleStart = clip.sampleStart;
        // For a clip 1000..5000 the span is 4000, so 25 and 75 percent ask for a loop 2000..4000.
        // With no frames the loop is left alone.
        if (worker.totalFrames > 0)
            waveform_clip_editing::applyLoopSelection (clip, sampleStart + std::llround (s * (double) span),
                                                       sampleStart + std::llround (e2 * (double) span), 0,
                                                       worker.makeSnapFn(), worker.loopMode);

        if (values.minLengthOrCrossfade <= 0.0)
        {
            const auto result = waveform_exact_autoloop::computeOptimizedCrossfadeForCurrentLoop (worker);
            if (! result.success)
            {
                // The stored name may be empty: the batch's name rule keeps the sentence whole.
                const auto name = region != nullptr ? sample_map_auto_loop_operations::displayNameFor (*region)
                                                    : juce::String ("selected region");
                error = "Couldn't compute optimized crossfade for " + name + ".";
                // The clip has been edited by now, but the batch takes the worker's points from a
                // successful job only.
                return false;
            }
            worker.applyAutoLoopResult (result);
            return true;
        }

        // Measured on the loop as the worker now holds it. If the example's loop was set
        // unchanged, it is 2001 frames long with 1000 before it, so the room is 1000 and a value
        // of 0.5 gives 500; values above 1 count as 1.
        const int64_t room = forwardCrossfadeRoom (clip);
        clip.crossfadeLength = juce::jlimit ((int64_t) 0, room,
                                             (int64_t) std::llround ((double) room * juce::jmin (values.minLengthOrCrossfade, 1.0)));
        return true;
    };
}
} // namespace sample_map_auto_loop_modes
