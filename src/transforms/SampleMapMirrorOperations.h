#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

// Mirror and pivot: the selected regions rearranged as one group, whatever their
// layers and lanes. Each function changes only the fields it names, writes a region
// only when one of its values changes, and returns true when a region changed.
// Selected indices outside the array are ignored, and an index selected twice counts
// once. Plain functions; message thread in the editor.
namespace sample_map_remap_operations
{
// "Mirror Notes": the selected regions sorted by low note, high note, root and index
// exchange their key slots (low, high and root) end for end: the first takes the
// last one's slot, the second the one before it, and so on. The root comes with its
// slot as it is, also where it lies outside the slot's keys. Velocities stay.
bool mirrorSelectedNotes (const juce::Array<int>& selection, SampleMapRegionList& regions);

// "Mirror Velocities": each selected velocity range flipped within the span from the
// lowest low velocity to the highest high velocity of the selection (a range l..h
// becomes S-h..S-l, S the sum of the span's ends). Keys and roots stay.
bool mirrorSelectedVelocities (const juce::Array<int>& selection, SampleMapRegionList& regions);

// "Pivot On Corner": every selected region moves onto the lowest selected low note
// (keys and root on that one key) and the velocities 0..127 are dealt out in equal
// bands, the lowest band to the region first in low-note, low-velocity and index
// order, the last band ending at 127.
bool pivotSelectedRegionsOnCorner (const juce::Array<int>& selection, SampleMapRegionList& regions);
} // namespace sample_map_remap_operations
