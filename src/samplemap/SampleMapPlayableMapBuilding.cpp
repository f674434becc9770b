/*
 * Turns the regions, layers and stack indices into an immutable map: one zone per region, in
 * region order, and one record per region with loaded audio. build() makes all of it in one pass,
 * while update() makes zones and records just for the changed regions and has the built map
 * produce the new one from them. Both go through zoneOf() and recordOf(), which keeps their
 * results alike. Clip points, gain and envelope are worked into a record when it is made, so a
 * later change to them needs a new record.
 */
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
// Decides in both build() and update() whether a region gets a record, so the two must keep using
// the same test.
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

    // The end is the last frame itself, not one past it: 1000 frames give 0..999, and a region
    // without audio gives 0..0. The -1 pair means no loop.
    const auto frames = holdsAudio (region) ? region.sampleData->getNumFrames() : (int64_t) 0;
    return { 0, frames > 0 ? frames - 1 : 0, -1, -1, 0, 0, 0 };
}

namespace
{
// Leaves the zone's playback index at its default; build() sets it once it knows where the
// region's record goes.
SampleMapPlayableMap::Zone zoneOf (const SampleMapRegion& region, int index, const juce::Array<int>& regionStackIndices) noexcept
{
    SampleMapPlayableMap::Zone zone;
    zone.lowNote = region.lowNote;
    zone.highNote = region.highNote;
    zone.lowVelocity = region.lowVelocity;
    zone.highVelocity = region.highVelocity;
    zone.layerId = region.layerId;
    zone.stackIndex = juce::isPositiveAndBelow (index, regionStackIndices.size()) ? regionStackIndices[index] : -1;
    return zone;
}

// The record of a region whose audio is loaded.
SampleMapPlaybackRegion recordOf (const SampleMapRegion& region, const sample_map_layer_operations::LayerIndex& layerIndex,
                                  const SampleMapInstrumentEnvelopeSettings& envelope)
{
    const auto* layer = layerIndex.find (region.layerId);
    // A region whose layer id is not in the list plays without tilt instead of being dropped.
    float gainDb = region.processGainDb + (layer != nullptr ? layerTiltDb (*layer, region.rootNote) : 0.0f);
    // A tilt that makes the sum NaN is ignored, leaving the region's own gain.
    if (std::isnan (gainDb))
        gainDb = region.processGainDb;
    return sample_map_playback_operations::makePlaybackRegion (region, playedClipPoints (region), envelope, gainDb, std::nullopt, false);
}
} // namespace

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
    // Counted with the same test as the loop below, so the reserve is exact: the vector never
    // reallocates, and the block populated here is the one that moves into the map.
    const auto loaded = (size_t) std::count_if (regions.begin(), regions.end(), holdsAudio);
    std::vector<SampleMapPlaybackRegion> records;
    records.reserve (loaded);
    // A large map's records fill megabytes of fresh memory: backed in one request.
    large_buffer_hint::populate (records.data(), records.capacity() * sizeof (SampleMapPlaybackRegion));
    // Made once, ahead of the loop, for the layer lookup of each record.
    const sample_map_layer_operations::LayerIndex layerIndex (layers);

    for (int i = 0; i < regions.size(); ++i)
    {
        const auto& region = regions.getReference (i);
        auto zone = zoneOf (region, i, regionStackIndices);
        if (holdsAudio (region))
        {
            // Read before the push, so it is the index the new record will get. If the first and
            // third of three regions have audio, they get 0 and 1, and the second keeps the
            // default.
            zone.playback = (int) records.size();
            records.push_back (recordOf (region, layerIndex, envelope));
        }
        // Pushed with or without audio, so that zone i is always region i; update() relies on this
        // when it replaces by region index.
        zones.push_back (zone);
    }

    std::vector<SampleMapPlayableMap::Layer> mapLayers;
    mapLayers.reserve ((size_t) layers.size());
    for (const auto& layer : layers)
        mapLayers.push_back ({ layer.id, layer.solo, layer.mute, layer.noteOffTrigger });

    return std::make_shared<const SampleMapPlayableMap> (std::move (zones), std::move (records), std::move (mapLayers), activeStack, envelope);
}

std::shared_ptr<const SampleMapPlayableMap> update (const SampleMapPlayableMap& built,
                                                    const std::vector<int>& changedIndices,
                                                    const SampleMapRegionList& regions,
                                                    const juce::Array<SampleMapLayerState>& layers,
                                                    const juce::Array<int>& regionStackIndices,
                                                    int activeStack,
                                                    const SampleMapInstrumentEnvelopeSettings& envelope)
{
    // The new envelope is compared in its clamped form, so an out-of-range setting that clamps to
    // the built one counts as unchanged.
    if (built.size() != regions.size() || built.getActiveStack() != activeStack || ! (built.getEnvelope() == envelope.clamped()))
        return nullptr;
    const auto& builtLayers = built.getLayers();
    if (builtLayers.size() != (size_t) layers.size())
        return nullptr;
    // Compared position by position, so reordered layers also give null. Tilt and anchor are not
    // compared here: after a change to them the caller has to use build().
    for (int l = 0; l < layers.size(); ++l)
    {
        const auto& a = builtLayers[(size_t) l];
        const auto& b = layers.getReference (l);
        if (a.id != b.id || a.solo != b.solo || a.mute != b.mute || a.noteOffTrigger != b.noteOffTrigger)
            return nullptr;
    }
    const sample_map_layer_operations::LayerIndex layerIndex (layers);
    std::vector<SampleMapPlayableMap::Replacement> replacements;
    replacements.reserve (changedIndices.size());
    for (const int index : changedIndices)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            return nullptr;
        const auto& region = regions.getReference (index);
        SampleMapPlayableMap::Replacement replacement;
        replacement.index = index;
        replacement.zone = zoneOf (region, index, regionStackIndices);
        // Without audio the replacement carries no record.
        if (holdsAudio (region))
            replacement.record = recordOf (region, layerIndex, envelope);
        replacements.push_back (std::move (replacement));
    }
    // The stacks of all regions go along, not just those of the changed ones. The result can still
    // be null, so the caller has to check it.
    const std::vector<int> stacks (regionStackIndices.begin(), regionStackIndices.end());
    return built.withRegionsReplaced (replacements, &stacks);
}
} // namespace sample_map_playable_map_building
