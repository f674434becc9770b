#pragma once

#include "audio/SampleAudioSourceFrames.h"

#include <cstdint>

// The loop crossfade shared by the single-region preview source and the preview
// sampler: how much room a loop leaves for it, where its two zones lie, which frame
// feeds the incoming side, and the blend. Loop ends are exclusive; positions and
// lengths are sample frames. Loop modes are corvane::LoopMode values 1..3 (callers
// sanitise others to 1). Plain functions; audio thread safe.
namespace sample_loop_crossfade
{
// Zones as the incoming hi-cut counts them.
inline constexpr int noZone = 0;
inline constexpr int forwardZone = 1;  // the crossfade before the loop end
inline constexpr int backwardZone = 2; // the crossfade after the loop start

// The longest crossfade the loop allows: the material before the loop
// (loopStart - readStart) for forward, after it (windowEnd - loopEnd) for backward,
// both for alternating, and never more than the loop length. 0 for an empty loop.
int64_t room (int loopMode, int64_t loopStart, int64_t loopEnd, int64_t readStart, int64_t windowEnd) noexcept;

// Which zone a playhead can be in for a loop mode and direction: forward for a forward
// or alternating loop moving forward, backward for a backward or alternating loop
// moving backward, none for the other combinations.
int zoneFor (int loopMode, int direction) noexcept;

struct ZoneFrame
{
    int zone = noZone;
    float progress = 0.0f;     // 0..1 through the crossfade, 1 on the frame before the jump
    int64_t incomingIndex = 0; // the whole frame that feeds the incoming side
};

// The forward zone [loopEnd - length, loopEnd): progress (index - (loopEnd - length) + 1)
// / length; the incoming frame is loopStart + index - loopEnd clamped to
// [incomingLo, incomingHi]. zone is noZone outside it.
ZoneFrame forwardZoneAt (int64_t index, int64_t loopStart, int64_t loopEnd, int64_t length,
                         int64_t incomingLo, int64_t incomingHi) noexcept;

// The backward zone [loopStart, loopStart + length): progress 1 - (index - loopStart)
// / length; the incoming frame is loopEnd + (index - loopStart) clamped to
// [incomingLo, incomingHi]. zone is noZone outside it.
ZoneFrame backwardZoneAt (int64_t index, int64_t loopStart, int64_t loopEnd, int64_t length,
                          int64_t incomingLo, int64_t incomingHi) noexcept;

// outgoing x fade-out gain + incoming x fade-in gain at progress (clamped to 0..1),
// with the gain shapes of sample_audio_source_fade_curves for the crossfade curve.
sample_audio_source_frames::StereoFrame blend (sample_audio_source_frames::StereoFrame outgoing,
                                               sample_audio_source_frames::StereoFrame incoming,
                                               float progress,
                                               int crossfadeCurve) noexcept;
} // namespace sample_loop_crossfade
