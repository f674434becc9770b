#include "project/ProjectLayerAddition.h"

#include "model/SampleMapLayerOperations.h"

#include <map>

namespace project_layer_addition
{
Plan planProjectLayerAddition (const juce::Array<SampleMapLayerState>& pageLayers,
                               const juce::Array<SampleMapLayerState>& loadedLayers,
                               const juce::Array<int>& loadedRegionLayerIds)
{
    Plan plan;

    if (loadedLayers.isEmpty() && loadedRegionLayerIds.isEmpty())
        return plan;

    // The page's layers with those appended so far: ids and names are unique across both.
    auto inUse = pageLayers;
    std::map<int, int> newIdForLoadedId;

    const auto append = [&] (SampleMapLayerState layer)
    {
        layer.id = sample_map_layer_operations::nextLayerId (inUse);
        layer.name = sample_map_layer_operations::uniqueImportedLayerName (inUse, layer.name);
        inUse.add (layer);
        plan.newLayers.add (layer);
        return layer.id;
    };

    if (loadedLayers.isEmpty())
    {
        SampleMapLayerState layer; // the defaults: solo, mute and levelling off, anchor 60
        layer.name = {};
        append (layer);
    }
    else
    {
        for (const auto& loaded : loadedLayers)
        {
            const auto newId = append (loaded);
            // A damaged project may repeat an id: its regions go to the first such layer.
            newIdForLoadedId.emplace (loaded.id, newId);
        }
    }

    const auto firstNewId = plan.newLayers.getFirst().id;

    for (const auto loadedId : loadedRegionLayerIds)
    {
        const auto found = newIdForLoadedId.find (loadedId);
        plan.regionLayerIds.add (found != newIdForLoadedId.end() ? found->second : firstNewId);
    }

    return plan;
}
} // namespace project_layer_addition
