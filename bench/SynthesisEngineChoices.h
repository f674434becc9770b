#pragma once

#include "synthesis/CorvanePitchShifter.h"

#include <cstdint>

// The engine choices of advanced synthesis that the benchmark and the pitch-shift table
// compare, by index:
//   0  R3 offline, short window, first attack rebuilt (the application's)
//   1  R3 offline, short window
//   2  R3 offline, standard window, first attack rebuilt
//   3  R3 offline, standard window
//   4  R3 real-time, standard window, high-consistency pitch path
//   5  R2 offline (crisp transients, compound detector)
//   6  R2 offline, percussive detector, independent phases
//   7  R2 real-time, high-quality pitch path
namespace synthesis_engine_choices
{
constexpr int64_t count = 8;

inline corvane::pitch_shift::EngineChoice byIndex (int64_t index)
{
    auto c = corvane::pitch_shift::defaultEngineChoice();
    c.finerEngine = index <= 4;
    c.shortWindow = index <= 1;
    c.keepAttack = index == 0 || index == 2;
    c.realTimeMode = index == 4 || index == 7;
    c.pitchPath = c.finerEngine ? 2 : 1;
    c.percussive = index == 6;
    return c;
}

inline const char* nameOf (int64_t index)
{
    static const char* const names[] = { "R3 offline short, attack rebuilt", "R3 offline short", "R3 offline standard, attack rebuilt",
                                         "R3 offline standard", "R3 real-time standard", "R2 offline", "R2 offline percussive independent",
                                         "R2 real-time" };
    return index >= 0 && index < count ? names[index] : "?";
}
} // namespace synthesis_engine_choices
