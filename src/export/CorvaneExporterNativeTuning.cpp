// The regions whose pitch the arranger-native maps can't place.

#include "export/CorvaneExporter.h"
#include "export/CorvaneNativeLevels.h"
#include "export/CorvanePerrowNativeTuning.h"
#include "model/SampleMapFieldLimits.h"

juce::String CorvaneExporter::describeNativeTuningLost (const CorvaneProjectDocument::Data& project,
                                                        const corvane::export_settings::Settings& settings)
{
    if (! settings.exportPerrowNative)
        return {};

    // Off its pitch there: the rate the region is rendered at (the export's, or the
    // source's own) can't place its tuning.
    const auto offPitch = [&] (const SampleMapRegionProjectState& region) -> std::optional<juce::String>
    {
        const int rate = settings.sampleRate >= 1 ? settings.sampleRate : region.sampleRate;
        const int cents = 100 * region.tune
                          + sample_map_limits::effectiveFineTune (region.fineTune, region.pitchCorrectionCents, region.pitchCorrectionEnabled);
        if (rate < 1 || corvane::perrow_native_tuning::place (region.rootNote, cents, rate).exact)
            return std::nullopt;
        return juce::String();
    };
    const auto lost = corvane::native_levels::findLost (project, offPitch);
    if (lost.count == 0)
        return {};
    if (lost.count == 1)
        return "The Perrow sample map can't hold the tuning of the region " + lost.names[0] + ", so it plays off its pitch there.";
    return "The Perrow sample map can't hold the tuning of " + juce::String (lost.count) + " regions, so they play off their pitch there: "
           + lost.list() + ".";
}
