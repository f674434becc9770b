#pragma once

#include "model/SampleMapCanvasRect.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <unordered_map>

// The copies of the selected regions taken when a canvas drag began, by region index.
using SampleMapDragStartRegions = std::unordered_map<int, SampleMapRegion>;

// Selection and drag arithmetic of the sample-map canvas: what is selected, and
// where each dragged region lands. A selection is an Array of region indices without
// duplicates, in the order they were added; the primary index is the region the
// editor shows (-1 for none). Message thread only.
namespace sample_map_selection_operations
{
// Applies one step of a canvas drag. keyDelta and velocityDelta are the totals since
// the drag began (positive toward higher notes and velocities); every participant is
// recomputed from its drag-start copy, so no error accumulates. Only selected indices
// inside `regions` and present in `dragStartRegions` take part.
//
// Move (1) and the key edges (2, 3) clamp the delta over the whole selection, so all
// participants move by one common amount; the velocity edges (4, 5) clamp each
// region on its own. Widths never change on a move; an edge never passes the
// opposite edge; everything stays within 0..127. A move carries each root by the
// same delta as its keys, wherever the root lies (it may sit outside its own key
// range); an edge drag leaves the root where it was. Any other mode changes nothing.
void applySelectionDrag (const juce::Array<int>& selectedRegionIndices,
                         SampleMapRegionList& regions,
                         SampleMapDragMode mode,
                         int keyDelta,
                         int velocityDelta,
                         const SampleMapDragStartRegions& dragStartRegions);

// The canvas rectangle of the region with the given index.
using RegionBoundsFunction = std::function<SampleMapCanvasRect (int index, const SampleMapRegion&)>;
// Whether the region with the given index is shown (and may be hit).
using RegionFilterFunction = std::function<bool (int index, const SampleMapRegion&)>;

// Selects the regions a marquee overlaps (with positive area; touching edges and
// regions without area never hit). With toggle the selection restarts from
// `baseSelection` (empty when null) and each hit region in the base is removed
// instead of added, so every drag event recomputes the selection from that base;
// otherwise the selection is emptied first unless additive. layerId below 1 means
// every layer. An empty `isRegionShown` shows every region. Afterwards the primary
// is the last selected index, or -1.
void selectRegionsInRectangle (const SampleMapRegionList& regions,
                               juce::Array<int>& selectedRegionIndices,
                               int& primaryRegionIndex,
                               SampleMapCanvasRect marquee,
                               bool additive,
                               bool toggle,
                               const juce::Array<int>* baseSelection,
                               int layerId,
                               const RegionBoundsFunction& getRegionBounds,
                               const RegionFilterFunction& isRegionShown);

// A click on a region. With toggle, an index outside 0..numRegions-1 changes nothing;
// otherwise the index is removed when selected and appended when not. Without
// toggle the selection becomes the index alone, or empty when the index is outside
// the array. Then the primary is the index when it is selected, else the last
// selected index, else -1.
void setPrimarySelection (juce::Array<int>& selectedRegionIndices,
                          int& primaryRegionIndex,
                          int clickedIndex,
                          bool toggle,
                          int numRegions);
} // namespace sample_map_selection_operations
