/*
 * Edits clip points in place so that clip, loop, crossfade and fades stay consistent with each
 * other. A setter takes the moved position from the caller's snap function and then fits what
 * depends on it: the loop to the clip, the crossfade to both. That order matters because each
 * limit is computed from the points as they stand at that moment. The sanitiser works in the same
 * order but clamps by itself, without a snap function.
 */
#include "model/WaveformClipEditing.h"

#include <algorithm>

namespace waveform_clip_editing
{
namespace
{
// Zero frames and one frame both give 0, so the clip of an empty sample is 0..0 and its end is
// never -1.
int64_t lastFrameOf (int64_t totalFrames) noexcept
{
    return totalFrames >= 2 ? totalFrames - 1 : 0;
}

// Reads the limit from the current loop and clip, so it has to run after they were moved. Without
// a loop the limit is 0, which clears the crossfade.
void applyCrossfadeRule (WaveformClipPoints& p, corvane::LoopMode loopMode) noexcept
{
    p.crossfadeLength = p.crossfadeLength < 0 ? 0 : std::min (p.crossfadeLength, crossfadeLimit (p, loopMode));
}

void applyFadeRule (WaveformClipPoints& p) noexcept
{
    // The distance from start to end, one less than the inclusive frame count: a clip of 10..19
    // allows fades of up to 9 frames.
    const int64_t clipLength = std::max<int64_t> (0, p.sampleEnd - p.sampleStart);
    p.fadeInLength = p.fadeInLength < 0 ? 0 : std::min (p.fadeInLength, clipLength);
    p.fadeOutLength = p.fadeOutLength < 0 ? 0 : std::min (p.fadeOutLength, clipLength);
}

// After the clip moved: an existing loop point is snapped back into the clip, a
// missing one stays -1; loop points that crossed meet at the loop end.
void refitLoopAfterClipChange (WaveformClipPoints& p, const SnapFunction& snap, corvane::LoopMode loopMode, bool loopEndFirst)
{
    // Both points are snapped against the clip's bounds and not against each other, so they can
    // come out crossed. The order of the two calls matters only to a snap function that keeps
    // state.
    const auto refit = [&] (int64_t& point)
    { point = point >= 0 ? snap (point, p.sampleStart, p.sampleEnd) : -1; };

    if (loopEndFirst)
    {
        refit (p.loopEnd);
        refit (p.loopStart);
    }
    else
    {
        refit (p.loopStart);
        refit (p.loopEnd);
    }

    applyCrossfadeRule (p, loopMode);
    applyFadeRule (p);

    // After the crossfade rule on purpose: crossed points leave no room for a crossfade.
    if (p.loopEnd < p.loopStart)
        p.loopStart = p.loopEnd;
}
} // namespace

int64_t clampOnly (int64_t position, int64_t low, int64_t high) noexcept
{
    // Unlike std::clamp, this stays defined when the bounds are reversed: with low 3 and high 1,
    // position 5 gives 1 and position 2 gives 3.
    return position < low ? low : std::min (position, high);
}

int64_t crossfadeLimit (const WaveformClipPoints& p, corvane::LoopMode loopMode) noexcept
{
    if (p.loopStart < 0 || p.loopEnd < p.loopStart)
        return 0;

    // For a clip of 0..99 and a loop of 10..29 the loop length is 20, the room before it 10 and
    // after it 70, so forward and alternating allow 10 frames and backward 20.
    const int64_t loopLength = p.loopEnd - p.loopStart + 1;
    const int64_t roomBefore = std::max<int64_t> (0, p.loopStart - p.sampleStart);
    const int64_t roomAfter = std::max<int64_t> (0, p.sampleEnd - p.loopEnd);

    switch (loopMode)
    {
        case corvane::LoopMode::backward:
            return std::min (loopLength, roomAfter);
        case corvane::LoopMode::alternating:
            return std::min ({ loopLength, roomBefore, roomAfter });
        case corvane::LoopMode::none:
        case corvane::LoopMode::forward:
        default:
            return std::min (loopLength, roomBefore);
    }
}

void sanitiseClipPointsExact (WaveformClipPoints& p, int64_t totalFrames, corvane::LoopMode loopMode)
{
    const int64_t last = lastFrameOf (totalFrames);
    p.sampleStart = p.sampleStart < 0 ? 0 : std::min (p.sampleStart, last);
    p.sampleEnd = p.sampleEnd < p.sampleStart ? p.sampleStart : std::min (p.sampleEnd, last);

    if (p.loopStart >= 0 && p.loopEnd >= p.loopStart)
    {
        // A valid loop that lies outside the clip is kept as one frame at the nearer edge: with a
        // clip of 10..50, a loop of 60..80 becomes 50..50.
        p.loopStart = p.loopStart < p.sampleStart ? p.sampleStart : std::min (p.loopStart, p.sampleEnd);
        p.loopEnd = p.loopEnd < p.loopStart ? p.loopStart : std::min (p.loopEnd, p.sampleEnd);
    }
    else
    {
        p.loopStart = -1;
        p.loopEnd = -1;
    }

    applyCrossfadeRule (p, loopMode);
    applyFadeRule (p);
}

void setSampleStart (WaveformClipPoints& p, int64_t position, int64_t /*totalFrames*/, const SnapFunction& snap, corvane::LoopMode loopMode)
{
    // Raising the high bound to at least 0 keeps it from falling below the low bound when
    // sampleEnd is negative.
    p.sampleStart = snap (position, 0, std::max<int64_t> (p.sampleEnd, 0));
    refitLoopAfterClipChange (p, snap, loopMode, false);
}

void setSampleEnd (WaveformClipPoints& p, int64_t position, int64_t totalFrames, const SnapFunction& snap, corvane::LoopMode loopMode)
{
    p.sampleEnd = snap (position, p.sampleStart, lastFrameOf (totalFrames));
    refitLoopAfterClipChange (p, snap, loopMode, true);
}

void setLoopStart (WaveformClipPoints& p, int64_t position, int64_t totalFrames, const SnapFunction& snap, corvane::LoopMode loopMode)
{
    if (totalFrames <= 0)
        return;

    // The missing end is filled in before the snap because it is one of the bounds; -1 would put
    // the high bound below the low one.
    if (p.loopEnd < 0)
        p.loopEnd = p.sampleEnd;

    p.loopStart = snap (position, p.sampleStart, std::min (p.sampleEnd, p.loopEnd));
    applyCrossfadeRule (p, loopMode);
}

void setLoopEnd (WaveformClipPoints& p, int64_t position, int64_t totalFrames, const SnapFunction& snap, corvane::LoopMode loopMode)
{
    if (totalFrames <= 0)
        return;

    if (p.loopStart < 0)
        p.loopStart = p.sampleStart;

    p.loopEnd = snap (position, p.loopStart, p.sampleEnd);
    applyCrossfadeRule (p, loopMode);
}

void applyLoopSelection (WaveformClipPoints& p,
                         int64_t loopStart,
                         int64_t loopEnd,
                         int64_t crossfadeLength,
                         const SnapFunction& snap,
                         corvane::LoopMode loopMode)
{
    p.loopStart = snap (loopStart, p.sampleStart, p.sampleEnd);
    // The end is snapped against the start just stored, so a reversed request cannot cross: with
    // clampOnly and a clip of 0..99, 60..40 becomes 60..60.
    p.loopEnd = snap (loopEnd, p.loopStart, p.sampleEnd);
    p.crossfadeLength = crossfadeLength;
    applyCrossfadeRule (p, loopMode);
    applyFadeRule (p);
}
} // namespace waveform_clip_editing
