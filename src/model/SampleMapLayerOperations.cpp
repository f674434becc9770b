#include "model/SampleMapLayerOperations.h"

#include <algorithm>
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

LayerIndex::LayerIndex (const juce::Array<SampleMapLayerState>& layers)
{
    byId.reserve ((size_t) layers.size());
    for (const auto& layer : layers)
        byId.emplace_back (layer.id, &layer);

    // Stable, so the first of repeated ids comes first.
    std::stable_sort (byId.begin(), byId.end(), [] (const auto& a, const auto& b)
                      { return a.first < b.first; });
}

const SampleMapLayerState* LayerIndex::find (int layerId) const noexcept
{
    const auto found = std::lower_bound (byId.begin(), byId.end(), layerId, [] (const auto& entry, int id)
                                         { return entry.first < id; });
    return found != byId.end() && found->first == layerId ? found->second : nullptr;
}

int nextLayerId (const juce::Array<SampleMapLayerState>& layers)
{
    // Counting from 0 keeps new ids positive, clear of the -1 that stands for "no layer"
    // even when a project file brought in zero or negative ids.
    int highest = 0;

    for (const auto& layer : layers)
        highest = std::max (highest, layer.id);

    if (highest < std::numeric_limits<int>::max())
        return highest + 1;

    // A file can hold INT_MAX, which has nothing above it: take the lowest free positive
    // id instead. n layers leave one of 1 ... n + 1 free.
    for (int candidate = 1;; ++candidate)
        if (findLayer (layers, candidate) == nullptr)
            return candidate;
}

namespace
{
bool nameTaken (const juce::Array<SampleMapLayerState>& layers, const juce::String& name)
{
    for (const auto& layer : layers)
        if (layer.name.equalsIgnoreCase (name))
            return true;
    return false;
}
} // namespace

juce::String uniqueImportedLayerName (const juce::Array<SampleMapLayerState>& existing, const juce::String& importedName)
{
    auto base = importedName.trim();
    if (base.isEmpty())
        base = "Layer";
    if (! nameTaken (existing, base))
        return base;

    // At most existing.size() names can be taken, so this ends by size() + 2.
    for (int n = 2;; ++n)
    {
        const auto candidate = base + " " + juce::String (n);
        if (! nameTaken (existing, candidate))
            return candidate;
    }
}

void nameImportedLayers (const juce::Array<SampleMapLayerState>& existing, juce::Array<SampleMapLayerState>& imported)
{
    auto taken = existing;
    for (auto& layer : imported)
    {
        layer.name = uniqueImportedLayerName (taken, layer.name);
        taken.add (layer);
    }
}
} // namespace sample_map_layer_operations
