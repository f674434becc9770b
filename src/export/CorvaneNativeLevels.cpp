#include "export/CorvaneNativeLevels.h"

#include "model/SampleMapFieldLimits.h"

#include <unordered_set>

namespace corvane::native_levels
{
int mapLevelDb (int regionVolumeDb, int instrumentVolumeDb) noexcept
{
    return regionVolumeDb + sample_map_limits::instrumentVolumeDb.clamp (instrumentVolumeDb);
}

juce::String regionName (const SampleMapRegionProjectState& region, int index)
{
    auto name = region.name.trim();
    if (name.isEmpty())
        name = juce::File::isAbsolutePath (region.filePath) ? juce::File (region.filePath).getFileName() : region.filePath.trim();
    if (name.isEmpty())
        name = "Region " + juce::String (index + 1);
    return name;
}

juce::String LostRegions::list() const
{
    auto text = names.joinIntoString (", ");
    if (count > names.size())
        text << " and " << (count - names.size()) << " more";
    return text;
}

LostRegions findLost (const CorvaneProjectDocument::Data& project,
                      const std::function<std::optional<juce::String> (const SampleMapRegionProjectState&)>& lostOf)
{
    std::unordered_set<int> noteOffLayers;
    for (const auto& layer : project.sampleMap.layers)
        if (layer.noteOffTrigger)
            noteOffLayers.insert (layer.id);

    constexpr int namesShown = 5;
    LostRegions lost;
    for (int i = 0; i < project.sampleMap.regions.size(); ++i)
    {
        const auto& region = project.sampleMap.regions.getReference (i);
        if (noteOffLayers.count (region.layerId) != 0)
            continue;

        const auto detail = lostOf (region);
        if (! detail.has_value() || ++lost.count > namesShown)
            continue;

        lost.names.add (regionName (region, i) + *detail);
    }
    return lost;
}

juce::String describeLost (const CorvaneProjectDocument::Data& project, const corvane::export_settings::Settings& settings)
{
    if (! settings.exportPerrowNative)
        return {};

    const auto notAtZero = [&] (const SampleMapRegionProjectState& region) -> std::optional<juce::String>
    {
        const int level = mapLevelDb (region.volume, project.sampleMap.instrumentVolumeDb);
        if (level == 0)
            return std::nullopt;
        return " (" + juce::String (level > 0 ? "+" : "") + juce::String (level) + " dB)";
    };
    const auto lost = findLost (project, notAtZero);
    if (lost.count == 0)
        return {};
    if (lost.count == 1)
        return "The Perrow sample map has no volume for the region " + lost.names[0] + ", so it plays at 0 dB there.";
    return "The Perrow sample map has no region volume, so " + juce::String (lost.count) + " regions play at 0 dB there: " + lost.list()
           + ".";
}
} // namespace corvane::native_levels
