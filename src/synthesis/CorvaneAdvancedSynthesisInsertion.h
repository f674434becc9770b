#pragma once

#include "model/SampleMapUndoState.h"
#include "model/SampleMapRegionList.h"
#include "synthesis/CorvaneAdvancedSynthesis.h"

#include <optional>

// Landing generated samples in the map: each becomes a one-key region beside its
// source, which is narrowed to its root key; the regions are sorted and the new ones
// selected. Works on a map state without a window; the page wraps one call in one
// undo step. Message thread.
namespace corvane::advanced_synthesis
{
// What a completion ends in: the map changed, or a sentence to show (empty: nothing
// to say, as after a cancel).
struct InsertionOutcome
{
    bool changed = false;
    juce::String message;
};

// The layer that takes samples of a source in `heldLayerId`: that layer when it
// exists, else the first; nothing when there is no layer or the id is negative.
std::optional<int> destinationLayer (const juce::Array<SampleMapLayerState>& layers, int heldLayerId);

// The region made from one generated sample of `source` in `layerId`.
SampleMapRegion makeGeneratedRegion (const GeneratedSample& sample, const SampleMapRegion& source, int layerId);

// The map's order after an insertion: low key, low velocity, high key, high velocity,
// then name in natural order ignoring case.
void sortRegions (SampleMapRegionList& regions);

// The single-region completion. `state` is changed only when the outcome says so.
InsertionOutcome insertResult (SampleMapUndoState& state, const Result& result, int sourceIndex,
                               const SampleMapRegion& source, int heldLayerId);

// The multi-selection completion; `commandIndices` are the indices the command was given.
InsertionOutcome insertBatchResult (SampleMapUndoState& state, const BatchResult& result,
                                    const juce::Array<int>& commandIndices);
} // namespace corvane::advanced_synthesis
