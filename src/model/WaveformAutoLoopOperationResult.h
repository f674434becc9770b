#pragma once

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapModes.h"

#include <cstdint>

// The result of every loop search and of every loop or crossfade operation, returned
// by value. The waveform view and the UI-free sample model apply it the same way.
//
// Loop end convention: the general loop search (waveform_autoloop::findAutoLoop)
// returns its exclusive end here, one past the loop's last frame; a caller that
// applies that result subtracts one first (-1 and 0 stay as they are). Every other
// search and operation returns the inclusive end of WaveformClipPoints directly.
//
// The failure result is all defaults; the cancelled result is all defaults with
// `cancelled` set.
struct WaveformAutoLoopOperationResult
{
    bool success = false;
    bool cancelled = false;      // true only when the progress callback asked to stop
    int64_t loopStart = -1;      // frame index
    int64_t loopEnd = -1;        // frame index; exclusive or inclusive, see above
    int64_t crossfadeLength = 0; // frames
    corvane::CrossfadeCurve curve = corvane::CrossfadeCurve::sCurve;

    // The hi-cut fields are applied only when hasHiCut is set.
    bool hasHiCut = false;
    int hiCutStartHz = sample_map_limits::hiCutStartHz.defaultValue;     // 20000: no hi-cut
    int hiCutCurveMode = sample_map_limits::hiCutCurveMode.defaultValue; // crossfade_hicut::CurveMode id: 1 power, 2 S-shaped
    int hiCutCurve = sample_map_limits::hiCutCurve.defaultValue;         // -100..100

    static WaveformAutoLoopOperationResult failure() noexcept { return {}; }

    static WaveformAutoLoopOperationResult cancelledResult() noexcept
    {
        WaveformAutoLoopOperationResult r;
        r.cancelled = true;
        return r;
    }

    bool operator== (const WaveformAutoLoopOperationResult&) const = default;
};

// Converts an exclusive loop end (as findAutoLoop returns it) to the inclusive end
// that WaveformClipPoints holds: one less, but -1 (no loop) and 0 stay as they are.
constexpr int64_t inclusiveLoopEndFromExclusive (int64_t exclusiveEnd) noexcept
{
    return exclusiveEnd > 0 ? exclusiveEnd - 1 : exclusiveEnd;
}
