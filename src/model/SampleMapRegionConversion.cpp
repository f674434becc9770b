#include "model/SampleMapRegionConversion.h"

#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapRegionFields.h"
#include "model/SampleMapSourceHelpers.h"

namespace sample_map_region_conversion
{
namespace
{
// The fields both forms share under the same names, copied in either direction: the
// listed ones, and beside them the path, the source and the split markers. The clip
// points differ in shape and are copied by the callers.
template <typename From, typename To>
void copySharedFields (const From& from, To& to)
{
    to.filePath = from.filePath;
    to.source = from.source;
    sample_map_region_fields::copyListed (from, to);
    to.pendingSplitMarkers = from.pendingSplitMarkers;
}

// Every saved value equal (the listed ones as sample_map_region_fields::sameListed
// compares them, clip points only while their flag is set, the descriptor by its key,
// which holds every field of the whole chain).
bool sameSavedValues (const SampleMapRegionProjectState& a, const SampleMapRegionProjectState& b)
{
    return a.filePath == b.filePath && sample_map_region_fields::sameListed (a, b)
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
