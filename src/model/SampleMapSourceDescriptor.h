#pragma once

#include "model/SampleMapFieldLimits.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <memory>

// Where a region's audio comes from and how derived audio is made. Copying shares
// the parent object: the chain is never cloned.
struct SampleMapSourceDescriptor
{
    int kind = 0; // a SampleMapSourceKind value
    juce::String sourceFilePath;
    juce::String sourceId;
    juce::String cacheFilePath;
    juce::String displayName;
    std::shared_ptr<SampleMapSourceDescriptor> parent;
    bool hasRenderClipPoints = false;
    WaveformClipPoints renderClipPoints;
    int renderChannelModeId = 1;
    float renderNormalizeGainDb = 0.0f;
    int renderCrossfadeCurveId = sample_map_limits::crossfadeCurveId.defaultValue;
    int renderCrossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.defaultValue;
    int renderCrossfadeHiCutCurveMode = sample_map_limits::hiCutCurveMode.defaultValue;
    int renderCrossfadeHiCutCurve = sample_map_limits::hiCutCurve.defaultValue;
    int recipeRootNote = 60;
    int recipeLowVelocity = 0;
    int recipeHighVelocity = 127;
    int semitoneOffset = 0;
};
