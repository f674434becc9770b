#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapRegionList.h"

#include <vector>

namespace sample_map_layer_selection_operations
{
namespace
{
// The entries of `indices`, in order and without repeats, that name regions of the layer.
juce::Array<int> keepIndicesOfLayer (const juce::Array<int>& indices, int layerId, const SampleMapRegionList& regions)
{
    // One flag per region says whether its index is kept already: linear in the selection.
    std::vector<bool> seen ((size_t) regions.size(), false);
    juce::Array<int> kept;
    kept.ensureStorageAllocated (juce::jmin (indices.size(), regions.size()));
    for (const auto index : indices)
        if (juce::isPositiveAndBelow (index, regions.size()) && ! seen[(size_t) index]
            && regions.getReference (index).layerId == layerId)
        {
            seen[(size_t) index] = true;
            kept.add (index);
        }
    return kept;
}

int keptPrimary (const juce::Array<int>& kept, int primaryIndex)
{
    if (kept.contains (primaryIndex))
        return primaryIndex;
    return kept.isEmpty() ? -1 : kept.getLast();
}
} // namespace

void storeCurrentLayerSelection (juce::Array<SampleMapLayerSelectionState>& states,
                                 int layerId,
                                 const juce::Array<int>& selection,
                                 int primaryIndex,
                                 const SampleMapRegionList& regions)
{
    if (layerId < 1)
        return;

    SampleMapLayerSelectionState* state = nullptr;
    for (auto& candidate : states)
        if (candidate.layerId == layerId)
        {
            state = &candidate;
            break;
        }

    if (state == nullptr)
    {
        states.add ({ layerId, {}, -1 });
        state = &states.getReference (states.size() - 1);
    }

    state->selectedRegionIndices = keepIndicesOfLayer (selection, layerId, regions);
    state->primaryRegionIndex = keptPrimary (state->selectedRegionIndices, primaryIndex);
}

void rebuildStoredSelectionsAfterRegionMutation (juce::Array<SampleMapLayerSelectionState>& states,
                                                 const SampleMapRegionList& regions)
{
    for (auto& state : states)
    {
        state.selectedRegionIndices = keepIndicesOfLayer (state.selectedRegionIndices, state.layerId, regions);
        state.primaryRegionIndex = keptPrimary (state.selectedRegionIndices, state.primaryRegionIndex);
    }
}

void restoreSelectionForLayer (const juce::Array<SampleMapLayerSelectionState>& states,
                               int layerId,
                               const SampleMapRegionList& regions,
                               juce::Array<int>& selection,
                               int& primaryIndex)
{
    selection.clearQuick();
    primaryIndex = -1;

    for (const auto& state : states)
        if (state.layerId == layerId)
        {
            selection = keepIndicesOfLayer (state.selectedRegionIndices, layerId, regions);
            primaryIndex = keptPrimary (selection, state.primaryRegionIndex);
            return;
        }
}
} // namespace sample_map_layer_selection_operations
