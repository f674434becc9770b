/*
 * Merges one sample map into another by value. Layers go in first and leave a table of old and new
 * ids, regions follow and are re-pointed through that table, and the selection is rebuilt last
 * from the table and the region count taken before the append.
 */
#include "creator/CreatorAutosampleCommit.h"

#include <vector>

namespace corvane::creator
{
namespace
{
bool hasLayerNamed (const juce::Array<SampleMapLayerProjectState>& layers, const juce::String& name)
{
    for (const auto& layer : layers)
        if (layer.name.equalsIgnoreCase (name))
            return true;
    return false;
}

juce::String freeLayerName (const juce::Array<SampleMapLayerProjectState>& layers, const juce::String& wanted)
{
    auto base = wanted.trim();
    if (base.isEmpty())
        base = "Layer";
    if (! hasLayerNamed (layers, base))
        return base;
    // With "Pad" and "Pad 2" present, k = 3 gives "Pad 3". The list is finite, so a free number
    // turns up.
    for (int k = 2;; ++k)
    {
        const auto candidate = base + " " + juce::String (k);
        if (! hasLayerNamed (layers, candidate))
            return candidate;
    }
}
} // namespace

SampleMapProjectState addRunToMap (SampleMapProjectState map, const SampleMapProjectState& run)
{
    int highest = 0;
    for (const auto& layer : map.layers)
        highest = juce::jmax (highest, layer.id);
    const int firstNewId = highest + 1;

    std::vector<std::pair<int, int>> idMap; // (run id, new id), in the run's order
    int nextId = firstNewId;
    for (const auto& runLayer : run.layers)
    {
        auto added = runLayer;
        added.id = nextId++;
        // map.layers already holds the run layers added so far, so two run layers both called
        // "Pad" become "Pad" and "Pad 2".
        added.name = freeLayerName (map.layers, runLayer.name);
        idMap.emplace_back (runLayer.id, added.id);
        map.layers.add (added);
    }

    const int firstAddedRegion = map.regions.size();
    for (auto region : run.regions)
    {
        if (! idMap.empty())
        {
            int newId = firstNewId;
            for (const auto& [oldId, givenId] : idMap)
                if (oldId == region.layerId)
                {
                    // If two run layers share an id, the first one takes the regions.
                    newId = givenId;
                    break;
                }
            region.layerId = newId;
        }
        map.regions.add (region);
    }

    if (! idMap.empty())
    {
        map.selectedLayerIds.clearQuick();
        for (const auto& pair : idMap)
            map.selectedLayerIds.addIfNotAlreadyThere (pair.second);
        map.selectedLayerId = idMap.back().second;
    }

    map.selectedRegionIndices.clearQuick();
    for (int index = firstAddedRegion; index < map.regions.size(); ++index)
        map.selectedRegionIndices.add (index);
    // With 3 old and 2 new regions the list holds 3 and 4, and 4 is the primary one.
    map.selectedRegionIndex = map.regions.size() > firstAddedRegion ? map.regions.size() - 1 : map.selectedRegionIndex;
    return map;
}
} // namespace corvane::creator
