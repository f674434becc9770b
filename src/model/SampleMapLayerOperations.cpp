#include "model/SampleMapLayerOperations.h"

#include <limits>

namespace sample_map_layer_operations
{
void ensureDefaultLayer (juce::Array<SampleMapLayerState>& layers)
{
    if (! layers.isEmpty())
        return;

    SampleMapLayerState layer;
    layer.id = 1;
    layer.name = "Layer 1";
    layers.add (layer);
}

const SampleMapLayerState* findLayer (const juce::Array<SampleMapLayerState>& layers, int layerId)
{
    for (const auto& layer : layers)
        if (layer.id == layerId)
            return &layer;

    return nullptr;
}

int nextLayerId (const juce::Array<SampleMapLayerState>& layers)
{
    if (layers.isEmpty())
        return 1;

    int highest = std::numeric_limits<int>::min();

    for (const auto& layer : layers)
        highest = std::max (highest, layer.id);

    // A damaged array could hold INT_MAX; the next id then stays there rather than wrap.
    return highest == std::numeric_limits<int>::max() ? highest : highest + 1;
}
} // namespace sample_map_layer_operations
