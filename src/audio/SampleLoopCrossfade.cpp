/*
 * Computes where a loop crossfade lies and how its two sides mix. The length is bounded by the
 * room around the loop, the mode and direction select a zone, and the zone functions turn a frame
 * index into a progress and an incoming frame, which blend then uses to weight the two sides.
 * Nothing is stored between calls, and an index outside its zone yields a default ZoneFrame.
 */
#include "audio/SampleLoopCrossfade.h"

#include "audio/SampleAudioSourceFadeCurves.h"
#include "model/SampleMapModes.h"

#include <algorithm>

namespace sample_loop_crossfade
{
int64_t room (int loopMode, int64_t loopStart, int64_t loopEnd, int64_t readStart, int64_t windowEnd) noexcept
{
    const int64_t length = loopEnd - loopStart;
    if (length <= 0)
        return 0;

    // A read start after the loop start, or a loop end past the window, leaves no room rather than
    // a negative length.
    const int64_t before = std::max (loopStart - readStart, (int64_t) 0);
    const int64_t after = std::max (windowEnd - loopEnd, (int64_t) 0);

    switch (loopMode)
    {
        case static_cast<int> (corvane::LoopMode::backward):
            return std::min (after, length);
        case static_cast<int> (corvane::LoopMode::alternating):
            return std::min ({ before, after, length });
        default:
            return std::min (before, length);
    }
}

int zoneFor (int loopMode, int direction) noexcept
{
    // Any value other than backward and alternating counts as forward, matching the default case
    // in room.
    const bool forwardMode = loopMode != static_cast<int> (corvane::LoopMode::backward)
                             && loopMode != static_cast<int> (corvane::LoopMode::alternating);
    const bool alternating = loopMode == static_cast<int> (corvane::LoopMode::alternating);

    if ((forwardMode || alternating) && direction > 0)
        return forwardZone;
    if (! forwardMode && direction <= 0)
        return backwardZone;
    return noZone;
}

ZoneFrame forwardZoneAt (int64_t index, int64_t loopStart, int64_t loopEnd, int64_t length,
                         int64_t incomingLo, int64_t incomingHi) noexcept
{
    if (length < 1 || index < loopEnd - length || index >= loopEnd)
        return {};

    // The + 1 lets the last frame reach 1: loop [100, 200) with length 10 gives 0.1 at 190 and 1.0
    // at 199, where the incoming frame is 99, so the jump to 100 continues it.
    const auto progress = static_cast<float> (static_cast<double> (index - (loopEnd - length) + 1) / static_cast<double> (length));
    // An upper bound below the lower one is raised to it, because std::clamp needs ordered bounds.
    const auto incoming = std::clamp (loopStart + index - loopEnd, incomingLo, std::max (incomingLo, incomingHi));
    return { forwardZone, progress, incoming };
}

ZoneFrame backwardZoneAt (int64_t index, int64_t loopStart, int64_t loopEnd, int64_t length,
                          int64_t incomingLo, int64_t incomingHi) noexcept
{
    if (length < 1 || index < loopStart || index >= loopStart + length)
        return {};

    const int64_t offset = index - loopStart;
    // Progress rises as the playhead falls: in loop [100, 200) with length 10, index 109 gives 0.1
    // and 100 gives 1.0, reading frames 209 and 200, so the jump to 199 continues downwards.
    const auto progress = static_cast<float> (1.0 - static_cast<double> (offset) / static_cast<double> (length));
    const auto incoming = std::clamp (loopEnd + offset, incomingLo, std::max (incomingLo, incomingHi));
    return { backwardZone, progress, incoming };
}

sample_audio_source_frames::StereoFrame blend (sample_audio_source_frames::StereoFrame outgoing,
                                               sample_audio_source_frames::StereoFrame incoming,
                                               float progress,
                                               int crossfadeCurve) noexcept
{
    const float p = std::clamp (progress, 0.0f, 1.0f);
    const float out = sample_audio_source_fade_curves::getFadeOutGain (p, crossfadeCurve);
    const float in = sample_audio_source_fade_curves::getFadeInGain (p, crossfadeCurve);
    return { outgoing.left * out + incoming.left * in, outgoing.right * out + incoming.right * in };
}
} // namespace sample_loop_crossfade
