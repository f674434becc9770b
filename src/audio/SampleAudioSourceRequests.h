#pragma once

#include "model/CorvaneCrossfadeHiCut.h"
#include "model/SampleMapModes.h"

#include <cstdint>
#include <vector>

// What the message thread hands the single-region preview source. Each object is
// immutable once published and is shared with the audio thread through a shared
// pointer; frame positions are indices into the snapshot's channels.
namespace sample_audio_source_requests
{
struct SampleDataSnapshot
{
    // One vector per channel, at least one (possibly empty). Channel 0 decides the
    // length; a third or later channel is never read.
    std::vector<std::vector<float>> channels;
    int sampleRate = 44100; // Hz
    uint64_t sequence = 0;  // request number; 0 = never published
};

struct PlaybackConfig
{
    int start = 0;              // first frame of the play window
    int endExclusive = 0;       // one past the last frame of the window
    int crossfadeReadStart = 0; // earliest frame a forward crossfade may read
    int loopStart = 0;
    int loopEndExclusive = 0;
    int crossfadeLength = 0;     // requested loop crossfade, frames
    int fadeInLength = 0;        // at the window start, frames
    int fadeOutLength = 0;       // before the window end, frames
    bool minimumFadeIn = false;  // lengthen the fade-in to at least the click ramp
    bool minimumFadeOut = false; // lengthen the fade-out to at least the click ramp
    corvane::CrossfadeCurve crossfadeCurve = corvane::CrossfadeCurve::linear;
    int hiCutStartHz = corvane::crossfade_hicut::bypassHz;
    corvane::crossfade_hicut::CurveMode hiCutCurveMode = corvane::crossfade_hicut::CurveMode::powerCurve;
    int hiCutCurve = corvane::crossfade_hicut::defaultCurveAmount;
    corvane::LoopMode loopMode = corvane::LoopMode::forward;
    bool loopEnabled = false;
};

struct PlaybackConfigRequest
{
    PlaybackConfig config;
    bool restart = false; // place the playhead at startFrame now
    int startFrame = -1;  // -1 = none
    uint64_t sequence = 0;
};

// A configuration applied while the playhead keeps running.
struct TransitionPlaybackConfigRequest
{
    PlaybackConfig config;
    int startFrame = -1; // only -1 is sent
    bool fadeIn = false; // only false is sent
    uint64_t sequence = 0;
};
} // namespace sample_audio_source_requests
