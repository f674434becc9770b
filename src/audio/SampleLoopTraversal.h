#pragma once

#include <cstdint>

// How a playhead enters and runs through a loop, shared by the single-region preview
// source and the preview sampler. Loop ends are exclusive; positions are fractional
// sample frames. Loop modes are corvane::LoopMode values 1..3 (callers sanitise others
// to 1). Plain functions; audio thread safe.
namespace sample_loop_traversal
{
struct Playhead
{
    double position = 0.0;
    int direction = 1; // +1 forward, -1 backward
    bool inLoop = false;
};

// Enters the loop when the playhead is not in it yet and has reached its end: forward
// continues at loopStart plus the overshoot (modulo the loop length), backward turns
// round onto the loop's last frame loopEnd - 1 (dropping any overshoot), alternating
// reflects the overshoot off that last frame. Returns true when it entered (the caller
// restarts its crossfade filters then). Whole-frame steps stay on whole frames: a loop
// [3, 8) runs 7, 6, 5, 4, 3, 7, ... backward and 6, 5, 4, 3, 4, ..., 7, 6, ...
// alternating after its entry at 8.
bool enterLoopIfDue (Playhead& playhead, int loopMode, int64_t loopStart, int64_t loopEnd) noexcept;

// Keeps a playhead that is in the loop inside it after a step: forward wraps from the
// end to the start, backward from below the start to the last frame and on (period: the
// loop length), alternating reflects off the first or last frame and turns round. The
// loop length counts as at least 1 frame.
void wrapInLoop (Playhead& playhead, int loopMode, int64_t loopStart, int64_t loopEnd) noexcept;
} // namespace sample_loop_traversal
