#pragma once

#include "model/WaveformAutoLoopOperationResult.h"
#include "model/WaveformClipPoints.h"
#include "loopsearch/WaveformAutoLoop.h"
#include "loopsearch/WaveformAutoLoopCandidate.h"

#include <cstdint>
#include <functional>
#include <vector>

// What the vibrato and tremolo loop searches share: the slow level envelope, its
// periodic dips, the zero-crossing snap, the scoring terms of a pair of dips and the
// frame of both searches (range, passes, fall-back to the general search). Positions
// are frame indices into the analysis channel; loop ends inside the searches are
// exclusive. Pure functions; any thread.

// One dip of the level envelope.
struct VibratoDip
{
    int64_t position = 0; // frame of the envelope frame at the dip
    double level = 0.0;   // smoothed envelope value there
    double depth = 0.0;   // below the lower neighbouring peak, relative to it: 0 none, 1 silence
};

// One dip of a tremolo, with the point where the level has risen again.
struct TremoloDip
{
    int64_t position = 0;
    int64_t recoveryPosition = 0; // never before position
    double level = 0.0;
    double depth = 0.0;
};

// One acceptable vibrato pair before the final choice.
struct CandidateWithCycle
{
    WaveformAutoLoopCandidate candidate; // exclusive end, crossfade 0, S-curve
    double cyclePeriod = 0.0;            // modulation period the pair implies, frames
    int cycles = 0;                      // modulation cycles inside the loop
};

namespace modulation_autoloop
{
// What the pair searches of one compute call read; built once per call.
struct SearchContext
{
    const std::vector<float>& samples;
    WaveformClipPoints clip; // sampleStart and sampleEnd limited to the data
    int sampleRate = 1;      // at least 1
    int64_t searchStart = 0;
    int64_t searchEnd = 0;           // exclusive
    int64_t minLength = 128;         // shortest loop, frames
    std::vector<double> energyTable; // from clip.sampleStart up to searchEnd
    waveform_autoloop::ProgressCallback progress;
    bool cancelled = false;

    // Passes a report on; false (and cancelled set) when the user asked to stop.
    bool report (double fraction);
};

// The smoothed level envelope of [start, end): one RMS value a hop of
// max(sampleRate / 400, 32) frames over windows of max(sampleRate / 100, 128) frames,
// twice smoothed over about 50 ms.
std::vector<double> levelEnvelope (const std::vector<float>& samples, int64_t start, int64_t end, int sampleRate);
int64_t envelopeHop (int sampleRate);

// The dips of the level envelope at least minDepth deep, no two closer than 1/30 s
// (the deeper one stays), in ascending position. The tremolo form also finds where
// the level has risen again after each dip.
std::vector<VibratoDip> findVibratoDips (const std::vector<float>& samples, int64_t start, int64_t end, int sampleRate, double minDepth);
std::vector<TremoloDip> findTremoloDips (const std::vector<float>& samples, int64_t start, int64_t end, int sampleRate, double minDepth);

// The zero crossing (either direction) within radius of target and inside lo+1..hi-1
// that is quietest and nearest; target limited to lo..hi when there is none.
int64_t snapToQuietZeroCrossing (const std::vector<float>& samples, int64_t target, int64_t lo, int64_t hi, int64_t radius);

// The snap radius of both pair searches: max(sampleRate / 100, 64) frames.
int64_t snapRadius (int sampleRate);

// Scoring terms of a pair of dips (see the searches). positions are the dips'
// positions in ascending order.
namespace terms
{
double medianGap (const std::vector<int64_t>& positions);
double periodDeviation (double period, double medianGap);
double irregularity (const std::vector<int64_t>& positions, size_t i, size_t j, int cycles, double period);
double cycleMismatch (const std::vector<float>& samples, int64_t loopStart, int64_t loopEnd, int cycles);
double depthTerm (double depth);
double positionTerm (const SearchContext& context, int64_t loopStart);
double rhythm (const std::vector<int64_t>& positions, int64_t pi, int64_t pj);
double envelopeRepetition (const SearchContext& context, int64_t loopStart, int64_t loopEnd);
double edgeContrast (const SearchContext& context, int64_t loopStart, int64_t loopEnd);
double seam (const std::vector<float>& samples, int64_t loopStart, int64_t loopEnd);
} // namespace terms

// The frame of both searches: range, minimum length, two passes of dips and pairs with
// minimum dip depths 0.025 and 0.012, the crossfade of a found loop, and the general
// search as fall-back. pass (context, minDepth, progressBase, progressSpan, passIndex)
// returns the pass's pair (empty candidate when none). Returns the inclusive end.
using PairPass = std::function<WaveformAutoLoopCandidate (SearchContext&, double, double, double, int)>;

WaveformAutoLoopOperationResult compute (const std::vector<float>& samples,
                                         const WaveformClipPoints& clip,
                                         int sampleRate,
                                         double startFraction,
                                         double endFraction,
                                         double minimumLengthFraction,
                                         waveform_autoloop::ProgressCallback progress,
                                         double secondPassProgressSpan,
                                         const PairPass& pass);
} // namespace modulation_autoloop
