#pragma once

#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <bitset>

// Imported samples as regions of one layer: one region per sample, keys from the
// sample's note metadata, and a free key of its own (an automatic key slot) for every
// sample without note metadata, filled from key 0 upward in natural file-name order.
//
// Any thread: a call touches only its arguments. The editor calls it on the message
// thread with its own arrays.
namespace sample_map_file_operations
{
// A layer's 128 key slots, keys 0..127.
using KeySlots = std::bitset<128>;

// How a sample is placed, tested in this order: both keyLow and keyHigh present
// (ranged), else rootNote present (root only), else unmapped (also a sample with only
// one of keyLow and keyHigh).
enum class ImportedSampleClass
{
    ranged,
    rootOnly,
    unmapped
};

ImportedSampleClass classifyImportedSample (const SampleMapImportedSampleInfo& info);

// False when the sample has no keyLow, no keyHigh and no rootNote: such a sample needs
// an automatic key slot.
bool hasNoteMetadata (const SampleMapImportedSampleInfo& info);

// Marks the slots lowNote..highNote (clamped into 0..127) of every region of `layerId`.
// A region with lowNote above highNote takes none.
void markTakenKeySlots (const SampleMapRegionList& regions, int layerId, KeySlots& slots);

// The slots of `layerId` that no region of `regions` takes.
int countFreeKeySlots (const SampleMapRegionList& regions, int layerId);

// The region made from one sample for `layerId`, with its keys and velocities by class:
// ranged from min/max of keyLow and keyHigh, root as the sample gives it even outside
// that range (lowNote when absent); root only on its root; unmapped on key 0 with velocities 0..127 (the caller
// gives it its key). Keys and velocities are clamped into 0..127. Other values come
// from the sample or the region defaults (hi-cut curve mode 1 unless 1 or 2 is given,
// channel mode 4 for a mono sample, else 1), each brought into its field's range
// (sample_map_field_sanitising).
SampleMapRegion makeRegion (const SampleMapImportedSampleInfo& info, int layerId);

struct BuiltRegions
{
    // The new regions in placement order (by lowNote, lowVelocity, rootNote, name),
    // ranged and root-only ones on their keys, unmapped ones on provisional keys.
    SampleMapRegionList regions;
    // Unmapped samples that found no provisional key (the keys of the ranged and
    // root-only samples left none); they get no region.
    int withoutKey = 0;
};

// The first stage of appendRegionsToLayer: the regions of `infos` for `layerId`,
// ordered. Every sort is stable, so samples equal in all sort keys keep their input
// order. Unmapped samples are ordered by file name in natural order, ignoring case.
BuiltRegions buildRegions (const juce::Array<SampleMapImportedSampleInfo>& infos, int layerId);

struct PlacedRegions
{
    SampleMapRegionList regions; // in placement order, with their final keys
    int notPlaced = 0;           // samples that got no region for lack of a free key
};

// Places the built regions in the layer beside `existing` (only the regions of
// `layerId` count): every region from note metadata keeps its keys, and then each
// unmapped region, in placement order, takes the lowest key that neither an existing
// region nor any region of this import takes. Unmapped regions beyond the last free
// key are counted in notPlaced.
PlacedRegions placeRegions (const juce::Array<SampleMapImportedSampleInfo>& infos,
                            int layerId,
                            const SampleMapRegionList& existing);

struct AppendResult
{
    int added = 0;
    int notPlaced = 0;
};

// placeRegions, then appends the placed regions at the end of `regions`.
AppendResult appendRegionsToLayer (const juce::Array<SampleMapImportedSampleInfo>& infos,
                                   int layerId,
                                   SampleMapRegionList& regions);
} // namespace sample_map_file_operations
