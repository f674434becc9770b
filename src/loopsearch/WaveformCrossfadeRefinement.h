#pragma once

#include "model/SampleMapModes.h"
#include "model/WaveformClipPoints.h"
#include "loopsearch/WaveformAutoLoopCandidate.h"

#include <cstdint>
#include <vector>

// The crossfade of a found forward loop: how the loop sounds as played, how audible
// its seam is, and which crossfade length and curve make it least audible. A forward
// crossfade blends the loop's last c frames with the c frames before the loop start.
// Loop ends are exclusive. Every function is pure and may run on any thread.
namespace waveform_autoloop
{
// Fade-out and fade-in gains of a crossfade curve at progress t in 0..1. Any value
// other than S-curve and equal power is linear.
struct CrossfadeGains
{
    double fadeOut = 1.0;
    double fadeIn = 0.0;
};
CrossfadeGains crossfadeGains (corvane::CrossfadeCurve curve, double t) noexcept;

// Frame `position` as the loop [loopStart, loopEnd) plays it with a crossfade of
// crossfadeLength frames (limited to the room before the loop start, counted from
// clip.sampleStart). Outside the crossfade zone it is the plain sample.
double renderCrossfadedLoopTailSample (const std::vector<float>& samples,
                                       const WaveformClipPoints& clip,
                                       int64_t loopStart,
                                       int64_t loopEnd,
                                       int64_t crossfadeLength,
                                       int64_t position,
                                       corvane::CrossfadeCurve curve);

// How audible the loop's seam is when played with this crossfade: the jump back to the
// loop start, level unevenness across the loop, a click around the jump and, with a
// crossfade, the entry into it and its level and phase behaviour. Lower is better;
// the largest finite double when the loop cannot be judged (no samples, a loop start
// before frame 1, or a loop of two frames or fewer).
double evaluateCrossfadeAudibleRisk (const std::vector<float>& samples,
                                     const WaveformClipPoints& clip,
                                     int64_t loopStart,
                                     int64_t loopEnd,
                                     int64_t crossfadeLength,
                                     corvane::CrossfadeCurve curve);

// Keeps the candidate's loop and chooses the crossfade length and curve with the lowest
// audible risk, preferring equal power and longer crossfades among near-equal risks.
// The result's score is the chosen risk. Only clip.sampleStart is read.
WaveformAutoLoopCandidate refineCandidateCrossfade (const std::vector<float>& samples,
                                                    const WaveformClipPoints& clip,
                                                    const WaveformAutoLoopCandidate& candidate);

// A crossfade choice: its audible risk, length and curve.
struct CrossfadeChoice
{
    double risk = 0.0;
    int64_t length = 0;
    corvane::CrossfadeCurve curve = corvane::CrossfadeCurve::sCurve;
};

// Whether `tried` replaces `best` while refineCandidateCrossfade walks the lengths in
// ascending order: a risk lower by more than 0.006 wins; within 0.006 equal power wins
// over the other curves, and otherwise the longer crossfade.
bool crossfadeChoiceReplaces (const CrossfadeChoice& tried, const CrossfadeChoice& best) noexcept;

// The crossfade lengths refineCandidateCrossfade tries for a loop of loopLength frames
// with `room` frames available before its start, ascending.
std::vector<int64_t> crossfadeLengthsToTry (int64_t loopLength, int64_t room);
} // namespace waveform_autoloop
