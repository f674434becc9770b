#pragma once

#include "model/SampleMapModes.h"

#include <cstdint>
#include <limits>

// What a loop search is for. The value is passed by value and never stored.
enum class WaveformAutoLoopSearchIntent : int
{
    general = 0,     // "Auto": shortest acceptable loop 5 % of the range, longest good length class wins
    longSustain = 1, // "Sustain": shortest acceptable loop 70 % of the range, longest good loop wins
};

// One scored loop inside a search. Scores are dimensionless and lower is better; the
// largest finite double means "no candidate". loopEnd is exclusive here (one past the
// loop's last frame), unlike WaveformClipPoints.
struct WaveformAutoLoopCandidate
{
    double score = std::numeric_limits<double>::max();
    int64_t loopStart = -1;
    int64_t loopEnd = -1;
    int64_t crossfadeLength = 0; // frames; 0 while searching
    corvane::CrossfadeCurve curve = corvane::CrossfadeCurve::sCurve;

    int64_t length() const noexcept { return loopEnd > loopStart ? loopEnd - loopStart : 0; }

    bool operator== (const WaveformAutoLoopCandidate&) const = default;
};
