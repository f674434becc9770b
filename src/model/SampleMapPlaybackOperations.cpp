#include "model/SampleMapPlaybackOperations.h"

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapFileOperations.h"

#include <cmath>

namespace sample_map_playback_operations
{
std::optional<SampleMapPlaybackRegion> createPlaybackRegion (SampleMapRegion& region,
                                                             const WaveformClipPoints& clipPoints,
                                                             const SampleMapInstrumentEnvelopeSettings& envelope,
                                                             float processGainDb,
                                                             std::optional<int> fineTuneOverride,
                                                             bool releaseTrigger)
{
    using namespace sample_map_limits;

    if (! sample_map_file_operations::ensureRegionSampleDataLoaded (region))
        return std::nullopt;

    SampleMapPlaybackRegion playback;
    playback.sampleData = region.sampleData;
    playback.sampleRate = region.sampleRate;
    playback.rootNote = region.rootNote;
    playback.tune = region.tune;
    playback.volume = region.volume;
    playback.pan = region.pan;
    playback.crossfadeCurveId = region.crossfadeCurveId;
    playback.normalizeGainDb = region.normalizeGainDb;
    playback.clipPoints = clipPoints;

    playback.fineTune = fineTuneOverride.has_value()
                            ? *fineTuneOverride
                            : effectiveFineTune (region.fineTune, region.pitchCorrectionCents, region.pitchCorrectionEnabled);

    playback.crossfadeHiCutStartHz = hiCutStartHz.clamp (region.crossfadeHiCutStartHz);
    playback.crossfadeHiCutCurveMode = sanitiseHiCutCurveMode (region.crossfadeHiCutCurveMode);
    playback.crossfadeHiCutCurve = hiCutCurve.clamp (region.crossfadeHiCutCurve);
    playback.loopModeId = loopModeId.contains (region.loopModeId) ? region.loopModeId : loopModeId.defaultValue;
    playback.processGainDb = std::isnan (processGainDb) ? region.processGainDb : processGainDb;
    playback.envelope = envelope.clamped();
    playback.releaseTrigger = releaseTrigger;
    return playback;
}
} // namespace sample_map_playback_operations
