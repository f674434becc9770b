#include "samplemap/SampleMapPlayableMapBuilding.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapPlaybackOperations.h"
#include "model/files/LargeBufferHint.h"
#include "samplemap/SampleMapCanvasOperations.h"

#include <algorithm>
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

std::shared_ptr<const SampleMapPlayableMap> build (const SampleMapRegionList& regions,
                                                   const juce::Array<SampleMapLayerState>& layers,
                                                   const juce::Array<int>& regionStackIndices,
                                                   int activeStack,
                                                   const SampleMapInstrumentEnvelopeSettings& envelope)
{
    // A light zone per region; a record only for a region whose audio is loaded, made
    // from the region in place. A map just opened has no audio yet, so its picture
    // costs a few words per region.
    std::vector<SampleMapPlayableMap::Zone> zones;
    zones.reserve ((size_t) regions.size());
    const auto loaded = (size_t) std::count_if (regions.begin(), regions.end(), holdsAudio);
    std::vector<SampleMapPlaybackRegion> records;
    records.reserve (loaded);
    // A large map's records fill megabytes of fresh memory: backed in one request.
    large_buffer_hint::populate (records.data(), records.capacity() * sizeof (SampleMapPlaybackRegion));
    const sample_map_layer_operations::LayerIndex layerIndex (layers);

    for (int i = 0; i < regions.size(); ++i)
    {
        const auto& region = regions.getReference (i);

        SampleMapPlayableMap::Zone zone;
        zone.lowNote = region.lowNote;
        zone.highNote = region.highNote;
        zone.lowVelocity = region.lowVelocity;
        zone.highVelocity = region.highVelocity;
        zone.layerId = region.layerId;
        zone.stackIndex = juce::isPositiveAndBelow (i, regionStackIndices.size()) ? regionStackIndices[i] : -1;

        if (holdsAudio (region))
        {
            const auto* layer = layerIndex.find (region.layerId);
            float gainDb = region.processGainDb + (layer != nullptr ? layerTiltDb (*layer, region.rootNote) : 0.0f);
            if (std::isnan (gainDb))
                gainDb = region.processGainDb;

            zone.playback = (int) records.size();
            records.push_back (sample_map_playback_operations::makePlaybackRegion (region, playedClipPoints (region), envelope, gainDb,
                                                                                   std::nullopt, false));
        }

        zones.push_back (zone);
    }

    std::vector<SampleMapPlayableMap::Layer> mapLayers;
    mapLayers.reserve ((size_t) layers.size());
    for (const auto& layer : layers)
        mapLayers.push_back ({ layer.id, layer.solo, layer.mute, layer.noteOffTrigger });

    return std::make_shared<const SampleMapPlayableMap> (std::move (zones), std::move (records), std::move (mapLayers), activeStack, envelope);
}
} // namespace sample_map_playable_map_building
