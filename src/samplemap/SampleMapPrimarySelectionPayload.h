#pragma once

#include "model/SampleMapSampleData.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// What the Sample Map page hands its owner for the primary region.
struct SampleMapPrimarySelectionPayload
{
    juce::String filePath;
    std::shared_ptr<SampleMapSampleData> sampleData;
    int sampleRate = 0;
    std::optional<WaveformClipPoints> clipPoints;
    bool reload = false;
};
