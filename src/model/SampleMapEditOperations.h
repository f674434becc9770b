#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <functional>

// Edits of the sample map driven by the editor's keys and commands. Message thread only.
namespace sample_map_edit_operations
{
// Whether a region may be chosen; an empty function accepts every region.
using RegionCandidateFilter = std::function<bool (int index, const SampleMapRegion&)>;

// The arrow-key neighbour of the region at currentIndex. dx -1 is left, +1 right;
// dy +1 is toward higher velocities (up arrow), -1 toward lower (down arrow). A
// non-zero dx wins over dy; both 0 finds nothing. Candidates are the other regions
// of the shown layers that the filter accepts and that lie wholly on the requested
// side. Among them, one overlapping the current region on the other axis beats one
// that does not; then the smaller gap along the direction wins, then the smaller gap
// on the other axis, then the smaller distance between the range centres on the other
// axis; on a full tie the lower index wins.
//
// With an invalid currentIndex returns false and leaves `result` unchanged; otherwise
// `result` is the neighbour's index or -1, and the return value says whether one was found.
bool selectAdjacentRegion (const SampleMapRegionList& regions,
                           const juce::Array<int>& shownLayerIds,
                           int currentIndex,
                           int dx,
                           int dy,
                           const RegionCandidateFilter& isCandidate,
                           int& result);
} // namespace sample_map_edit_operations
