#include "export/CorvaneLayerSplitExportPlanner.h"

#include "export/CorvaneExportNaming.h"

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

    const auto hasTargetFor = [&] (int layerId)
    {
        for (const auto& t : targets)
            if (t.layerId == layerId)
                return true;

        return false;
    };

    const auto stemTaken = [&] (const juce::String& candidate)
    {
        for (const auto& t : targets)
            if (t.fileStem.equalsIgnoreCase (candidate))
                return true;

        return false;
    };

    for (const auto& source : sources)
    {
        if (hasTargetFor (source.layerId))
            continue;

        auto displayName = source.name.trim();

        if (displayName.isEmpty())
            displayName = "Layer " + juce::String (source.layerId);

        const auto base = sanitiseFileStem (cleanStem + " " + sanitiseFileStem (displayName));
        auto candidate = base;

        // Every clash moves on to the next number and checks all targets again.
        for (int k = 2; stemTaken (candidate); ++k)
            candidate = base + " " + juce::String (k);

        targets.add ({ source.layerId, displayName, candidate });
    }

    return targets;
}
} // namespace corvane::layer_split_export
