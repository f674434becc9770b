/*
 * Finds a loop of about 30 periods at the start of the sounding part of a requested range, and
 * separately chooses the crossfade for a loop that already exists. The search takes its period
 * from the pitch settings unless the measured one differs by more than 35 %, and ends the loop at
 * the rising crossing nearest 30 periods on; with no usable period it counts crossings instead.
 * Crossings keep their fraction of a frame until the loop is rounded at the end. The overloads
 * taking a worker pass its samples and clip on to the others and leave the worker unchanged.
 */
#include "loopsearch/WaveformExactAutoLoop.h"

#include "model/WaveformProcessingWorker.h"
#include "loopsearch/WaveformAutoLoopEligibleRange.h"
#include "loopsearch/WaveformCrossfadeRefinement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace waveform_exact_autoloop
{
namespace
{
int64_t nearest (double v) { return (int64_t) std::llround (v); }

// Doubles as the test for "no period": the period functions return 0.0 when they have none, which
// fails here just as NaN and infinity do.
bool usablePeriod (double p) { return std::isfinite (p) && p > 2.0; }

// Positions (between frames) where the signal rises through zero in [from, end).
std::vector<double> risingCrossings (const std::vector<float>& x, int64_t from, int64_t end)
{
    std::vector<double> crossings;
    // One short of the end, because each step also reads frame i + 1.
    const auto stop = std::min<int64_t> (end, (int64_t) x.size()) - 1;
    for (auto i = std::max<int64_t> (from, 0); i < stop; ++i)
    {
        const double a = x[(size_t) i];
        const double b = x[(size_t) i + 1];
        // A zero sample counts as below, so -1, 0, 1 yields one crossing and not two. The position
        // is interpolated: -0.25 at frame 10 and 0.75 at frame 11 give 10.25. Entries come out
        // ascending, as nearestIndex requires.
        if (std::abs (b - a) > 1e-12 && a <= 0.0 && b > 0.0)
            crossings.push_back ((double) i + std::clamp (-a / (b - a), 0.0, 1.0));
    }
    return crossings;
}

// The index of the entry nearest to target; the earlier one on equal distance.
size_t nearestIndex (const std::vector<double>& sorted, double target)
{
    // The list must not be empty: the 0 returned then would name no entry. The search checks the
    // number of crossings before calling.
    const auto it = std::lower_bound (sorted.begin(), sorted.end(), target);
    if (it == sorted.begin())
        return 0;
    if (it == sorted.end())
        return sorted.size() - 1;
    const auto after = (size_t) (it - sorted.begin());
    return target - sorted[after - 1] <= sorted[after] - target ? after - 1 : after;
}
} // namespace

double pitchPeriodFrames (int sampleRate, int rootNote, int tuneSemitones, int fineCents)
{
    // 0.0 means the settings give no period. Otherwise root 69 at 48000 Hz gives 109.09 frames,
    // and 12 semitones of tune halve that.
    if (rootNote < 12 || rootNote > 127 || sampleRate <= 0)
        return 0.0;
    const double f = 440.0 * std::pow (2.0, ((double) (rootNote + tuneSemitones - 69) + fineCents / 100.0) / 12.0);
    // isnormal also rejects zero and subnormal frequencies, so the division below can't overflow
    // to infinity.
    if (! std::isnormal (f) || f <= 0.0)
        return 0.0;
    return (double) sampleRate / f;
}

// Compares a window of the signal with itself shifted by each lag, takes the first clear dip in
// the normalised difference and refines it between frames. Returns 0.0 when the range has fewer
// than 1024 frames or no lag matches well enough.
double measurePeriodFrames (const std::vector<float>& x, int64_t from, int64_t end, int sampleRate)
{
    end = std::min<int64_t> (end, (int64_t) x.size());
    if (from < 0 || end - 1 - from < 1023)
        return 0.0;

    // W is the last index, not the size: the window holds W + 1 frames, at most 16384, which
    // bounds the cost for long samples.
    const auto W = std::min<int64_t> (end - 1 - from, 16383);
    std::vector<double> w ((size_t) W + 1);
    double mean = 0.0;
    for (int64_t j = 0; j <= W; ++j)
        mean += x[(size_t) (from + j)];
    mean /= (double) (W + 1);
    for (int64_t j = 0; j <= W; ++j)
        w[(size_t) j] = x[(size_t) (from + j)] - mean;

    const double rate = std::max (sampleRate, 1);
    // Lags cover 8000 Hz down to 40 Hz, 6..1200 frames at 48000 Hz. The cap at half the window
    // leaves at least half of it to compare at the longest lag.
    const auto minLag = std::max<int64_t> ((int64_t) std::floor (rate / 8000.0), 4);
    const auto maxLag = std::min<int64_t> ((int64_t) std::ceil (rate / 40.0), (W + 1) / 2);
    if (minLag >= maxLag)
        return 0.0;

    // Cumulative-mean-normalised difference: c(t) = d(t) t / (d(minLag) + ... + d(t)).
    std::vector<double> c ((size_t) (maxLag + 1), 1.0);
    double running = 0.0;
    for (auto t = minLag; t <= maxLag; ++t)
    {
        const double* a = w.data();
        const double* b = w.data() + t;
        // The overlap shrinks as the lag grows, which keeps b's last read at w[W].
        const auto count = W - t + 1;
        // Four independent sums suit vector instructions without reordering floating-point
        // additions; the loop after them takes the up to three remaining frames.
        double lanes[4] = { 0.0, 0.0, 0.0, 0.0 };
        int64_t j = 0;
        for (; j + 4 <= count; j += 4)
            for (int l = 0; l < 4; ++l)
            {
                const double d = a[j + l] - b[j + l];
                lanes[l] += d * d;
            }
        for (; j < count; ++j)
            lanes[0] += (a[j] - b[j]) * (a[j] - b[j]);
        const double d = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        running += d;
        // If d were equal at every lag, c would approach 1 at long lags, so a value well below 1
        // marks a match. The first lag gives c = minLag, at least 4, and can't pass as a dip. A
        // running sum of zero, as in silence, counts as no match.
        c[(size_t) t] = running > 0.0 ? d * (double) t / running : 1.0;
    }

    int64_t lag = -1;
    // The first lag under the threshold is taken rather than the lowest, because multiples of the
    // period match about as well and would report too long a period.
    for (auto t = minLag; t <= maxLag; ++t)
        if (c[(size_t) t] < 0.14)
        {
            lag = t;
            break;
        }
    if (lag >= 0)
    {
        // Walks from the threshold down to the bottom of the dip. Reaching maxLag means the bottom
        // was not seen, so there is no result.
        while (lag < maxLag && c[(size_t) lag + 1] <= c[(size_t) lag])
            ++lag;
        if (lag >= maxLag)
            return 0.0;
    }
    else
    {
        // With no clear dip, the lowest value is tried; the strict comparison keeps the shortest
        // lag among equals.
        lag = minLag;
        for (auto t = minLag; t <= maxLag; ++t)
            if (c[(size_t) t] < c[(size_t) lag])
                lag = t;
    }

    // The interpolation needs a neighbour on both sides, and a dip above 0.65 is too shallow to
    // trust as a period.
    if (lag <= minLag || lag >= maxLag || std::clamp (1.0 - c[(size_t) lag], 0.0, 1.0) < 0.35)
        return 0.0;

    const double before = c[(size_t) lag - 1];
    const double at = c[(size_t) lag];
    const double after = c[(size_t) lag + 1];
    // Vertex of the parabola through the three points: 0.3, 0.1, 0.2 around lag 100 give an offset
    // of 0.05 / 0.3, so 100.17. A nearly flat curve keeps the whole lag.
    const double denominator = before - 2.0 * at + after;
    const double offset = std::abs (denominator) <= 1e-9 ? 0.0 : 0.5 * (before - after) / denominator;
    const double period = (double) lag + offset;
    return usablePeriod (period) ? period : 0.0;
}

WaveformAutoLoopOperationResult computeAutoLoopWaveformExact (const std::vector<float>& x,
                                                              const WaveformClipPoints& clip,
                                                              int sampleRate,
                                                              double startPercent,
                                                              double endPercent,
                                                              int rootNote,
                                                              int tuneSemitones,
                                                              int fineCents,
                                                              waveform_autoloop::ProgressCallback progress)
{
    const auto failure = WaveformAutoLoopOperationResult::failure();
    const auto N = (int64_t) x.size();
    if (N < 1)
        return failure;

    const double pitchPeriod = pitchPeriodFrames (sampleRate, rootNote, tuneSemitones, fineCents);

    // The range the loop lies in, as a part of the region's clip (sampleStart ..
    // sampleEnd, as the prompt's percentages are); an end at 100 % takes the clip's last
    // frame in. The loop never leaves the clip: a loop beyond it would be squeezed into
    // it when applied, no longer 30 periods long.
    const auto clipStart = std::clamp<int64_t> (clip.sampleStart, 0, N - 1);
    const auto clipEnd = std::clamp<int64_t> (clip.sampleEnd, clipStart, N - 1);
    const double span = (double) std::max<int64_t> (clipEnd - clipStart, 1);
    const double startFraction = std::clamp (startPercent / 100.0, 0.0, 1.0);
    // The end lies at least 1 % after the start, even if the percentages are reversed: 50 and 20
    // become 0.50 and 0.51.
    const double endFraction = std::max (std::clamp (endPercent / 100.0, 0.0, 1.0), startFraction + 0.01);
    const auto requestedStart = std::min (clipStart + nearest (span * startFraction), clipEnd);
    const auto requestedEnd = endFraction >= 1.0 ? clipEnd + 1 : std::min (clipStart + nearest (span * endFraction), clipEnd + 1);

    if (progress && ! progress (0.1))
        return WaveformAutoLoopOperationResult::cancelledResult();

    // Only where the note sounds, as every loop search: not in a release's near-silence.
    const auto eligible = waveform_autoloop::findEligibleLoopRange (x, requestedStart, requestedEnd);
    const auto startPos = eligible.begin;
    const auto rangeEnd = eligible.end;

    const auto R = risingCrossings (x, startPos, rangeEnd);
    if (R.size() < 2)
        return failure;

    const double measured = measurePeriodFrames (x, startPos, rangeEnd, sampleRate);
    double P = 0.0;
    // A pitch period of 109 with 110 measured keeps 109, while 218 measured is 100 % off and
    // replaces it. P stays 0 when neither is usable, which selects the interval branch below.
    if (! usablePeriod (pitchPeriod))
        P = usablePeriod (measured) ? measured : 0.0;
    else if (usablePeriod (measured))
        P = std::abs (pitchPeriod - measured) / pitchPeriod > 0.35 ? measured : pitchPeriod;
    else
        P = pitchPeriod;

    const auto i0 = nearestIndex (R, (double) startPos);
    const double t0 = R[i0];
    if (i0 + 1 >= R.size())
        return failure;

    double L = 0.0;
    double loopPeriod = P;
    if (P > 2.0)
    {
        // The rising crossing nearest to 30 periods on: the same point of the waveform's
        // cycle, so the loop holds whole periods of the signal as it is, even when the
        // pitch is a little off.
        const auto j = nearestIndex (R, t0 + loopPeriods * P);
        L = R[j] - t0;
        // A crossing more than about half a period from the target isn't the same point of the
        // cycle, as when the range ends too early: with P = 100, a crossing 2960 frames on passes
        // and one at 2900 fails.
        if (! (i0 < j && L > 2.0 && t0 + L <= (double) rangeEnd && std::abs (L - loopPeriods * P) / P <= 0.55))
            return failure;
    }
    else
    {
        std::vector<double> intervals;
        // Stops at the second last crossing because each interval reads the next one.
        const auto last = std::min (i0 + 300, R.size() - 2);
        for (auto k = i0; k <= last; ++k)
            if (R[k + 1] - R[k] > 2.0)
                intervals.push_back (R[k + 1] - R[k]);
        if (intervals.empty())
            return failure;
        std::sort (intervals.begin(), intervals.end());
        const double period = intervals[intervals.size() / 2];
        // Prefers the crossing 30 entries on; with too few crossings, 30 times the median interval
        // stands in, so that end need not lie on a crossing.
        L = i0 + loopPeriods < R.size() ? R[i0 + loopPeriods] - t0 : loopPeriods * period;
        if (! (period > 2.0 && L > 2.0 && t0 + L <= (double) rangeEnd))
            return failure;
        loopPeriod = period;
    }

    // A loop shorter than one period repeats a fragment of a cycle: a buzz, not the note.
    const auto length = std::max<int64_t> (nearest (L), 1);
    // Start and length are rounded separately so that the length stays within half a frame of L.
    // For t0 = 10.4 and L = 3000.2, rounding both ends would give 3001 frames instead of 3000.
    const auto start = std::clamp<int64_t> (nearest (t0), 0, N - 1);
    // start + length is exclusive, so it may equal clipEnd + 1.
    if ((double) length < loopPeriod || start < clipStart || start + length > clipEnd + 1)
        return failure;

    WaveformAutoLoopOperationResult result;
    result.success = true;
    result.loopStart = start;
    result.loopEnd = start + length - 1;
    // At most 100 frames, limited by the loop length and the room since sampleStart: a start 40
    // frames into the clip gets 40.
    result.crossfadeLength = std::min<int64_t> (std::max<int64_t> (std::min (start - clip.sampleStart, length), 0), 100);
    result.curve = corvane::CrossfadeCurve::sCurve;
    // The answer is ignored, since the result is already complete.
    if (progress)
        progress (1.0);
    return result;
}

WaveformAutoLoopOperationResult computeOptimizedCrossfadeForCurrentLoop (const std::vector<float>& samples,
                                                                         const WaveformClipPoints& clip)
{
    if (samples.empty() || clip.loopStart < 0 || clip.loopEnd < clip.loopStart)
        return WaveformAutoLoopOperationResult::failure();

    // The clip's loop end is inclusive and the candidate's exclusive, hence the + 1 here and the
    // conversion back below. The score is the worst possible because this loop has not been
    // judged.
    const WaveformAutoLoopCandidate candidate {
        std::numeric_limits<double>::max(), clip.loopStart, clip.loopEnd + 1, clip.crossfadeLength, corvane::CrossfadeCurve::sCurve
    };
    const auto refined = waveform_autoloop::refineCandidateCrossfade (samples, clip, candidate);

    WaveformAutoLoopOperationResult result;
    result.success = refined.loopStart >= 0 && refined.loopStart < refined.loopEnd;
    result.loopStart = refined.loopStart;
    result.loopEnd = inclusiveLoopEndFromExclusive (refined.loopEnd);
    result.crossfadeLength = refined.crossfadeLength;
    result.curve = refined.curve;
    return result;
}

WaveformAutoLoopOperationResult computeAutoLoopWaveformExact (const WaveformProcessingWorker& worker,
                                                              double startPercent,
                                                              double endPercent,
                                                              int rootNote,
                                                              int tuneSemitones,
                                                              int fineCents,
                                                              waveform_autoloop::ProgressCallback progress)
{
    // A worker without frames fails before its samples are requested.
    if (worker.totalFrames <= 0)
        return WaveformAutoLoopOperationResult::failure();
    return computeAutoLoopWaveformExact (worker.analysisSamples(),
                                         worker.clipPoints,
                                         worker.sampleRate,
                                         startPercent,
                                         endPercent,
                                         rootNote,
                                         tuneSemitones,
                                         fineCents,
                                         std::move (progress));
}

WaveformAutoLoopOperationResult computeOptimizedCrossfadeForCurrentLoop (const WaveformProcessingWorker& worker)
{
    if (worker.totalFrames <= 0)
        return WaveformAutoLoopOperationResult::failure();
    return computeOptimizedCrossfadeForCurrentLoop (worker.analysisSamples(), worker.clipPoints);
}
} // namespace waveform_exact_autoloop
