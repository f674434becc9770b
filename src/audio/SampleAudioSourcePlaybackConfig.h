#pragma once

#include "audio/SampleAudioSourceRequests.h"

// A playback configuration made safe for one sample: every frame position clamped into
// the sample and the play window, the loop switched off when it is empty, the
// crossfade shortened to the room the loop leaves, the hi-cut settings in range.
// Plain functions; audio thread safe.
namespace sample_audio_source_playback_config
{
struct Sanitised
{
    int windowStart = 0;
    int windowEnd = 0; // exclusive
    int crossfadeReadStart = 0;
    int loopStart = 0;
    int loopEnd = 0; // exclusive
    int crossfadeLength = 0;
    int fadeInLength = 0;
    int fadeOutLength = 0;
    bool minimumFadeIn = false;
    bool minimumFadeOut = false;
    int crossfadeCurve = 1; // copied unchanged; values other than 2 and 3 play linear
    int hiCutStartHz = corvane::crossfade_hicut::bypassHz;
    int hiCutCurveMode = 1;
    int hiCutCurve = corvane::crossfade_hicut::defaultCurveAmount;
    int loopMode = 1;
    bool loopEnabled = false;
};

// The configuration as it applies to a sample of totalFrames frames.
Sanitised sanitise (const sample_audio_source_requests::PlaybackConfig& config, int totalFrames) noexcept;

// The neutral state after new sample data: the whole sample, no loop, no crossfade or
// fades, linear curve, hi-cut off.
Sanitised neutral (int totalFrames) noexcept;
} // namespace sample_audio_source_playback_config
