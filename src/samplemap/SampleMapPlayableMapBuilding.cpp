#include "samplemap/SampleMapPlayableMapBuilding.h"

#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapPlaybackOperations.h"
#include "model/files/LargeBufferHint.h"
#include "samplemap/SampleMapCanvasOperations.h"

#include <cmath>

namespace sample_map_playable_map_building
{
namespace
{
bool holdsAudio (const SampleMapRegion& region) noexcept
{
    return region.sampleData != nullptr && region.sampleData->holdsFrames();
}
} // namespace

float layerTiltDb (const SampleMapLayerState& layer, int rootNote) noexcept
{
    return sample_map_canvas_operations::tiltRampDb (layer.tiltDb, layer.anchorNote, rootNote);
}

WaveformClipPoints playedClipPoints (const SampleMapRegion& region) noexcept
{
    if (region.clipPointsOverride.has_value())
        return *region.clipPointsOverride;
    if (region.sourceClipPoints.has_value())
        return *region.sourceClipPoints;

    const auto frames = holdsAudio (region) ? region.sampleData->getNumFrames() : (int64_t) 0;
    return { 0, frames > 0 ? frames - 1 : 0, -1, -1, 0, 0, 0 };
}

std::shared_ptr<const SampleMapPlayableMap> build (const juce::Array<SampleMapRegion>& regions,
                                                   const juce::Array<SampleMapLayerState>& layers,
                                                   const juce::Array<int>& regionStackIndices,
                                                   int activeStack,
                                                   const SampleMapInstrumentEnvelopeSettings& envelope)
{
    std::vector<SampleMapPlayableMap::Region> mapRegions;
    mapRegions.reserve ((size_t) regions.size());
    // A large map's records fill megabytes of fresh memory: backed in one request.
    large_buffer_hint::populate (mapRegions.data(), mapRegions.capacity() * sizeof (SampleMapPlayableMap::Region));
    const sample_map_layer_operations::LayerIndex layerIndex (layers);

    for (int i = 0; i < regions.size(); ++i)
    {
        const auto& region = regions.getReference (i);

        SampleMapPlayableMap::Region entry;
        entry.lowNote = region.lowNote;
        entry.highNote = region.highNote;
        entry.lowVelocity = region.lowVelocity;
        entry.highVelocity = region.highVelocity;
        entry.layerId = region.layerId;
        entry.stackIndex = juce::isPositiveAndBelow (i, regionStackIndices.size()) ? regionStackIndices[i] : -1;

        const auto* layer = layerIndex.find (region.layerId);
        float gainDb = region.processGainDb + (layer != nullptr ? layerTiltDb (*layer, region.rootNote) : 0.0f);
        if (std::isnan (gainDb))
            gainDb = region.processGainDb;

        if (holdsAudio (region))
        {
            // The copy shares the loaded audio, so making the record loads nothing.
            auto copy = region;
            if (auto playback = sample_map_playback_operations::createPlaybackRegion (
                    copy, playedClipPoints (region), envelope, gainDb, std::nullopt, false))
                entry.playback = std::move (*playback);
        }

        mapRegions.push_back (std::move (entry));
    }

    std::vector<SampleMapPlayableMap::Layer> mapLayers;
    mapLayers.reserve ((size_t) layers.size());
    for (const auto& layer : layers)
        mapLayers.push_back ({ layer.id, layer.solo, layer.mute, layer.noteOffTrigger });

    return std::make_shared<const SampleMapPlayableMap> (std::move (mapRegions), std::move (mapLayers), activeStack, envelope);
}
} // namespace sample_map_playable_map_building
