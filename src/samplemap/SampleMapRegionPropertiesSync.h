#pragma once

#include "samplemap/SampleMapRegionPropertiesEdits.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapRegionPropertiesPanel.h"

// Filling the region-properties panels from the page's model. Every write to a box or
// a button is made without notification, so no panel callback fires. Message thread.
namespace sample_map_region_properties_operations
{
// Rows 0..17 from the selected regions (the smallest value, "MUL" when they differ),
// the trim rows from the two thresholds, and the loop, crossfade, hi-cut and channel boxes.
void syncPanel (SampleMapRegionPropertiesPanel& panel, const juce::Array<int>& selection,
                const SampleMapRegionList& regions, int trimInThresholdDb, int trimOutThresholdDb);
} // namespace sample_map_region_properties_operations

namespace sample_map_state_actions
{
// The Normalize button, the normalise-mode box and the "Level" row. rememberedMode and
// rememberedLevel are the page's remembered normalise mode and target (tenths of
// dBFS), updated here from the selection.
void syncNormalizeControls (SampleMapRegionPropertiesPanel& panel, const juce::Array<int>& selection,
                            const SampleMapRegionList& regions, bool gestureActive, bool levelEdited,
                            int& rememberedMode, int& rememberedLevel);

// The Leveling, Pitch Correction, Scan Pitch and Remove buttons and the "Tilt" and
// "Anchor" rows.
void syncProcessControls (SampleMapRegionPropertiesPanel& panel, const ProcessControlState& state);
} // namespace sample_map_state_actions
