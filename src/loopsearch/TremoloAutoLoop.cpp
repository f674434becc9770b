/*
 * Looks for loops over whole tremolo cycles. The compute method hands a callback to
 * modulation_autoloop::compute; on each call the callback finds dips at the depth it is given and
 * passes them to searchTremoloPairs. That search pairs dips an even number of cycles apart, moves
 * both ends to quiet zero crossings near the recovery points, rejects poor seams and keeps the
 * lowest score. Nothing is kept between calls: samples, search range, energy table and progress
 * all travel in the SearchContext.
 */
#include "loopsearch/TremoloAutoLoop.h"

#include "loopsearch/WaveformAutoLoopScoring.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Dip positions measure the rhythm, while recovery positions become the loop ends. An empty
// candidate means either that no pair was acceptable or that progress asked to stop.
WaveformAutoLoopCandidate TremoloAutoLoop::searchTremoloPairs (modulation_autoloop::SearchContext& ctx,
                                                               const std::vector<TremoloDip>& dips,
                                                               double progressBase,
                                                               double progressSpan)
{
    namespace terms = modulation_autoloop::terms;
    constexpr double cannotJudge = std::numeric_limits<double>::max();
    const auto n = (int) dips.size();
    // The smallest loop spans two cycles, which takes three dips.
    if (n < 3)
        return {};

    std::vector<int64_t> p;
    p.reserve ((size_t) n);
    for (const auto& d : dips)
        p.push_back (d.position);
    const double gap = terms::medianGap (p);
    const auto radius = modulation_autoloop::snapRadius (ctx.sampleRate);
    const auto& x = ctx.samples;

    // One pass for each even count: 8 dips give counts 6, 4 and 2, so 3 passes, each owning a
    // third of progressSpan.
    const int passes = std::max ((n - 1) / 2, 1);
    // The most even number of cycles the dips allow first: a long loop over whole
    // tremolo cycles; fewer only when no pair of that count is acceptable.
    for (int k = (n - 1) / 2 * 2, q = 0; k >= 2; k -= 2, ++q)
    {
        // Starts afresh for each count, so scores are compared only between loops of the same
        // number of cycles.
        WaveformAutoLoopCandidate best;
        for (int i = 0; i < n - k; ++i)
        {
            const auto j = i + k;
            // Reporting on every fourth pair keeps the callback cheap. A false answer drops even a
            // best pair already found.
            if (i % 4 == 0 && ctx.progress
                && ! ctx.report (progressBase + (q + (double) i / (double) (n - k)) * progressSpan / passes))
                return {};
            // Keeps the period below positive.
            if (p[(size_t) j] <= p[(size_t) i])
                continue;

            const double period = (double) (p[(size_t) j] - p[(size_t) i]) / k;
            const double irregularity = terms::irregularity (p, (size_t) i, (size_t) j, k, period);
            const double deviation = terms::periodDeviation (period, gap);
            if (deviation > 0.38)
                continue;
            const auto& di = dips[(size_t) i];
            const auto& dj = dips[(size_t) j];
            // Two dips may share a recovery point or have them reversed, which would leave no loop
            // between them.
            if (dj.recoveryPosition <= di.recoveryPosition)
                continue;

            const auto loopStart = modulation_autoloop::snapToQuietZeroCrossing (x, di.recoveryPosition, ctx.searchStart, ctx.searchEnd, radius);
            // The lower bound of loopStart + 1 keeps the end from snapping onto or before the
            // start.
            const auto loopEnd = modulation_autoloop::snapToQuietZeroCrossing (x, dj.recoveryPosition, loopStart + 1, ctx.searchEnd, radius);
            const auto len = loopEnd - loopStart;
            // Snapping moves both ends, so range and minimum length are checked on the snapped
            // frames, not on the dips.
            if (loopEnd > ctx.searchEnd || len < ctx.minLength || loopStart + 2 >= loopEnd)
                continue;
            const double base = waveform_autoloop::evaluateLoopCandidate (x, ctx.clip, ctx.energyTable, loopStart, loopEnd, len);
            if (base >= cannotJudge)
                continue;

            const double mismatch = terms::cycleMismatch (x, loopStart, loopEnd, k);
            double cyclePenalty = 0.0;
            // Extra cycles cost little when they are regular and alike, more otherwise: for 6
            // cycles 0.012 against 0.075. Two cycles cost nothing.
            if (k > 2)
                cyclePenalty = irregularity > 0.015 || mismatch > 0.03 ? 0.035 + 0.01 * (k - 2) : 0.003 * (k - 2);

            // How alike the dips inside the loop are in spacing, level and depth.
            double consistency = 1.0;
            if (period > 1.0)
            {
                double meanLevel = 0.0;
                double meanDepth = 0.0;
                // Both ends are included: k cycles touch k + 1 dips but only k gaps, hence the
                // different divisors below.
                for (auto m = i; m <= j; ++m)
                {
                    meanLevel += dips[(size_t) m].level;
                    meanDepth += dips[(size_t) m].depth;
                }
                meanLevel /= (k + 1);
                meanDepth /= (k + 1);
                double gapError = 0.0;
                double levelError = 0.0;
                double depthError = 0.0;
                for (auto m = i; m <= j; ++m)
                {
                    // For dips at 0, 900 and 2000 the period is 1000, each gap is off by 0.1 and
                    // the mean gap error is 0.1, which adds 0.055 to consistency.
                    if (m > i)
                        gapError += std::abs ((double) (p[(size_t) m] - p[(size_t) m - 1]) - period) / period;
                    // The tiny addend avoids a division by zero when the mean is 0.
                    levelError += std::abs (dips[(size_t) m].level - meanLevel) / (meanLevel + 1e-9);
                    depthError += std::abs (dips[(size_t) m].depth - meanDepth) / (meanDepth + 1e-9);
                }
                consistency = std::clamp (0.15 * levelError / (k + 1) + 0.55 * gapError / k + 0.3 * depthError / (k + 1), 0.0, 1.0);
            }

            const double seam = terms::seam (x, loopStart, loopEnd);
            // Hard limits come before the remaining terms, so a bad seam cannot be outweighed by a
            // good rhythm.
            if (base > 1.0 || seam > 0.55)
                continue;
            const double rhythm = terms::rhythm (p, p[(size_t) i], p[(size_t) j]);
            const double repetition = terms::envelopeRepetition (ctx, loopStart, loopEnd);
            const double edges = terms::edgeContrast (ctx, loopStart, loopEnd);

            // Lower is better. Envelope repetition weighs most at 0.26, then base at 0.2; rhythm
            // counts 0.26 x 0.55 = 0.143.
            const double score = cyclePenalty + 0.04 * terms::positionTerm (ctx, loopStart)
                                 + 0.04 * (terms::depthTerm (di.depth) + terms::depthTerm (dj.depth)) + 0.04 * mismatch
                                 + 0.06 * irregularity + 0.11 * deviation + 0.12 * consistency + 0.16 * seam + 0.17 * edges
                                 + 0.2 * base + 0.26 * (0.55 * rhythm + repetition);
            // The strict comparison keeps the earlier pair on a tie.
            if (score < best.score)
                best = { score, loopStart, loopEnd, 0, corvane::CrossfadeCurve::sCurve };
        }
        // Ends the search at the first count with a result, even if a shorter loop would score
        // lower.
        if (best.loopStart >= 0 && best.loopStart < best.loopEnd)
            return best;
    }
    return {};
}

WaveformAutoLoopOperationResult TremoloAutoLoop::compute (const std::vector<float>& samples,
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
                                         0.17,
                                         [] (modulation_autoloop::SearchContext& ctx, double minDepth, double base, double span, int)
                                         {
                                             // Only minDepth changes what a call finds; the pass
                                             // number is left unnamed because the limits in
                                             // searchTremoloPairs are the same on each pass.
                                             const auto dips = modulation_autoloop::findTremoloDips (ctx.samples, ctx.searchStart, ctx.searchEnd, ctx.sampleRate, minDepth);
                                             return searchTremoloPairs (ctx, dips, base, span);
                                         });
}
