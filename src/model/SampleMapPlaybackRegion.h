#pragma once

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapSampleData.h"
#include "model/WaveformClipPoints.h"

// One region as the preview sampler plays it, already clamped. Handed to the audio
// thread inside an immutable configuration; its sampleData reference keeps the audio
// alive while it plays. The configuration that holds it is released on the message
// thread (SampleMapReleasePool), never on the audio thread.
struct SampleMapPlaybackRegion
{
    SampleMapSampleDataPtr sampleData;
    int sampleRate = sample_map_limits::defaultSampleRate;
    int rootNote = 60;
    int tune = 0;
    int fineTune = 0; // cents, the effective value
    int volume = 0;
    int pan = 0;
    WaveformClipPoints clipPoints;
    int crossfadeCurveId = sample_map_limits::crossfadeCurveId.defaultValue;
    int crossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.defaultValue;
    int crossfadeHiCutCurveMode = sample_map_limits::hiCutCurveMode.defaultValue;
    int crossfadeHiCutCurve = sample_map_limits::hiCutCurve.defaultValue;
    int loopModeId = sample_map_limits::loopModeId.defaultValue;
    float normalizeGainDb = 0.0f;
    float processGainDb = 0.0f;
    SampleMapInstrumentEnvelopeSettings envelope;
    bool releaseTrigger = false;
};
