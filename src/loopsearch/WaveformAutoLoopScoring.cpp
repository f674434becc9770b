/*
 * Judges loop candidates on one sample channel; lower numbers are better in all its measures.
 * Scoring compares the audio leading up to a loop's start with the audio leading up to its end,
 * while a separate penalty looks at how waveform and level behave inside the loop. Both can take
 * window levels from a prefix-energy table, which is built once per stretch and must then be
 * passed with the frame it was built at. The plain and the table or cutoff forms run the same code
 * underneath, so they can be checked against each other. Nothing is kept between calls.
 */
#include "loopsearch/WaveformAutoLoopScoring.h"

#include "loopsearch/WaveformAutoLoopSignal.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace waveform_autoloop
{
namespace
{
// The largest finite double, the same value an unset WaveformAutoLoopCandidate carries, so a pair
// that cannot be judged ranks behind every real score. Infinity is kept apart for evaluations that
// were stopped early.
constexpr double cannotJudge = std::numeric_limits<double>::max();
constexpr double levelStepWeight = 0.7;

// RMS of [start, start + length) from a table built at tableFirst; 0 when the
// window reaches outside the table.
double tableRms (const std::vector<double>& table, int64_t tableFirst, int64_t start, int64_t length)
{
    if (length <= 0)
        return 0.0;
    // Entry k of the table is the energy of the first k frames, so two entries bracket a window. A
    // table of 5 entries covers 4 frames: a window ending at offset 4 still fits, one ending at 5
    // does not.
    const auto i0 = start - tableFirst;
    const auto i1 = i0 + length;
    if (i0 < 0 || i1 >= (int64_t) table.size())
        return 0.0;
    return std::sqrt (std::max (table[(size_t) i1] - table[(size_t) i0], 0.0) / (double) length);
}

// Sum of d[k]^2 and of (d[k] - d[k-1])^2 over one chunk, d[0] being the value
// before the chunk. Eight independent lanes so the compiler can vectorise.
struct ChunkSums
{
    double squares = 0.0;
    double slopes = 0.0;
};

// A multiple of eight, so a full chunk fills the lanes exactly: i runs 1, 9, ... 57 and stops at
// 65 with no tail. It is also the interval at which scoreLoop tests its cutoff, and it limits each
// float lane to eight additions before the total moves to double.
constexpr int chunkPoints = 64;

// Reads count + 1 values, d[0] to d[count]; d[0] only serves the first slope and its square is not
// added.
ChunkSums sumChunk (const float* d, int count)
{
    std::array<float, 8> sq {};
    std::array<float, 8> sl {};
    int i = 1;
    for (; i + 8 <= count + 1; i += 8)
    {
        for (int l = 0; l < 8; ++l)
        {
            const float v = d[i + l];
            const float g = v - d[i + l - 1];
            sq[(size_t) l] += v * v;
            sl[(size_t) l] += g * g;
        }
    }
    // The tail of a chunk whose count is not a multiple of eight goes into lane 0; with fewer than
    // eight points everything is summed here.
    for (; i <= count; ++i)
    {
        const float v = d[i];
        const float g = v - d[i - 1];
        sq[0] += v * v;
        sl[0] += g * g;
    }

    ChunkSums sums;
    for (int l = 0; l < 8; ++l)
    {
        sums.squares += (double) sq[(size_t) l];
        sums.slopes += (double) sl[(size_t) l];
    }
    return sums;
}

// Adds five costs: 0.4 times the waveform difference, 0.18 times the slope difference, the level
// step, 0.2 times the jump at the seam and a small cost for straying from referenceLength. The
// result is a score, cannotJudge, or, only when a cutoff is given, infinity once the pair is sure
// to be refused. energyTable must have been built from clip.sampleStart, because the lookups below
// use that as its first frame.
double scoreLoop (const std::vector<float>& x,
                  const WaveformClipPoints& clip,
                  const std::vector<double>& energyTable,
                  int64_t a,
                  int64_t b,
                  int64_t referenceLength,
                  const detail::LoopScoreCutoff* cutoff)
{
    const auto numFrames = (int64_t) x.size();
    if (numFrames == 0)
        return cannotJudge;

    // At least 1, so a reversed or empty pair gives no negative ratio or window.
    const auto len = std::max<int64_t> (b - a, 1);
    const auto ratio = (double) len / (double) std::max<int64_t> (referenceLength, 1);
    // Loops more than eleven times the reference length are refused outright: with a reference of
    // 1000 frames, 11000 is still judged and 11001 is not.
    if (ratio > 11.0)
        return cannotJudge;

    const auto ss = clip.sampleStart;
    // A quarter of the loop within 64 to 2048 frames: a loop of 4000 frames compares 1000, one of
    // 100000 compares 2048.
    const auto window = std::clamp<int64_t> (len / 4, 64, 2048);
    const auto s0 = std::max (a - window, ss);
    const auto e0 = std::max (b - window, a);
    const auto n = std::min (b - e0, a - s0);
    // A start fewer than 17 frames after the clip's start has too little lead-in to compare.
    // Passing this test also means at least 16 steps below, so the slope average never divides by
    // zero.
    if (n < 17)
        return cannotJudge;

    // Long windows are thinned out to bound the cost: n = 2048 gives stride 4 and 512 points,
    // while n = 1000 keeps stride 1 and all 1000 points.
    const auto stride = std::max<int64_t> (n / 512, 1);
    const auto steps = (n - 1) / stride;
    const auto points = steps + 1;

    // The levels cover all n frames, not just the points the stride picks; the table makes that as
    // cheap as a single frame.
    const double rmsA = tableRms (energyTable, ss, s0, n);
    const double rmsB = tableRms (energyTable, ss, e0, n);
    // The small constants keep the divisions finite in digital silence. Dividing squared
    // differences by the squared level is what makes the waveform terms independent of gain.
    const double meanRms = (rmsA + rmsB) / 2.0 + 1e-9;
    const double norm = meanRms * meanRms + 1e-9;

    // The jump: the frame the loop start plays against the frame that would have
    // followed the loop's last one (x[b], not x[b - 1]: a seam that repeats a value
    // is a frame out of phase), and the slope on either side of it.
    const double y1 = sampleAt (x, b - 1);
    const double y2 = sampleAt (x, b - 2);
    const double next = sampleAt (x, b);
    const double xa = sampleAt (x, a);
    const double xa1 = sampleAt (x, a + 1);
    // With equal slopes, a step of 0.01 at a mean level of 0.1 gives a junction of 0.07 and so
    // adds 0.014 to the score.
    const double junction = (0.7 * std::abs (next - xa) + 0.3 * std::abs ((y1 - y2) - (xa1 - xa))) / meanRms;

    // The level step across the seam, relative to the level, so that the score does
    // not change with the gain of the recording (the same note 30 dB quieter scores
    // the same). Weighted so that a step of 1 dB (a relative difference of about
    // 0.115), about the smallest a listener notices, costs 0.08: never "nearly as
    // good" as a level seam under the tolerances of the final choice.
    const double levelStep = levelStepWeight * std::abs (rmsA - rmsB) / meanRms;

    // Everything that does not depend on the sums, worked out first so that the cutoff can use it
    // from the start. The length term is mild: a loop three times the reference length adds 0.04.
    const double fixedTerms = levelStep + 0.2 * junction + 0.02 * std::abs (ratio - 1.0);
    const auto dCount = (double) points;
    // One fewer than the points, because the first point has no predecessor.
    const auto gCount = (double) steps;

    // The waveform and slope sums only grow, so a partial sum gives a lower bound
    // of the score computed with the same expression.
    const auto scoreOf = [&] (double squares, double slopes)
    { return (0.4 * (squares / dCount) / norm + 0.18 * (slopes / gCount) / norm) + fixedTerms; };

    // The comparison is strict, so a pair that would exactly tie the limit is still scored in
    // full. Without a cutoff this never refuses.
    const auto certainlyRefused = [&] (double squares, double slopes)
    {
        return cutoff != nullptr
               && (scoreOf (squares, slopes) + cutoff->penalty) + cutoff->rankOffset > cutoff->rankLimit;
    };

    // With both sums at zero this tests the fixed terms alone, so a bad jump or level step ends
    // the work before the windows are compared.
    if (certainlyRefused (0.0, 0.0))
        return std::numeric_limits<double>::infinity();

    // Checked once for the last point of both windows, so the common case can read through raw
    // pointers; otherwise each point goes through sampleAt.
    const bool inRange = s0 >= 0 && e0 >= 0 && s0 + steps * stride < numFrames && e0 + steps * stride < numFrames;
    const float* xs = inRange ? x.data() + s0 : nullptr;
    const float* xe = inRange ? x.data() + e0 : nullptr;

    // Slot 0 holds the last difference of the previous chunk, so the slope sum runs on across
    // chunk borders as if there were no chunks.
    std::array<float, chunkPoints + 1> d {};
    double squares = 0.0;
    double slopes = 0.0;

    for (int64_t first = 0; first < points; first += chunkPoints)
    {
        const auto count = (int) std::min<int64_t> (chunkPoints, points - first);
        if (inRange)
        {
            for (int j = 0; j < count; ++j)
            {
                const auto k = (first + j) * stride;
                d[(size_t) j + 1] = xs[k] - xe[k];
            }
        }
        else
        {
            for (int j = 0; j < count; ++j)
            {
                const auto k = (first + j) * stride;
                d[(size_t) j + 1] = sampleAt (x, s0 + k) - sampleAt (x, e0 + k);
            }
        }

        if (first == 0)
            d[0] = d[1]; // the first point has no slope term: it adds exactly 0

        const auto sums = sumChunk (d.data(), count);
        squares += sums.squares;
        slopes += sums.slopes;
        d[0] = d[(size_t) count];

        // Tested only while points remain. After the last chunk the full score is returned even if
        // it lies above the cutoff, so a caller still has to compare a finite result.
        if (first + count < points && certainlyRefused (squares, slopes))
            return std::numeric_limits<double>::infinity();
    }

    return scoreOf (squares, slopes);
}

double clamp01 (double v) { return std::clamp (v, 0.0, 1.0); }

// RMS of a window limited to the data, summed directly.
struct DirectRms
{
    // Held by reference: the functor must not outlive the samples it was made from, and the same
    // goes for the table in TableRms.
    const std::vector<float>& x;
    double operator() (int64_t begin, int64_t end) const { return rmsOfRange (x, begin, end); }
};

// The same from a prefix-energy table where the window lies inside it: constant time,
// equal to the direct sum up to rounding.
struct TableRms
{
    const std::vector<float>& x;
    const std::vector<double>& table;
    int64_t tableFirst;

    // Unlike tableRms, this shortens the window to the data and averages over what is left, and it
    // sums directly when the table does not cover the window instead of reporting 0.
    double operator() (int64_t begin, int64_t end) const
    {
        begin = std::max<int64_t> (begin, 0);
        end = std::min<int64_t> (end, (int64_t) x.size());
        if (end <= begin)
            return 0.0;
        const auto i0 = begin - tableFirst;
        const auto i1 = end - tableFirst;
        if (i0 < 0 || i1 >= (int64_t) table.size())
            return rmsOfRange (x, begin, end);
        return std::sqrt (std::max (table[(size_t) i1] - table[(size_t) i0], 0.0) / (double) (end - begin));
    }
};
} // namespace

// Returns one entry more than there are frames: samples 1, 2, 3 give 0, 1, 5, 14. An empty or
// reversed range gives the single entry 0.
std::vector<double> buildEnergyTable (const std::vector<float>& samples, int64_t first, int64_t end)
{
    const auto count = std::max<int64_t> (end - first, 0);
    std::vector<double> table;
    table.reserve ((size_t) count + 1);
    table.push_back (0.0);
    const auto numFrames = (int64_t) samples.size();
    double sum = 0.0;
    for (int64_t k = 0; k < count; ++k)
    {
        // Frames outside the data add no energy but still get an entry, so an index is always the
        // frame number minus first.
        const auto i = first + k;
        if (i >= 0 && i < numFrames)
        {
            const double v = samples[(size_t) i];
            sum += v * v;
        }
        table.push_back (sum);
    }
    return table;
}

double evaluateLoopCandidate (const std::vector<float>& samples,
                              const WaveformClipPoints& clip,
                              const std::vector<double>& energyTable,
                              int64_t loopStart,
                              int64_t loopEnd,
                              int64_t referenceLength)
{
    return scoreLoop (samples, clip, energyTable, loopStart, loopEnd, referenceLength, nullptr);
}

// Gives the same score as the plain form, or infinity when the pair is certain to miss the limit
// in the cutoff.
double detail::evaluateLoopCandidate (const std::vector<float>& samples,
                                      const WaveformClipPoints& clip,
                                      const std::vector<double>& energyTable,
                                      int64_t loopStart,
                                      int64_t loopEnd,
                                      int64_t referenceLength,
                                      const LoopScoreCutoff& cutoff)
{
    return scoreLoop (samples, clip, energyTable, loopStart, loopEnd, referenceLength, &cutoff);
}

// Takes the level over 2048 frames around centre; near the edge of the data only the frames that
// exist are averaged.
double detail::seamLevel (const std::vector<float>& samples, const std::vector<double>& energyTable, int64_t tableFirst, int64_t centre)
{
    constexpr int64_t halfWindow = 1024;
    return TableRms { samples, energyTable, tableFirst }(centre - halfWindow, centre + halfWindow);
}

// Lays the audio around a over the audio around b, scales the first to the level of the second and
// returns the remaining energy relative to the level at b. If the end is an exact copy at half the
// level (0.2 against 0.1), g is 0.5 and the result is 0. Returns infinity when the mismatch
// exceeds giveUpAbove.
double detail::evaluateSeamMismatch (const std::vector<float>& x,
                                     int64_t a,
                                     int64_t b,
                                     double levelAtStart,
                                     double levelAtEnd,
                                     double giveUpAbove)
{
    // Both windows must lie wholly inside the data, since the loop below reads without bounds
    // checks, and levelAtStart and levelAtEnd are both divisors.
    const auto n = (int64_t) x.size();
    if (levelAtStart <= 0.0 || levelAtEnd <= 0.0 || a - seamHalfWidth < 0 || b - seamHalfWidth < 0 || a + seamHalfWidth > n
        || b + seamHalfWidth > n)
        return cannotJudge;

    const double g = levelAtEnd / levelAtStart;
    const double norm = 2.0 * (double) seamHalfWidth * levelAtEnd * levelAtEnd;
    // Summed in two halves so that a hopeless seam stops after the first.
    const double limit = giveUpAbove * norm;
    double sum = 0.0;
    const float* pa = x.data() + (a - seamHalfWidth);
    const float* pb = x.data() + (b - seamHalfWidth);
    for (int half = 0; half < 2; ++half)
    {
        // The first half covers the frames before the seam, the second those from the seam on.
        for (int64_t j = half * seamHalfWidth; j < (half + 1) * seamHalfWidth; ++j)
        {
            const double d = g * (double) pa[j] - (double) pb[j];
            sum += d * d;
        }
        // Also tested after the second half, so a finite result is never above the limit.
        if (sum > limit)
            return std::numeric_limits<double>::infinity();
    }
    return sum / norm;
}

namespace
{
// Compares how the level moves through two stretches, from 24 windows each; 0 means alike. Each
// envelope is divided by its own mean for the shape part, but the slope part uses raw levels, so
// an overall level change still costs something: the same swell at twice the level has shape about
// 0 and slope 1/3, giving 0.1.
template <typename Rms>
double envelopeSimilarity (const std::vector<float>& samples, int64_t startA, int64_t startB, int64_t length, const Rms& rms)
{
    const auto numFrames = (int64_t) samples.size();
    if (samples.empty() || length < 256 || startA < 0 || startB < 0 || startA + length > numFrames
        || startB + length > numFrames)
        return cannotJudge;

    constexpr int points = 24;
    // Below 384 frames the 16-frame minimum makes neighbouring windows overlap. The last one is
    // cut to fit: for 256 frames it starts at offset 245 and has 11 frames.
    const auto window = std::max<int64_t> (length / points, 16);
    std::array<double, points> levelA {};
    std::array<double, points> levelB {};
    double sumA = 0.0;
    double sumB = 0.0;
    for (int i = 0; i < points; ++i)
    {
        const auto offset = (int64_t) i * length / points;
        const auto windowLength = std::min (window, length - offset);
        levelA[(size_t) i] = rms (startA + offset, startA + offset + windowLength);
        levelB[(size_t) i] = rms (startB + offset, startB + offset + windowLength);
        sumA += levelA[(size_t) i];
        sumB += levelB[(size_t) i];
    }

    const double meanA = sumA / points + 1e-9;
    const double meanB = sumB / points + 1e-9;
    double diff = 0.0;
    double energy = 0.0;
    for (int i = 0; i < points; ++i)
    {
        const double na = levelA[(size_t) i] / meanA;
        const double nb = levelB[(size_t) i] / meanB;
        diff += (na - nb) * (na - nb);
        energy += (na * na + nb * nb) / 2.0;
    }
    const double shape = (diff / points) / (energy / points + 1e-9);

    double slopeDiff = 0.0;
    double slopeA = 0.0;
    double slopeB = 0.0;
    for (int i = 1; i < points; ++i)
    {
        const double dA = levelA[(size_t) i] - levelA[(size_t) i - 1];
        const double dB = levelB[(size_t) i] - levelB[(size_t) i - 1];
        slopeDiff += std::abs (dA - dB);
        slopeA += std::abs (dA);
        slopeB += std::abs (dB);
    }
    // Between 0 and 1, since the difference of two steps cannot exceed the sum of their sizes. Two
    // flat envelopes give 0 thanks to the constant in the divisor.
    const double slope = slopeDiff / (slopeA + slopeB + 1e-9);

    return 0.7 * shape + 0.3 * slope;
}

template <typename Rms>
juce::Array<double> envelopeBins (const std::vector<float>& samples, int64_t start, int64_t length, int maxBins, const Rms& rms)
{
    juce::Array<double> bins;
    if (length < 1 || samples.empty())
        return bins;

    // One bin per 192 frames, at least 4, but maxBins has the last word: 2 bins are returned if
    // that is the limit, and none for a limit below 1.
    const auto count = std::min<int64_t> (std::max<int64_t> (length / 192, 4), maxBins);
    if (count < 1)
        return bins;

    bins.ensureStorageAllocated ((int) count);
    for (int64_t i = 0; i < count; ++i)
    {
        const auto binStart = start + i * length / count;
        // A stretch with fewer frames than bins would otherwise produce empty bins.
        const auto binEnd = std::max (start + (i + 1) * length / count, binStart + 1);
        bins.add (rms (binStart, binEnd));
    }
    return bins;
}

// Returns 0 to 1, low for a loop made of parts that resemble each other. The best split into equal
// parts sets the base; uneven level across the loop may then add to it, through the first envelope
// stage or, if that one does not return, the second.
template <typename Rms>
double patternPenalty (const std::vector<float>& samples, const WaveformAutoLoopCandidate& candidate, const Rms& rms)
{
    const auto a = candidate.loopStart;
    const auto loopLength = candidate.loopEnd - candidate.loopStart;
    if (loopLength < 512)
        return 0.6;

    // Repetition: does the loop consist of 2..6 parts that look and swell alike?
    double best = cannotJudge;
    for (int parts = 2; parts <= 6; ++parts)
    {
        const auto seg = loopLength / parts;
        const auto rem = loopLength % parts;
        if (seg < 128)
            continue;

        // The frames left over by the division are split between both ends, so the parts sit
        // centred in the loop: 1004 frames in 6 parts of 167 leave 2, and the first part starts at
        // a + 1.
        const auto base = a + rem / 2;
        // Thins long parts to a few hundred points: a part of 2048 frames is compared at every
        // eighth frame, 256 in all.
        const auto stride = std::max<int64_t> (seg / 256, 1);
        const auto m = (seg - 1) / stride + 1;

        double shapeSum = 0.0;
        double envelopeSum = 0.0;
        int pairs = 0;
        int envelopes = 0;
        // Each part is compared with the one before it, which makes parts - 1 pairs.
        for (int k = 1; k < parts; ++k)
        {
            const auto pStart = base + (k - 1) * seg;
            const auto qStart = base + k * seg;
            double diff = 0.0;
            double energy = 0.0;
            for (int64_t j = 0; j < m; ++j)
            {
                const double p = sampleAt (samples, pStart + j * stride);
                const double q = sampleAt (samples, qStart + j * stride);
                diff += (p - q) * (p - q);
                energy += (p * p + q * q) / 2.0;
            }
            shapeSum += (diff / (double) m) / (energy / (double) m + 1e-9);
            ++pairs;

            const auto envelope = envelopeSimilarity (samples, pStart, qStart, seg, rms);
            if (std::isfinite (envelope))
            {
                envelopeSum += envelope;
                ++envelopes;
            }
        }

        // Waveform and envelope differences dominate; the first two terms charge for frames
        // outside the parts and for each part beyond two. Three identical parts without a
        // remainder cost just 0.03, so two parts win when both splits fit equally well.
        const double value = 0.04 * (1.0 - (double) (parts * seg) / (double) loopLength) + 0.03 * (parts - 2)
                             + 0.35 * (shapeSum / pairs) + (envelopes > 0 ? 0.65 * (envelopeSum / envelopes) : 0.39);
        best = std::min (best, value);
    }

    if (! std::isfinite (best))
        return 0.6;
    // Loops this short skip both envelope stages.
    if (loopLength < 1024)
        return clamp01 (best);

    // Envelope stage one: an odd number of level bumps across the loop.
    {
        const auto binCount = std::clamp<int64_t> (loopLength / 384, 12, 192);
        std::vector<double> raw ((size_t) binCount);
        for (int64_t i = 0; i < binCount; ++i)
        {
            const auto binStart = a + i * loopLength / binCount;
            const auto binEnd = std::max (a + (i + 1) * loopLength / binCount, binStart + 1);
            raw[(size_t) i] = rms (binStart, binEnd);
        }

        std::vector<double> smooth ((size_t) binCount);
        for (int64_t i = 0; i < binCount; ++i)
        {
            const double left = raw[(size_t) std::max<int64_t> (i - 1, 0)];
            const double right = raw[(size_t) std::min<int64_t> (i + 1, binCount - 1)];
            // The end bins reuse their own value for the missing neighbour rather than wrapping
            // round the loop.
            smooth[(size_t) i] = 0.25 * left + 0.5 * raw[(size_t) i] + 0.25 * right;
        }

        const auto [minIt, maxIt] = std::minmax_element (smooth.begin(), smooth.end());
        double sum = 0.0;
        for (auto v : smooth)
            sum += v;
        const double mean = sum / (double) binCount;
        const double contrast = (*maxIt - *minIt) / (mean + 1e-9);

        if (contrast >= 0.3)
        {
            // Peaks must be about 2048 frames apart, expressed in bins: 10000 frames in 26 bins
            // make about 385 frames each, so 6 bins. The cap at half the bins keeps this usable
            // for short loops.
            auto minDistance = (int64_t) std::ceil (2048.0 / std::max ((double) loopLength / (double) binCount, 1.0));
            minDistance = minDistance < 2 ? 2 : std::min (minDistance, binCount / 2);

            const double threshold = mean + 0.2 * (*maxIt - mean);
            int peaks = 0;
            // Set so that a peak in the very first bin examined already passes the distance test.
            int64_t lastPeak = -minDistance;
            for (int64_t i = 1; i <= binCount - 2; ++i)
            {
                const auto s = smooth[(size_t) i];
                // Strictly above the left but only level with the right, so a flat top counts
                // once, at its first bin. Of two peaks too close together the earlier one counts,
                // even if the later is higher.
                if (s > threshold && s > smooth[(size_t) i - 1] && s >= smooth[(size_t) i + 1] && i - lastPeak >= minDistance)
                {
                    ++peaks;
                    lastPeak = i;
                }
            }

            if (peaks >= 3 && peaks % 2 == 1)
            {
                // Three bumps cost more than five or more: at a contrast of 0.5 they add 0.52
                // against 0.40. This returns at once, so the second stage never adds to it.
                const double v = std::min (0.12 * contrast + (peaks == 3 ? 0.46 : 0.34), 0.62);
                return clamp01 (best + v);
            }
        }
    }

    // Envelope stage two: uneven level across coarse bins.
    double extra = 0.0;
    const auto bins = envelopeBins (samples, a, loopLength, 96, rms);
    const int n = bins.size();
    if (n >= 4)
    {
        double lo = bins[0];
        double hi = bins[0];
        double sum = 0.0;
        for (auto v : bins)
        {
            lo = std::min (lo, v);
            hi = std::max (hi, v);
            sum += v;
        }
        const double mean = sum / n;
        const double contrast = (hi - lo) / (mean + 1e-9);
        if (contrast >= 0.18)
        {
            // Grows from about 0.15 at the lowest contrast that gets here to the cap of 0.28 at
            // 1.75.
            const auto oneSided = std::clamp (0.08 * contrast + 0.14, 0.0, 0.28);
            // Too few bins to count peaks, which happens for loops under 1152 frames.
            if (n < 6)
            {
                extra = oneSided;
            }
            else
            {
                int peaks = 0;
                for (int j = 0; j < n; ++j)
                {
                    const double v = bins[j];
                    // Neighbours wrap round, because the loop's last bin is followed by its first
                    // in playback. A peak must also rise 5 % above the mean.
                    if (v > 1.05 * mean && v > bins[(j + n - 1) % n] && v >= bins[(j + 1) % n])
                        ++peaks;
                }
                // A single swell is charged as one-sided, an even number of peaks is free, and an
                // odd number from three up is charged less: at a contrast of 0.5, 0.18 for the
                // first against 0.07 for the last.
                if (peaks <= 1)
                    extra = oneSided;
                else if (peaks % 2 == 0)
                    extra = 0.0;
                else
                    extra = std::clamp (0.14 * contrast, 0.0, 0.24);
            }
        }
    }

    return clamp01 (best + extra);
}
} // namespace

double evaluateEnvelopeSegmentSimilarity (const std::vector<float>& samples, int64_t startA, int64_t startB, int64_t length)
{
    return envelopeSimilarity (samples, startA, startB, length, DirectRms { samples });
}

juce::Array<double> buildLoopEnvelopeBins (const std::vector<float>& samples, int64_t start, int64_t length, int maxBins)
{
    return envelopeBins (samples, start, length, maxBins, DirectRms { samples });
}

double evaluateLoopPatternPenalty (const std::vector<float>& samples, const WaveformAutoLoopCandidate& candidate)
{
    return patternPenalty (samples, candidate, DirectRms { samples });
}

// In this and the two table forms below, tableFirst must be the first frame the table was built
// with; another value would silently read the levels of other frames.
double detail::evaluateEnvelopeSegmentSimilarity (const std::vector<float>& samples,
                                                  int64_t startA,
                                                  int64_t startB,
                                                  int64_t length,
                                                  const std::vector<double>& energyTable,
                                                  int64_t tableFirst)
{
    return envelopeSimilarity (samples, startA, startB, length, TableRms { samples, energyTable, tableFirst });
}

juce::Array<double> detail::buildLoopEnvelopeBins (const std::vector<float>& samples,
                                                   int64_t start,
                                                   int64_t length,
                                                   int maxBins,
                                                   const std::vector<double>& energyTable,
                                                   int64_t tableFirst)
{
    return envelopeBins (samples, start, length, maxBins, TableRms { samples, energyTable, tableFirst });
}

double detail::evaluateLoopPatternPenalty (const std::vector<float>& samples,
                                           const WaveformAutoLoopCandidate& candidate,
                                           const std::vector<double>& energyTable,
                                           int64_t tableFirst)
{
    return patternPenalty (samples, candidate, TableRms { samples, energyTable, tableFirst });
}
} // namespace waveform_autoloop
