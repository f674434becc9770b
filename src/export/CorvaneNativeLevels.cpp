#include "export/CorvaneNativeLevels.h"

#include "model/SampleMapFieldLimits.h"

#include <unordered_set>

namespace corvane::native_levels
{
int mapLevelDb (int regionVolumeDb, int instrumentVolumeDb) noexcept
{
    return regionVolumeDb + sample_map_limits::instrumentVolumeDb.clamp (instrumentVolumeDb);
}

juce::String describeLost (const CorvaneProjectDocument::Data& project, const corvane::export_settings::Settings& settings)
{
    if (! settings.exportPerrowNative)
        return {};

    std::unordered_set<int> noteOffLayers;

    for (const auto& layer : project.sampleMap.layers)
        if (layer.noteOffTrigger)
            noteOffLayers.insert (layer.id);

    constexpr int namesShown = 5;
    juce::StringArray names;
    int lost = 0;

    for (int i = 0; i < project.sampleMap.regions.size(); ++i)
    {
        const auto& region = project.sampleMap.regions.getReference (i);
        const int level = mapLevelDb (region.volume, project.sampleMap.instrumentVolumeDb);

        if (level == 0 || noteOffLayers.count (region.layerId) != 0)
            continue;

        if (++lost > namesShown)
            continue;

        auto name = region.name.trim();

        if (name.isEmpty())
            name = juce::File::isAbsolutePath (region.filePath) ? juce::File (region.filePath).getFileName() : region.filePath.trim();

        if (name.isEmpty())
            name = "Region " + juce::String (i + 1);

        names.add (name + " (" + (level > 0 ? "+" : "") + juce::String (level) + " dB)");
    }

    if (lost == 0)
        return {};

    if (lost == 1)
        return "The Perrow sample map has no volume for the region " + names[0] + ", so it plays at 0 dB there.";

    auto text = "The Perrow sample map has no region volume, so " + juce::String (lost) + " regions play at 0 dB there: "
                + names.joinIntoString (", ");

    if (lost > namesShown)
        text << " and " << (lost - namesShown) << " more";

    return text + ".";
}
} // namespace corvane::native_levels
