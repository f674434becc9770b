#include "audio/SampleMapPlayableMap.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
bool hasFrames (const SampleMapPlaybackRegion& region) noexcept
{
    return region.sampleData != nullptr && region.sampleData->holdsFrames();
}
} // namespace

SampleMapPlayableMap::SampleMapPlayableMap (std::vector<Zone> zonesToPlay,
                                            std::vector<SampleMapPlaybackRegion> recordsToPlay,
                                            std::vector<Layer> layers,
                                            int activeStack,
                                            const SampleMapInstrumentEnvelopeSettings& envelope)
    : zones (std::move (zonesToPlay)), records (std::move (recordsToPlay))
{
    // A record index outside the records names none.
    for (auto& zone : zones)
        if (zone.playback < 0 || (size_t) zone.playback >= records.size())
            zone.playback = -1;

    place (layers, activeStack, envelope);
}

SampleMapPlayableMap::SampleMapPlayableMap (std::vector<Region> regionsToPlay,
                                            std::vector<Layer> layers,
                                            int activeStack,
                                            const SampleMapInstrumentEnvelopeSettings& envelope)
{
    zones.reserve (regionsToPlay.size());
    records.reserve (regionsToPlay.size());
    for (auto& region : regionsToPlay)
    {
        zones.push_back ({ region.lowNote, region.highNote, region.lowVelocity, region.highVelocity, region.layerId, region.stackIndex,
                           static_cast<int> (records.size()) });
        records.push_back (std::move (region.playback));
    }

    place (layers, activeStack, envelope);
}

void SampleMapPlayableMap::place (const std::vector<Layer>& layers, int activeStack, const SampleMapInstrumentEnvelopeSettings& envelope)
{
    const auto clampedEnvelope = envelope.clamped();
    for (auto& record : records)
        record.envelope = clampedEnvelope;

    const bool anySolo = std::any_of (layers.begin(), layers.end(), [] (const Layer& l)
                                      { return l.solo; });

    // Each layer's id and place, sorted by id and then place, looked up once per
    // region: the first entry of an id is its first layer. One block, not a node per
    // layer, so that thousands of layers are quick to gather.
    std::vector<std::pair<int, size_t>> layerById;
    layerById.reserve (layers.size());
    for (size_t l = 0; l < layers.size(); ++l)
        layerById.emplace_back (layers[l].id, l);
    std::sort (layerById.begin(), layerById.end());

    playsOnNoteOn.assign (zones.size(), 0);
    playsOnNoteOff.assign (zones.size(), 0);
    selectable.assign (zones.size(), 0);

    for (size_t i = 0; i < zones.size(); ++i)
    {
        const auto& zone = zones[i];

        // The layer rules: the region's layer is the first with its id; it must exist,
        // not be muted, be soloed when any layer is, and the region must belong to the
        // active stack when one is set.
        const auto found = std::lower_bound (layerById.begin(), layerById.end(), std::make_pair (zone.layerId, size_t { 0 }));
        if (found == layerById.end() || found->first != zone.layerId)
            continue;
        const auto* layer = &layers[found->second];
        if (layer->mute || (anySolo && ! layer->solo))
            continue;
        if (activeStack > 0 && (zone.stackIndex < 0 || zone.stackIndex + 1 != activeStack))
            continue;

        selectable[i] = layer->noteOffTrigger ? 0 : 1;
        if (zone.playback < 0)
            continue;

        auto& record = records[(size_t) zone.playback];
        const bool sounds = hasFrames (record);
        playsOnNoteOn[i] = (sounds && ! layer->noteOffTrigger) ? 1 : 0;
        playsOnNoteOff[i] = (sounds && layer->noteOffTrigger) ? 1 : 0;
        record.releaseTrigger = layer->noteOffTrigger;
    }

    // Counted first, so each key's list is made once at its size.
    std::array<size_t, 128> perNote {};
    const auto forEachKey = [this] (size_t i, auto&& use)
    {
        const int low = std::max (zones[i].lowNote, 0);
        const int high = std::min (zones[i].highNote, sample_map_limits::note.maximum);
        for (int note = low; note <= high; ++note)
            use ((size_t) note);
    };
    for (size_t i = 0; i < zones.size(); ++i)
        forEachKey (i, [&perNote] (size_t note)
                    { ++perNote[note]; });
    for (size_t note = 0; note < perNote.size(); ++note)
        regionsByNote[note].reserve (perNote[note]);
    for (size_t i = 0; i < zones.size(); ++i)
        forEachKey (i, [this, i] (size_t note)
                    { regionsByNote[note].push_back (static_cast<int> (i)); });
}

void SampleMapPlayableMap::regionsForNote (int note, int velocity, bool releaseLayers, RegionSink& sink) const
{
    if (! sample_map_limits::note.contains (note))
        return;

    const auto& plays = releaseLayers ? playsOnNoteOff : playsOnNoteOn;
    for (const int index : regionsByNote[(size_t) note])
    {
        const auto& zone = zones[(size_t) index];
        // A zone that plays has a record.
        if (plays[(size_t) index] != 0 && zone.lowVelocity <= velocity && velocity <= zone.highVelocity)
            sink.addRegion (records[(size_t) zone.playback]);
    }
}

int SampleMapPlayableMap::findRegionForNoteAndVelocity (int note, int velocity) const noexcept
{
    if (! sample_map_limits::note.contains (note))
        return -1;

    for (const int index : regionsByNote[(size_t) note])
    {
        const auto& zone = zones[(size_t) index];
        if (selectable[(size_t) index] != 0 && zone.lowVelocity <= velocity && velocity <= zone.highVelocity)
            return index;
    }
    return -1;
}

int SampleMapPlayableMap::findRegionForNote (int note) const noexcept
{
    if (! sample_map_limits::note.contains (note))
        return -1;

    for (const int index : regionsByNote[(size_t) note])
        if (selectable[(size_t) index] != 0)
            return index;
    return -1;
}

const SampleMapPlaybackRegion* SampleMapPlayableMap::playback (int index) const noexcept
{
    if (index < 0 || index >= size())
        return nullptr;

    const int record = zones[(size_t) index].playback;
    return record >= 0 ? &records[(size_t) record] : nullptr;
}

int64_t SampleMapPlayableMap::sampleDataBytes() const
{
    std::unordered_set<const SampleMapSampleData*> seen;
    int64_t bytes = 0;
    for (const auto& record : records)
    {
        const auto* data = record.sampleData.get();
        if (data == nullptr || ! seen.insert (data).second)
            continue;
        bytes += data->heldBytes();
    }
    return bytes;
}

void SampleMapPlayableMapPublisher::publish (std::shared_ptr<const SampleMapPlayableMap> next)
{
    pool.retain (next);
    map.publish (std::move (next));
    releaseUnused();
}

std::shared_ptr<const SampleMapPlayableMap> SampleMapPlayableMapPublisher::current() const noexcept
{
    const CorvaneReaderFence::ReadScope scope (readers);
    return map.load();
}

int SampleMapPlayableMapPublisher::releaseUnused()
{
    // The replaced holders first: each still holds a reference the pool would count.
    map.releaseRetired();
    return pool.releaseUnused();
}
