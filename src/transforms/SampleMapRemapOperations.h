#pragma once

#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapRegionKeys.h"

#include <juce_core/juce_core.h>

// Lanes and the remap by semitones. A lane is a maximal group of regions of one layer
// connected through touching velocity ranges (each low velocity at most the other's
// high velocity); the remap moves a lane as one block inside the keys 0..127.
// Plain functions; message thread in the editor.
namespace sample_map_remap_operations
{
// The lane, among the selected regions only, of the region at `position` in the
// selection, in visiting order; every selection position taken is flagged in `taken`
// (one flag per position). Empty when the position is outside the selection or taken.
juce::Array<int> buildRemapGroup (const juce::Array<int>& selection,
                                  const SampleMapRegionList& regions,
                                  int position,
                                  juce::Array<bool>& taken);

// The lane of the region at `index` among all regions; empty for an invalid index.
juce::Array<int> buildFullOptimiseLaneGroup (int index, const SampleMapRegionList& regions);

// Every lane among the given region indices at once (invalid and repeated indices
// left out), each lane's indices ascending, the lanes in the order their first member
// appears in `indices`. O(n log n), so a whole map of thousands of regions splits
// without a pass per region.
juce::Array<juce::Array<int>> partitionIntoLanes (const juce::Array<int>& indices, const SampleMapRegionList& regions);

// The lane of each of the keys (of distinct regions), as a number from 0 to
// `laneCount` - 1, the lanes numbered in the order their first member appears in
// `keys`. O(n log n) at most; the transforms find their lanes on these compact keys
// without reading the map again.
ScratchVector<int> laneNumbers (const ScratchVector<RegionKeys>& keys, int& laneCount);

// The valid indices among `indices`, each once, in the order they first appear.
ScratchVector<int> validIndicesOnce (const juce::Array<int>& indices, const SampleMapRegionList& regions);

// Shifts the lane's keys and roots by `semitones`, clamped so that the lane stays in
// 0..127 (a lane that starts at key 0 keeps its first region's low edge there, one that
// ends at 127 its last region's high edge). Each root moves by the lane's shift and is
// kept within 0..127 only, never drawn into its region's keys. True when a region changed.
bool remapLaneBySemitones (const juce::Array<int>& lane, SampleMapRegionList& regions, int semitones);

// Every lane of the selection shifted; true when a region changed.
bool remapSelectionBySemitones (const juce::Array<int>& selection, SampleMapRegionList& regions, int semitones);
} // namespace sample_map_remap_operations
