#include "audio/SampleLoopTraversal.h"

#include "model/SampleMapModes.h"

#include <algorithm>
#include <cmath>

namespace sample_loop_traversal
{
namespace
{
// The smallest step off a boundary, so that a turned playhead lies strictly inside.
constexpr double boundaryOffset = 1.0e-9;
constexpr int backwardMode = static_cast<int> (corvane::LoopMode::backward);
constexpr int alternatingMode = static_cast<int> (corvane::LoopMode::alternating);
} // namespace

bool enterLoopIfDue (Playhead& playhead, int loopMode, int64_t loopStart, int64_t loopEnd) noexcept
{
    const auto end = static_cast<double> (loopEnd);
    if (playhead.inLoop || playhead.position < end)
        return false;

    const auto start = static_cast<double> (loopStart);
    const double length = static_cast<double> (std::max (loopEnd - loopStart, (int64_t) 1));
    const double over = std::max (playhead.position - end, 0.0);
    playhead.inLoop = true;

    if (loopMode == backwardMode)
    {
        playhead.position = std::max (end - boundaryOffset, start);
        playhead.direction = -1;
    }
    else if (loopMode == alternatingMode)
    {
        playhead.position = std::max (end - std::max (over, boundaryOffset), start);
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
    const double length = static_cast<double> (std::max (loopEnd - loopStart, (int64_t) 1));
    double& position = playhead.position;

    if (loopMode == backwardMode)
    {
        if (position < start)
            position = std::max (end - std::max (std::fmod (start - position, length), boundaryOffset), start);
    }
    else if (loopMode == alternatingMode)
    {
        if (playhead.direction > 0 && position >= end)
        {
            position = std::max (end - std::max (position - end, boundaryOffset), start);
            playhead.direction = -1;
        }
        else if (playhead.direction <= 0 && position < start)
        {
            position = std::min (start + std::max (start - position, boundaryOffset), end - boundaryOffset);
            playhead.direction = 1;
        }
    }
    else if (position >= end)
    {
        position = start + std::fmod (position - end, length);
    }
}
} // namespace sample_loop_traversal
