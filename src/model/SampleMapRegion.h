#pragma once

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapSampleData.h"
#include "model/SampleMapSourceDescriptor.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

struct SampleMapMissingAudio;

// One key-by-velocity zone of the sample map, held by value in arrays.
struct SampleMapRegion
{
    juce::String filePath;
    SampleMapSourceDescriptor source;
    juce::String name;
    int layerId = 1;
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
    SampleMapSampleDataPtr sampleData; // loaded on demand, never saved
    bool cameFromMetadata = false;
    std::optional<WaveformClipPoints> sourceClipPoints;
    std::optional<WaveformClipPoints> clipPointsOverride; // wins over sourceClipPoints
    juce::Array<int64_t> pendingSplitMarkers;
    // Set when a project named audio for this region that could not be found or read
    // (SampleMapMissingAudio.h); a save writes the stored region back while the
    // region's values are still those it was placed with.
    std::shared_ptr<const SampleMapMissingAudio> missingAudio;
};

// Whether the region loops: its edited clip points (else its imported ones) hold
// 0 <= loop start <= loop end.
inline bool regionHasLoop (const SampleMapRegion& region) noexcept
{
    const auto& points = region.clipPointsOverride.has_value() ? region.clipPointsOverride : region.sourceClipPoints;
    return points.has_value() && points->loopStart >= 0 && points->loopStart <= points->loopEnd;
}
