#pragma once

#include <cstdint>

// The clip of one sample: seven frame positions counted from the file's first frame.
// loopStart == loopEnd == -1 means the sample has no loop. loopEnd is inclusive.
struct WaveformClipPoints
{
    int64_t sampleStart = 0;
    int64_t sampleEnd = 0;
    int64_t loopStart = -1;
    int64_t loopEnd = -1;
    int64_t crossfadeLength = 0;
    int64_t fadeInLength = 0;
    int64_t fadeOutLength = 0;

    bool hasLoop() const noexcept { return loopStart >= 0 && loopEnd >= 0; }

    bool operator== (const WaveformClipPoints&) const = default;
};
