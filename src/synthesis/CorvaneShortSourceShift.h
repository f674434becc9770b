#pragma once

#include <cstdint>
#include <vector>

// Pitch shifting of sources too short for the stretcher (single cycles, short slices),
// keeping the length frame for frame.
//
// A phase vocoder cannot tell pitch from time in less than a few of its analysis
// windows: shorter than shortestStretchFrames, the stretcher's output wanders by up to
// several semitones from the interval asked for. A source that short is shifted as a
// sampler plays it:
// read `pitchRatio` times as fast through a band-limited interpolator, anchored where
// the sound starts so that it starts on the same frame. An upward shift reads past the
// source's end; there a source that still sounds goes on as a loop of its own period
// (see loopPeriod), so the tone holds the shifted pitch to the last frame.
//
// Any thread; plain functions of their arguments.
namespace corvane::pitch_shift
{
// The shortest source the stretcher is given, in frames at `sampleRate`: 128 ms of
// audio, and no fewer than 4096 frames (below 32 kHz). Shorter ones are shifted here.
// Measured on 440 Hz sines shifted by -12 .. +12 (the middle half of the output): the
// stretcher came within 2 cents of every interval from these lengths on, whereas it
// missed by up to 3.2 semitones at 8 kHz with 800 frames, 49 cents at 22.05 kHz with
// 2205, 2.4 semitones at 44.1 kHz with 3072 and 10 cents at 96 kHz with 8192: its
// analysis windows are a number of frames at the lower rates and grow with the rate
// above 48 kHz.
int64_t shortestStretchFrames (double sampleRate) noexcept;

// How the source goes on past its end, as a loop of this many frames (its last ones):
// the period of its tone, a whole number of frames, when the source repeats itself
// closely one period later. A source holding two periods or more gets the lag (up to
// half its length) at which it repeats best; one holding one period or more but less
// than two gets the dip of its difference from itself at which it repeats best, where
// the two overlap for at least 8 frames and a sixteenth of the lag. A source that
// repeats nowhere (a single cycle, or less than one) is taken whole as one cycle of
// its tone, unless it has died away at its end (its last tenth more than 20 dB under
// its level as a whole, as a struck sound has): then 0, and it goes on as silence.
// `input` is one vector per channel, all of the same length, not empty.
int64_t loopPeriod (const std::vector<std::vector<float>>& input);

// `input` (one vector per channel, all of the same, non-zero length) read `pitchRatio`
// (> 0) times as fast from the frame where it starts (the first whose level reaches a
// hundredth of its peak), continued past its end as loopPeriod says and silent before
// its first frame. The result has the input's channels and length; a silent input
// gives silence.
std::vector<std::vector<float>> resampleKeepingLength (const std::vector<std::vector<float>>& input, double pitchRatio);
} // namespace corvane::pitch_shift
