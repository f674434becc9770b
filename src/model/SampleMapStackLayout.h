#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

// The stacks of the sample map: the regions of the selected layers split into groups
// in which no two regions overlap, so that overlapping regions can be shown one group
// at a time. Message thread only.
namespace sample_map_stack_layout
{
struct Layout
{
    // One entry per region: its 0-based stack, or -1 when its layer is not selected.
    juce::Array<int> regionStackIndices;
    int stackCount = 0;
};

// Whether two regions overlap: their key ranges and their velocity ranges both
// intersect, bounds included.
bool regionsOverlap (const SampleMapRegion& a, const SampleMapRegion& b) noexcept;

// First fit: the regions whose layer is among `selectedLayerIds`, ordered by low note,
// low velocity, high note, high velocity and index, each go into the first stack (in
// the order the stacks were opened) holding no region that overlaps it, or into a new
// stack at the end. Each range is taken within 0..127 and with its bounds in order
// (a damaged file may hold others; the canvas and the sampler know only these keys
// and velocities). Costs n log n in the number of regions, whatever their overlaps.
Layout computeLayout (const SampleMapRegionList& regions, const juce::Array<int>& selectedLayerIds);
} // namespace sample_map_stack_layout
