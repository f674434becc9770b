#include "model/SampleMapRegionConversion.h"

#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapSourceHelpers.h"

#include <bit>
#include <cstdint>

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
bool sameFloat (float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

// Every saved value equal (reals bit for bit, the descriptor by its key, which holds
// every field of the whole chain).
bool sameSavedValues (const SampleMapRegionProjectState& a, const SampleMapRegionProjectState& b)
{
    return a.filePath == b.filePath && a.name == b.name && a.layerId == b.layerId && a.lowNote == b.lowNote
           && a.highNote == b.highNote && a.lowVelocity == b.lowVelocity && a.highVelocity == b.highVelocity
           && a.rootNote == b.rootNote && a.tune == b.tune && a.fineTune == b.fineTune
           && a.pitchCorrectionCents == b.pitchCorrectionCents && a.pitchCorrectionEnabled == b.pitchCorrectionEnabled
           && a.volume == b.volume && a.pan == b.pan && a.crossfadeCurveId == b.crossfadeCurveId
           && a.crossfadeHiCutStartHz == b.crossfadeHiCutStartHz && a.crossfadeHiCutCurveMode == b.crossfadeHiCutCurveMode
           && a.crossfadeHiCutCurve == b.crossfadeHiCutCurve && a.loopModeId == b.loopModeId
           && a.channelModeId == b.channelModeId && a.normalizeModeId == b.normalizeModeId
           && a.normalizeTargetTenthDbfs == b.normalizeTargetTenthDbfs && sameFloat (a.normalizeGainDb, b.normalizeGainDb)
           && sameFloat (a.processGainDb, b.processGainDb) && a.sampleRate == b.sampleRate
           && a.sourceNumChannels == b.sourceNumChannels && a.cameFromMetadata == b.cameFromMetadata
           && a.hasSourceClipPoints == b.hasSourceClipPoints && (! a.hasSourceClipPoints || a.sourceClipPoints == b.sourceClipPoints)
           && a.hasClipPointsOverride == b.hasClipPointsOverride
           && (! a.hasClipPointsOverride || a.clipPointsOverride == b.clipPointsOverride)
           && a.pendingSplitMarkers == b.pendingSplitMarkers
           && sample_map_source_helpers::makeDescriptorKey (a.source) == sample_map_source_helpers::makeDescriptorKey (b.source);
}
} // namespace

SampleMapRegionProjectState toProjectState (const SampleMapRegion& region)
{
    auto state = toOwnProjectState (region);

    // A region whose audio was missing goes back as the project stored it, unless it
    // has been edited since it was placed.
    if (region.missingAudio != nullptr && sameSavedValues (state, region.missingAudio->placed))
        return region.missingAudio->stored;

    return state;
}

SampleMapRegionProjectState toOwnProjectState (const SampleMapRegion& region)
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
