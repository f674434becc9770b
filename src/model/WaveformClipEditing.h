#pragma once

#include "model/SampleMapModes.h"
#include "model/WaveformClipPoints.h"

#include <cstdint>
#include <functional>

// The six edits of one sample's clip points. Every clip-point editor of the system
// (waveform view, sample model, batch loop jobs, export, synthesis) goes through them,
// so every reader can rely on these invariants after any of them:
//   1. 0 <= sampleStart <= sampleEnd <= last frame (totalFrames - 1, or 0 for fewer
//      than two frames);
//   2. loopStart == loopEnd == -1, or sampleStart <= loopStart <= loopEnd <= sampleEnd;
//   3. 0 <= crossfadeLength <= crossfadeLimit (points, loopMode);
//   4. 0 <= fadeInLength, fadeOutLength <= max (0, sampleEnd - sampleStart), each on
//      its own (together they may exceed the clip).
// sanitiseClipPointsExact establishes them from any values; the setters keep them
// when they held before (with the same total frames and loop mode).
//
// Pure functions over the points they are given; any thread.
namespace waveform_clip_editing
{
// (requested position, low bound, high bound) -> the frame to use. The edits store its
// result unchanged and expect it within [low, high] whenever low <= high.
using SnapFunction = std::function<int64_t (int64_t, int64_t, int64_t)>;

// The snap function that only clamps: low when position < low, else min (position, high).
int64_t clampOnly (int64_t position, int64_t low, int64_t high) noexcept;

// The longest crossfade the loop allows, in frames: 0 without a valid loop
// (loopStart >= 0 and loopEnd >= loopStart); otherwise the inclusive loop length
// limited by the room before the loop (forward), after it (backward) or both
// (alternating). Any loop mode other than backward or alternating counts as forward.
int64_t crossfadeLimit (const WaveformClipPoints& points, corvane::LoopMode loopMode) noexcept;

// Makes any seven values satisfy the invariants for a sample of totalFrames frames.
// An invalid loop (loopEnd < loopStart, or either below 0) is removed.
void sanitiseClipPointsExact (WaveformClipPoints& points, int64_t totalFrames, corvane::LoopMode loopMode);

// Moves the sample start within 0..sampleEnd and snaps an existing loop back into the
// clip; loop points that crossed while snapping become a one-frame loop at the loop
// end. totalFrames is not consulted.
void setSampleStart (WaveformClipPoints& points, int64_t position, int64_t totalFrames, const SnapFunction& snap, corvane::LoopMode loopMode);

// Moves the sample end within sampleStart..last frame, and the loop as setSampleStart.
void setSampleEnd (WaveformClipPoints& points, int64_t position, int64_t totalFrames, const SnapFunction& snap, corvane::LoopMode loopMode);

// Moves the loop start within sampleStart..min (sampleEnd, loopEnd); without a loop the
// loop end first becomes the sample end. Nothing happens when totalFrames < 1. The
// clip and the fades are not touched.
void setLoopStart (WaveformClipPoints& points, int64_t position, int64_t totalFrames, const SnapFunction& snap, corvane::LoopMode loopMode);

// Moves the loop end within loopStart..sampleEnd; without a loop the loop start first
// becomes the sample start. Nothing happens when totalFrames < 1.
void setLoopEnd (WaveformClipPoints& points, int64_t position, int64_t totalFrames, const SnapFunction& snap, corvane::LoopMode loopMode);

// Sets a whole loop (loopEnd inclusive) and its crossfade, which replaces the previous
// one and is limited by crossfadeLimit. The clip is not touched.
void applyLoopSelection (WaveformClipPoints& points,
                         int64_t loopStart,
                         int64_t loopEnd,
                         int64_t crossfadeLength,
                         const SnapFunction& snap,
                         corvane::LoopMode loopMode);
} // namespace waveform_clip_editing
