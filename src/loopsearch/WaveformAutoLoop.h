#pragma once

#include "model/WaveformAutoLoopOperationResult.h"
#include "model/WaveformClipPoints.h"
#include "loopsearch/WaveformAutoLoopCandidate.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The general loop search: finds a forward loop inside part of one sample channel.
// It proposes loop starts at positive-going zero crossings, scores many start and
// length pairs, keeps the best few per length class, refines them around their
// starts, picks one that is long and nearly as good as the best, moves its start and
// end to the best-splicing pair of crossings nearby, and chooses its crossfade. Pure; runs on the calling thread (a worker thread in every caller) and
// keeps no state between calls, so any number of searches may run at once.
namespace waveform_autoloop
{
// Candidates of one length class, best first.
using CandidateBucket = juce::Array<WaveformAutoLoopCandidate>;
// Five length classes: index 4 holds loops of at least 80 % of the range, then 65 %,
// 50 %, 35 % and the rest.
using LengthBuckets = std::array<CandidateBucket, 5>;

// Reports progress 0..1 and returns false to cancel. May be empty.
using ProgressCallback = std::function<bool (double)>;

// Searches samples within the clip's sampleStart..sampleEnd, in the part
// [startFraction, endFraction] of the clip, for a loop of at least
// minimumLengthFraction of that part (0 or less: automatic, 5 % for `general`, 70 %
// for `longSustain`). Only the stretch of that part where the signal lies within
// eligibleLevelRangeDb of its loudest window is searched, and "that part" means this
// stretch for every length and position rule (see findEligibleLoopRange). sampleRate
// must be at least 1 and plays no other part.
// On success the result's loopEnd is EXCLUSIVE: apply it with
// inclusiveLoopEndFromExclusive (result.loopEnd). hasHiCut is never set.
WaveformAutoLoopOperationResult findAutoLoop (const std::vector<float>& samples,
                                              const WaveformClipPoints& clip,
                                              int sampleRate,
                                              double startFraction,
                                              double endFraction,
                                              double minimumLengthFraction,
                                              ProgressCallback progress,
                                              WaveformAutoLoopSearchIntent intent);

// Every index i with max(first, 1) <= i < min(sample count, end) where the signal
// rises from non-positive to positive (samples[i - 1] <= 0 < samples[i]), ascending.
std::vector<int64_t> buildPositiveZeroCrossingIndex (const std::vector<float>& samples, int64_t first, int64_t end);

// Inserts into a bucket kept in rank order (score minus a small bonus for loops that
// span more of the range) and trims it to maximumCount.
void insertRankedCandidate (CandidateBucket& bucket,
                            const WaveformAutoLoopCandidate& candidate,
                            int maximumCount,
                            int64_t rangeLength,
                            WaveformAutoLoopSearchIntent intent);

// The contents of bucket 4, 3, 2, 1 and 0, each in rank order.
CandidateBucket flattenAnyLengthBuckets (const LengthBuckets& buckets);

// The length class of a loop of `length` frames in a range of rangeLength frames.
int lengthBucketIndex (int64_t length, int64_t rangeLength) noexcept;

namespace detail
{
// The part of the clip a search covers and the lengths it works with.
struct SearchRange
{
    WaveformClipPoints clip; // sampleStart and sampleEnd limited to the data
    int64_t rangeStart = 0;  // first frame searched
    int64_t rangeEnd = 0;    // exclusive
    int64_t rangeLength = 1; // max(rangeEnd - rangeStart, 1)
    int64_t minLength = 0;   // shortest loop looked for
    int64_t referenceLength = 0;
};

// The part of the clip the fractions name, with the loop lengths for it.
SearchRange describeSearch (int64_t numFrames,
                            const WaveformClipPoints& clip,
                            double startFraction,
                            double endFraction,
                            double minimumLengthFraction,
                            WaveformAutoLoopSearchIntent intent);

// The range a search covers: the named part narrowed to where the signal sounds
// (findEligibleLoopRange), with the loop lengths worked out again for that part, so
// that the minimum length of the long-sustain intent counts only what sounds. Both
// ends of every loop lie inside it.
SearchRange describeSearch (const std::vector<float>& samples,
                            const WaveformClipPoints& clip,
                            double startFraction,
                            double endFraction,
                            double minimumLengthFraction,
                            WaveformAutoLoopSearchIntent intent);

// The loop lengths of the coarse pass, without duplicates, in the order tried.
juce::Array<int64_t> candidateLengths (const SearchRange& range);

// p moved to the nearest crossing z with low <= z < high at most 2048 frames away;
// on a tie the later crossing wins; p itself when none qualifies.
int64_t snapToCrossing (const std::vector<int64_t>& crossings, int64_t p, int64_t low, int64_t high);

// Up to 0.14 for loops that start in the first 8 % of the range.
double earlyStartPenalty (int64_t loopStart, int64_t rangeStart, int64_t rangeLength);

// The final choice among the refined candidates (fine list, else coarse list):
// quality including the pattern penalty, then length by intent. The list must
// not be empty. With an energy table (built at tableFirst) the pattern penalty
// takes its window levels from it.
WaveformAutoLoopCandidate chooseLoop (const std::vector<float>& samples,
                                      const CandidateBucket& finalList,
                                      int64_t rangeStart,
                                      int64_t rangeLength,
                                      WaveformAutoLoopSearchIntent intent,
                                      const std::vector<double>* energyTable = nullptr,
                                      int64_t tableFirst = 0);

// The chosen loop with its start and end moved, each to a rising zero crossing
// nearby, to the pair whose seam matches best once the level difference is taken
// out (evaluateSeamMismatch): the start and the end by up to 16384 frames each,
// both inside the range; the loop shrinks by at most the end's reach and
// never below the minimum length. The passes score lengths on a grid of ref / 256
// frames and judge a seam by the 2048 frames before it, and the final choice trades
// quality for length, so the chosen seam is rarely the cleanest within reach: on a
// real note whose waveform slowly changes, the lengths that bring the very same
// point of the waveform round again are a few frames wide, and the start decides
// where in a slow vibrato or beating the seam falls. At most 256 starts and 1024 ends
// are weighed (evenly spread when more lie within reach, then every crossing around
// the best pair), so the cost does not grow with the clip.
WaveformAutoLoopCandidate refineLoopSeam (const std::vector<float>& samples,
                                          const SearchRange& range,
                                          const std::vector<double>& energyTable,
                                          const std::vector<int64_t>& crossings,
                                          const WaveformAutoLoopCandidate& chosen);

struct SearchOptions
{
    // The fast forms: stop scoring a pair once it cannot enter its (full) bucket,
    // reuse the scores of pairs already scored, and take the pattern penalty's
    // window levels from the energy table. None changes the chosen loop; off only
    // to check exactly that against the plain forms.
    bool fastForms = true;
};

WaveformAutoLoopOperationResult findAutoLoop (const std::vector<float>& samples,
                                              const WaveformClipPoints& clip,
                                              int sampleRate,
                                              double startFraction,
                                              double endFraction,
                                              double minimumLengthFraction,
                                              ProgressCallback progress,
                                              WaveformAutoLoopSearchIntent intent,
                                              const SearchOptions& options);
} // namespace detail
} // namespace waveform_autoloop
