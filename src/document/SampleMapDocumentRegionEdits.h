#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapRegionList.h"

#include <functional>
#include <optional>

// Edits of the values of existing regions and of one layer, as document operations:
// the property rows and boxes, the process strip, the loop commands, the trim and the
// loop batches of the Sample Map page go through them. Each returns the change it made
// for the caller to commit; a region or layer the edit leaves as it was changes
// nothing, so an edit that changes nothing records no undo step and tells nobody.
// Message thread only.
namespace sample_map_region_edits
{
// Whether two regions hold the same values: every stored field, the same audio and
// the same missing-audio record (by identity).
bool sameRegionValues (const SampleMapRegion& a, const SampleMapRegion& b);
// Whether two layers hold the same values, field by field.
bool sameLayerValues (const SampleMapLayerState& a, const SampleMapLayerState& b);

using RegionEdit = std::function<void (SampleMapRegion&)>;

// Runs `edit` on each valid region at `indices` (each index once); a region value
// change when one of them changed. Undoable; under `gesture` the step follows that
// gesture's rule.
SampleMapChange editRegions (SampleMapDocument& document, const juce::Array<int>& indices, const RegionEdit& edit,
                             std::optional<SampleMapGesture> gesture = std::nullopt);

// Replaces the regions with `edited` (the same count, each region's values edited),
// a region value change when one of them differs. Empty when the counts differ.
SampleMapChange replaceRegionValues (SampleMapDocument& document, const SampleMapRegionList& edited,
                                     std::optional<SampleMapGesture> gesture = std::nullopt);

// Runs `edit` on the layer at `layerIndex`; a layer change when it changed the layer.
using LayerEdit = std::function<void (SampleMapLayerState&)>;
SampleMapChange editLayer (SampleMapDocument& document, int layerIndex, const LayerEdit& edit,
                           std::optional<SampleMapGesture> gesture = std::nullopt);
} // namespace sample_map_region_edits
