/*
 * Sorts imported samples into groups by a text key, with a map from key to array position.
 */
#include "model/SampleMapImportedLayerGroup.h"

#include <map>

namespace sample_map_project_import_command_actions::detail
{
namespace
{
// The index wins over the name, so equal names with different indices stay apart. The prefixes
// keep index 3 ("key:3") distinct from a group named "3" ("name:3").
juce::String sourceGroupKey (const SampleMapImportedSampleInfo& info)
{
    if (info.groupIndex.has_value())
        return "key:" + juce::String (*info.groupIndex);

    const auto name = info.groupName.trim();

    if (name.isNotEmpty())
        return "name:" + name.toLowerCase();

    return "default";
}
} // namespace

juce::String importedLayerGroupKey (const SampleMapImportedSampleInfo& info)
{
    const auto key = sourceGroupKey (info);
    return info.noteOffTrigger ? key + "|note-off" : key;
}

juce::Array<ImportedLayerGroup> groupImportedSamples (const juce::Array<SampleMapImportedSampleInfo>& infos)
{
    juce::Array<ImportedLayerGroup> groups;
    std::map<juce::String, int> groupOfKey; // exact texts, so one search a sample, not one a group

    for (const auto& info : infos)
    {
        const auto key = importedLayerGroupKey (info);
        // An existing key keeps its position; a new one gets the current size, which is where the
        // add below puts its group. Positions stay right when the array grows, unlike pointers.
        const auto [found, added] = groupOfKey.emplace (key, groups.size());

        if (added)
            groups.add ({ key, {}, {}, info.noteOffTrigger });

        auto* group = &groups.getReference (found->second);

        if (group->layerName.isEmpty())
            group->layerName = info.groupName.trim();

        group->samples.add (info);
    }

    return groups;
}
} // namespace sample_map_project_import_command_actions::detail
