#pragma once

#include <cstdint>
#include <vector>

// Pitch shifting of sources too short for the stretcher (single cycles, short slices),
// keeping the length frame for frame.
//
// A phase vocoder cannot tell pitch from time in less than a few of its analysis
// windows: below about 100 ms the stretcher's output wanders by up to three semitones
// from the interval asked for. A source that short is shifted as a sampler plays it:
// read `pitchRatio` times as fast through a band-limited interpolator, anchored where
// the sound starts so that it starts on the same frame. An upward shift reads past the
// source's end; there a source that still sounds goes on as a loop of its own period
// (see loopPeriod), so the tone holds the shifted pitch to the last frame.
//
// Any thread; plain functions of their arguments.
namespace corvane::pitch_shift
{
// Sources shorter than this many seconds are shifted here rather than by the stretcher.
constexpr double shortestStretchSeconds = 0.1;

// How the source goes on past its end, as a loop of this many frames: the lag (at
// most half the source) at which the source best repeats itself, when it repeats
// closely (a steady tone holding two periods or more); otherwise the whole source,
// which is then taken as one cycle of its tone (a single-cycle waveform). 0 when it
// repeats nowhere and has died away at its end (its last tenth more than 20 dB under
// its level as a whole, as a struck sound has): it goes on as silence. `input` is one
// vector per channel, all of the same length, not empty.
int64_t loopPeriod (const std::vector<std::vector<float>>& input);

// `input` (one vector per channel, all of the same, non-zero length) read `pitchRatio`
// (> 0) times as fast from the frame where it starts (the first whose level reaches a
// hundredth of its peak), continued past its end as loopPeriod says and silent before
// its first frame. The result has the input's channels and length; a silent input
// gives silence.
std::vector<std::vector<float>> resampleKeepingLength (const std::vector<std::vector<float>>& input, double pitchRatio);
} // namespace corvane::pitch_shift
