/*
 * Picks the crossfade length and curve for a loop by predicting how audible its seam would be.
 * refineCandidateCrossfade gets lengths from crossfadeLengthsToTry, scores them under three curves
 * with evaluateCrossfadeAudibleRisk and keeps a winner through crossfadeChoiceReplaces. The risk
 * is a weighted sum of level-relative terms, read from PlayedLoop, which computes the blended loop
 * frame by frame without a buffer. renderCrossfadedLoopTailSample uses the same PlayedLoop, so a
 * rendered tail matches what was scored. Nothing is kept between calls.
 */
#include "loopsearch/WaveformCrossfadeRefinement.h"

#include "loopsearch/WaveformAutoLoopSignal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace waveform_autoloop
{
namespace
{
// Being finite matters: the difference of two such risks is 0, where two infinities would give NaN
// in crossfadeChoiceReplaces.
constexpr double cannotJudge = std::numeric_limits<double>::max();

// The crossfade a loop actually gets: the requested length limited to the loop and
// to the frames between the clip start and the loop start.
int64_t effectiveCrossfade (int64_t loopStart, int64_t loopEnd, int64_t sampleStart, int64_t crossfadeLength)
{
    if (crossfadeLength <= 0)
        return 0;
    // With loopStart 1000, loopEnd 5000, sampleStart 800 and 512 requested, only 200 frames lie
    // before the loop start, so the result is 200. The inner limits at 0 keep a reversed loop or a
    // start before the clip from giving a negative length.
    return std::min ({ crossfadeLength,
                       std::max<int64_t> (loopEnd - loopStart, 0),
                       std::max<int64_t> (loopStart - sampleStart, 0) });
}

// The loop as played: plain samples, with the last ce frames before loopEnd blended
// into the ce frames before loopStart.
struct PlayedLoop
{
    // Held by reference, so a PlayedLoop must not outlive the samples it was built from.
    const std::vector<float>& x;
    int64_t s;
    int64_t e;
    int64_t ce;
    corvane::CrossfadeCurve curve;

    double operator() (int64_t p) const
    {
        const double base = sampleAt (x, p);
        if (ce < 1 || p >= e || p < e - ce)
            return base;
        // The + 1 makes the fade end exactly on the last frame: with s 1000, e 5000 and ce 200,
        // frame 4800 has t = 0.005 and blends in frame 800, while frame 4999 has t = 1 and is in
        // effect frame 999. The jump to frame 1000 then continues the material without a break.
        const double t = std::clamp ((double) (p - (e - ce) + 1) / (double) ce, 0.0, 1.0);
        const auto q = std::clamp (s + (p - e), s - ce, s - 1);
        const auto g = crossfadeGains (curve, t);
        return base * g.fadeOut + (double) sampleAt (x, q) * g.fadeIn;
    }
};

double rmsAround (const std::vector<float>& x, int64_t p, int64_t half)
{
    return rmsOfRange (x, p - half, p + half);
}

// Averages the levels at both places; the floor of 1e-6 lets callers divide by the result even in
// silence.
double levelAround (const std::vector<float>& x, int64_t a, int64_t b, int64_t half)
{
    return std::max ((rmsAround (x, a, half) + rmsAround (x, b, half)) / 2.0, 1e-6);
}

// Level unevenness of the loop as played, over 4..24 bins.
double envelopeUnevenness (const std::vector<float>& x, const PlayedLoop& y, int64_t requestedCrossfade)
{
    const auto s = y.s;
    const auto e = y.e;
    if (e <= s + 128)
        return 0.0;

    const auto loopLength = e - s;
    // A loop of 10000 frames gets 4 bins of 2500. The upper limit of 24 must match the size of
    // levels below.
    const auto binCount = std::clamp<int64_t> (loopLength / 2048, 4, 24);
    const auto binLength = std::max<int64_t> (loopLength / binCount, 32);
    const auto zoneStart = e - y.ce;

    double levels[24] {};
    int kept = 0;
    for (int64_t i = 0; i < binCount; ++i)
    {
        const auto begin = s + i * binLength;
        // The last bin runs to the loop end and so takes the frames left over by the division.
        const auto end = i == binCount - 1 ? e : std::min (s + (i + 1) * binLength, e);
        if (end <= begin)
            continue;
        // Reads about 96 points per bin however long it is: a bin of 2500 frames is read every 26
        // frames, at 97 points. The cost therefore does not grow with the loop length.
        const auto step = std::max<int64_t> ((end - begin) / 96, 1);
        double sum = 0.0;
        int64_t count = 0;
        for (auto p = begin; p < end; p += step)
        {
            const double v = (requestedCrossfade >= 1 && p >= zoneStart && p < e) ? y (p) : (double) sampleAt (x, p);
            sum += v * v;
            ++count;
        }
        levels[kept++] = std::sqrt (sum / (double) count);
    }

    if (kept < 2)
        return 0.0;

    double sum = 0.0;
    for (int i = 0; i < kept; ++i)
        sum += levels[i];
    const double mean = std::max (sum / kept, 1e-6);
    double spread = 0.0;
    double largest = 0.0;
    for (int i = 0; i < kept; ++i)
    {
        const double dev = levels[i] - mean;
        spread += dev * dev;
        largest = std::max (largest, std::abs (dev));
    }
    // Three views of unevenness relative to the mean level: first bin against last, which meet at
    // the jump, the standard deviation, and the worst single bin. Dividing by the mean keeps the
    // result independent of gain above the floor.
    return 0.2 * std::abs (levels[0] - levels[kept - 1]) / mean + 0.45 * std::sqrt (spread / kept) / mean
           + 0.35 * largest / mean;
}

// Click: the sharpest bend of the played stream around the jump back to the loop start.
double clickAtJump (const std::vector<float>& x, const PlayedLoop& y, int64_t sampleStart)
{
    const auto s = y.s;
    const auto e = y.e;
    if (s < 2 || s + 4 >= e)
        return 0.0;

    const auto numFrames = (int64_t) x.size();
    const auto z = e - y.ce;
    // Starts 8 frames before the crossfade zone, but at least 2 after the clip start, because the
    // two frames before lo are read to prime the differences.
    const auto lo = std::max (z - 8, sampleStart + 2);
    const auto hi = std::min (e + 8, numFrames - 1);
    if (lo + 3 >= hi)
        return 0.0;

    const double level = levelAround (x, z, s, 192);
    // The frames in the order they are heard: plain up to the zone, blended up to the loop end,
    // then on from the loop start.
    const auto stream = [&] (int64_t p) -> double
    {
        if (p < z)
            return sampleAt (x, p);
        if (p < e)
            return y (p);
        return sampleAt (x, s + (p - e)); // playback continues at the loop start
    };

    double prev2 = stream (lo - 2);
    double prev1 = stream (lo - 1);
    double maxD2 = 0.0;
    double maxD1 = 0.0;
    double sumD1 = 0.0;
    for (auto p = lo; p <= hi; ++p)
    {
        const double v = stream (p);
        const double d1 = v - prev1;
        const double d2 = d1 - (prev1 - prev2);
        maxD2 = std::max (maxD2, std::abs (d2));
        maxD1 = std::max (maxD1, std::abs (d1));
        sumD1 += std::abs (d1);
        prev2 = prev1;
        prev1 = v;
    }

    const double meanD1 = sumD1 / (double) (hi + 1 - lo);
    // The largest step counts only beyond three times the average step, so steadily bright
    // material is not taken for a click: a largest step of 0.5 with an average of 0.1 adds 0.12 *
    // (5 - 3) = 0.24. The 0.002 * level floor stops a nearly flat stretch from inflating that
    // ratio.
    return 0.65 * maxD2 / level + 0.12 * std::max (maxD1 / std::max (0.002 * level, meanD1) - 3.0, 0.0);
}
} // namespace

// Expects t in 0..1. The linear and S-curve gains add up to 1, which suits sides that are alike;
// the squares of the equal-power gains add up to 1, which suits unrelated sides. Halfway, equal
// power gives 0.707 to each, so two identical sides come out 1.41 times as loud.
CrossfadeGains crossfadeGains (corvane::CrossfadeCurve curve, double t) noexcept
{
    switch (curve)
    {
        case corvane::CrossfadeCurve::sCurve:
        {
            const double u = t * t * (3.0 - 2.0 * t);
            return { 1.0 - u, u };
        }
        case corvane::CrossfadeCurve::equalPower:
            return { std::cos (t * std::numbers::pi / 2.0), std::sin (t * std::numbers::pi / 2.0) };
        case corvane::CrossfadeCurve::linear:
        default:
            return { 1.0 - t, t };
    }
}

// Outside the crossfaded tail this returns the plain sample at the position, limited to the data.
double renderCrossfadedLoopTailSample (const std::vector<float>& samples,
                                       const WaveformClipPoints& clip,
                                       int64_t loopStart,
                                       int64_t loopEnd,
                                       int64_t crossfadeLength,
                                       int64_t position,
                                       corvane::CrossfadeCurve curve)
{
    const auto ce = effectiveCrossfade (loopStart, loopEnd, clip.sampleStart, crossfadeLength);
    return PlayedLoop { samples, loopStart, loopEnd, ce, curve }(position);
}

// Sums penalties for the jump, clicks, uneven level, the entry into the fade, cancellation between
// the sides and the shape of the mix. Lower is better. A loop needs at least 3 frames and one
// frame before its start to be judged.
double evaluateCrossfadeAudibleRisk (const std::vector<float>& samples,
                                     const WaveformClipPoints& clip,
                                     int64_t loopStart,
                                     int64_t loopEnd,
                                     int64_t crossfadeLength,
                                     corvane::CrossfadeCurve curve)
{
    const auto s = loopStart;
    const auto e = loopEnd;
    if (samples.empty() || s < 1 || e <= s + 2)
        return cannotJudge;

    const auto& x = samples;
    const auto ss = clip.sampleStart;
    const auto ce = effectiveCrossfade (s, e, ss, crossfadeLength);
    const PlayedLoop y { x, s, e, ce, curve };

    // The jump from the loop's last played frame back to its first.
    const double level64 = levelAround (x, e, s, 64);
    const double xs = sampleAt (x, s);
    const double xs1 = sampleAt (x, s + 1);
    const double yLast = y (e - 1);
    const double yBefore = y (e - 2);
    // The step in value weighs three times as much as the change in slope across the jump.
    const double jump = (0.75 * std::abs (yLast - xs) + 0.25 * std::abs ((yLast - yBefore) - (xs1 - xs))) / level64;

    const double uneven = envelopeUnevenness (x, y, crossfadeLength);
    const double click = clickAtJump (x, y, ss);

    if (crossfadeLength <= 0)
        return 0.35 * click + 0.65 * jump + 0.2 * uneven;
    // A crossfade was requested but the room leaves at most one frame of it. The terms are added
    // at full weight, so this scores no better than the plain jump above.
    if (ce < 2)
        return click + uneven + jump;

    const auto z = e - ce;
    const auto inStart = s - ce;
    const auto mixAt = [&] (int64_t k, double& out, double& in, double& mix, double& expected)
    {
        out = sampleAt (x, z + k);
        in = sampleAt (x, inStart + k);
        // Must give the same t as PlayedLoop does at frame z + k, or the terms below would judge a
        // different fade from the one played.
        const double t = (double) (k + 1) / (double) ce;
        const auto g = crossfadeGains (curve, t);
        mix = g.fadeOut * out + g.fadeIn * in;
        // The level expected of two unrelated sides, from their powers weighted by t. With sides
        // of 1 and -1 at t = 0.5 it is 1 while a linear mix is 0, which shows up as a full dip.
        expected = std::sqrt (std::max (t * in * in + (1.0 - t) * out * out, 0.0));
    };

    // Entry into the crossfade zone.
    double entry = 0.0;
    // Guarantees that z - 2, the earliest frame read here, is not before the clip start.
    if (z > ss + 1)
    {
        const double a2 = sampleAt (x, z - 2);
        const double a1 = sampleAt (x, z - 1);
        const double r0 = y (z);
        const double r1 = y (z + 1);
        const double level96 = levelAround (x, z, s, 96);
        entry = (0.15 * std::abs ((r1 - r0) - (r0 - a1)) + 0.5 * std::abs (r0 - a1) + 0.35 * std::abs ((r0 - a1) - (a1 - a2)))
                / level96;
    }

    // Phase: level dips of the mix and the correlation of the two sides.
    double phase = 0.0;
    {
        const auto step = std::max<int64_t> (ce / 384, 1);
        const double level256 = levelAround (x, z, s, 256);
        double sumInOut = 0.0;
        double sumOut2 = 0.0;
        double sumIn2 = 0.0;
        double sumDip2 = 0.0;
        double maxDip = 0.0;
        int64_t count = 0;
        for (int64_t k = 0; k < ce; k += step)
        {
            double out, in, mix, expected;
            mixAt (k, out, in, mix, expected);
            const double dip = std::max (expected - std::abs (mix), 0.0) / level256;
            sumInOut += in * out;
            sumOut2 += out * out;
            sumIn2 += in * in;
            sumDip2 += dip * dip;
            maxDip = std::max (maxDip, dip);
            ++count;
        }
        const double corr = sumInOut / (std::sqrt (sumOut2 * sumIn2) + 1e-9);
        // Sides in opposition cancel, so the term jumps at zero: a correlation of 1 costs 0, one
        // of 0 costs 0.126, one just below 0 costs about 0.42 and -1 costs 0.84. The 1e-9 above
        // makes silence count as uncorrelated.
        const double correlationTerm = corr < 0.0 ? 0.42 * (1.0 - corr) : 0.42 * 0.3 * (1.0 - corr);
        phase = 0.2 * maxDip + 0.38 * std::sqrt (sumDip2 / (double) count) + correlationTerm;
    }

    // Shape: level excess and deficit, side mismatch and curvature of the mix.
    const auto step = std::max<int64_t> (ce / 192, 1);
    // The number of intervals, so the last point stays inside the fade: ce 1000 gives step 5, 199
    // intervals and 200 points, the last at k = 995.
    const auto steps = (ce - 1) / step;
    const auto n = (double) (steps + 1);
    const double levelJ = levelAround (x, e, s, 128);
    double deficitExcess = 0.0;
    double maxExcess = 0.0;
    double maxDeficit = 0.0;
    double sumO2 = 0.0;
    double maxO = 0.0;
    double sumDD2 = 0.0;
    double maxDD = 0.0;
    double m1 = 0.0; // mix one point back
    double m2 = 0.0; // mix two points back
    for (int64_t j = 0; j <= steps; ++j)
    {
        double out, in, mix, expected;
        mixAt (j * step, out, in, mix, expected);
        const double excess = std::max (std::abs (mix) - expected, 0.0) / levelJ;
        const double deficit = std::max (expected - std::abs (mix), 0.0) / levelJ;
        // A loss of level weighs more than a gain of the same size, which counts at 0.35.
        deficitExcess += deficit * deficit + 0.35 * excess * excess;
        maxExcess = std::max (maxExcess, excess);
        maxDeficit = std::max (maxDeficit, deficit);
        const double o = (out - in) / levelJ;
        sumO2 += o * o;
        maxO = std::max (maxO, std::abs (o));
        // A second difference needs two earlier points, so there are steps - 1 of them, the
        // divisor used for rmsDD.
        if (j >= 2)
        {
            const double dd = ((mix - m1) - (m1 - m2)) / levelJ;
            sumDD2 += dd * dd;
            maxDD = std::max (maxDD, std::abs (dd));
        }
        m2 = m1;
        m1 = mix;
    }
    const double rmsDD = steps >= 2 ? std::sqrt (sumDD2 / (double) (steps - 1)) : 0.0;
    const auto fade = (double) ce;

    // The two terms for the difference between the sides shrink with the root of the fade length:
    // from 32 to 128 frames they halve, since a longer fade spreads the difference out.
    return 0.5 * jump + 0.44 * click + 0.28 * uneven + 0.42 * entry + 0.36 * phase + 0.22 * std::sqrt (deficitExcess / n)
           + 0.42 * (0.18 * maxDD + 0.7 * maxDeficit + 0.12 * maxExcess) + 0.07 * std::sqrt (sumO2 / n) * std::sqrt (32.0 / fade)
           + 0.06 * maxO * std::sqrt (16.0 / fade) + 0.08 * rmsDD;
}

// Within 0.006 the risks count as equal, and equal power wins, then the greater length. An
// equal-power choice at 0.104 thus replaces an S-curve at 0.100. Such near ties do not form a
// strict ranking, so the outcome can depend on the order of the tries.
bool crossfadeChoiceReplaces (const CrossfadeChoice& tried, const CrossfadeChoice& best) noexcept
{
    constexpr double nearlyEqual = 0.006;
    constexpr auto equalPower = corvane::CrossfadeCurve::equalPower;
    if (best.risk - tried.risk > nearlyEqual)
        return true;
    if (std::abs (best.risk - tried.risk) > nearlyEqual)
        return false;
    if (tried.curve == equalPower && best.curve != equalPower)
        return true;
    if (best.curve == equalPower && tried.curve != equalPower)
        return false;
    return tried.length > best.length;
}

// Gives distinct lengths in ascending order, 0 included. For a loop of 20000 frames with room 5000
// these are 0, 512, 1024, 1500, 2048, 3000, 4096 and 5000: the doublings, the 15 % length of 3000
// with its half and double, and the limit. With room 300 only 0 and 300 remain.
std::vector<int64_t> crossfadeLengthsToTry (int64_t loopLength, int64_t room)
{
    std::vector<int64_t> lengths;
    const auto add = [&lengths] (int64_t c)
    {
        if (std::find (lengths.begin(), lengths.end(), c) == lengths.end())
            lengths.push_back (c);
    };

    const auto preferred = std::clamp<int64_t> (std::llround (0.15 * (double) loopLength), 0, std::max<int64_t> (room, 0));
    add (0);
    if (room > 0)
    {
        const auto maxC = std::min<int64_t> (room, 12288);
        add (maxC);
        if (room >= 512)
            for (int64_t c = 512; c <= maxC; c *= 2)
                add (c);

        const auto p = std::min (preferred, maxC);
        if (p > 0)
        {
            const auto half = p == 1 ? int64_t { 1 } : std::min (p / 2, maxC);
            const auto twice = std::min (2 * p, maxC);
            for (auto c : { p, half, twice })
                if (c >= 512 || c == maxC)
                    add (c);
        }
    }

    const auto shortest = std::min<int64_t> (room, 512);
    std::erase_if (lengths, [shortest] (int64_t c)
                   { return c < 0 || (c > 0 && c < shortest); });
    std::sort (lengths.begin(), lengths.end());
    return lengths;
}

WaveformAutoLoopCandidate refineCandidateCrossfade (const std::vector<float>& samples,
                                                    const WaveformClipPoints& clip,
                                                    const WaveformAutoLoopCandidate& candidate)
{
    const auto s = candidate.loopStart;
    const auto e = candidate.loopEnd;
    if (s < 0 || e <= s)
        return candidate;

    const auto loopLength = e - s;
    // The same limits as in effectiveCrossfade, so each length tried is applied in full and the
    // stored length is the one that was scored.
    const auto room = std::max<int64_t> (std::min (s - clip.sampleStart, loopLength), 0);
    const auto risk0 = evaluateCrossfadeAudibleRisk (samples, clip, s, e, 0, corvane::CrossfadeCurve::sCurve);

    CrossfadeChoice best { cannotJudge, candidate.crossfadeLength, candidate.curve };
    for (const auto c : crossfadeLengthsToTry (loopLength, room))
    {
        CrossfadeChoice tried { cannotJudge, c, corvane::CrossfadeCurve::sCurve };
        if (c == 0)
        {
            if (risk0 > 0.001)
                continue; // a plain jump is tried only when it is already inaudible
            tried.risk = risk0;
        }
        else
        {
            // The lowest risk of the three curves; ties go to the lower curve number.
            for (const auto curve : { corvane::CrossfadeCurve::linear, corvane::CrossfadeCurve::sCurve, corvane::CrossfadeCurve::equalPower })
            {
                const auto risk = evaluateCrossfadeAudibleRisk (samples, clip, s, e, c, curve);
                // The strict comparison keeps the earlier curve on a tie, so the order of the list
                // above matters.
                if (risk < tried.risk)
                    tried = { risk, c, curve };
            }
        }

        if (crossfadeChoiceReplaces (tried, best))
            best = tried;
    }

    auto result = candidate;
    if (best.risk < cannotJudge)
    {
        result.score = best.risk;
        result.crossfadeLength = best.length;
        result.curve = best.curve;
    }
    else
    {
        // Reached when no try gave a usable risk, for instance with room 0 and a plain jump above
        // 0.001: the only length, 0, was skipped. The loop then keeps the plain jump's risk as its
        // score, which may itself be the cannot-judge value.
        result.score = risk0;
        result.curve = corvane::CrossfadeCurve::sCurve;
        result.crossfadeLength = risk0 > 0.001 ? room : 0;
    }
    return result;
}
} // namespace waveform_autoloop
