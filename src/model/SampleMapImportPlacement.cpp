/*
 * Assigns imported samples to layers and adds them as regions to the live map, whose arrays stay
 * unchanged until every check has passed. A plan made on copies groups the samples, extends the
 * layer list and checks the key slots; placement against the live regions and an optional size
 * check follow, then the commit. The plan's groups and the placements are parallel lists, so one
 * index must stand for the same layer in both. Messages take layer names from the planned list,
 * since a target layer may not be in the live one yet.
 */
#include "model/SampleMapImportPlacement.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapRegionBuilding.h"

#include <map>
#include <vector>

namespace sample_map_import_placement
{
namespace
{
// Searches linearly and appends an empty group on a miss. The reference points into the array, so
// it holds only until the next group is added; planImport uses it at once.
LayerImportGroup& groupFor (juce::Array<LayerImportGroup>& groups, int layerId)
{
    for (auto& group : groups)
        if (group.layerId == layerId)
            return group;

    LayerImportGroup group;
    group.layerId = layerId;
    groups.add (std::move (group));
    return groups.getReference (groups.size() - 1);
}

const SampleMapLayerState* findLayerIgnoringCase (const juce::Array<SampleMapLayerState>& layers, const juce::String& name)
{
    for (const auto& layer : layers)
        if (layer.name.equalsIgnoreCase (name))
            return &layer;

    return nullptr;
}

void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}

// No names give an empty text and one name stands alone; from two on the last is split off, so A,
// B, C reads "A, B and C".
juce::String joinNames (const juce::StringArray& names)
{
    if (names.size() <= 1)
        return names.joinIntoString ({});

    juce::StringArray head (names);
    const auto last = head[head.size() - 1];
    head.remove (head.size() - 1);
    return head.joinIntoString (", ") + " and " + last;
}
} // namespace

int countSamplesWithoutNoteMetadata (const juce::Array<SampleMapImportedSampleInfo>& samples)
{
    int count = 0;

    for (const auto& sample : samples)
        if (! sample_map_file_operations::hasNoteMetadata (sample))
            ++count;

    return count;
}

juce::String slotCheckMessage (int needed, int freeSlots, const juce::String& layerName)
{
    juce::String message;
    message << needed << " imported file" << (needed == 1 ? "" : "s")
            << (needed == 1 ? " doesn't" : " don't") << " contain note metadata, but only "
            << freeSlots << " automatic key slot" << (freeSlots == 1 ? "" : "s")
            << (freeSlots == 1 ? " is" : " are") << " free in " << layerName
            << ". Add note metadata or import fewer unmapped files.";
    return message;
}

juce::String layerDisplayName (const juce::Array<SampleMapLayerState>& layers, int layerId)
{
    if (const auto* layer = sample_map_layer_operations::findLayer (layers, layerId))
        return layer->name;

    return "Layer " + juce::String (layerId);
}

juce::String notPlacedMessage (int notPlaced, const juce::StringArray& layerNames)
{
    juce::String message;
    message << notPlaced << " imported file" << (notPlaced == 1 ? " wasn't" : "s weren't")
            << " placed because no free key was left in " << joinNames (layerNames) << ".";
    return message;
}

ImportPlan planImport (const juce::Array<SampleMapImportedSampleInfo>& infos,
                       const juce::Array<SampleMapLayerState>& layers,
                       int selectedLayerId,
                       const SampleMapRegionList& regions)
{
    ImportPlan plan;
    plan.layers = layers;

    // Exact, case-sensitive texts, for this call only.
    std::map<juce::String, int> idForGroupKey;
    std::map<juce::String, int> idForGroupName;

    for (const auto& info : infos)
    {
        const auto name = info.groupName.trim();
        const auto key = info.groupIndex.has_value() ? juce::String (*info.groupIndex) : juce::String();
        int layerId = 0;

        // A known index wins over the sample's own name, so later samples of a group may lack a
        // name or carry another one.
        if (key.isNotEmpty() && idForGroupKey.count (key) != 0)
        {
            layerId = idForGroupKey[key];
        }
        else if (name.isNotEmpty())
        {
            // A miss here doesn't yet mean a new layer: after "Piano", the name "piano" misses
            // this map but finds the layer just added to the plan, so both share it.
            if (auto found = idForGroupName.find (name); found != idForGroupName.end())
            {
                layerId = found->second;
            }
            else
            {
                if (const auto* existing = findLayerIgnoringCase (plan.layers, name))
                {
                    layerId = existing->id;
                }
                else
                {
                    SampleMapLayerState layer;
                    // Asked of the planned list, not the given one, so that layers added earlier
                    // in this loop count too.
                    layer.id = sample_map_layer_operations::nextLayerId (plan.layers);
                    layer.name = name;
                    plan.layers.add (layer);
                    layerId = layer.id;
                }

                idForGroupName[name] = layerId;
            }

            // Only a named sample ties an index to a layer. An unnamed sample with index 3 goes to
            // the selected or first layer and leaves 3 unbound; a later one named "Strings" binds
            // it, and unnamed samples with index 3 after that follow to Strings.
            if (key.isNotEmpty())
                idForGroupKey[key] = layerId;
        }
        else
        {
            // Must come before the fallback to the first entry, which needs a list that isn't
            // empty.
            sample_map_layer_operations::ensureDefaultLayer (plan.layers);

            layerId = selectedLayerId > 0 && sample_map_layer_operations::findLayer (plan.layers, selectedLayerId) != nullptr
                          ? selectedLayerId
                          : plan.layers.getReference (0).id;
        }

        // An existing layer can carry such an id. Its samples get no group, and when that leaves
        // no group at all, importSampleInfos ends with nothingToImport.
        if (layerId <= 0)
            continue;

        groupFor (plan.groups, layerId).samples.add (info);
    }

    for (const auto& group : plan.groups)
    {
        // Samples with note metadata don't count here, and an exact fit passes: 3 needed with 3
        // free goes on, 4 needed stops. The groups stay filled after a refusal, so the caller must
        // look at refusal before using them.
        const int needed = countSamplesWithoutNoteMetadata (group.samples);
        const int freeSlots = sample_map_file_operations::countFreeKeySlots (regions, group.layerId);

        if (needed > freeSlots)
        {
            plan.refusal = slotCheckMessage (needed, freeSlots, layerDisplayName (plan.layers, group.layerId));
            break;
        }
    }

    return plan;
}

ImportOutcome importSampleInfos (const juce::Array<SampleMapImportedSampleInfo>& infos,
                                 const juce::String& title,
                                 juce::Array<SampleMapLayerState>& layers,
                                 int& selectedLayerId,
                                 juce::Array<int>& selectedLayerIds,
                                 SampleMapRegionList& regions,
                                 int& selectedRegionIndex,
                                 juce::Array<int>& selectedRegionIndices,
                                 const ImportCallbacks& callbacks,
                                 const ShowMessage& showMessage)
{
    const auto show = [&showMessage, &title] (const juce::String& message)
    {
        if (showMessage)
            showMessage (title, message);
    };

    // Runs even when the import then turns out to be empty or refused.
    call (callbacks.invalidateStackFilter);

    if (infos.isEmpty())
        return ImportOutcome::nothingToImport;

    auto plan = planImport (infos, layers, selectedLayerId, regions);

    if (plan.groups.isEmpty())
        return ImportOutcome::nothingToImport;

    if (plan.refusal.isNotEmpty())
    {
        show (plan.refusal);
        return ImportOutcome::refused;
    }

    // Everything is placed against the live regions before anything changes. The
    // groups are bound for different layers, so placing them one after the other into
    // the live array would give the same keys.
    std::vector<sample_map_file_operations::PlacedRegions> placements;
    placements.reserve ((size_t) plan.groups.size());
    int placedCount = 0;
    int notPlaced = 0;
    juce::StringArray layersOutOfKeys;

    for (const auto& group : plan.groups)
    {
        placements.push_back (sample_map_file_operations::placeRegions (group.samples, group.layerId, regions));
        placedCount += placements.back().regions.size();

        if (placements.back().notPlaced > 0)
        {
            notPlaced += placements.back().notPlaced;
            // Resolved now, because plan.layers is moved away at the commit and the final notice
            // still needs the names.
            layersOutOfKeys.add (layerDisplayName (plan.layers, group.layerId));
        }
    }

    if (placedCount == 0)
    {
        if (notPlaced > 0)
            show (notPlacedMessage (notPlaced, layersOutOfKeys));

        return ImportOutcome::nothingPlaced;
    }

    if (callbacks.refusalForSize)
    {
        // Pointers into placements, good only for the callback's duration: the commit moves the
        // regions out of there.
        juce::Array<const SampleMapRegion*> added;
        added.ensureStorageAllocated (placedCount);
        int layersJoined = 0;
        for (const auto& placement : placements)
        {
            // Groups that placed nothing don't count: 3, 0 and 2 placed regions make 2 layers
            // joined.
            layersJoined += placement.regions.isEmpty() ? 0 : 1;
            for (const auto& region : placement.regions)
                added.add (&region);
        }

        if (const auto refusal = callbacks.refusalForSize (plan.layers, added, layersJoined); refusal.isNotEmpty())
        {
            show (refusal);
            return ImportOutcome::refused;
        }
    }

    // Has to run while the arrays still hold the old map; the next lines replace it.
    call (callbacks.pushUndo);

    // The planned layers go in as a whole, so a new layer whose samples all missed a key is still
    // added, but not selected.
    layers = std::move (plan.layers);
    selectedLayerIds.clear();
    selectedRegionIndices.clear();
    selectedRegionIndex = -1;
    regions.ensureStorageAllocated (regions.size() + placedCount);

    for (size_t g = 0; g < placements.size(); ++g)
    {
        // With 10 regions in the map and groups placing 3 and 2, the first group selects indices
        // 10 to 12 and the second 13 and 14, so 14 becomes the primary one.
        const int before = regions.size();

        for (auto& region : placements[g].regions)
            regions.add (std::move (region));

        if (regions.size() > before)
        {
            selectedLayerIds.addIfNotAlreadyThere (plan.groups.getReference ((int) g).layerId);

            for (int index = before; index < regions.size(); ++index)
                selectedRegionIndices.add (index);
        }
    }

    selectedRegionIndex = selectedRegionIndices.isEmpty() ? -1 : selectedRegionIndices.getLast();
    selectedLayerId = selectedLayerIds.isEmpty() ? -1 : selectedLayerIds.getLast();

    // The arrays and both selections are final from here on, so the callbacks see the finished
    // import.
    if (callbacks.primarySelectionChanged)
        callbacks.primarySelectionChanged (false);

    call (callbacks.storeLayerSelection);
    call (callbacks.rebuildStoredSelections);
    call (callbacks.refreshCanvas);
    call (callbacks.syncLayerPanel);
    call (callbacks.requestMenuUpdate);

    if (notPlaced > 0)
        show (notPlacedMessage (notPlaced, layersOutOfKeys));

    return ImportOutcome::imported;
}
} // namespace sample_map_import_placement
