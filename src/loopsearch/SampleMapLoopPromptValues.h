#pragma once

// The values the loop prompts collect and hand to the batch loop flows, and the one
// process-wide record that remembers the last confirmed values between openings of
// the prompts. Created and changed on the message thread only; each batch takes a copy.

// The auto-loop search ("Auto Find Loop") and the quick set loop ("Quick Set Loop").
struct SampleMapAutoLoopPromptValues
{
    // Search variant only: 1 Auto, 2 Waveform, 3 Sustain, 4 Decay, 5 Vibrato,
    // 6 Tremolo; any other value searches as Auto.
    int mode = 1;
    double startPercent = 25.0; // percent of the region's clip, 0..99
    double endPercent = 90.0;   // percent, startPercent + 1 .. 100
    // A fraction, not a percentage. Search variant: the minimum loop length as a
    // fraction of the searched range, 0.05..1, or 0 for automatic. Set variant: the
    // crossfade as a fraction of the longest possible one, 0..1, where 0 asks for an
    // optimised crossfade.
    double minLengthOrCrossfade = 0.0;
};

// The one-cycle loop ("One Cycle Loop").
struct SampleMapCycleLoopPromptValues
{
    int cycles = 0;                // waveform cycles in the loop, 1..50, or 0 for automatic
    double positionPercent = 50.0; // where the loop is placed, percent 0..100 of the clip
    double crossfadePercent = 0.0; // crossfade in percent 0..100 of the loop; 0: optimised
};

namespace corvane::autoloop_prompt_state
{
// The last confirmed values of both prompts. The search and set variants share the
// four auto-loop fields, so what one confirmed is where the other starts. Never saved:
// it lives until the process ends.
struct Values
{
    int mode = 1;
    double startPercent = 25.0;
    double endPercent = 90.0;
    double minLengthOrCrossfade = 0.0;
    double cyclePositionPercent = 50.0;
    int cycleCount = 0;
    double cycleCrossfadePercent = 0.0;
};

// The process-wide record, created on first use. Message thread only.
inline Values& values()
{
    static Values currentValues;
    return currentValues;
}

// The prompt values the record holds, for the prompts to start from.
inline SampleMapAutoLoopPromptValues autoLoopValues (const Values& v)
{
    return { v.mode, v.startPercent, v.endPercent, v.minLengthOrCrossfade };
}

inline SampleMapCycleLoopPromptValues cycleLoopValues (const Values& v)
{
    return { v.cycleCount, v.cyclePositionPercent, v.cycleCrossfadePercent };
}

// Remembers what a prompt confirmed. The set variant confirms no mode, so the mode
// stays as the search variant left it.
inline void rememberAutoLoop (Values& v, const SampleMapAutoLoopPromptValues& confirmed, bool includesMode)
{
    if (includesMode)
        v.mode = confirmed.mode;
    v.startPercent = confirmed.startPercent;
    v.endPercent = confirmed.endPercent;
    v.minLengthOrCrossfade = confirmed.minLengthOrCrossfade;
}

inline void rememberCycleLoop (Values& v, const SampleMapCycleLoopPromptValues& confirmed)
{
    v.cycleCount = confirmed.cycles;
    v.cyclePositionPercent = confirmed.positionPercent;
    v.cycleCrossfadePercent = confirmed.crossfadePercent;
}
} // namespace corvane::autoloop_prompt_state
