/*
 * Fits a requested configuration to a sample of a given length. Each range is clamped against
 * those settled before it, so the order matters: window, loop, crossfade read start, then
 * crossfade length. Values that do not fit are narrowed or replaced, not refused.
 */
#include "audio/SampleAudioSourcePlaybackConfig.h"

#include "audio/SampleLoopCrossfade.h"
#include "model/SampleMapFieldLimits.h"

#include <algorithm>

namespace sample_audio_source_playback_config
{
Sanitised sanitise (const sample_audio_source_requests::PlaybackConfig& config, int totalFrames) noexcept
{
    const int n = std::max (totalFrames, 0);
    Sanitised s;
    // With n 1000, start 200 and endExclusive 100 become the empty window 200..200.
    s.windowStart = std::clamp (config.start, 0, n);
    s.windowEnd = std::clamp (config.endExclusive, s.windowStart, n);
    s.loopStart = std::clamp (config.loopStart, s.windowStart, s.windowEnd);
    s.loopEnd = std::clamp (config.loopEndExclusive, s.loopStart, s.windowEnd);
    // The lower bound is 0, not windowStart, so the crossfade may read from before the window.
    s.crossfadeReadStart = std::clamp (config.crossfadeReadStart, 0, s.loopStart);

    const int windowLength = s.windowEnd - s.windowStart;
    // Each fade is limited on its own, so the two may overlap.
    s.fadeInLength = std::clamp (config.fadeInLength, 0, windowLength);
    s.fadeOutLength = std::clamp (config.fadeOutLength, 0, windowLength);
    s.minimumFadeIn = config.minimumFadeIn;
    s.minimumFadeOut = config.minimumFadeOut;
    s.crossfadeCurve = static_cast<int> (config.crossfadeCurve);

    s.hiCutStartHz = std::clamp (config.hiCutStartHz, 20, corvane::crossfade_hicut::bypassHz);
    const int curveMode = static_cast<int> (config.hiCutCurveMode);
    s.hiCutCurveMode = (curveMode == 1 || curveMode == 2) ? curveMode : 1;
    s.hiCutCurve = sample_map_limits::hiCutCurve.clamp (config.hiCutCurve);

    const int loopMode = static_cast<int> (config.loopMode);
    s.loopMode = (loopMode >= 1 && loopMode <= 3) ? loopMode : 1;
    // An empty loop switches looping off, which makes the room below 0 and removes the crossfade.
    s.loopEnabled = config.loopEnabled && s.loopEnd > s.loopStart;

    const auto room = s.loopEnabled
                          ? sample_loop_crossfade::room (s.loopMode, s.loopStart, s.loopEnd, s.crossfadeReadStart, s.windowEnd)
                          : (int64_t) 0;
    s.crossfadeLength = static_cast<int> (std::clamp ((int64_t) config.crossfadeLength, (int64_t) 0, room));
    return s;
}

Sanitised neutral (int totalFrames) noexcept
{
    Sanitised s;
    // Window and loop both cover the whole sample; a negative count gives empty ranges.
    s.windowEnd = std::max (totalFrames, 0);
    s.loopEnd = s.windowEnd;
    return s;
}
} // namespace sample_audio_source_playback_config
