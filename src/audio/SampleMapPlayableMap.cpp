/*
 * Turns zones, playback records and layers into tables that answer which regions a note reaches.
 * Construction applies the layer rules to each zone, lists the zones under every key they cover,
 * and then freezes the records in a shared vector. An edited map is a copy that shares this vector
 * and keeps its changed records in a small sorted overlay, which record lookups consult first. The
 * publisher puts each new map in a pool, makes it current and then releases what is no longer
 * used.
 */
#include "audio/SampleMapPlayableMap.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
// A zone whose record fails this test never plays, though it can still be selected.
bool hasFrames (const SampleMapPlaybackRegion& region) noexcept
{
    return region.sampleData != nullptr && region.sampleData->holdsFrames();
}
} // namespace

SampleMapPlayableMap::SampleMapPlayableMap (std::vector<Zone> zonesToPlay,
                                            std::vector<SampleMapPlaybackRegion> recordsToPlay,
                                            std::vector<Layer> layers,
                                            int activeStackToPlay,
                                            const SampleMapInstrumentEnvelopeSettings& envelopeToPlay)
    : zones (std::move (zonesToPlay)), activeStack (activeStackToPlay), envelope (envelopeToPlay.clamped())
{
    // A record index outside the records names none.
    for (auto& zone : zones)
        if (zone.playback < 0 || (size_t) zone.playback >= recordsToPlay.size())
            zone.playback = -1;

    // The indices are corrected first because place uses them on the records without another range
    // check.
    place (layers, std::move (recordsToPlay));
}

// Splits each region into a zone and a record, kept in the same order, so zone i names record i.
SampleMapPlayableMap::SampleMapPlayableMap (std::vector<Region> regionsToPlay,
                                            std::vector<Layer> layers,
                                            int activeStackToPlay,
                                            const SampleMapInstrumentEnvelopeSettings& envelopeToPlay)
    : activeStack (activeStackToPlay), envelope (envelopeToPlay.clamped())
{
    std::vector<SampleMapPlaybackRegion> flat;
    zones.reserve (regionsToPlay.size());
    flat.reserve (regionsToPlay.size());
    for (auto& region : regionsToPlay)
    {
        // The index is the size of flat before the push below, so the zone must be added first.
        zones.push_back ({ region.lowNote, region.highNote, region.lowVelocity, region.highVelocity, region.layerId, region.stackIndex,
                           static_cast<int> (flat.size()) });
        flat.push_back (std::move (region.playback));
    }

    place (layers, std::move (flat));
}

// Both constructors end here. The layer tables must be filled before applyLayerRules reads them,
// and that call writes into flat, so the records become const only afterwards.
void SampleMapPlayableMap::place (const std::vector<Layer>& layers, std::vector<SampleMapPlaybackRegion> flat)
{
    for (auto& r : flat)
        r.envelope = envelope;

    layerList = layers;
    // One soloed layer silences all layers without solo, even if the soloed one is muted or has no
    // zones.
    anySolo = std::any_of (layers.begin(), layers.end(), [] (const Layer& l)
                           { return l.solo; });

    // Each layer's id and place, sorted by id and then place, looked up once per
    // region: the first entry of an id is its first layer. One block, not a node per
    // layer, so that thousands of layers are quick to gather.
    layerById.reserve (layers.size());
    for (size_t l = 0; l < layers.size(); ++l)
        layerById.emplace_back (layers[l].id, l);
    std::sort (layerById.begin(), layerById.end());

    playsOnNoteOn.assign (zones.size(), 0);
    playsOnNoteOff.assign (zones.size(), 0);
    selectable.assign (zones.size(), 0);
    for (size_t i = 0; i < zones.size(); ++i)
        applyLayerRules (i, zones[i].playback >= 0 ? &flat[(size_t) zones[i].playback] : nullptr);

    placeKeys();
    builtRecords = std::make_shared<const std::vector<SampleMapPlaybackRegion>> (std::move (flat));
}

// The index is not checked here, so callers must pass one that lies within the built records.
const SampleMapPlaybackRegion& SampleMapPlayableMap::record (int index) const noexcept
{
    if (! replacedRecords.empty())
    {
        const auto found = std::lower_bound (replacedRecords.begin(), replacedRecords.end(), index,
                                             [] (const auto& entry, int i)
                                             { return entry.first < i; });
        if (found != replacedRecords.end() && found->first == index)
            return found->second;
    }
    return (*builtRecords)[(size_t) index];
}

// Recomputes the three flags of one zone. They are cleared first, so each early return leaves the
// zone silent and unselectable.
void SampleMapPlayableMap::applyLayerRules (size_t i, SampleMapPlaybackRegion* playbackRecord) noexcept
{
    const auto& zone = zones[i];
    playsOnNoteOn[i] = playsOnNoteOff[i] = selectable[i] = 0;

    // The layer rules: the region's layer is the first with its id; it must exist,
    // not be muted, be soloed when any layer is, and the region must belong to the
    // active stack when one is set.
    const auto found = std::lower_bound (layerById.begin(), layerById.end(), std::make_pair (zone.layerId, size_t { 0 }));
    // With entries (4, 0), (4, 2) and (7, 1), id 4 finds place 0, while id 5 lands on (7, 1) and
    // is rejected here.
    if (found == layerById.end() || found->first != zone.layerId)
        return;
    const auto* layer = &layerList[found->second];
    if (layer->mute || (anySolo && ! layer->solo))
        return;
    // activeStack counts from 1 and stackIndex from 0, so activeStack 2 admits only stackIndex 1;
    // 0 or below admits every zone.
    if (activeStack > 0 && (zone.stackIndex < 0 || zone.stackIndex + 1 != activeStack))
        return;

    // Set before the record is looked at, so a zone without one can still be selected.
    selectable[i] = layer->noteOffTrigger ? 0 : 1;
    if (playbackRecord == nullptr)
        return;

    const bool sounds = hasFrames (*playbackRecord);
    playsOnNoteOn[i] = (sounds && ! layer->noteOffTrigger) ? 1 : 0;
    playsOnNoteOff[i] = (sounds && layer->noteOffTrigger) ? 1 : 0;
    playbackRecord->releaseTrigger = layer->noteOffTrigger;
}

// Lists zones whatever their flags, so the layer rules can be reapplied to a zone without touching
// the lists. Indices go in ascending order, which makes the earliest zone win in the find
// functions.
void SampleMapPlayableMap::placeKeys()
{
    // Counted first, so each key's list is made once at its size.
    std::array<size_t, 128> perNote {};
    const auto forEachKey = [this] (size_t i, auto&& use)
    {
        // An inverted range such as 64 to 60 yields no key.
        const int low = std::max (zones[i].lowNote, 0);
        const int high = std::min (zones[i].highNote, sample_map_limits::note.maximum);
        for (int note = low; note <= high; ++note)
            use ((size_t) note);
    };
    for (size_t i = 0; i < zones.size(); ++i)
        forEachKey (i, [&perNote] (size_t note)
                    { ++perNote[note]; });
    for (size_t note = 0; note < perNote.size(); ++note)
    {
        // A map copied from another arrives with filled lists.
        regionsByNote[note].clear();
        regionsByNote[note].reserve (perNote[note]);
    }
    for (size_t i = 0; i < zones.size(); ++i)
        forEachKey (i, [this, i] (size_t note)
                    { regionsByNote[note].push_back (static_cast<int> (i)); });
}

// Builds a changed copy and leaves this map as it is for those still reading it. Returns null when
// the change does not fit a copy: a different stack while one is active, an index out of range, a
// record appearing or vanishing, or too many replaced records.
std::shared_ptr<const SampleMapPlayableMap> SampleMapPlayableMap::withRegionsReplaced (const std::vector<Replacement>& replacements,
                                                                                       const std::vector<int>* stackIndices) const
{
    // Zones beyond the end of the list get -1. The pointer is dereferenced here, so each use sits
    // behind a null check.
    const auto stackOf = [stackIndices] (size_t i)
    { return i < stackIndices->size() ? (*stackIndices)[i] : -1; };
    // A new stack could change which zones play, but flags are recomputed only for replaced zones,
    // so any difference is refused.
    if (stackIndices != nullptr && activeStack > 0)
        for (size_t i = 0; i < zones.size(); ++i)
            if (zones[i].stackIndex != stackOf (i))
                return nullptr;

    // A record must be given exactly when the zone already has one: the dereferences below rely on
    // it, and the shared vector cannot gain entries.
    for (const auto& replacement : replacements)
        if (replacement.index < 0 || (size_t) replacement.index >= zones.size()
            || (zones[(size_t) replacement.index].playback >= 0) != replacement.record.has_value())
            return nullptr;

    std::shared_ptr<SampleMapPlayableMap> next (new SampleMapPlayableMap (*this));
    bool keysMoved = false;
    // While every stack plays, a zone's stack is only carried.
    if (stackIndices != nullptr)
        for (size_t i = 0; i < zones.size(); ++i)
            next->zones[i].stackIndex = stackOf (i);

    for (const auto& replacement : replacements)
    {
        const auto i = (size_t) replacement.index;
        const auto& old = zones[i];
        keysMoved = keysMoved || old.lowNote != replacement.zone.lowNote || old.highNote != replacement.zone.highNote;

        auto& zone = next->zones[i];
        // The replacement's stackIndex overrides the one carried over above, but its playback is
        // discarded, since the old index is the one that fits the shared records.
        zone = replacement.zone;
        zone.playback = old.playback;

        SampleMapPlaybackRegion* playbackRecord = nullptr;
        if (old.playback >= 0)
        {
            auto& replaced = next->replacedRecords;
            auto at = std::lower_bound (replaced.begin(), replaced.end(), old.playback,
                                        [] (const auto& entry, int index)
                                        { return entry.first < index; });
            // An entry left by an earlier replacement is overwritten, so the limit counts distinct
            // records: replacing record 5 twice takes one slot.
            if (at == replaced.end() || at->first != old.playback)
            {
                if (replaced.size() >= mostReplacedRecords)
                    return nullptr;
                at = replaced.insert (at, { old.playback, *replacement.record });
            }
            else
            {
                at->second = *replacement.record;
            }
            // Taken after the insertion, which can move the entries, and used only until the next
            // one.
            playbackRecord = &at->second;
            playbackRecord->envelope = envelope;
        }
        next->applyLayerRules (i, playbackRecord);
    }

    // The lists hold zone indices, which stay the same, so only a changed key range calls for a
    // rebuild; velocities are read from the zones at lookup.
    if (keysMoved)
        next->placeKeys();
    return next;
}

// Overlapping zones all reach the sink, in ascending zone order, with both velocity bounds
// inclusive.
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
            sink.addRegion (record (zone.playback));
    }
}

// Returns the first selectable match or -1. This can be a zone that regionsForNote skips for lack
// of frames, and it is never one on a note-off layer.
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

// Null stands for an index out of range as well as a zone without a record. The pointer leads into
// the map's storage, so keep the map alive while using it.
const SampleMapPlaybackRegion* SampleMapPlayableMap::playback (int index) const noexcept
{
    if (index < 0 || index >= size())
        return nullptr;

    const int recordIndex = zones[(size_t) index].playback;
    return recordIndex >= 0 ? &record (recordIndex) : nullptr;
}

// Data shared by several records counts once: two records on the same 1000 bytes add 1000. Going
// through record makes replacements count instead of the records they replace.
int64_t SampleMapPlayableMap::sampleDataBytes() const
{
    std::unordered_set<const SampleMapSampleData*> seen;
    int64_t bytes = 0;
    for (size_t i = 0; i < builtRecords->size(); ++i)
    {
        const auto* data = record ((int) i).sampleData.get();
        if (data == nullptr || ! seen.insert (data).second)
            continue;
        bytes += data->heldBytes();
    }
    return bytes;
}

// The pool gets its reference before next is moved from, and cleanup runs last so that it can
// cover the map just replaced.
void SampleMapPlayableMapPublisher::publish (std::shared_ptr<const SampleMapPlayableMap> next)
{
    pool.retain (next);
    map.publish (std::move (next));
    releaseUnused();
}

std::shared_ptr<const SampleMapPlayableMap> SampleMapPlayableMapPublisher::current() const noexcept
{
    // The scope is destroyed only after the returned pointer has been made, so it spans the whole
    // load.
    const CorvaneReaderFence::ReadScope scope (readers);
    return map.load();
}

int SampleMapPlayableMapPublisher::releaseUnused()
{
    // The replaced holders first: each still holds a reference the pool would count.
    map.releaseRetired();
    return pool.releaseUnused();
}
