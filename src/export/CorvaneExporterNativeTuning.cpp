// The regions whose pitch the arranger-native maps can't place.

#include "export/CorvaneExporter.h"
#include "export/CorvanePerrowNativeTuning.h"
#include "model/SampleMapFieldLimits.h"

#include <unordered_set>

juce::String CorvaneExporter::describeNativeTuningLost (const CorvaneProjectDocument::Data& project,
                                                        const corvane::export_settings::Settings& settings)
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

        if (noteOffLayers.count (region.layerId) != 0)
            continue;

        // The rate the region is rendered at: the export's, or the source's own.
        const int rate = settings.sampleRate >= 1 ? settings.sampleRate : region.sampleRate;
        const int cents = 100 * region.tune
                          + sample_map_limits::effectiveFineTune (region.fineTune, region.pitchCorrectionCents, region.pitchCorrectionEnabled);

        if (rate < 1 || corvane::perrow_native_tuning::place (region.rootNote, cents, rate).exact)
            continue;

        if (++lost > namesShown)
            continue;

        auto name = region.name.trim();

        if (name.isEmpty())
            name = juce::File::isAbsolutePath (region.filePath) ? juce::File (region.filePath).getFileName() : region.filePath.trim();

        names.add (name.isNotEmpty() ? name : "Region " + juce::String (i + 1));
    }

    if (lost == 0)
        return {};

    if (lost == 1)
        return "The Perrow sample map can't hold the tuning of the region " + names[0] + ", so it plays off its pitch there.";

    auto text = "The Perrow sample map can't hold the tuning of " + juce::String (lost) + " regions, so they play off their pitch there: "
                + names.joinIntoString (", ");

    if (lost > namesShown)
        text << " and " << (lost - namesShown) << " more";

    return text + ".";
}
