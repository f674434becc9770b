#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

// Extend, optimise and root-key placement: key and velocity ranges fitted to their
// neighbours or to the root keys. Each function writes a region only when one of its
// values changes and returns true when a region changed; selected indices outside the
// array are ignored. Plain functions; message thread in the editor.
namespace sample_map_remap_operations
{
// One pass of "Extend" over the selected regions of the shown layers. Every decision
// reads `decide` (the map before the pass), so the order of the selection does not
// matter; only `live` is written (both hold the same regions). With `keys` each region
// grows down and up the keyboard until it meets a neighbour whose velocities touch its
// own: an unselected neighbour is not entered, the gap to a selected one is shared
// (the lower region takes the middle key of an odd gap), and without a neighbour the
// region reaches 0 or 127. With `velocities` the same up and down the velocities
// against neighbours whose keys overlap. Regions never shrink, neighbours of hidden
// layers count for nothing, and the root stays where it is. False at once when
// neither axis is asked for or the selection or the layer list is empty.
bool extendSelectedRegions (const juce::Array<int>& selection, const juce::Array<int>& shownLayerIds,
                            const SampleMapRegionList& decide, SampleMapRegionList& live,
                            bool keys, bool velocities);

// "Extend", "Extend Horizontally" and "Extend Vertically": the keys pass, then, when
// both are asked for, the velocities pass against the grown key ranges.
bool extendSelection (const juce::Array<int>& selection, const juce::Array<int>& shownLayerIds,
                      SampleMapRegionList& regions, bool keys, bool velocities);

// Every region of every lane that holds a selected region, without repeats, the lanes
// in the order the selection reaches them: what "Optimize Mapping" changes.
juce::Array<int> optimiseCaptureList (const juce::Array<int>& selection, const SampleMapRegionList& regions);

// Sorts a lane for optimising: by root, low note, high note, then index.
void sortLaneForOptimise (juce::Array<int>& lane, const SampleMapRegionList& regions);

// "Optimize Mapping": each whole lane of the selection re-split over 0..127 between
// its roots, in root order: a region takes the keys nearer its root than its
// neighbours' roots, the upper of two equally near regions takes the middle key, the
// first starts at 0 and the last ends at 127. Roots stay.
bool optimiseSelectedMapping (const juce::Array<int>& selection, SampleMapRegionList& regions);

// "Set Root Key to Current Centre Note": each selected root to the middle of its keys,
// the upper middle key for an even number of keys.
bool setRootKeyToCentreNote (const juce::Array<int>& selection, SampleMapRegionList& regions);

// "Root Key Width Only": each selected region shrinks to the one key of its root.
bool collapseToRootKeyWidth (const juce::Array<int>& selection, SampleMapRegionList& regions);
} // namespace sample_map_remap_operations
