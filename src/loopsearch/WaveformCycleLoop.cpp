/*
 * Searches a clip for a loop that spans N rising zero crossings near a requested position, and
 * applies it to a batch worker. compute turns the root key into a nominal period, replaces it with
 * the median gap measured near the position, then scores start crossings outward from the best
 * guess, pairing each with the crossing N entries later. The lowest score wins and takes its
 * crossfade from the percentage or from refineCandidateCrossfade. Loop ends stay exclusive during
 * the search and become inclusive in the Result. makeRegionJob runs compute first and writes to
 * the worker after it succeeds.
 */
#include "loopsearch/WaveformCycleLoop.h"

#include "model/WaveformClipEditing.h"
#include "loopsearch/WaveformAutoLoop.h"
#include "loopsearch/WaveformAutoLoopCandidate.h"
#include "loopsearch/WaveformCrossfadeRefinement.h"
#include "model/ProgressCancelledMarker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace waveform_cycle_loop
{
namespace
{
Result failure (const juce::String& text)
{
    Result r;
    r.errorMessage = text;
    return r;
}

// The crossfade of a loop [a, a + len) in the percentage case.
int64_t percentCrossfade (double crossfadePercent, int64_t a, int64_t len, int64_t sampleStart)
{
    // The fade-in reads the frames before the loop start, so the length can't exceed that room. 25
    // % of a 1000-frame loop asks for 250 frames, but a start 100 frames after sampleStart limits
    // it to 100. The outer jmax keeps the limit from falling below 0.
    const auto wanted = (int64_t) std::llround (crossfadePercent / 100.0 * (double) len);
    const int64_t limit = juce::jmax ((int64_t) 0, juce::jmin (len / 2, a - sampleStart));
    return juce::jlimit ((int64_t) 0, limit, wanted);
}
} // namespace

int findNearestCrossingIndex (const std::vector<int64_t>& crossings, int64_t position)
{
    if (crossings.empty())
        return -1;

    const auto size = (int64_t) crossings.size();
    auto k = (int64_t) (std::lower_bound (crossings.begin(), crossings.end(), position) - crossings.begin());
    if (k > 0)
    {
        const double before = (double) position - (double) crossings[(size_t) (k - 1)];
        // Past the last crossing there is no later neighbour, and infinity lets the earlier one
        // win: position 250 in {100, 200} starts at k = 2 and ends at 1.
        const double after = k < size ? (double) crossings[(size_t) k] - (double) position
                                      : std::numeric_limits<double>::infinity();
        if (before < after)
            --k;
    }
    return (int) juce::jlimit ((int64_t) 0, size - 1, k);
}

Result compute (const std::vector<float>& x,
                const WaveformClipPoints& clip,
                int sampleRate,
                double positionPercent,
                int cycleCount,
                int rootNote,
                int tune,
                int fineTune,
                double crossfadePercent,
                const std::function<bool (double)>& progress)
{
    if (x.empty())
        return failure ("No sample is loaded.");
    if (cycleCount < 0)
        return failure ("Cycle count must be Auto or positive.");

    const int64_t S = clip.sampleStart;
    const int64_t E = clip.sampleEnd;
    if (E - S <= 1)
        return failure ("The active sample range is too short for a cycle loop.");
    const int64_t range = E - S;

    // Tune and fine tune add to the root, so raising them shortens the period: root 69 with tune
    // 12 gives 880 Hz.
    const double f = 440.0 * std::pow (2.0, ((double) rootNote + (double) tune - 69.0 + (double) fineTune / 100.0) / 12.0);
    if (! std::isfinite (f) || f <= 0.0)
        return failure ("Couldn't derive a valid base frequency for the selected sample.");

    // The target is the loop's centre, not its start; half the expected length is subtracted
    // further down.
    const int64_t T = S + (int64_t) std::llround ((double) range * juce::jlimit (0.0, 1.0, positionPercent / 100.0));

    const juce::String cancelled = sample_map_batch_progress_ui::cancelledMarker;
    // Reports p limited to 0..1; false when the caller asked to stop.
    const auto report = [&progress] (double p)
    { return ! progress || progress (juce::jlimit (0.0, 1.0, p)); };

    if (! report (0.0))
        return failure (cancelled);

    // Nominal period in whole frames: 44100 / 440 is 100.2, so 100.
    const int64_t P0 = juce::jmax ((int64_t) std::llround ((double) juce::jmax (sampleRate, 1) / f), (int64_t) 1);

    const auto C = waveform_autoloop::buildPositiveZeroCrossingIndex (x, S, E);
    const auto n = (int64_t) C.size();
    if (n < 2)
        return failure ("Couldn't find enough zero crossings for a cycle loop.");

    // The period measured on the 33 gaps around the crossing nearest the position.
    int64_t P = P0;
    {
        const int64_t b = findNearestCrossingIndex (C, T);
        // Gaps from a quarter to four times the nominal period count, 25..400 for 100 frames,
        // which leaves room for a wrong root key while dropping noise crossings and long pauses.
        // hi stays above lo even for a one-frame period.
        const int64_t lo = juce::jmax (P0 / 4, (int64_t) 4);
        const int64_t hi = juce::jmax (4 * P0, lo + 1);
        std::vector<int64_t> gaps;
        for (int64_t k = juce::jmax (b - 16, (int64_t) 0); k <= juce::jmin (b + 16, n - 2); ++k)
        {
            const int64_t gap = C[(size_t) (k + 1)] - C[(size_t) k];
            if (gap >= lo && gap <= hi)
                gaps.push_back (gap);
        }
        if (! gaps.empty())
        {
            std::sort (gaps.begin(), gaps.end());
            // The median keeps a few odd gaps from shifting the period: {98, 100, 250} gives 100.
            // When no gap qualifies, P stays the nominal period.
            P = juce::jmax (gaps[gaps.size() / 2], (int64_t) 1);
        }
    }

    int64_t N = cycleCount;
    // The caps by crossings and clip length win over the minimum of 10. At 440 Hz the last term is
    // 11 cycles, but a range of 550 frames with a period of 100 allows 5.
    if (N <= 0)
        N = juce::jmin (juce::jmax (n - 1, (int64_t) 1),
                        juce::jmax (range / P, (int64_t) 1),
                        juce::jmax ((int64_t) std::ceil (0.025 * f), (int64_t) 10));

    // N cycles need N + 1 crossings, one more than the cycles they enclose.
    if (N >= n)
        return failure ("Couldn't find enough zero crossings for a cycle loop.");

    const int64_t L = juce::jmax (N * P, (int64_t) 1);
    if (range <= L)
        return failure (juce::String (N) + " cycle loop doesn't fit inside the active sample range.");

    // L steers the search, while the real length comes from the crossings found. The range check
    // above guarantees S <= E - L, so these limits are in order.
    const int64_t desired = juce::jlimit (S, E - L, T - L / 2);
    // The search radius is a 24th of the range, at least 256 frames, held between 8 and 96
    // periods: period 100 in 48000 frames gives 2000.
    const int64_t R = juce::jmax (8 * P, juce::jmin (96 * P, juce::jmax (range / 24, (int64_t) 256)));
    const int64_t windowStart = juce::jmax (S, desired - R);
    const int64_t windowEnd = juce::jmin (desired + R, E - L);

    const int64_t s0 = findNearestCrossingIndex (C, desired);
    if (s0 < 0)
        return failure ("Couldn't find a zero crossing near the requested cycle loop position.");

    // 257 is the first crossing plus 128 on either side. Skipped candidates don't advance the
    // progress, so it may stop short of 1 until the final report.
    const int64_t total = juce::jmax (juce::jmin (n, (int64_t) 257), (int64_t) 1);
    const int64_t steps = juce::jmax (juce::jmin (n, (int64_t) 128), (int64_t) 1);
    const auto Nx = (int64_t) x.size();
    const bool optimised = crossfadePercent <= 0.0;

    WaveformAutoLoopCandidate best;
    bool found = false;
    int64_t scored = 0;

    const auto sampleAt = [&x, Nx] (int64_t i)
    { return (double) x[(size_t) juce::jlimit ((int64_t) 0, Nx - 1, i)]; };

    // True to go on, false when the progress asked to stop.
    const auto evaluate = [&] (int64_t i)
    {
        if (i < 0 || i + N >= n)
            return true;
        const int64_t a = C[(size_t) i];
        if (a < windowStart || a > windowEnd)
            return true;
        const int64_t e = C[(size_t) (i + N)];
        const int64_t len = e - a;
        if (e > E || len <= 0)
            return true;
        // Leaves real frames before the start and after the end, so that the jump and slope terms
        // don't compare clamped edge samples.
        if (a <= 0 || a + 2 >= e || e + 2 >= Nx)
            return true;

        // Up to a quarter of the loop is compared, at most 256 frames and at least 16; where the
        // minimum reaches past the buffer, sampleAt repeats the edge sample.
        const int64_t W = juce::jmax (juce::jmin (Nx - 1 - e, len / 4, (int64_t) 256), (int64_t) 16);
        double after = 0.0, before = 0.0, energy = 0.0;
        for (int64_t t = 0; t < W; ++t)
        {
            const double xa = sampleAt (a + t), xe = sampleAt (e + t);
            const double pa = sampleAt (a - 1 - t), pe = sampleAt (e - 1 - t);
            // What follows the start is compared with what would have followed the end, and
            // likewise backwards. Both sums approach zero when the signal repeats exactly after
            // len frames.
            after += (xa - xe) * (xa - xe);
            before += (pa - pe) * (pa - pe);
            energy += (xa * xa + xe * xe) / 2.0 + (pa * pa + pe * pe) / 2.0;
        }

        const double meanEnergy = energy / (2.0 * (double) W);
        const double rms = std::sqrt (meanEnergy);
        // Dividing by the mean energy makes quiet and loud passages score alike; the small
        // constant prevents a division by zero in silence.
        const double afterTerm = (after / (double) W) / (meanEnergy + 1e-9);
        const double beforeTerm = (before / (double) W) / (meanEnergy + 1e-9);
        const double jump = std::abs (sampleAt (e) - sampleAt (a)) / (rms + 1e-9);
        const double slope = std::abs ((sampleAt (e + 1) - sampleAt (e)) - (sampleAt (a + 1) - sampleAt (a))) / (rms + 1e-9);
        const double lengthTerm = (double) std::abs (len - L) / (double) juce::jmax (L, (int64_t) 1);
        const double centreTerm = (double) std::abs (a + len / 2 - T) / (double) juce::jmax (R, (int64_t) 1);
        // The weights add up to 1, and seam similarity dominates. A loop 100 frames off an
        // expected 1000 adds just 0.004, so length and centre mainly settle near-ties.
        const double score = 0.5 * afterTerm + 0.2 * beforeTerm + 0.18 * jump + 0.07 * slope + 0.04 * lengthTerm + 0.01 * centreTerm;

        // Written as a negation so that NaN is rejected along with infinity.
        if (! (score < std::numeric_limits<double>::max()))
            return true;

        // Strict, so on equal scores the earlier candidate stays, the one no farther in crossings
        // from s0.
        if (score < best.score)
        {
            best = { score, a, e, optimised ? 0 : percentCrossfade (crossfadePercent, a, len, S), corvane::CrossfadeCurve::sCurve };
            found = true;
        }

        ++scored;
        return report ((double) scored / (double) total);
    };

    if (! evaluate (s0))
        return failure (cancelled);
    for (int64_t d = 1; d <= steps; ++d)
        if (! evaluate (s0 - d) || ! evaluate (s0 + d))
            return failure (cancelled);

    if (! found)
        return failure ("Couldn't find a stable cycle loop in the active sample range.");

    // Last chance to cancel: the crossfade refinement below reports no progress.
    if (! report (1.0))
        return failure (cancelled);

    const int64_t a = best.loopStart;
    const int64_t e = best.loopEnd;
    const int64_t len = e - a;

    Result done;
    done.success = true;
    done.loopStart = a;
    done.loopEnd = e > 0 ? e - 1 : (e == 0 ? 0 : -1);
    if (optimised)
    {
        // Takes over the length and curve alone; the loop bounds stay those of the search.
        const auto refined = waveform_autoloop::refineCandidateCrossfade (x, clip, best);
        done.crossfadeLength = refined.crossfadeLength;
        done.curve = refined.curve;
    }
    else
    {
        done.crossfadeLength = percentCrossfade (crossfadePercent, a, len, S);
        done.curve = corvane::CrossfadeCurve::sCurve;
    }
    return done;
}

sample_map_auto_loop_operations::RegionJob makeRegionJob (sample_map_auto_loop_modes::RegionsSnapshot regions,
                                                          SampleMapCycleLoopPromptValues values)
{
    return [regions = std::move (regions), values] (WaveformProcessingWorker& worker, int regionIndex, juce::String& error,
                                                    sample_map_auto_loop_operations::ProgressCallback progress)
    {
        if (regions == nullptr || ! juce::isPositiveAndBelow (regionIndex, regions->size()))
        {
            error = "Invalid region selection.";
            return false;
        }

        const auto& region = regions->getReference (regionIndex);
        const auto result = compute (worker.analysisSamples(), worker.clipPoints, worker.sampleRate, values.positionPercent,
                                     values.cycles, region.rootNote, region.tune, region.fineTune, values.crossfadePercent,
                                     progress);
        if (! result.success)
        {
            error = result.errorMessage;
            return false;
        }

        // Without a crossfade the worker keeps the curve it already had.
        if (result.crossfadeLength > 0)
            worker.crossfadeCurve = (int) result.curve;
        waveform_clip_editing::applyLoopSelection (worker.clipPoints, result.loopStart, result.loopEnd, result.crossfadeLength,
                                                   worker.makeSnapFn(), worker.loopMode);
        return true;
    };
}
} // namespace waveform_cycle_loop
