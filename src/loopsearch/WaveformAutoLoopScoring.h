#pragma once

#include "model/WaveformClipPoints.h"
#include "loopsearch/WaveformAutoLoopCandidate.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>
#include <vector>

// How well a stretch of one sample channel loops. All scores are dimensionless and
// lower is better; the largest finite double means the loop cannot be judged.
// Positions are frame indices into the analysis channel; loop ends are exclusive.
// Every function here is pure and may run on any thread.
namespace waveform_autoloop
{
// Prefix energies of samples[first, end): entry k is the sum of the squared samples
// from first up to, not including, first + k; entry 0 is 0, so the table holds
// end - first + 1 entries. Frames outside the data count as silence.
std::vector<double> buildEnergyTable (const std::vector<float>& samples, int64_t first, int64_t end);

// Compares the material before the loop end with the material before the loop start
// (waveform, slope and level step, all relative to the level, so the score does not
// change with the gain), and the jump to the loop's first frame from the frame that
// would have followed its last. Only clip.sampleStart is read; energyTable is built from clip.sampleStart (see buildEnergyTable) and spans
// the loop. referenceLength is the loop length the search aims at; a loop more than
// 11 times as long cannot be judged.
double evaluateLoopCandidate (const std::vector<float>& samples,
                              const WaveformClipPoints& clip,
                              const std::vector<double>& energyTable,
                              int64_t loopStart,
                              int64_t loopEnd,
                              int64_t referenceLength);

// Judges the loop [candidate.loopStart, candidate.loopEnd) as a whole: whether it is
// made of repeating parts and whether its level is even across it. 0..1; exactly 0.6
// for loops shorter than 512 frames.
double evaluateLoopPatternPenalty (const std::vector<float>& samples, const WaveformAutoLoopCandidate& candidate);

// Dissimilarity of the level envelopes of [startA, startA + length) and
// [startB, startB + length); 0 for identical segments. Segments shorter than 256
// frames or outside the data cannot be judged.
double evaluateEnvelopeSegmentSimilarity (const std::vector<float>& samples,
                                          int64_t startA,
                                          int64_t startB,
                                          int64_t length);

// The RMS level of [start, start + length) in min(max(length / 192, 4), maxBins)
// equal bins; empty for an empty stretch or no samples.
juce::Array<double> buildLoopEnvelopeBins (const std::vector<float>& samples,
                                           int64_t start,
                                           int64_t length,
                                           int maxBins);

namespace detail
{
// Lets a search stop scoring a pair as soon as its rank key is certain to exceed
// the key of the worst candidate of a full bucket (such a pair would be refused).
// The key is ((score + penalty) + rankOffset), computed exactly as the bucket
// computes it, so the pairs that are scored to the end get the very same score.
struct LoopScoreCutoff
{
    double penalty = 0.0;
    double rankOffset = 0.0;
    double rankLimit = std::numeric_limits<double>::infinity();
};

// evaluateLoopCandidate with a cutoff: returns +infinity when it gave up.
double evaluateLoopCandidate (const std::vector<float>& samples,
                              const WaveformClipPoints& clip,
                              const std::vector<double>& energyTable,
                              int64_t loopStart,
                              int64_t loopEnd,
                              int64_t referenceLength,
                              const LoopScoreCutoff& cutoff);

// Half the width of the stretch around a seam that evaluateSeamMismatch compares:
// the frames just before and just after the jump, where a mismatch is heard as a click.
constexpr int64_t seamHalfWidth = 32;

// The level at a seam: the RMS of the 2048 frames centred on `centre`, limited to
// the data, from a prefix-energy table built at tableFirst where the window lies
// inside it (summed directly where it does not).
double seamLevel (const std::vector<float>& samples, const std::vector<double>& energyTable, int64_t tableFirst, int64_t centre);

// How far the waveform jumps at the seam of [loopStart, loopEnd) once the level
// difference is taken out: the mean square difference between the seamHalfWidth
// frames either side of the loop start, brought to the level of the loop end
// (levelAtStart, levelAtEnd: seamLevel of each), and the same frames either side of
// the loop end (what would have played without the jump), against the square of the
// level at the end. A seam on the same point of the same waveform scores 0. Gives up
// and returns +infinity once the mismatch is certain to exceed giveUpAbove; the
// largest finite double when the seam cannot be judged (silence, or the stretch
// outside the data).
double evaluateSeamMismatch (const std::vector<float>& samples,
                             int64_t loopStart,
                             int64_t loopEnd,
                             double levelAtStart,
                             double levelAtEnd,
                             double giveUpAbove = std::numeric_limits<double>::infinity());

// evaluateEnvelopeSegmentSimilarity and buildLoopEnvelopeBins taking their window
// levels from a prefix-energy table built at tableFirst wherever the window lies
// inside it: equal to the plain ones up to rounding, in constant time per window.
double evaluateEnvelopeSegmentSimilarity (const std::vector<float>& samples,
                                          int64_t startA,
                                          int64_t startB,
                                          int64_t length,
                                          const std::vector<double>& energyTable,
                                          int64_t tableFirst);

juce::Array<double> buildLoopEnvelopeBins (const std::vector<float>& samples,
                                           int64_t start,
                                           int64_t length,
                                           int maxBins,
                                           const std::vector<double>& energyTable,
                                           int64_t tableFirst);

// evaluateLoopPatternPenalty taking its window levels from a prefix-energy table
// built at tableFirst (see buildEnergyTable) wherever the window lies inside it.
// Equal to the plain one up to rounding, and much faster on long loops.
double evaluateLoopPatternPenalty (const std::vector<float>& samples,
                                   const WaveformAutoLoopCandidate& candidate,
                                   const std::vector<double>& energyTable,
                                   int64_t tableFirst);
} // namespace detail
} // namespace waveform_autoloop
