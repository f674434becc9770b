#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What is kept of one imported arranger-native layer so that a later export can
// rebuild it. The editor, undo snapshots and the project only copy it.
struct CorvanePerrowNativeLayerTemplateState
{
    int layerId = -1;
    std::optional<int> sourceLayerKey;
    juce::String layerName;
    juce::String msampFileName;
    juce::String msampDataBase64; // the whole .msamp, juce::MemoryBlock::toBase64Encoding form
    juce::String msplFileName;
    juce::StringArray embeddedWaveNames;
    juce::StringArray msplSegments;
};
