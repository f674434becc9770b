#include "export/CorvaneLayerSplitExportPlanner.h"

#include "export/CorvaneExportNaming.h"

#include <string>
#include <unordered_set>

namespace corvane::layer_split_export
{
juce::String CorvaneLayerSplitExportPlanner::sanitiseFileStem (const juce::String& text)
{
    return corvane::export_naming::sanitiseFileStem (text, "Layer");
}

juce::Array<LayerTarget> CorvaneLayerSplitExportPlanner::buildTargets (const juce::String& stem, const juce::Array<LayerSource>& sources)
{
    const auto cleanStem = sanitiseFileStem (stem);
    juce::Array<LayerTarget> targets;

    // Layers and stems taken so far, each looked up at constant cost so that the plan
    // stays linear in the layers; stems compare without regard to case.
    std::unordered_set<int> layersTaken;
    std::unordered_set<std::string> stemsTaken;
    const auto keyOf = [] (const juce::String& fileStem)
    { return fileStem.toLowerCase().toStdString(); };
    const auto stemTaken = [&] (const juce::String& candidate)
    { return stemsTaken.count (keyOf (candidate)) != 0; };

    for (const auto& source : sources)
    {
        if (! layersTaken.insert (source.layerId).second)
            continue;

        auto displayName = source.name.trim();

        if (displayName.isEmpty())
            displayName = "Layer " + juce::String (source.layerId);

        const auto base = sanitiseFileStem (cleanStem + " " + sanitiseFileStem (displayName));
        auto candidate = base;

        // Every clash moves on to the next number and checks all targets again.
        for (int k = 2; stemTaken (candidate); ++k)
            candidate = base + " " + juce::String (k);

        stemsTaken.insert (keyOf (candidate));
        targets.add ({ source.layerId, displayName, candidate });
    }

    return targets;
}
} // namespace corvane::layer_split_export
