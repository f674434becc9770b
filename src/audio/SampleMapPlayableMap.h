#pragma once

#include "audio/CorvaneFencedSharedPublication.h"
#include "audio/CorvaneReaderFence.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapPlaybackRegion.h"
#include "model/SampleMapReleasePool.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What the preview sampler's region providers read: an immutable picture of the
// playable sample map, made on the message thread whenever the map changes and
// published without a lock (SampleMapPlayableMapPublisher). Each region is a light zone
// (keys, velocities, layer, stack); a region whose audio is loaded also has a ready-made
// SampleMapPlaybackRegion with its shared sample data, so a provider running on the
// MIDI thread only reads: it never loads a file, never allocates and never touches the
// page's live regions. A region whose audio is not loaded yet has no record: it can be
// found and selected from MIDI but does not sound until it has one.
class SampleMapPlayableMap
{
public:
    struct Layer
    {
        int id = 1;
        bool solo = false;
        bool mute = false;
        bool noteOffTrigger = false;
    };

    // One region as the map places it: its key and velocity range, its layer and
    // stack, and the record it plays: an index into the map's records, -1 (or any
    // index outside them) while its audio is not loaded. Each record belongs to one zone.
    struct Zone
    {
        int lowNote = 0;
        int highNote = 0;
        int lowVelocity = 0;
        int highVelocity = 127;
        int layerId = 1;
        int stackIndex = -1; // -1 when the region belongs to no stack
        int playback = -1;
    };

    // One region with its record (tilt and clip points already applied), for maps made
    // region by region: every region has a record.
    struct Region
    {
        int lowNote = 0;
        int highNote = 0;
        int lowVelocity = 0;
        int highVelocity = 127;
        int layerId = 1;
        int stackIndex = -1; // -1 when the region belongs to no stack
        SampleMapPlaybackRegion playback;
    };

    // Receives the regions a provider finds, in map order. Called on the provider's
    // thread while the provider holds the map alive.
    class RegionSink
    {
    public:
        virtual ~RegionSink() = default;
        virtual void addRegion (const SampleMapPlaybackRegion& region) = 0;
    };

    // `zones` in the page's order (indices are the page's region indices), `records`
    // the records they name. activeStack: 0 for no stack filter, else the 1-based stack
    // that plays. The envelope (clamped) replaces each record's own. A region without a
    // record, or whose record's data is missing or has no frame, stays in the map for
    // the region searches but never sounds. Message thread (allocates).
    SampleMapPlayableMap (std::vector<Zone> zones,
                          std::vector<SampleMapPlaybackRegion> records,
                          std::vector<Layer> layers,
                          int activeStack,
                          const SampleMapInstrumentEnvelopeSettings& envelope);

    // The same, each region with its own record.
    SampleMapPlayableMap (std::vector<Region> regions,
                          std::vector<Layer> layers,
                          int activeStack,
                          const SampleMapInstrumentEnvelopeSettings& envelope);

    // The note-on regions (layers without note-off trigger) or the release regions
    // (note-off-trigger layers) under a note and velocity, in map order. A note outside
    // 0..127 finds nothing. Any thread; allocates nothing.
    void regionsForNote (int note, int velocity, bool releaseLayers, RegionSink& sink) const;

    // The first region (map order) that holds the note and velocity, or the note only,
    // and plays by the layer rules; -1 when there is none. Any thread.
    int findRegionForNoteAndVelocity (int note, int velocity) const noexcept;
    int findRegionForNote (int note) const noexcept;

    int size() const noexcept { return static_cast<int> (zones.size()); }
    const Zone& zone (int index) const noexcept { return zones[(size_t) index]; }
    // The record region `index` plays (envelope and release trigger as the map plays
    // them); null while its audio is not loaded.
    const SampleMapPlaybackRegion* playback (int index) const noexcept;

    // Bytes of sample data the map holds, each shared object counted once.
    int64_t sampleDataBytes() const;

    // The stack that plays (0: every stack) and the envelope (clamped) the records play.
    int getActiveStack() const noexcept { return activeStack; }
    const std::vector<Layer>& getLayers() const noexcept { return layerList; }
    const SampleMapInstrumentEnvelopeSettings& getEnvelope() const noexcept { return envelope; }

    // One region's new zone and record, for withRegionsReplaced.
    struct Replacement
    {
        int index = -1;
        Zone zone; // its `playback` is ignored
        std::optional<SampleMapPlaybackRegion> record;
    };

    // This map with the regions at the replacements' indices (each once) given their new
    // zones and records, under the same layers, stack and envelope: the same map a
    // whole build of the regions would give. The records of the other regions are shared
    // with this map, not copied. Null when it cannot be made so: an index outside the
    // map, a region that gains or loses its record, or more records replaced since the
    // whole build than mostReplacedRecords (a lookup searches them). Message thread
    // (allocates).
    static constexpr size_t mostReplacedRecords = 4096;
    // With `stackIndices` (each region's 0-based stack, -1 or a missing entry for none)
    // every zone takes its stack from there; while one stack plays, a zone whose stack
    // that changes makes it null too (which regions play would change).
    std::shared_ptr<const SampleMapPlayableMap> withRegionsReplaced (const std::vector<Replacement>& replacements,
                                                                     const std::vector<int>* stackIndices = nullptr) const;

private:
    SampleMapPlayableMap (const SampleMapPlayableMap&) = default;

    // The layer rules and the key lists, from the zones and records.
    void place (const std::vector<Layer>& layers, std::vector<SampleMapPlaybackRegion> records);
    // The layer rules for zone i, and the release trigger of its record (null: none).
    void applyLayerRules (size_t i, SampleMapPlaybackRegion* record) noexcept;
    // The regions under each key, from the zones.
    void placeKeys();
    // Record `index`: the one replaced last, else the one the map was built with.
    const SampleMapPlaybackRegion& record (int index) const noexcept;

    std::vector<Zone> zones;
    // The records of the whole build, shared by the maps made from it by
    // withRegionsReplaced, which keep the records they replaced beside them (sorted by
    // index, each once).
    std::shared_ptr<const std::vector<SampleMapPlaybackRegion>> builtRecords;
    std::vector<std::pair<int, SampleMapPlaybackRegion>> replacedRecords;
    std::vector<Layer> layerList;
    std::vector<std::pair<int, size_t>> layerById; // each layer's id and place, sorted
    bool anySolo = false;
    int activeStack = 0;
    SampleMapInstrumentEnvelopeSettings envelope;    // clamped
    std::vector<uint8_t> playsOnNoteOn;              // per region: passes the layer rules as a note-on region
    std::vector<uint8_t> playsOnNoteOff;             // per region: passes them as a release region
    std::vector<uint8_t> selectable;                 // per region: the layer rules for a note-on, data or not
    std::array<std::vector<int>, 128> regionsByNote; // region indices per key, in map order
};

// Holds the current playable map for the providers. publish() on the message thread;
// current() from any thread, never locking or waiting (readers on several threads may
// overlap). Replaced maps are kept in a release pool and freed on the message thread
// once no reader holds them, so a MIDI-thread reader never drops the last reference.
class SampleMapPlayableMapPublisher
{
public:
    void publish (std::shared_ptr<const SampleMapPlayableMap> map);
    // Any thread, real-time safe: an atomic load and a reference increment.
    std::shared_ptr<const SampleMapPlayableMap> current() const noexcept;

    // Message thread: frees replaced maps that no reader holds any more.
    int releaseUnused();

private:
    CorvaneReaderFence readers; // declared first: the publication uses it
    CorvaneFencedSharedPublication<const SampleMapPlayableMap, CorvaneReaderFence> map { readers };
    SampleMapReleasePool pool;
};
