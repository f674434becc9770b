#pragma once

#include "model/WaveformAutoLoopOperationResult.h"
#include "model/WaveformClipPoints.h"
#include "loopsearch/WaveformAutoLoop.h"

#include <cstdint>
#include <vector>

class WaveformProcessingWorker;

// The "Waveform" loop: exactly 30 periods of the tone, from one rising zero crossing to
// another, and the optimised crossfade of an existing loop. Both return the INCLUSIVE
// loop end of WaveformClipPoints, ready for WaveformProcessingWorker::applyAutoLoopResult.
// Pure functions of their arguments; they run on the calling thread (a batch worker)
// and change nothing.
namespace waveform_exact_autoloop
{
constexpr int loopPeriods = 30;

// The period in frames of the note root + tune semitones + fineCents cents at
// sampleRate; 0 when the root lies outside 12..127 or the rate is not positive.
double pitchPeriodFrames (int sampleRate, int rootNote, int tuneSemitones, int fineCents);

// The period in frames measured on up to 16384 frames from `from` (and before `end`):
// the lag of the first clear dip of the cumulative-mean-normalised difference function
// (lags sampleRate / 8000 .. sampleRate / 40, so 40 Hz to 8 kHz), refined between
// frames by a parabola. 0 when fewer than 1024 frames are available, no lag is
// periodic enough, or the dip lies at the end of the lag range.
double measurePeriodFrames (const std::vector<float>& samples, int64_t from, int64_t end, int sampleRate);

// A loop of 30 periods starting at the rising zero crossing at or after the start
// position. The positions are percentages of the clip (0..100 of clip.sampleEnd -
// clip.sampleStart, from clip.sampleStart); the loop lies between them, inside the part
// of that range where the note sounds (waveform_autoloop::findEligibleLoopRange), and
// so always inside the clip. An end below start + 1 % counts as start + 1 %. The period
// is that of the pitch when it agrees with the measured one within 35 %, else the
// measured one, else the median interval between rising crossings. Fails when 30
// periods do not fit, and never returns a loop shorter than one period. Progress is
// reported at 0.1 (false cancels) and at 1.0 on success. The crossfade is at most 100
// frames and fits before the loop start (clip.sampleStart).
WaveformAutoLoopOperationResult computeAutoLoopWaveformExact (const std::vector<float>& samples,
                                                              const WaveformClipPoints& clip,
                                                              int sampleRate,
                                                              double startPercent,
                                                              double endPercent,
                                                              int rootNote,
                                                              int tuneSemitones,
                                                              int fineCents,
                                                              waveform_autoloop::ProgressCallback progress);

// Keeps the clip's loop (inclusive end) and chooses the crossfade length and curve
// with the lowest audible risk (waveform_autoloop::refineCandidateCrossfade). Fails
// without samples or without a loop.
WaveformAutoLoopOperationResult computeOptimizedCrossfadeForCurrentLoop (const std::vector<float>& samples,
                                                                         const WaveformClipPoints& clip);

// The same on a sample model: its analysis channel, sample rate and clip points. Fail
// when it holds no frames.
WaveformAutoLoopOperationResult computeAutoLoopWaveformExact (const WaveformProcessingWorker& worker,
                                                              double startPercent,
                                                              double endPercent,
                                                              int rootNote,
                                                              int tuneSemitones,
                                                              int fineCents,
                                                              waveform_autoloop::ProgressCallback progress);

WaveformAutoLoopOperationResult computeOptimizedCrossfadeForCurrentLoop (const WaveformProcessingWorker& worker);
} // namespace waveform_exact_autoloop
