#include "import/SampleMapProjectImport.h"

#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapRegionBuilding.h"

namespace sample_map_project_import_command_actions
{
ApplyResult applyImportedSamples (const juce::Array<detail::ImportedLayerGroup>& groups, bool replace, MapState map)
{
    ApplyResult result;

    if (replace)
    {
        map.layers.clear();
        map.regions.clear();
    }

    map.selectedRegionIndices.clearQuick();
    map.selectedLayerIds.clearQuick();

    // Room for every imported region at once. Grown layer by layer, the array would be
    // copied whole for each layer, and the blocks left behind stay with the allocator
    // in the middle of the heap, held beside a large bank's audio.
    int incoming = 0;
    for (const auto& group : groups)
        incoming += group.samples.size();
    map.regions.ensureStorageAllocated (map.regions.size() + incoming);
    map.selectedRegionIndices.ensureStorageAllocated (incoming);

    for (int position = 0; position < groups.size(); ++position)
    {
        const auto& group = groups.getReference (position);

        SampleMapLayerState layer;
        layer.id = sample_map_layer_operations::nextLayerId (map.layers);
        const auto baseName = group.layerName.isNotEmpty() ? group.layerName : "Layer " + juce::String (position + 1);
        layer.name = sample_map_layer_operations::uniqueImportedLayerName (map.layers, baseName);
        layer.noteOffTrigger = group.noteOffTrigger;
        map.layers.add (layer);
        map.selectedLayerIds.add (layer.id);
        ++result.layersAdded;

        const int firstNew = map.regions.size();
        const auto appended = sample_map_file_operations::appendRegionsToLayer (group.samples, layer.id, map.regions);
        result.notPlaced += appended.notPlaced;

        for (int index = firstNew; index < map.regions.size(); ++index)
            map.selectedRegionIndices.add (index);
    }

    result.regionsAdded = map.selectedRegionIndices.size();
    map.activeLayerId = map.selectedLayerIds.isEmpty() ? -1 : map.selectedLayerIds.getLast();
    map.primaryRegionIndex = map.selectedRegionIndices.isEmpty() ? -1 : map.selectedRegionIndices.getLast();
    return result;
}
} // namespace sample_map_project_import_command_actions
