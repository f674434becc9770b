#include "model/SampleMapRegionConversion.h"

namespace sample_map_region_conversion
{
namespace
{
// The fields both forms share under the same names, copied in either direction.
template <typename From, typename To>
void copySharedFields (const From& from, To& to)
{
    to.filePath = from.filePath;
    to.source = from.source;
    to.name = from.name;
    to.layerId = from.layerId;
    to.lowNote = from.lowNote;
    to.highNote = from.highNote;
    to.lowVelocity = from.lowVelocity;
    to.highVelocity = from.highVelocity;
    to.rootNote = from.rootNote;
    to.tune = from.tune;
    to.fineTune = from.fineTune;
    to.pitchCorrectionCents = from.pitchCorrectionCents;
    to.pitchCorrectionEnabled = from.pitchCorrectionEnabled;
    to.volume = from.volume;
    to.pan = from.pan;
    to.crossfadeCurveId = from.crossfadeCurveId;
    to.crossfadeHiCutStartHz = from.crossfadeHiCutStartHz;
    to.crossfadeHiCutCurveMode = from.crossfadeHiCutCurveMode;
    to.crossfadeHiCutCurve = from.crossfadeHiCutCurve;
    to.loopModeId = from.loopModeId;
    to.channelModeId = from.channelModeId;
    to.normalizeModeId = from.normalizeModeId;
    to.normalizeTargetTenthDbfs = from.normalizeTargetTenthDbfs;
    to.normalizeGainDb = from.normalizeGainDb;
    to.processGainDb = from.processGainDb;
    to.sampleRate = from.sampleRate;
    to.sourceNumChannels = from.sourceNumChannels;
    to.cameFromMetadata = from.cameFromMetadata;
    to.pendingSplitMarkers = from.pendingSplitMarkers;
}
} // namespace

SampleMapRegionProjectState toProjectState (const SampleMapRegion& region)
{
    SampleMapRegionProjectState state;
    copySharedFields (region, state);

    state.hasSourceClipPoints = region.sourceClipPoints.has_value();
    if (state.hasSourceClipPoints)
        state.sourceClipPoints = *region.sourceClipPoints;

    state.hasClipPointsOverride = region.clipPointsOverride.has_value();
    if (state.hasClipPointsOverride)
        state.clipPointsOverride = *region.clipPointsOverride;

    return state;
}

SampleMapRegion toRegion (const SampleMapRegionProjectState& state)
{
    SampleMapRegion region;
    copySharedFields (state, region);

    if (state.hasSourceClipPoints)
        region.sourceClipPoints = state.sourceClipPoints;

    if (state.hasClipPointsOverride)
        region.clipPointsOverride = state.clipPointsOverride;

    return region;
}
} // namespace sample_map_region_conversion
