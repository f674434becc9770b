#pragma once

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapSourceDescriptor.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// One region as a project stores it: the saved fields of SampleMapRegion with the
// same names, types and defaults. The region's two optional clip points become a
// flag and a plain value (the value means nothing while its flag is false). There is
// no sample data: audio is never part of a project. The descriptor is kept whole,
// parent chain included (shared, as with every descriptor copy).
//
// Converting to and from SampleMapRegion: sample_map_region_conversion.
struct SampleMapRegionProjectState
{
    juce::String filePath;
    SampleMapSourceDescriptor source;
    juce::String name;
    int lowNote = 0;
    int highNote = 0;
    int lowVelocity = 0;
    int highVelocity = 127;
    int rootNote = 0;
    int tune = 0;
    int fineTune = 0;
    int pitchCorrectionCents = 0;
    bool pitchCorrectionEnabled = false;
    int volume = 0;
    int pan = 0;
    int crossfadeCurveId = sample_map_limits::crossfadeCurveId.defaultValue;
    int crossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.defaultValue;
    int crossfadeHiCutCurveMode = sample_map_limits::hiCutCurveMode.defaultValue;
    int crossfadeHiCutCurve = sample_map_limits::hiCutCurve.defaultValue;
    int loopModeId = sample_map_limits::loopModeId.defaultValue;
    int channelModeId = sample_map_limits::channelModeId.defaultValue;
    int normalizeModeId = sample_map_limits::normalizeModeId.defaultValue;
    int normalizeTargetTenthDbfs = sample_map_limits::normalizeTargetTenthDbfs.defaultValue;
    float normalizeGainDb = 0.0f;
    float processGainDb = 0.0f;
    int sampleRate = sample_map_limits::defaultSampleRate;
    int sourceNumChannels = 1;
    bool cameFromMetadata = false;
    bool hasSourceClipPoints = false;
    WaveformClipPoints sourceClipPoints;
    bool hasClipPointsOverride = false;
    WaveformClipPoints clipPointsOverride;
    juce::Array<int64_t> pendingSplitMarkers;
    int layerId = 1;
};
