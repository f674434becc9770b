/*
 * Finds loop points in a stretch of sample data by scoring start and end pairs on a coarse grid,
 * then on a finer grid around the coarse survivors. Both passes share one crossing index, one
 * energy table and one set of five length classes, in which lower keys rank first, so long loops
 * compete with long ones and are not crowded out by short ones. chooseLoop weighs the survivors
 * against each other, refineLoopSeam shifts the winner's two ends to a better seam, and the
 * crossfade is fitted last, to the final points. Progress reports double as cancellation points
 * during the two passes.
 */
#include "loopsearch/WaveformAutoLoop.h"

#include "loopsearch/WaveformAutoLoopEligibleRange.h"
#include "loopsearch/WaveformAutoLoopScoring.h"
#include "loopsearch/WaveformCrossfadeRefinement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace waveform_autoloop
{
namespace
{
// The cutoff's +infinity is greater than this value, so a single test, score >= cannotJudge,
// catches both kinds of unusable score.
constexpr double cannotJudge = std::numeric_limits<double>::max();
// In frames. A position with no usable crossing this near stays where it is, so loop points are
// not guaranteed to lie on crossings.
constexpr int64_t snapDistance = 2048;
// Kept per length class: five classes of 10 hand at most 50 candidates to the fine pass, which
// bounds its work.
constexpr int coarseBucketSize = 10;
constexpr int fineBucketSize = 5;

// Rounds halves away from zero, so 2.5 becomes 3.
int64_t nearest (double v) { return (int64_t) std::llround (v); }

double lengthFraction (int64_t length, int64_t rangeLength)
{
    // Always within 0..1: a negative length counts as 0, an empty range as one frame, and a loop
    // longer than the range as the whole range.
    return std::min ((double) std::max<int64_t> (length, 0) / (double) std::max<int64_t> (rangeLength, 1), 1.0);
}

// The part of the rank key that favours long loops: a loop over the whole range
// gains 0.04 (general) or 0.08 (long sustain).
double rankOffset (int64_t length, int64_t rangeLength, WaveformAutoLoopSearchIntent intent)
{
    // Keys rank in ascending order, so a gain has to be negative: a general loop over half the
    // range gets 0.5 * -0.04 = -0.02.
    const double w = intent == WaveformAutoLoopSearchIntent::longSustain ? -0.08 : -0.04;
    return w * lengthFraction (length, rangeLength);
}

// Both the order inside a bucket and the cutoff in PairScorer::score rest on this key. If the two
// used different formulas, the cutoff could refuse a pair that insertRankedCandidate would have
// kept.
double rankKey (const WaveformAutoLoopCandidate& c, int64_t rangeLength, WaveformAutoLoopSearchIntent intent)
{
    return c.score + rankOffset (c.length(), rangeLength, intent);
}

// Passes a report on only when the fraction rose by more than 0.005 or 33 ms have
// passed since the last report, so the callback never dominates the search.
class ProgressReporter
{
public:
    // Keeps a reference, so the callback must outlive the reporter.
    explicit ProgressReporter (ProgressCallback& cb) : callback (cb) {}

    // Sends 0.0 unthrottled and starts the clock that report() measures against. Without a
    // callback the search simply runs on; false means it was cancelled.
    bool begin()
    {
        if (! callback)
            return true;
        lastFraction = 0.0;
        lastTime = juce::Time::getMillisecondCounterHiRes();
        return callback (0.0);
    }

    // False when the user cancelled.
    bool report (double fraction)
    {
        if (! callback)
            return true;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // From 0.500, a step to 0.504 is held back unless 33 ms have passed, while a step to 0.506
        // goes out at once.
        if (fraction > lastFraction + 0.005 || now - lastTime >= 33.0)
        {
            lastFraction = fraction;
            lastTime = now;
            return callback (fraction);
        }
        // A withheld report counts as "go on", so a cancel is noticed only at the next report that
        // gets through.
        return true;
    }

    // The callback's answer is ignored here: the search is over and can no longer be cancelled.
    void finish()
    {
        if (callback)
            callback (1.0);
    }

private:
    ProgressCallback& callback;
    double lastFraction = 0.0;
    double lastTime = 0.0;
};

using CrossingIterator = std::vector<int64_t>::const_iterator;

// snapToCrossing for a p whose lower bound is known to lie at or after `from`;
// `from` becomes p's lower bound, so rising positions search only forward.
int64_t snapFrom (const std::vector<int64_t>& crossings, CrossingIterator& from, int64_t p, int64_t low, int64_t high)
{
    // Rising positions usually pass only a crossing or two: step first, then bisect.
    auto it = from;
    for (int i = 0; i < 8 && it != crossings.end() && *it < p; ++i)
        ++it;
    if (it != crossings.end() && *it < p)
        it = std::lower_bound (it, crossings.end(), p);
    // Stores the lower bound of p, not the crossing finally chosen. The chosen one may lie before
    // p, but the next, higher p must resume from the bound.
    from = it;
    // The fallback is p itself, without a check against low and high. That is how a loop end can
    // be exactly the end of the range, although crossings at `high` are excluded.
    auto chosen = p;
    bool found = false;
    int64_t bestDistance = 0;
    if (it != crossings.end())
    {
        const auto z = *it;
        if (z >= low && z < high && z - p <= snapDistance)
        {
            chosen = z;
            found = true;
            bestDistance = z - p;
        }
    }
    if (it != crossings.begin())
    {
        const auto z = *(it - 1);
        const auto distance = p - z;
        // The nearer crossing wins and a tie goes to the later one: for p = 1000, crossings 995
        // and 1010 give 995, but 990 and 1010 give 1010. `found` is needed because bestDistance is
        // also 0 when nothing was found after p.
        if (z >= low && z < high && distance <= snapDistance && (! found || distance < bestDistance))
            chosen = z;
    }
    return chosen;
}

// Scores pairs for one search and files them into length buckets.
class PairScorer
{
public:
    // The samples, range and energy table are held by reference and must outlive the scorer.
    PairScorer (const std::vector<float>& x,
                const detail::SearchRange& setup,
                const std::vector<double>& table,
                WaveformAutoLoopSearchIntent searchIntent,
                bool prune)
        : samples (x), s (setup), energyTable (table), intent (searchIntent), pruning (prune)
    {
    }

    // The raw score of [start, end): cannotJudge when it cannot be judged, +infinity
    // when the cutoff showed it could not enter its bucket.
    double score (const LengthBuckets& buckets, int maximumCount, int64_t start, int64_t end, double penalty) const
    {
        if (! pruning)
            return evaluateLoopCandidate (samples, s.clip, energyTable, start, end, s.referenceLength);

        detail::LoopScoreCutoff cutoff;
        const auto& bucket = buckets[(size_t) lengthBucketIndex (end - start, s.rangeLength)];
        // Only a full bucket can refuse a pair. Its last item has the highest key, which is the
        // one a newcomer has to beat.
        if (bucket.size() >= maximumCount)
        {
            // The raw score lacks the penalty and the length gain, while the key it is compared
            // with contains both, so the cutoff needs them separately.
            cutoff.penalty = penalty;
            cutoff.rankOffset = rankOffset (end - start, s.rangeLength, intent);
            cutoff.rankLimit = rankKey (bucket.getReference (bucket.size() - 1), s.rangeLength, intent);
        }
        return detail::evaluateLoopCandidate (samples, s.clip, energyTable, start, end, s.referenceLength, cutoff);
    }

    // Takes the raw score and adds the penalty itself, so that the fine pass can store raw scores
    // and file them again later without counting the penalty twice.
    void file (LengthBuckets& buckets, int maximumCount, int64_t start, int64_t end, double rawScore, double penalty) const
    {
        if (rawScore >= cannotJudge) // cannot be judged, or refused by the cutoff
            return;
        // The crossfade fields are only placeholders; refineCandidateCrossfade runs once, on the
        // winner, in findAutoLoop.
        const WaveformAutoLoopCandidate c { rawScore + penalty, start, end, 0, corvane::CrossfadeCurve::sCurve };
        insertRankedCandidate (buckets[(size_t) lengthBucketIndex (end - start, s.rangeLength)],
                               c,
                               maximumCount,
                               s.rangeLength,
                               intent);
    }

private:
    const std::vector<float>& samples;
    const detail::SearchRange& s;
    const std::vector<double>& energyTable;
    WaveformAutoLoopSearchIntent intent;
    bool pruning;
};

// The shortest loop looked for and the reference length, from the range length.
void setLoopLengths (detail::SearchRange& s, double minimumLengthFraction, WaveformAutoLoopSearchIntent intent)
{
    const auto r = (double) s.rangeLength;
    if (minimumLengthFraction <= 0.0)
    {
        const double automatic = intent == WaveformAutoLoopSearchIntent::longSustain ? 0.7 : 0.05;
        // A range of 100000 frames gives a minimum of 5000 (general) or 70000 (long sustain) and a
        // reference of 50000. The 2048 floor is not capped by the range: in a shorter range the
        // coarse grid has no start at all and the search reports failure.
        s.minLength = std::max<int64_t> (nearest (r * automatic), 2048);
        s.referenceLength = std::max<int64_t> (nearest (r * 0.5), 256);
    }
    else
    {
        // A requested minimum under 5 % is raised to 5 %, so 0.01 acts like 0.05; zero and
        // negative values have taken the automatic branch.
        const double m = std::clamp (minimumLengthFraction, 0.05, 1.0);
        const auto m0 = std::max<int64_t> (nearest (r * m), 128);
        // The reference never falls below the requested minimum: for 100000 frames and a fraction
        // of 0.7, both become 70000.
        s.referenceLength = std::max ({ nearest (r * 0.5), m0, int64_t { 256 } });
        // Capped here so that a very small range can still be searched: 100 frames at 0.5 give m0
        // = 128, which is cut to 100.
        s.minLength = std::min (m0, s.rangeLength);
    }
}
} // namespace

// Class 4 holds the longest loops and 0 everything under 35 % of the range; each lower bound
// belongs to its class. 60000 of 100000 frames is 0.6, so class 2. The result indexes five-element
// containers directly, so a new class means changing those and each loop that counts down from 4.
int lengthBucketIndex (int64_t length, int64_t rangeLength) noexcept
{
    const double f = lengthFraction (length, rangeLength);
    if (f >= 0.8)
        return 4;
    if (f >= 0.65)
        return 3;
    if (f >= 0.5)
        return 2;
    if (f >= 0.35)
        return 1;
    return 0;
}

// Lists each frame that is positive after a frame at or below zero, so 0.0, -0.2, 0.3 yields index
// 2. The list is ascending and free of duplicates, which the binary searches in the snapping and
// seam code depend on.
std::vector<int64_t> buildPositiveZeroCrossingIndex (const std::vector<float>& samples, int64_t first, int64_t end)
{
    std::vector<int64_t> crossings;
    crossings.reserve (2048);
    const auto stop = std::min<int64_t> ((int64_t) samples.size(), end);
    // Starts at 1 at the earliest because each test reads the frame before.
    for (auto i = std::max<int64_t> (first, 1); i < stop; ++i)
        if (samples[(size_t) i - 1] <= 0.0f && samples[(size_t) i] > 0.0f)
            crossings.push_back (i);
    return crossings;
}

// Keeps the bucket sorted by ascending key and at most maximumCount long. Equal pairs are not
// merged: a pair filed twice takes two places.
void insertRankedCandidate (CandidateBucket& bucket,
                            const WaveformAutoLoopCandidate& candidate,
                            int maximumCount,
                            int64_t rangeLength,
                            WaveformAutoLoopSearchIntent intent)
{
    const double key = rankKey (candidate, rangeLength, intent);
    const auto length = candidate.length();

    int position = -1;
    for (int i = 0; i < bucket.size(); ++i)
    {
        const auto& item = bucket.getReference (i);
        const double itemKey = rankKey (item, rangeLength, intent);
        // In the general search, a score of 0.300 over the whole range (key 0.260) ranks ahead of
        // 0.295 over 80 % of it (key 0.263). On equal keys the lower score goes first, then the
        // longer loop; a complete tie leaves the earlier item in front.
        const bool ranksAfter = itemKey > key
                                || (itemKey == key
                                    && (item.score > candidate.score || (item.score == candidate.score && item.length() < length)));
        if (ranksAfter)
        {
            position = i;
            break;
        }
    }

    if (position >= 0)
        bucket.insert (position, candidate);
    else if (bucket.size() < maximumCount)
        bucket.add (candidate);

    // An insertion may overfill a full bucket by one; dropping the last item removes the one
    // ranked worst.
    while (bucket.size() > maximumCount)
        bucket.removeLast();
}

// Longest class first, and by rank within each class. This order decides which coarse candidates
// the fine pass visits first and which item wins a complete tie in chooseLoop.
CandidateBucket flattenAnyLengthBuckets (const LengthBuckets& buckets)
{
    int total = 0;
    for (const auto& bucket : buckets)
        total += bucket.size();

    CandidateBucket list;
    list.ensureStorageAllocated (total);
    for (int b = 4; b >= 0; --b)
        list.addArray (buckets[(size_t) b]);
    return list;
}

detail::SearchRange detail::describeSearch (int64_t numFrames,
                                            const WaveformClipPoints& clip,
                                            double startFraction,
                                            double endFraction,
                                            double minimumLengthFraction,
                                            WaveformAutoLoopSearchIntent intent)
{
    SearchRange s;
    // The search never reads past the data, whatever the clip says.
    s.clip = clip;
    // A clip that lies wholly outside the data collapses to an empty one; the lengths below are
    // then held at one frame at least.
    s.clip.sampleStart = std::clamp<int64_t> (clip.sampleStart, 0, numFrames);
    s.clip.sampleEnd = std::clamp<int64_t> (clip.sampleEnd, 0, numFrames);

    // Stopping at 0.99 leaves room for the 1 % that the end must lie behind the start.
    const double start = std::clamp (startFraction, 0.0, 0.99);
    // An end before or too close to the start is moved, not rejected: start 0.5 with end 0.3
    // searches 0.50..0.51.
    const double end = endFraction < start + 0.01 ? start + 0.01 : std::min (endFraction, 1.0);
    const auto clipLength = std::max<int64_t> (s.clip.sampleEnd - s.clip.sampleStart, 1);
    // The fractions count from the clip's start: a clip of 1000..5000 with 0.25..0.75 gives the
    // range 2000..4000.
    s.rangeStart = s.clip.sampleStart + (int64_t) (start * (double) clipLength);
    s.rangeEnd = s.clip.sampleStart + (int64_t) (end * (double) clipLength);
    s.rangeLength = std::max<int64_t> (s.rangeEnd - s.rangeStart, 1);

    setLoopLengths (s, minimumLengthFraction, intent);
    return s;
}

detail::SearchRange detail::describeSearch (const std::vector<float>& samples,
                                            const WaveformClipPoints& clip,
                                            double startFraction,
                                            double endFraction,
                                            double minimumLengthFraction,
                                            WaveformAutoLoopSearchIntent intent)
{
    auto s = describeSearch ((int64_t) samples.size(), clip, startFraction, endFraction, minimumLengthFraction, intent);
    const auto eligible = findEligibleLoopRange (samples, s.rangeStart, s.rangeEnd);
    // An unchanged range keeps the lengths already worked out. A changed one needs them again,
    // because they are shares of the range length. The clip itself is not narrowed, so s.clip can
    // reach beyond the range on both sides.
    if (eligible == FrameRange { s.rangeStart, s.rangeEnd })
        return s;
    s.rangeStart = eligible.begin;
    s.rangeEnd = eligible.end;
    s.rangeLength = std::max<int64_t> (s.rangeEnd - s.rangeStart, 1);
    setLoopLengths (s, minimumLengthFraction, intent);
    return s;
}

juce::Array<int64_t> detail::candidateLengths (const SearchRange& s)
{
    const auto limit = [&s] (int64_t v)
    { return std::max (s.minLength, std::min (v, s.rangeLength)); };
    juce::Array<int64_t> lengths;
    // For a range of 100000 and a minimum of 5000 the list is these seven lengths, then 50000 and
    // 5000. With a minimum of 70000 it shrinks to 100000, 85000 and 70000, because shorter ones
    // are raised to the minimum and duplicates dropped.
    for (const double fraction : { 1.0, 0.85, 0.7, 0.55, 0.4, 0.25, 0.125 })
        lengths.addIfNotAlreadyThere (limit (nearest (fraction * (double) s.rangeLength)));
    lengths.addIfNotAlreadyThere (limit (s.referenceLength));
    lengths.addIfNotAlreadyThere (std::min (s.minLength, s.rangeLength));
    return lengths;
}

int64_t detail::snapToCrossing (const std::vector<int64_t>& crossings, int64_t p, int64_t low, int64_t high)
{
    // The beginning of the list satisfies snapFrom's precondition for any p, so this form suits
    // positions that come in no particular order.
    auto from = crossings.begin();
    return snapFrom (crossings, from, p, low, high);
}

double detail::earlyStartPenalty (int64_t loopStart, int64_t rangeStart, int64_t rangeLength)
{
    const double r = (double) std::max<int64_t> (loopStart - rangeStart, 0) / (double) std::max<int64_t> (rangeLength, 1);
    // Falls in a straight line from 0.14 at the start of the range to 0 at 8 % of it: a start at 4
    // % costs 0.04 * 1.75 = 0.07. A start before the range counts as its very beginning.
    return r < 0.08 ? (0.08 - r) * 1.75 : 0.0;
}

namespace
{
// How far the seam refinement moves the loop start and the loop end, in frames, and
// how many crossings it weighs on each side at most (evenly spread when more lie
// within reach), so that its cost does not depend on the length of the clip.
constexpr int64_t startReach = 8 * snapDistance;
// 16384 frames; refineLoopSeam also uses it as the most a loop may shrink.
constexpr int64_t endReach = 8 * snapDistance;
// The two limits multiply: one pass compares about 256 * 1024 pairs at most, plus those made with
// the chosen points.
constexpr size_t mostStarts = 256;
constexpr size_t mostEnds = 1024;

// The level depends on one point alone, so it is worked out once per side and not again for each
// pair that uses the point.
struct SeamSide
{
    int64_t position = 0;
    double level = 0.0;
};

// The crossings of [low, high], every stride-th when there are more than `most`,
// with `must` (the chosen point) among them; each with its seam level.
std::vector<SeamSide> seamSides (const std::vector<float>& samples,
                                 const std::vector<double>& energyTable,
                                 int64_t tableFirst,
                                 const std::vector<int64_t>& crossings,
                                 int64_t low,
                                 int64_t high,
                                 size_t most,
                                 int64_t must,
                                 size_t& stride)
{
    const auto first = std::lower_bound (crossings.begin(), crossings.end(), low);
    // Searching from `first` keeps `last` from falling before it, so bounds with low above high
    // give an empty span and not a negative count.
    const auto last = std::upper_bound (first, crossings.end(), high);
    const auto count = (size_t) std::distance (first, last);
    // Division rounded up: 600 crossings with a limit of 256 give (600 + 255) / 256 = 3, hence 200
    // sides.
    stride = std::max<size_t> ((count + most - 1) / std::max<size_t> (most, 1), 1);
    std::vector<SeamSide> sides;
    sides.reserve (count / stride + 2);
    const auto level = [&] (int64_t p)
    { return detail::seamLevel (samples, energyTable, tableFirst, p); };
    // Added first and without condition, since the chosen point may be no crossing or may fall
    // between two strides. The list is therefore never empty.
    sides.push_back ({ must, level (must) });
    // The step is cut to what is left, because moving an iterator past the end of the vector is
    // undefined even if it is never read.
    for (auto it = first; it < last; it += (std::ptrdiff_t) std::min<size_t> (stride, (size_t) std::distance (it, last)))
        if (*it != must)
            sides.push_back ({ *it, level (*it) });
    return sides;
}
} // namespace

// Moves both ends of the chosen loop together to the pair with the lowest seam mismatch within
// reach. The candidate's score is left as it was, so it no longer describes the moved loop.
WaveformAutoLoopCandidate detail::refineLoopSeam (const std::vector<float>& samples,
                                                  const SearchRange& range,
                                                  const std::vector<double>& energyTable,
                                                  const std::vector<int64_t>& crossings,
                                                  const WaveformAutoLoopCandidate& chosen)
{
    if (chosen.loopStart < 0 || chosen.loopEnd <= chosen.loopStart)
        return chosen;

    // Must be the frame the energy table was built from; findAutoLoop builds it from the clip's
    // start, not from the range's start.
    const auto tableFirst = range.clip.sampleStart;
    // Taken once, so that the second pass cannot shrink the loop further than the first. A chosen
    // length of 50000 with a minimum of 5000 may shrink to 50000 - 16384 = 33616; with a minimum
    // of 40000 it stops at 40000.
    const auto chosenLength = chosen.length();
    // The loop may grow, but shrinks by at most the end's reach and never below the
    // minimum length (or the chosen length, when the passes chose a shorter one).
    const auto shortest = std::max (chosenLength - endReach, std::min (range.minLength, chosenLength));

    auto refined = chosen;
    double best = evaluateSeamMismatch (samples,
                                        chosen.loopStart,
                                        chosen.loopEnd,
                                        seamLevel (samples, energyTable, tableFirst, chosen.loopStart),
                                        seamLevel (samples, energyTable, tableFirst, chosen.loopEnd));

    // Reads and updates `refined` and `best`, so a second call carries on from the winner of the
    // first and can only improve on it.
    const auto search = [&] (int64_t startLow, int64_t startHigh, int64_t endLow, int64_t endHigh, size_t& startStride, size_t& endStride)
    {
        const auto starts = seamSides (samples,
                                       energyTable,
                                       tableFirst,
                                       crossings,
                                       std::max (startLow, range.rangeStart),
                                       std::min (startHigh, range.rangeEnd - 1),
                                       mostStarts,
                                       refined.loopStart,
                                       startStride);
        const auto ends = seamSides (samples,
                                     energyTable,
                                     tableFirst,
                                     crossings,
                                     std::max (endLow, range.rangeStart + 1),
                                     std::min (endHigh, range.rangeEnd),
                                     mostEnds,
                                     refined.loopEnd,
                                     endStride);
        // A copy of the pair whose mismatch is already in `best`. Comparing with `refined` instead
        // would not work, as it changes while the loops run.
        const auto pairStart = refined.loopStart;
        const auto pairEnd = refined.loopEnd;
        for (const auto& s : starts)
            for (const auto& e : ends)
            {
                if (e.position - s.position < shortest || (s.position == pairStart && e.position == pairEnd))
                    continue;
                const double m = evaluateSeamMismatch (samples, s.position, e.position, s.level, e.level, best);
                if (m < best) // strictly: the chosen pair stays on a tie
                {
                    best = m;
                    refined.loopStart = s.position;
                    refined.loopEnd = e.position;
                }
            }
    };

    // Every crossing within reach when they are few, evenly spread ones when they are
    // many; then, in the second case, every crossing between the spread ones around
    // the best pair.
    size_t startStride = 1, endStride = 1;
    search (chosen.loopStart - startReach,
            chosen.loopStart + startReach,
            chosen.loopEnd - endReach,
            chosen.loopEnd + endReach,
            startStride,
            endStride);
    if (startStride > 1 || endStride > 1)
    {
        // Turns a stride into a distance: for stride 3 at crossing number 10 it is the span from
        // crossing 7 to 13, wide enough to take in the neighbours that the spread pass stepped
        // over.
        const auto gapOf = [&crossings] (int64_t p, size_t stride)
        {
            // The frames that `stride` crossings around p span, at least one frame.
            const auto it = std::lower_bound (crossings.begin(), crossings.end(), p);
            const auto index = std::distance (crossings.begin(), it);
            const auto lo = std::max<std::ptrdiff_t> (index - (std::ptrdiff_t) stride, 0);
            // With no crossings this is -1, so the empty test below has to come before the
            // indexing.
            const auto hi = std::min<std::ptrdiff_t> (index + (std::ptrdiff_t) stride, (std::ptrdiff_t) crossings.size() - 1);
            return crossings.empty() ? int64_t { 1 } : std::max<int64_t> (crossings[(size_t) hi] - crossings[(size_t) lo], 1);
        };
        const auto startGap = gapOf (refined.loopStart, startStride);
        const auto endGap = gapOf (refined.loopEnd, endStride);
        size_t unusedStart = 1, unusedEnd = 1;
        search (refined.loopStart - startGap,
                refined.loopStart + startGap,
                refined.loopEnd - endGap,
                refined.loopEnd + endGap,
                unusedStart,
                unusedEnd);
    }
    return refined;
}

// Picks one loop by a stricter measure than the rank key: stored score, pattern penalty and early
// start together. It then accepts a slightly worse result for more length. A null energyTable
// selects the pattern penalty that works without the table.
WaveformAutoLoopCandidate detail::chooseLoop (const std::vector<float>& samples,
                                              const CandidateBucket& finalList,
                                              int64_t rangeStart,
                                              int64_t rangeLength,
                                              WaveformAutoLoopSearchIntent intent,
                                              const std::vector<double>* energyTable,
                                              int64_t tableFirst)
{
    struct Slot
    {
        WaveformAutoLoopCandidate candidate;
        double adjusted = 0.0;
        bool filled = false;
    };
    // One place per length class, indexed by lengthBucketIndex.
    std::array<Slot, 5> slots;
    double best = cannotJudge;

    std::vector<double> adjustedScores;
    adjustedScores.reserve ((size_t) finalList.size());
    for (const auto& c : finalList)
    {
        const double pattern = energyTable != nullptr ? evaluateLoopPatternPenalty (samples, c, *energyTable, tableFirst)
                                                      : waveform_autoloop::evaluateLoopPatternPenalty (samples, c);
        const double f = lengthFraction (c.length(), rangeLength);
        // Only long sustain rewards length here; the general search favours it later, by class. A
        // whole-range loop with score 0.20, pattern 0.10 and no early start gets 0.20 + 0.034 -
        // 0.08 = 0.154, or 0.234 in the general search.
        const double bonus = intent == WaveformAutoLoopSearchIntent::longSustain ? 0.08 * f : 0.0;
        // The early-start penalty counts a second time here on purpose: the stored
        // score already holds it once.
        const double adjusted = c.score + 0.34 * pattern + earlyStartPenalty (c.loopStart, rangeStart, rangeLength) - bonus;
        // Runs parallel to finalList: the long-sustain choice looks scores up by the candidate's
        // index, so each candidate must add exactly one entry.
        adjustedScores.push_back (adjusted);

        auto& slot = slots[(size_t) lengthBucketIndex (c.length(), rangeLength)];
        if (! slot.filled || adjusted < slot.adjusted)
            slot = { c, adjusted, true };
        best = std::min (best, adjusted);
    }

    if (intent == WaveformAutoLoopSearchIntent::longSustain)
    {
        // The longest loop that is nearly as good as the best one.
        const double tolerance = std::max (0.35 * std::abs (best), 0.08);
        // The tolerance takes the absolute value because the length bonus can push the best score
        // below zero. A best of 0.10 admits scores up to 0.18 (the 0.08 floor), a best of 0.40 up
        // to 0.54. Among equally long loops the lower score wins.
        int chosen = -1;
        for (int i = 0; i < finalList.size(); ++i)
        {
            const double adjusted = adjustedScores[(size_t) i];
            if (adjusted > best + tolerance)
                continue;
            const auto length = finalList.getReference (i).length();
            if (chosen < 0 || length > finalList.getReference (chosen).length()
                || (length == finalList.getReference (chosen).length() && adjusted < adjustedScores[(size_t) chosen]))
                chosen = i;
        }
        if (chosen >= 0)
            return finalList.getReference (chosen);
    }
    else
    {
        // The longest length class whose best loop is nearly as good as the best one.
        const double tolerance = std::max (0.35 * best, 0.04);
        // A best of 0.20 gives a tolerance of 0.07, so the longest class whose own best is at most
        // 0.27 wins, even if a shorter class holds the 0.20.
        for (int b = 4; b >= 0; --b)
            if (slots[(size_t) b].filled && slots[(size_t) b].adjusted <= best + tolerance)
                return slots[(size_t) b].candidate;
    }

    for (int b = 4; b >= 0; --b)
        if (slots[(size_t) b].filled)
            return slots[(size_t) b].candidate;
    // On an empty list JUCE's getFirst returns a default-constructed candidate and not an error,
    // so callers should pass a filled list.
    return finalList.getFirst();
}

// Runs the search with default options; the detail version lets a caller switch the fast forms
// itself.
WaveformAutoLoopOperationResult findAutoLoop (const std::vector<float>& samples,
                                              const WaveformClipPoints& clip,
                                              int sampleRate,
                                              double startFraction,
                                              double endFraction,
                                              double minimumLengthFraction,
                                              ProgressCallback progress,
                                              WaveformAutoLoopSearchIntent intent)
{
    return detail::findAutoLoop (samples,
                                 clip,
                                 sampleRate,
                                 startFraction,
                                 endFraction,
                                 minimumLengthFraction,
                                 std::move (progress),
                                 intent,
                                 {});
}

// options.fastForms switches three things together: the cutoff while scoring, the reuse of scores
// in the fine pass and the table-based pattern penalty.
WaveformAutoLoopOperationResult detail::findAutoLoop (const std::vector<float>& samples,
                                                      const WaveformClipPoints& clip,
                                                      int sampleRate,
                                                      double startFraction,
                                                      double endFraction,
                                                      double minimumLengthFraction,
                                                      ProgressCallback progress,
                                                      WaveformAutoLoopSearchIntent intent,
                                                      const SearchOptions& options)
{
    // Fails before the callback has been called even once.
    if (sampleRate < 1 || samples.empty())
        return WaveformAutoLoopOperationResult::failure();

    const auto s = describeSearch (samples, clip, startFraction, endFraction, minimumLengthFraction, intent);
    const auto S = s.rangeStart;
    const auto E = s.rangeEnd;
    const auto R = s.rangeLength;
    const auto minLen = s.minLength;

    // Holds only crossings inside the range, which also confines the seam refinement to it.
    const auto crossings = buildPositiveZeroCrossingIndex (samples, S, E);
    const auto energyTable = buildEnergyTable (samples, s.clip.sampleStart, E);

    ProgressReporter reporter (progress);
    // Comes after the index and the table are built, so this is the first point at which a cancel
    // can take effect.
    if (! reporter.begin())
        return WaveformAutoLoopOperationResult::cancelledResult();

    const auto earlyPenalty = [&] (int64_t start)
    { return earlyStartPenalty (start, S, R); };

    const PairScorer scorer (samples, s, energyTable, intent, options.fastForms);
    const auto lengths = candidateLengths (s);

    // Coarse pass: a grid of starts, the fixed candidate lengths.
    LengthBuckets coarse;
    {
        // A reference of 50000 gives a step of 1562 frames; short references stop at 512.
        const auto step = std::max<int64_t> (s.referenceLength / 32, 512);
        // Counts steps over the whole range although the starts end minLen earlier, so this pass
        // reports at most 0.5, where the fine pass takes over.
        const auto expected = std::max<int64_t> ((E - S) / step, 1);
        int64_t i = 0;
        for (auto p = S; p <= E - minLen; p += step, ++i)
        {
            if (i % 20 == 0 && ! reporter.report (std::min ((double) i * 0.5 / (double) expected, 1.0)))
                return WaveformAutoLoopOperationResult::cancelledResult();

            const auto start = snapToCrossing (crossings, p, S, E);
            const auto penalty = earlyPenalty (start);
            for (const auto length : lengths)
            {
                // Skips and does not stop, because the lengths are not sorted: the reference
                // length follows the shortest fraction.
                if (start + length > E)
                    continue;
                // The lower limit start + 1 keeps the end from snapping onto or before the start.
                const auto end = snapToCrossing (crossings, start + length, start + 1, E);
                // Snapping can pull the end in by up to 2048 frames, so a loop somewhat under the
                // minimum passes, but not one under half of it.
                if (end - start < minLen / 2)
                    continue;
                const auto raw = scorer.score (coarse, coarseBucketSize, start, end, penalty);
                scorer.file (coarse, coarseBucketSize, start, end, raw, penalty);
            }
        }
    }

    const auto coarseList = flattenAnyLengthBuckets (coarse);
    if (coarseList.isEmpty())
    {
        reporter.finish();
        return WaveformAutoLoopOperationResult::failure();
    }

    // Fine pass: every length on a fine grid, at starts around each coarse candidate.
    LengthBuckets fine;
    {
        // A reference of 50000 gives steps of 195 frames within 6250 frames either side of each
        // coarse start.
        const auto step = std::max<int64_t> (s.referenceLength / 256, 64);
        const auto window = std::max<int64_t> (s.referenceLength / 8, 2048);

        // The pairs of one start are always the same, so their scores are kept and
        // reused when the start comes back (neighbouring coarse candidates share most
        // of their starts). Only pairs that were filed are kept: a pair refused by the
        // cutoff stays refused, because buckets only fill up and the key a newcomer
        // must beat only falls, and a pair that cannot be judged never counts.
        struct ScoredEnd
        {
            int64_t end;
            double score;
        };
        // The key is the start after snapping, since several grid positions often land on the same
        // crossing.
        std::unordered_map<int64_t, std::vector<ScoredEnd>> scoresByStart;

        // Set only with the fast forms on. It points into the map, which is fine because an
        // unordered_map keeps its elements in place when it grows.
        std::vector<ScoredEnd>* scoresOfThisStart = nullptr;

        const auto n = coarseList.size();
        for (int i = 0; i < n; ++i)
        {
            if (! reporter.report (std::min (0.5 + (double) i * 0.45 / (double) n, 1.0)))
                return WaveformAutoLoopOperationResult::cancelledResult();

            const auto& c = coarseList.getReference (i);
            const auto last = std::min (c.loopStart + window, E);
            for (auto q = std::max (c.loopStart - window, S); q <= last; q += step)
            {
                const auto start = snapToCrossing (crossings, q, S, E);
                if (R < minLen)
                    continue;

                const auto penalty = earlyPenalty (start);
                if (options.fastForms)
                {
                    // An entry marks the start as done even if its list stayed empty, so a start
                    // without usable pairs is not scored again.
                    auto [it, inserted] = scoresByStart.try_emplace (start);
                    if (! inserted)
                    {
                        // Filing again gives a returning start the same repeated entries in the
                        // buckets as scoring it anew would, only without the cost.
                        for (const auto& known : it->second)
                            scorer.file (fine, fineBucketSize, start, known.end, known.score, penalty);
                        continue;
                    }
                    scoresOfThisStart = &it->second;
                }

                // Reset for each start: the ends rise only within one start, and the next start's
                // first end may lie further back.
                auto endFrom = crossings.cbegin(); // ends only rise with the length
                for (auto length = minLen; length <= R; length += step)
                {
                    // Stopping is right here, unlike in the coarse pass, because the lengths rise.
                    if (start + length > E)
                        break;
                    const auto end = snapFrom (crossings, endFrom, start + length, start + 1, E);
                    if (end - start < minLen / 2)
                        continue;

                    const auto raw = scorer.score (fine, fineBucketSize, start, end, penalty);
                    if (options.fastForms && raw < cannotJudge)
                        scoresOfThisStart->push_back ({ end, raw });
                    scorer.file (fine, fineBucketSize, start, end, raw, penalty);
                }
            }
        }
    }

    // No further progress is reported until the final 1.0, so a cancel no longer takes effect from
    // here on. If the fine pass filed nothing, the coarse list still supplies a loop.
    const auto fineList = flattenAnyLengthBuckets (fine);
    const auto chosen = chooseLoop (samples,
                                    fineList.isEmpty() ? coarseList : fineList,
                                    S,
                                    R,
                                    intent,
                                    options.fastForms ? &energyTable : nullptr,
                                    s.clip.sampleStart);

    // The seam has to be settled before the crossfade, which is fitted to the material around the
    // final loop points.
    const auto seam = refineLoopSeam (samples, s, energyTable, crossings, chosen);
    const auto refined = refineCandidateCrossfade (samples, s.clip, seam);
    reporter.finish();

    WaveformAutoLoopOperationResult result;
    result.success = true;
    result.loopStart = refined.loopStart;
    result.loopEnd = refined.loopEnd;
    result.crossfadeLength = refined.crossfadeLength;
    result.curve = refined.curve;
    return result;
}
} // namespace waveform_autoloop
