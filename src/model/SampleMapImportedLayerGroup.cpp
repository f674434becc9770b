#include "model/SampleMapImportedLayerGroup.h"

namespace sample_map_project_import_command_actions::detail
{
juce::String importedLayerGroupKey (const SampleMapImportedSampleInfo& info)
{
    if (info.groupIndex.has_value())
        return "key:" + juce::String (*info.groupIndex);

    const auto name = info.groupName.trim();

    if (name.isNotEmpty())
        return "name:" + name.toLowerCase();

    return "default";
}

juce::Array<ImportedLayerGroup> groupImportedSamples (const juce::Array<SampleMapImportedSampleInfo>& infos)
{
    juce::Array<ImportedLayerGroup> groups;

    for (const auto& info : infos)
    {
        const auto key = importedLayerGroupKey (info);
        ImportedLayerGroup* group = nullptr;

        for (auto& existing : groups)
            if (existing.groupKey == key)
                group = &existing;

        if (group == nullptr)
        {
            groups.add ({ key, {}, {} });
            group = &groups.getReference (groups.size() - 1);
        }

        if (group->layerName.isEmpty())
            group->layerName = info.groupName.trim();

        group->samples.add (info);
    }

    return groups;
}
} // namespace sample_map_project_import_command_actions::detail
