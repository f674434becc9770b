#include "model/SampleMapPlaybackOperations.h"

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapFieldSanitising.h"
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
    if (! sample_map_file_operations::ensureRegionSampleDataLoaded (region))
        return std::nullopt;

    return makePlaybackRegion (region, clipPoints, envelope, processGainDb, fineTuneOverride, releaseTrigger);
}

SampleMapPlaybackRegion makePlaybackRegion (const SampleMapRegion& region,
                                            const WaveformClipPoints& clipPoints,
                                            const SampleMapInstrumentEnvelopeSettings& envelope,
                                            float processGainDb,
                                            std::optional<int> fineTuneOverride,
                                            bool releaseTrigger)
{
    using namespace sample_map_limits;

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

    playback.fineTune = effectiveFineTune (region.fineTune, region.pitchCorrectionCents, region.pitchCorrectionEnabled);
    playback.crossfadeHiCutStartHz = region.crossfadeHiCutStartHz;
    playback.crossfadeHiCutCurveMode = region.crossfadeHiCutCurveMode;
    playback.crossfadeHiCutCurve = region.crossfadeHiCutCurve;
    playback.loopModeId = region.loopModeId;
    playback.processGainDb = std::isnan (processGainDb) ? region.processGainDb : processGainDb;
    playback.envelope = envelope;
    playback.releaseTrigger = releaseTrigger;

    // This record is what reaches the audio thread: every value in its range there.
    sample_map_field_sanitising::sanitise (playback);

    if (fineTuneOverride.has_value())
        playback.fineTune = *fineTuneOverride;

    return playback;
}
} // namespace sample_map_playback_operations
