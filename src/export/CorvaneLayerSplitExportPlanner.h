#pragma once

#include <juce_core/juce_core.h>

// The layer split of an export: one SFZ / SoundFont 2 file (and one arranger-native map)
// per layer, each with a file stem of its own that no other layer's stem equals, ignoring
// case. Pure functions; any thread.
namespace corvane::layer_split_export
{
// One layer as the export sees it.
struct LayerSource
{
    int layerId = 1;
    juce::String name;
};

// One output file per layer.
struct LayerTarget
{
    int layerId = 1;
    juce::String displayName;
    juce::String fileStem;
};

class CorvaneLayerSplitExportPlanner
{
public:
    CorvaneLayerSplitExportPlanner() = delete;

    // The export's file-stem cleaner, with "Layer" for an empty result.
    static juce::String sanitiseFileStem (const juce::String& text);

    // One target per layer id, in order of first appearance. The stem is
    // clean (clean (stem) + " " + clean (display name)); a stem that an earlier target
    // already has (ignoring case) gets " 2", " 3", ... until it is unique. A blank
    // layer name is shown as "Layer " + id.
    static juce::Array<LayerTarget> buildTargets (const juce::String& stem, const juce::Array<LayerSource>& sources);
};
} // namespace corvane::layer_split_export
