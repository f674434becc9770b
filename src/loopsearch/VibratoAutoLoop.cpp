/*
 * Looks for long loops over whole vibrato cycles. The compute method hands a callback to
 * modulation_autoloop::compute, which finds dips at a given depth and passes them to
 * searchVibratoPairs, with looser limits after the first pass. The search tests pairs of dips,
 * estimates how many cycles lie between them, snaps both ends to quiet zero crossings and collects
 * the pairs that stay within the limits. The longest collected loop with a typical period then
 * wins; the score only settles equal lengths.
 */
#include "loopsearch/VibratoAutoLoop.h"

#include "loopsearch/WaveformAutoLoopScoring.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A score this high from evaluateLoopCandidate is taken as no verdict, and the pair is skipped. It
// also serves as the starting cost that any real cost beats.
constexpr double cannotJudge = std::numeric_limits<double>::max();

// The longest loop among the candidates that pass the filter; of equal lengths the
// lower score, the earlier on a full tie. -1 when none passes.
template <typename Filter>
int longestCandidate (const std::vector<CandidateWithCycle>& found, const Filter& accepts)
{
    // An index rather than a candidate, so the caller can tell "none passed" from a result and try
    // again with another filter.
    int chosen = -1;
    for (int i = 0; i < (int) found.size(); ++i)
    {
        if (! accepts (found[(size_t) i]))
            continue;
        const auto& c = found[(size_t) i].candidate;
        if (chosen < 0)
        {
            chosen = i;
            continue;
        }
        const auto& best = found[(size_t) chosen].candidate;
        if (c.length() > best.length() || (c.length() == best.length() && c.score < best.score))
            chosen = i;
    }
    return chosen;
}
} // namespace

// An empty candidate means too few dips, no acceptable pair, or a stop asked for by progress,
// which also discards the pairs collected so far.
WaveformAutoLoopCandidate VibratoAutoLoop::searchVibratoPairs (modulation_autoloop::SearchContext& ctx,
                                                               const std::vector<VibratoDip>& dips,
                                                               double progressBase,
                                                               double progressSpan,
                                                               bool relaxed)
{
    namespace terms = modulation_autoloop::terms;
    const auto n = dips.size();
    if (n < 2)
        return {};

    // Later passes accept a rougher loop rather than none; only these two limits depend on
    // relaxed.
    const double maxBase = relaxed ? 1.35 : 1.0;
    const double maxSeam = relaxed ? 0.75 : 0.55;
    std::vector<int64_t> p;
    p.reserve (n);
    for (const auto& d : dips)
        p.push_back (d.position);
    const double gap = terms::medianGap (p);
    const auto radius = modulation_autoloop::snapRadius (ctx.sampleRate);
    const auto& x = ctx.samples;

    std::vector<CandidateWithCycle> found;
    for (size_t i = 0; i + 1 < n; ++i)
    {
        // Progress advances with the start dip and is reported on every fourth one. At least two
        // dips exist here, so the divisor is not 0.
        if (i % 4 == 0 && ctx.progress
            && ! ctx.report (progressBase + (double) i * progressSpan / (double) (n - 1)))
            return {};

        for (auto j = i + 1; j < n; ++j)
        {
            if (p[j] <= p[i])
                continue;
            const auto span = (double) (p[j] - p[i]);

            // Few dips: every pair is one cycle. Otherwise 4 to 16 cycles, as many as fit
            // the dips in between best; a loop of fewer cycles repeats too short a part
            // of the vibrato to hide.
            int k = 1;
            double period = span;
            // A single cycle has no inner spacing to measure, so this fixed value stands and adds
            // 0.06 x 0.06 = 0.0036 to the score.
            double irregularity = 0.06;
            if (n > 4)
            {
                // With five or more dips, a pair closer than four dips apart cannot hold the
                // minimum of 4 cycles.
                if (j - i < 4)
                    continue;
                double bestCost = cannotJudge;
                // The count need not equal the number of gaps: a pair 7 dips apart is tried as 4,
                // 5, 6 and 7 cycles.
                for (int c = 4; c <= (int) std::min<size_t> (j - i, 16); ++c)
                {
                    const double irr = terms::irregularity (p, i, j, c, span / c);
                    // Higher counts carry a handicap: 0.01 for 5 cycles, 0.016 for 8, 0.032 for
                    // 16. So 8 cycles beat 4 only when their irregularity is lower by more than
                    // 0.016. On equal cost the smaller count stays.
                    const double cost = irr + (c == 4 ? 0.0 : 0.01 + 0.002 * (c - 5));
                    if (cost < bestCost)
                    {
                        bestCost = cost;
                        k = c;
                        irregularity = irr;
                    }
                }
                period = span / k;
            }

            const double deviation = terms::periodDeviation (period, gap);
            // A cycle must last at least 80 ms, which is 3840 frames at 48000 Hz, and lie close
            // enough to the median dip spacing.
            if (period < 0.08 * ctx.sampleRate || deviation > 0.38)
                continue;

            // The loop ends sit at the dips themselves, moved to a nearby quiet zero crossing. The
            // end is searched from loopStart + 1 so that it cannot land on the start.
            const auto loopStart = modulation_autoloop::snapToQuietZeroCrossing (x, p[i], ctx.searchStart, ctx.searchEnd, radius);
            const auto loopEnd = modulation_autoloop::snapToQuietZeroCrossing (x, p[j], loopStart + 1, ctx.searchEnd, radius);
            const auto len = loopEnd - loopStart;
            // Checked after snapping, since that can shorten the loop or shift its ends.
            if (loopEnd > ctx.searchEnd || len < ctx.minLength || loopStart + 2 >= loopEnd)
                continue;

            const double base = waveform_autoloop::evaluateLoopCandidate (x, ctx.clip, ctx.energyTable, loopStart, loopEnd, len);
            if (base >= cannotJudge)
                continue;
            // One cycle has no other cycle to be compared with.
            const double mismatch = k == 1 ? 0.0 : terms::cycleMismatch (x, loopStart, loopEnd, k);
            double cyclePenalty = 0.0;
            // For 4 cycles the charge is 0.009 when they are regular and alike, else 0.065.
            if (k > 1)
                cyclePenalty = irregularity > 0.015 || mismatch > 0.03 ? 0.035 + 0.01 * (k - 1) : 0.003 * (k - 1);

            const double seam = terms::seam (x, loopStart, loopEnd);
            if (base > maxBase || seam > maxSeam)
                continue;
            const double rhythm = terms::rhythm (p, p[i], p[j]);
            const double repetition = terms::envelopeRepetition (ctx, loopStart, loopEnd);
            const double edges = terms::edgeContrast (ctx, loopStart, loopEnd);

            // Lower is better, but this value never rejects a pair: the limits above do that, and
            // longestCandidate reads it only between loops of equal length.
            const double score = cyclePenalty + 0.04 * terms::positionTerm (ctx, loopStart)
                                 + 0.04 * (terms::depthTerm (dips[i].depth) + terms::depthTerm (dips[j].depth)) + 0.04 * mismatch
                                 + 0.06 * irregularity + 0.11 * deviation + 0.16 * seam + 0.17 * edges + 0.2 * base
                                 + 0.26 * (0.55 * rhythm + repetition);
            // Pairs are added in order of start dip, then end dip, which is what makes the earlier
            // one win a full tie.
            found.push_back ({ { score, loopStart, loopEnd, 0, corvane::CrossfadeCurve::sCurve }, period, k });
        }
    }

    // The longest loop whose vibrato period agrees with the others'.
    int chosen = -1;
    // Fewer than three periods give no meaningful middle value, so the filter is left out.
    if (found.size() >= 3)
    {
        std::vector<double> periods;
        for (const auto& f : found)
            periods.push_back (f.cyclePeriod);
        std::sort (periods.begin(), periods.end());
        // With an even number this takes the upper of the two middle values.
        const double median = periods[periods.size() / 2];
        chosen = longestCandidate (found, [median] (const CandidateWithCycle& c)
                                   {
                                       // With a median of 8000 frames, periods from 4000 to 12000
                                       // pass. The median's own candidate has ratio 1, so with
                                       // three or more candidates one is always chosen here.
                                       const double ratio = median <= 1.0 ? 1.0 : c.cyclePeriod / median;
                                       return ratio >= 0.5 && ratio <= 1.5; });
    }
    // Serves the case of one or two candidates: the longest wins whatever its period.
    if (chosen < 0)
        chosen = longestCandidate (found, [] (const CandidateWithCycle&)
                                   { return true; });
    if (chosen < 0)
        return {};
    return found[(size_t) chosen].candidate;
}

WaveformAutoLoopOperationResult VibratoAutoLoop::compute (const std::vector<float>& samples,
                                                          const WaveformClipPoints& clip,
                                                          int sampleRate,
                                                          double startFraction,
                                                          double endFraction,
                                                          double minimumLengthFraction,
                                                          waveform_autoloop::ProgressCallback progress)
{
    return modulation_autoloop::compute (samples,
                                         clip,
                                         sampleRate,
                                         startFraction,
                                         endFraction,
                                         minimumLengthFraction,
                                         std::move (progress),
                                         0.22,
                                         [] (modulation_autoloop::SearchContext& ctx, double minDepth, double base, double span, int passIndex)
                                         {
                                             // Pass 0 uses the strict limits and later passes the
                                             // relaxed ones; the dips are found anew each time
                                             // because minDepth is given per call.
                                             const auto dips = modulation_autoloop::findVibratoDips (ctx.samples, ctx.searchStart, ctx.searchEnd, ctx.sampleRate, minDepth);
                                             return searchVibratoPairs (ctx, dips, base, span, passIndex > 0);
                                         });
}
