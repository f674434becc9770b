#pragma once

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapSampleData.h"
#include "model/SampleMapSourceDescriptor.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <optional>

// What every importer returns for one sample. Optional fields are present only when
// the file's metadata or the importer supplied a value.
struct SampleMapImportedSampleInfo
{
    juce::File file;
    SampleMapSourceDescriptor source;
    juce::String fileName;
    juce::String groupName;
    std::optional<int> groupIndex;
    std::optional<int> keyLow;
    std::optional<int> keyHigh;
    std::optional<int> lowVelocity;
    std::optional<int> highVelocity;
    std::optional<int> rootNote;
    std::optional<int> tune;
    std::optional<int> fineTune;
    std::optional<int> volume;
    std::optional<int> pan;
    std::optional<int> crossfadeCurve;
    std::optional<int> crossfadeHiCutStartHz;
    std::optional<int> crossfadeHiCutCurveMode;
    std::optional<int> crossfadeHiCutCurve;
    std::optional<int> loopModeId;
    bool noteOffTrigger = false; // the sample plays when its key is let go (an SFZ release region)
    int sampleRate = sample_map_limits::defaultSampleRate;
    int numChannels = 1;
    SampleMapSampleDataPtr sampleData;
    std::optional<WaveformClipPoints> clipPoints;
    juce::String warning; // one sentence when the file was read but not whole (a sample file cut short)
};
