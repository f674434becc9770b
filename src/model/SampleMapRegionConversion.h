#pragma once

#include "model/SampleMapRegion.h"
#include "model/SampleMapRegionProjectState.h"

// Between a live region and its saved form. Plain field copies: no value is
// clamped or checked here (applying a loaded project does that), and no audio is
// read. Any thread; the values are not shared while they are converted.
namespace sample_map_region_conversion
{
// Every saved field copied; the flags say whether the optional clip points are
// present. The region's sample data is left behind. A region whose audio was missing
// when its project was applied (SampleMapMissingAudio) gives the region exactly as
// its project stored it, as long as its own values are still those it was placed
// with; once edited it gives its own values.
SampleMapRegionProjectState toProjectState (const SampleMapRegion& region);

// The region's own values, whatever project it came from.
SampleMapRegionProjectState toOwnProjectState (const SampleMapRegion& region);

// A region with every saved field copied, the clip points present exactly when
// their flags are set, and no sample data (it is loaded on demand).
SampleMapRegion toRegion (const SampleMapRegionProjectState& state);
} // namespace sample_map_region_conversion
