#pragma once

#include "model/WaveformClipPoints.h"
#include "sampleeditor/WaveformPainter.h"

#include <cstdint>

// The handles of the waveform view, by id.
namespace WaveformHandle
{
enum : int
{
    none = 0,
    loopBody = 1,
    sampleStart = 2, // "S START"
    sampleEnd = 3,   // "S END"
    loopStart = 4,   // "L START"
    loopEnd = 5,     // "L END"
    crossfade = 6,   // "XFADE"
    fadeIn = 7,      // "F IN"
    fadeOut = 8      // "F OUT"
};
} // namespace WaveformHandle

namespace waveform_interaction
{
// The view's hit-test and drag state: copies of the frame count, clip points, visible
// range and time selection that the mouse handlers work on, the drag fields, and the
// flag rectangles of the last paint. Message thread, owned by the view.
struct InteractionState
{
    int64_t totalFrames = 0;
    WaveformClipPoints clipPoints { 0, 0, -1, -1, 0, 0, 0 };
    int dragHandle = WaveformHandle::none;
    int64_t dragStartPosition = 0;
    int64_t dragStartLoopEnd = 0;
    int64_t dragAnchorFrame = 0;
    int64_t visibleStart = 0;
    int64_t visibleEnd = 0;
    int64_t timeSelectionStart = -1;
    int64_t timeSelectionEnd = -1;
    bool selectingTime = false;
    waveform_renderer::FlagBounds flagBounds;
};

// The height of the ruler strip at the top of the view, and the lowest y at which a
// time selection may start.
constexpr int rulerStripHeight = 24;
constexpr int timeSelectionTop = 42;

// The handle under the point: the flags of ids 2 to 8 in that order, then the loop
// body; 0 when none. Only the rectangles of the last paint count (no slack), so an
// undrawn flag, whose rectangle is empty, is never hit, and where flags overlap the
// lower id wins.
int hitTestHandle (const InteractionState& state, juce::Point<float> point) noexcept;

// The frame under pixel column x of a view `width` pixels wide, from the state's
// visible range: the column is rounded and kept inside the view, the frame is not kept
// inside the sample. 0 for a view narrower than 2 pixels or a sample shorter than 2
// frames.
int64_t frameAt (const InteractionState& state, float x, int width) noexcept;

// Whether (x, y) lies in the ruler strip of a view of width by height pixels.
bool isInRulerStrip (juce::Point<float> point, int width, int height) noexcept;
} // namespace waveform_interaction
