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
// round just below the loop end (dropping any overshoot), alternating reflects the
// overshoot off the loop end. Returns true when it entered (the caller restarts its
// crossfade filters then).
bool enterLoopIfDue (Playhead& playhead, int loopMode, int64_t loopStart, int64_t loopEnd) noexcept;

// Keeps a playhead that is in the loop inside it after a step: forward wraps from the
// end to the start, backward from the start to the end, alternating reflects off
// either boundary and turns round. The loop length counts as at least 1 frame.
void wrapInLoop (Playhead& playhead, int loopMode, int64_t loopStart, int64_t loopEnd) noexcept;
} // namespace sample_loop_traversal
