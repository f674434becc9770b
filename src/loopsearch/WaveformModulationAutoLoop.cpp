/*
 * The search works on level rather than pitch: samples are reduced to a smoothed envelope, its
 * local minima become dips, and pairs of dips are candidates for a loop. compute sets up the
 * shared SearchContext, hands it to the caller's pass with a strict and then a looser dip depth,
 * and turns to the general search when neither yields a pair. The functions in terms turn a pair
 * into costs where lower is better, each with its own answer for input it cannot judge. Range,
 * minimum length and energy table must be filled in before a pass runs, because passes and terms
 * read them from the context. Loop ends stay exclusive until compute builds its result.
 */
#include "loopsearch/WaveformModulationAutoLoop.h"

#include "loopsearch/WaveformAutoLoopEligibleRange.h"
#include "loopsearch/WaveformAutoLoopScoring.h"
#include "loopsearch/WaveformAutoLoopSignal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modulation_autoloop
{
namespace
{
// Stands for "no usable value": the snap starts its best cost here, and envelopeRepetition leaves
// out a similarity that equals it.
constexpr double cannotJudge = std::numeric_limits<double>::max();

using waveform_autoloop::sampleAt;

// Centred moving average over [k - E, k + E], limited to the envelope.
std::vector<double> movingAverage (const std::vector<double>& v, int64_t E)
{
    const auto n = (int64_t) v.size();
    // prefix[k + 1] holds the sum of v[0..k], so a window sum is one subtraction and the cost does
    // not grow with E.
    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int64_t k = 0; k < n; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + v[(size_t) k];
    std::vector<double> out ((size_t) n);
    for (int64_t k = 0; k < n; ++k)
    {
        const auto lo = std::max<int64_t> (k - E, 0);
        const auto hi = std::min<int64_t> (k + E, n - 1);
        // The divisor is the number of values really covered, so the ends are not pulled towards
        // zero: with E = 2, k = 0 averages the three values 0..2.
        out[(size_t) k] = (prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (double) (hi - lo + 1);
    }
    return out;
}

// Mean magnitude over [begin, end), first cut to the data; a range with nothing left gives 0, so
// callers may pass windows that overhang.
double meanAbs (const std::vector<float>& x, int64_t begin, int64_t end)
{
    begin = std::max<int64_t> (begin, 0);
    end = std::min<int64_t> (end, (int64_t) x.size());
    if (end <= begin)
        return 0.0;
    double sum = 0.0;
    for (auto i = begin; i < end; ++i)
        sum += std::abs ((double) x[(size_t) i]);
    return sum / (double) (end - begin);
}

// The frame that reaches or passes zero counts, the one that leaves it does not: -1, 0, 1 is one
// crossing, at the 0. Digital silence has none, since the frame before must be non-zero.
bool isZeroCrossing (const std::vector<float>& x, int64_t i)
{
    const double before = sampleAt (x, i - 1);
    const double at = sampleAt (x, i);
    return (before < 0.0 && at >= 0.0) || (before > 0.0 && at <= 0.0);
}
} // namespace

// A missing callback means carry on. The cancelled flag stays set because a pass returns only a
// candidate, and compute reads the flag afterwards to tell a stop from an empty result.
bool SearchContext::report (double fraction)
{
    if (! progress)
        return true;
    if (progress (fraction))
        return true;
    cancelled = true;
    return false;
}

// 120 frames at 48000 Hz, which is 2.5 ms; the floor of 32 takes over below 12800 Hz.
int64_t envelopeHop (int sampleRate) { return std::max<int64_t> (sampleRate / 400, 32); }

int64_t snapRadius (int sampleRate) { return std::max<int64_t> (sampleRate / 100, 64); }

std::vector<double> levelEnvelope (const std::vector<float>& samples, int64_t a, int64_t b, int sampleRate)
{
    const auto hop = envelopeHop (sampleRate);
    // Half a window: 240 frames at 48000 Hz, so neighbouring windows of 480 frames overlap by
    // three quarters. Windows are cut at a and b, so sound outside the range does not leak into
    // the envelope.
    const auto half = std::max<int64_t> (sampleRate / 100, 128) / 2;
    std::vector<double> env;
    for (auto c = a; c < b; c += hop)
        env.push_back (waveform_autoloop::rmsOfRange (samples, std::max (c - half, a), std::min (c + half, b)));

    if (env.size() >= 3)
    {
        // At 48000 Hz E is 10 hops, a span of 21 values or about 52 ms. Averaging twice weights
        // the centre more than the edges, which leaves fewer false minima. The number of values is
        // unchanged, so value k still belongs to frame a + k * hop, as findTremoloDips relies on.
        const auto E = std::max<int64_t> (std::llround ((double) sampleRate * 0.025 / (double) hop), 2);
        env = movingAverage (movingAverage (env, E), E);
    }
    return env;
}

std::vector<TremoloDip> findTremoloDips (const std::vector<float>& samples, int64_t a, int64_t b, int sampleRate, double minDepth)
{
    sampleRate = std::max (sampleRate, 1);
    const auto env = levelEnvelope (samples, a, b, sampleRate);
    const auto n = (int64_t) env.size();
    std::vector<TremoloDip> dips;
    if (n < 5)
        return dips;

    const auto hop = envelopeHop (sampleRate);
    // How far to look for a peak on either side, in hops: an eighth of a second, 50 hops at 48000
    // Hz.
    const auto F = std::max<int64_t> ((sampleRate / 8) / hop, 3);
    for (int64_t j = 1; j <= n - 2; ++j)
    {
        const double v = env[(size_t) j];
        // Equality is allowed so that a flat-bottomed dip is found; its several hits are thinned
        // out by the distance rule below.
        if (! (v <= env[(size_t) j - 1] && v <= env[(size_t) j + 1]))
            continue;
        // Both peak windows include j itself, so neither peak can be lower than v and the depth is
        // not negative.
        const auto leftPeak = *std::max_element (env.begin() + std::max<int64_t> (0, j - F), env.begin() + j + 1);
        const auto rightPeak = *std::max_element (env.begin() + j, env.begin() + std::min (j + F, n - 1) + 1);
        // Measuring from the lower peak keeps a plain fall in level from counting as a dip: peaks
        // 0.8 and 0.6 around 0.45 give 0.25, but a right peak of 0.45 gives 0. The small constant
        // avoids dividing by zero in silence.
        const double ref = std::min (leftPeak, rightPeak);
        const double depth = (ref - v) / (ref + 1e-9);
        if (depth < minDepth)
            continue;

        // Recovery needs a tenth of the climb to the right peak, or 1.5 % of that peak if more.
        // With v = 0.45 and a peak of 0.6 the level must reach 0.465.
        const double threshold = v + std::max (0.015 * rightPeak, 0.1 * (rightPeak - v));
        // Stays at the dip itself when no later value qualifies, so the recovery position then
        // equals the dip position.
        auto recovered = j;
        for (auto l = j + 1; l <= std::min (j + F, n - 1); ++l)
            if (env[(size_t) l] >= threshold && env[(size_t) l] >= env[(size_t) l - 1])
            {
                recovered = l;
                break;
            }
        const auto position = a + j * hop;
        dips.push_back ({ position, std::max (position, a + recovered * hop), v, depth });
    }

    // Of dips closer than 1/30 s only the deepest stays; of equally deep ones the earlier.
    std::stable_sort (dips.begin(), dips.end(), [] (const TremoloDip& x, const TremoloDip& y)
                      { return x.depth > y.depth; });
    const auto minDistance = std::max<int64_t> (sampleRate / 30, 1);
    std::vector<TremoloDip> kept;
    // Going from deepest to shallowest, a dip is compared only with those already kept, so a
    // rejected dip does not push out its neighbours. With a distance of 1600, dips at 0, 1000 and
    // 2000 of falling depth leave 0 and 2000.
    for (const auto& d : dips)
    {
        const bool crowded = std::any_of (kept.begin(), kept.end(), [&] (const TremoloDip& k)
                                          { return std::abs (k.position - d.position) < minDistance; });
        if (! crowded)
            kept.push_back (d);
    }
    // Back to time order, which medianGap needs for its differences between neighbours.
    std::sort (kept.begin(), kept.end(), [] (const TremoloDip& x, const TremoloDip& y)
               { return x.position < y.position; });
    return kept;
}

// Runs the tremolo search and drops the recovery point, so both forms find the same dips for the
// same arguments.
std::vector<VibratoDip> findVibratoDips (const std::vector<float>& samples, int64_t a, int64_t b, int sampleRate, double minDepth)
{
    std::vector<VibratoDip> dips;
    for (const auto& d : findTremoloDips (samples, a, b, sampleRate, minDepth))
        dips.push_back ({ d.position, d.level, d.depth });
    return dips;
}

int64_t snapToQuietZeroCrossing (const std::vector<float>& x, int64_t target, int64_t lo, int64_t hi, int64_t radius)
{
    // Written out instead of std::clamp, which is undefined when lo exceeds hi.
    const auto fallback = target < lo ? lo : std::min (target, hi);
    if (x.empty())
        return fallback;
    // Crossings are sought strictly between lo and hi, while the fallback may be lo or hi itself.
    const auto first = std::max (target - radius, lo + 1);
    const auto last = std::min (target + radius, hi - 1);
    if (first > last)
        return fallback;

    // Half-width of the loudness window around a crossing: 30 frames for a radius of 480, and 8
    // for a radius below 144.
    const auto w = radius >= 144 ? radius / 16 : int64_t { 8 };
    const auto N = (int64_t) x.size();
    int64_t answer = -1;
    double best = cannotJudge;
    for (auto i = first; i <= last; ++i)
    {
        if (! isZeroCrossing (x, i))
            continue;
        const double quiet = meanAbs (x, std::max<int64_t> (i - w, 0), std::min (i + w + 1, N));
        // Loudness in sample units is weighed against distance as a share of the radius. At radius
        // 480, being 48 frames off costs 0.015, as much as a mean level of about 0.018.
        const double cost = 0.85 * quiet + 0.15 * (double) std::abs (i - target) / (double) std::max<int64_t> (radius, 1);
        // The strict comparison keeps the earlier of two equally good crossings.
        if (cost < best)
        {
            best = cost;
            answer = i;
        }
    }
    return answer >= 0 ? answer : fallback;
}

namespace terms
{
// Expects ascending positions and ignores gaps under 2 frames. An even count takes the upper
// middle value, so 900 and 1000 give 1000; 0 means no gap was usable.
double medianGap (const std::vector<int64_t>& p)
{
    std::vector<int64_t> gaps;
    for (size_t m = 0; m + 1 < p.size(); ++m)
        if (p[m + 1] - p[m] >= 2)
            gaps.push_back (p[m + 1] - p[m]);
    if (gaps.empty())
        return 0.0;
    std::sort (gaps.begin(), gaps.end());
    return (double) gaps[gaps.size() / 2];
}

// Relative to the typical gap and not capped: period 2000 against gap 1000 gives 1. Without a
// usable gap or period the result is 0, so the pair is not penalised.
double periodDeviation (double period, double gap)
{
    return gap > 1.0 && period > 1.0 ? std::abs (period - gap) / gap : 0.0;
}

// Checks that the dips between i and j fall where an even modulation would put them. With dips at
// 0, 1000, 2100 and 3000, 3 cycles and period 1000, the tolerance is 250, the misses are 0 and
// 0.4, and the result is 0.2.
double irregularity (const std::vector<int64_t>& p, size_t i, size_t j, int cycles, double period)
{
    if (cycles < 2)
        return 0.0;
    const double tol = std::max (0.25 * period, 1.0);
    double sum = 0.0;
    for (int m = 1; m < cycles; ++m)
    {
        const double expected = (double) p[i] + m * period;
        // Starting from the tolerance caps a miss, so an expected dip that is absent costs exactly
        // 1.
        double miss = tol;
        for (auto l = i + 1; l < j; ++l)
            miss = std::min (miss, std::abs ((double) p[l] - expected));
        sum += miss / tol;
    }
    return sum / (double) (cycles - 1);
}

// Compares each later cycle with the first one at 96 points, relative to their energy: 0 for
// identical cycles, up to about 4 for inverted ones. Unusable input gives 1, and a single cycle
// gives 0 as there is nothing to compare.
double cycleMismatch (const std::vector<float>& x, int64_t loopStart, int64_t loopEnd, int cycles)
{
    if (x.empty() || loopEnd <= loopStart || cycles < 1)
        return 1.0;
    const double cycleLength = (double) (loopEnd - loopStart) / cycles;
    if (cycleLength < 1.0)
        return 1.0;
    if (cycles < 2)
        return 0.0;
    double sum = 0.0;
    for (int c = 1; c < cycles; ++c)
    {
        double diff = 0.0;
        double energy = 0.0;
        for (int t = 0; t < 96; ++t)
        {
            const double off = (double) t / 95.0 * (cycleLength - 1.0);
            const double u = sampleAt (x, loopStart + std::llround (off));
            // The fractional cycle length is rounded only here, so the rounding error does not
            // build up over many cycles.
            const double v = sampleAt (x, loopStart + std::llround (c * cycleLength + off));
            diff += (u - v) * (u - v);
            energy += (u * u + v * v) / 2.0;
        }
        sum += diff / (energy + 1e-9);
    }
    return sum / (double) (cycles - 1);
}

// A cost, so deeper dips score lower: depth 0.25 gives 0.75.
double depthTerm (double depth) { return depth < 0.0 ? 1.0 : 1.0 - std::min (depth, 1.0); }

// Favours later loop starts: 1 at the start of the search range, 0.5 halfway, 0 at its end.
double positionTerm (const SearchContext& ctx, int64_t loopStart)
{
    const double q = (double) (loopStart - ctx.searchStart) / (double) std::max<int64_t> (ctx.searchEnd - ctx.searchStart, 1);
    return q < 0.0 ? 1.0 : 1.0 - std::min (q, 1.0);
}

// Asks whether the dips carry on at the pair's spacing outside it, by looking one, two and three
// spans away on both sides. A dip within 22 % of the span matches, 220 frames for a span of 1000.
double rhythm (const std::vector<int64_t>& p, int64_t pi, int64_t pj)
{
    const auto span = pj - pi;
    if (span < 2)
        return 1.0;
    const double tol = std::max (0.22 * (double) span, 1.0);
    const int64_t probes[] = { pi - span, pj + span, pi - 2 * span, pj + 2 * span, pi - 3 * span, pj + 3 * span };
    int matched = 0;
    double distances = 0.0;
    for (const auto probe : probes)
    {
        double nearestDistance = tol;
        for (const auto position : p)
            nearestDistance = std::min (nearestDistance, std::abs ((double) (position - probe)));
        const double distance = nearestDistance / tol;
        if (distance < 1.0)
        {
            ++matched;
            distances += distance;
        }
    }
    const double meanDistance = matched > 0 ? distances / matched : 1.0;
    // Both the accuracy of the matches and their number count: three exact matches of six give
    // 0.175, none gives 1. Probes beyond the first or last dip go unmatched, so pairs near the
    // edges cost more.
    return 0.65 * meanDistance + 0.35 * (6.0 - matched) / 6.0;
}

double envelopeRepetition (const SearchContext& ctx, int64_t loopStart, int64_t loopEnd)
{
    const auto len = loopEnd - loopStart;
    // 0.45 is also the highest value the formula at the end can give, so a loop too short to judge
    // ranks as one that does not repeat.
    if (! (loopEnd > loopStart && len >= 256))
        return 0.45;

    const auto S = ctx.searchStart;
    const auto E = ctx.searchEnd;
    struct Pair
    {
        bool use;
        int64_t a;
        int64_t b;
    };
    // Each entry compares two stretches of loop length that lie one, two or three lengths apart,
    // and is used only if the stretch outside the loop fits in the search range.
    const Pair pairs[] = {
        { loopStart - len >= S, loopStart - len, loopStart },
        { loopEnd + len <= E, loopStart, loopEnd },
        { loopStart - 2 * len >= S, loopStart - 2 * len, loopStart },
        { loopEnd + 2 * len <= E, loopStart, loopStart + 2 * len },
        { loopStart - 3 * len >= S, loopStart - 3 * len, loopStart },
        { loopEnd + 3 * len <= E, loopStart, loopStart + 3 * len },
    };
    double sum = 0.0;
    int count = 0;
    for (const auto& pair : pairs)
    {
        if (! pair.use)
            continue;
        const double v = waveform_autoloop::detail::evaluateEnvelopeSegmentSimilarity (ctx.samples, pair.a, pair.b, len, ctx.energyTable, ctx.clip.sampleStart);
        if (v < cannotJudge)
        {
            sum += v;
            ++count;
        }
    }
    const double mean = count > 0 ? sum / count : 1.0;
    // Missing comparisons cost too: four usable ones averaging 0.2 give 0.45 * (0.14 + 0.1) =
    // 0.108.
    return 0.45 * (0.7 * std::clamp (mean, 0.0, 1.0) + 0.3 * (6.0 - count) / 6.0);
}

// Low when the loop begins and ends in quiet and swells in between, as a loop from dip to dip
// should. With 32 bins, the four at each end are averaged and set against the loudest of bins 8 to
// 23.
double edgeContrast (const SearchContext& ctx, int64_t loopStart, int64_t loopEnd)
{
    const auto len = loopEnd - loopStart;
    if (len < 256)
        return 1.0;
    const auto bins = waveform_autoloop::detail::buildLoopEnvelopeBins (ctx.samples, loopStart, len, 32, ctx.energyTable, ctx.clip.sampleStart);
    const auto B = bins.size();
    if (B < 8)
        return 1.0;
    const auto h = B / 8;
    double edges = 0.0;
    for (int i = 0; i < h; ++i)
        edges += bins[i] + bins[B - 1 - i];
    const double edgeMean = edges / (2.0 * h);
    double peak = 0.0;
    for (int i = B / 4; i < std::max (3 * B / 4, B / 4 + 1); ++i)
        peak = std::max (peak, bins[i]);
    if (peak <= 1e-9)
        return 1.0;
    double contrast = edgeMean / peak;
    // Edges less than 8 % below the peak are already above 0.92, so the extra 0.25 takes them to
    // the full cost of 1 after the clamp.
    if ((peak - edgeMean) / (peak + 1e-9) < 0.08)
        contrast += 0.25;
    return std::clamp (contrast, 0.0, 1.0);
}

// Judges the jump from the last frame, loopEnd - 1, back to loopStart, in value and in slope,
// relative to the level around both points. At a level of 0.2, a step of 0.04 and a slope change
// of 0.02 give 0.13 + 0.035 = 0.165.
double seam (const std::vector<float>& x, int64_t loopStart, int64_t loopEnd)
{
    const auto N = (int64_t) x.size();
    const auto len = loopEnd - loopStart;
    const auto w = std::max<int64_t> (len / 24, 128);
    const double levelStart = meanAbs (x, std::max<int64_t> (loopStart - w, 0), std::min (loopStart + 1 + w, N));
    const double levelEnd = meanAbs (x, std::max<int64_t> (loopEnd - 1 - w, 0), std::min (loopEnd + w, N));
    const double norm = (levelStart + levelEnd) / 2.0 + 1e-9;
    const double last = sampleAt (x, loopEnd - 1);
    const double beforeLast = sampleAt (x, loopEnd - 2);
    const double first = sampleAt (x, loopStart);
    const double second = sampleAt (x, loopStart + 1);
    return std::clamp (0.65 * std::abs (last - first) / norm + 0.35 * std::abs ((last - beforeLast) - (second - first)) / norm, 0.0, 1.0);
}
} // namespace terms

WaveformAutoLoopOperationResult compute (const std::vector<float>& samples,
                                         const WaveformClipPoints& clipPoints,
                                         int sampleRate,
                                         double startFraction,
                                         double endFraction,
                                         double minimumLengthFraction,
                                         waveform_autoloop::ProgressCallback progress,
                                         double secondPassProgressSpan,
                                         const PairPass& pass)
{
    if (samples.empty())
        return WaveformAutoLoopOperationResult::failure();

    const auto N = (int64_t) samples.size();
    SearchContext ctx { samples, clipPoints, std::max (sampleRate, 1), 0, 0, 128, {}, progress, false };
    // The search never reads past the data, whatever the clip says.
    ctx.clip.sampleStart = std::clamp<int64_t> (clipPoints.sampleStart, 0, N);
    ctx.clip.sampleEnd = std::clamp<int64_t> (clipPoints.sampleEnd, 0, N);

    // Leaves at least one percent to search: a start of 1.0 becomes 0.99 with the end at 1.0.
    const double start = std::clamp (startFraction, 0.0, 0.99);
    const double end = std::max (std::min (endFraction, 1.0), start + 0.01);
    const auto range = (double) std::max<int64_t> (ctx.clip.sampleEnd - ctx.clip.sampleStart, 1);
    const auto namedStart = ctx.clip.sampleStart + std::llround (start * range);
    const auto namedEnd = std::min<int64_t> (ctx.clip.sampleStart + std::llround (end * range), N);

    // Only where the note sounds, as in the general search: the range and every length
    // rule count the part of the named range within 30 dB of its loudest window.
    const auto eligible = waveform_autoloop::findEligibleLoopRange (samples, namedStart, namedEnd);
    ctx.searchStart = eligible.begin;
    ctx.searchEnd = eligible.end;
    const auto searchLength = std::max<int64_t> (ctx.searchEnd - ctx.searchStart, 1);
    // A share of the sounding part, not of the named range: 0.25 of 40000 eligible frames asks for
    // 10000.
    ctx.minLength = std::max<int64_t> (std::llround (std::clamp (minimumLengthFraction, 0.0, 1.0) * (double) searchLength), 128);

    if (! ctx.report (0.0))
        return WaveformAutoLoopOperationResult::cancelledResult();

    // The table begins at the clip start, not at searchStart, which is why the terms pass
    // clip.sampleStart along with it.
    ctx.energyTable = waveform_autoloop::buildEnergyTable (samples, ctx.clip.sampleStart, ctx.searchEnd);

    const auto valid = [] (const WaveformAutoLoopCandidate& c)
    { return c.loopStart >= 0 && c.loopStart < c.loopEnd; };

    auto pair = pass (ctx, 0.025, 0.15, 0.5, 0);
    // Must come before the validity test, or a stopped pass without a pair would set off the
    // second one.
    if (ctx.cancelled)
        return WaveformAutoLoopOperationResult::cancelledResult();
    // Dips half as deep are tried only when the clearer ones gave no pair, so a weak pair cannot
    // displace a strong one.
    if (! valid (pair))
    {
        pair = pass (ctx, 0.012, 0.68, secondPassProgressSpan, 1);
        if (ctx.cancelled)
            return WaveformAutoLoopOperationResult::cancelledResult();
    }

    if (valid (pair))
    {
        if (! ctx.report (1.0))
            return WaveformAutoLoopOperationResult::cancelledResult();
        WaveformAutoLoopOperationResult result;
        result.success = true;
        result.loopStart = pair.loopStart;
        result.loopEnd = pair.loopEnd - 1;
        // The fade can be no longer than the loop, nor than the audio between clip start and loop
        // start. A loop of 9000 frames starting 1500 frames into the clip gets 1500.
        result.crossfadeLength = std::clamp<int64_t> (std::min (pair.loopEnd - pair.loopStart, pair.loopStart - ctx.clip.sampleStart), 0, 2048);
        result.curve = corvane::CrossfadeCurve::sCurve;
        return result;
    }

    // No modulation to loop over: the general search over the same range.
    auto fallbackProgress = [progress] (double p)
    { return progress ? progress (0.85 + 0.15 * std::clamp (p, 0.0, 1.0)) : true; };
    // Gets the caller's own clip and fractions, not the limited copies. Its progress is squeezed
    // into the last 15 %, so 0.5 is reported as 0.925.
    auto result = waveform_autoloop::findAutoLoop (samples,
                                                   clipPoints,
                                                   sampleRate,
                                                   startFraction,
                                                   endFraction,
                                                   minimumLengthFraction,
                                                   fallbackProgress,
                                                   WaveformAutoLoopSearchIntent::general);
    // Brings this path to the same inclusive end as a found pair; the rest of the general search's
    // result is passed on unchanged.
    result.loopEnd = inclusiveLoopEndFromExclusive (result.loopEnd);
    return result;
}
} // namespace modulation_autoloop
