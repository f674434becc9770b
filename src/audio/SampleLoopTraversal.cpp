#include "audio/SampleLoopTraversal.h"

#include "model/SampleMapModes.h"

#include <algorithm>
#include <cmath>

namespace sample_loop_traversal
{
namespace
{
constexpr int backwardMode = static_cast<int> (corvane::LoopMode::backward);
constexpr int alternatingMode = static_cast<int> (corvane::LoopMode::alternating);

// Backward: the loop's frames run last..start and then again from the last frame, a
// period of the loop length. A position below the start lands on the frame it would
// reach had the loop repeated, so whole-frame steps stay on whole frames.
double wrapBelowStart (double position, double start, double last, double length) noexcept
{
    const double under = std::fmod (start - position, length);
    return under <= 0.0 ? start : std::max (last + 1.0 - under, start);
}

// Alternating: the playhead runs start..last..start, reflected about the loop's first and
// last frame, so neither turn repeats a frame and a whole-frame step stays on whole
// frames. The unfolded period is 2 (last - start); a one-frame loop stays on its frame.
void reflectIntoLoop (Playhead& playhead, double start, double last) noexcept
{
    const double span = last - start;
    if (span <= 0.0)
    {
        playhead.position = start;
        return;
    }

    const double period = 2.0 * span;
    // Unfold: the forward leg is [0, span], the backward leg (span, period).
    double unfolded = playhead.direction > 0 ? playhead.position - start : period - (playhead.position - start);
    unfolded = std::fmod (unfolded, period);
    if (unfolded < 0.0)
        unfolded += period;

    if (unfolded <= span)
    {
        playhead.position = start + unfolded;
        playhead.direction = 1;
    }
    else
    {
        playhead.position = start + (period - unfolded);
        playhead.direction = -1;
    }
}
} // namespace

bool enterLoopIfDue (Playhead& playhead, int loopMode, int64_t loopStart, int64_t loopEnd) noexcept
{
    const auto end = static_cast<double> (loopEnd);
    if (playhead.inLoop || playhead.position < end)
        return false;

    const auto start = static_cast<double> (loopStart);
    const double last = std::max (end - 1.0, start);
    const double length = static_cast<double> (std::max (loopEnd - loopStart, (int64_t) 1));
    const double over = std::max (playhead.position - end, 0.0);
    playhead.inLoop = true;

    if (loopMode == backwardMode)
    {
        playhead.position = last;
        playhead.direction = -1;
    }
    else if (loopMode == alternatingMode)
    {
        playhead.direction = 1;
        reflectIntoLoop (playhead, start, last);
        if (last <= start)
            playhead.direction = -1;
    }
    else
    {
        playhead.position = start + std::fmod (over, length);
        playhead.direction = 1;
    }

    return true;
}

void wrapInLoop (Playhead& playhead, int loopMode, int64_t loopStart, int64_t loopEnd) noexcept
{
    if (! playhead.inLoop)
        return;

    const auto start = static_cast<double> (loopStart);
    const auto end = static_cast<double> (loopEnd);
    const double last = std::max (end - 1.0, start);
    const double length = static_cast<double> (std::max (loopEnd - loopStart, (int64_t) 1));
    double& position = playhead.position;

    if (loopMode == backwardMode)
    {
        if (position < start)
            position = wrapBelowStart (position, start, last, length);
    }
    else if (loopMode == alternatingMode)
    {
        if ((playhead.direction > 0 && position > last) || (playhead.direction <= 0 && position < start))
            reflectIntoLoop (playhead, start, last);
    }
    else if (position >= end)
    {
        position = start + std::fmod (position - end, length);
    }
}
} // namespace sample_loop_traversal
