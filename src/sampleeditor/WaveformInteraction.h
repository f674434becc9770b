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
} // namespace waveform_interaction
