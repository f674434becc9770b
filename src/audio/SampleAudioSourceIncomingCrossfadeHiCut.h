#pragma once

#include "audio/SampleAudioSourceFrames.h"
#include "model/CorvaneCrossfadeHiCut.h"

// The crossfade hi-cut of the single-region preview source: one filter state per
// channel, restarted from rest whenever playback enters a different crossfade zone.
// Audio thread only; allocates nothing.
struct SampleAudioSourceIncomingCrossfadeHiCut
{
    struct Settings
    {
        int startHz = corvane::crossfade_hicut::bypassHz;
        int curve = corvane::crossfade_hicut::defaultCurveAmount; // -100..100
        corvane::crossfade_hicut::CurveMode mode = corvane::crossfade_hicut::CurveMode::powerCurve;
        double sampleRate = 44100.0; // the rate of the filtered samples (the device's)
    };

    corvane::crossfade_hicut::TwoPoleState leftState;
    corvane::crossfade_hicut::TwoPoleState rightState;
    int zone = 0; // 0 none, 1 the crossfade before the loop end, 2 the one after the loop start

    // Filters one frame of the incoming side at progress 0..1 through the crossfade.
    // With the hi-cut switched off (startHz above 19999) the frame comes back unchanged
    // and neither the states nor the zone change.
    sample_audio_source_frames::StereoFrame process (sample_audio_source_frames::StereoFrame frame,
                                                     float progress,
                                                     int frameZone,
                                                     Settings settings) noexcept;
};
