/*
 * Turns imported samples into regions of one layer and finds keys for those that bring none.
 * appendRegionsToLayer runs the whole path: placeRegions calls buildRegions, which classifies,
 * sorts and converts the samples through makeRegion, and then settles keys against the regions
 * already in the layer. A sample without usable keys is therefore keyed twice, first provisionally
 * to fix its place in the order, then finally. The stages share no state beyond their arguments
 * and results; key occupancy is tracked in KeySlots sets local to a call.
 */
#include "model/SampleMapRegionBuilding.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapFieldSanitising.h"

#include <algorithm>
#include <vector>

namespace sample_map_file_operations
{
namespace
{
using InfoList = std::vector<const SampleMapImportedSampleInfo*>;

int clampNote (int note) noexcept
{
    return sample_map_limits::note.clamp (note);
}

int clampVelocity (int velocity) noexcept
{
    return sample_map_limits::velocity.clamp (velocity);
}

// Adds to the marks already in `slots` and clears none, so callers can gather several sources in
// one set.
void markKeys (int lowNote, int highNote, KeySlots& slots)
{
    // Tested on the raw values, before clamping. A range wholly above the keys, such as 130..140,
    // passes and marks key 127.
    if (lowNote > highNote)
        return;

    // Clamping keeps the index inside the bitset, whose set() throws for a position out of range.
    for (int key = clampNote (lowNote); key <= clampNote (highNote); ++key)
        slots.set ((size_t) key);
}

// The lowest unmarked key at or above `from`; -1 when every key from there up is marked.
int firstFreeKey (const KeySlots& slots, int from)
{
    // A start of 128, which buildRegions passes after handing out key 127, skips the loop and
    // gives -1.
    for (int key = std::max (0, from); key < (int) slots.size(); ++key)
        if (! slots.test ((size_t) key))
            return key;

    return -1;
}

void placeOnKey (SampleMapRegion& region, int key)
{
    region.lowNote = key;
    region.highNote = key;
    region.rootNote = key;
}

// The name only breaks ties between regions with equal keys and velocities. Unmapped regions reach
// this sort on distinct provisional keys, so their natural name order is not undone by this plain
// text comparison.
bool placementOrder (const SampleMapRegion& a, const SampleMapRegion& b)
{
    if (a.lowNote != b.lowNote)
        return a.lowNote < b.lowNote;

    if (a.lowVelocity != b.lowVelocity)
        return a.lowVelocity < b.lowVelocity;

    if (a.rootNote != b.rootNote)
        return a.rootNote < b.rootNote;

    return a.name.compare (b.name) < 0;
}
} // namespace

// A lone range end is ignored: keyLow 40 with rootNote 60 gives rootOnly, and keyLow 40 alone
// gives unmapped.
ImportedSampleClass classifyImportedSample (const SampleMapImportedSampleInfo& info)
{
    if (info.keyLow.has_value() && info.keyHigh.has_value())
        return ImportedSampleClass::ranged;

    if (info.rootNote.has_value())
        return ImportedSampleClass::rootOnly;

    return ImportedSampleClass::unmapped;
}

bool hasNoteMetadata (const SampleMapImportedSampleInfo& info)
{
    return info.keyLow.has_value() || info.keyHigh.has_value() || info.rootNote.has_value();
}

void markTakenKeySlots (const SampleMapRegionList& regions, int layerId, KeySlots& slots)
{
    for (const auto& region : regions)
        if (region.layerId == layerId)
            markKeys (region.lowNote, region.highNote, slots);
}

int countFreeKeySlots (const SampleMapRegionList& regions, int layerId)
{
    KeySlots slots;
    markTakenKeySlots (regions, layerId, slots);
    // Counting marked slots rather than summing range widths makes overlapping regions count once:
    // 0..11 and 6..11 together leave 116 free.
    return (int) (slots.size() - slots.count());
}

SampleMapRegion makeRegion (const SampleMapImportedSampleInfo& info, int layerId)
{
    SampleMapRegion region;
    region.filePath = info.file.getFullPathName();
    region.source = info.source;
    region.name = info.fileName;
    region.layerId = layerId;

    const auto sampleClass = classifyImportedSample (info);

    switch (sampleClass)
    {
        case ImportedSampleClass::ranged:
        {
            // Swapped ends are put in order here, so keyLow 72 with keyHigh 60 becomes 60..72, and
            // a missing root becomes 60.
            const int low = clampNote (std::min (*info.keyLow, *info.keyHigh));
            const int high = clampNote (std::max (*info.keyLow, *info.keyHigh));
            region.lowNote = low;
            region.highNote = high;
            // A root outside the key range is kept: the sample plays at its own pitch.
            region.rootNote = clampNote (info.rootNote.value_or (low));
            break;
        }

        case ImportedSampleClass::rootOnly:
            placeOnKey (region, clampNote (*info.rootNote));
            break;

        case ImportedSampleClass::unmapped:
            placeOnKey (region, 0);
            break;
    }

    // Velocities given by an unmapped sample are ignored. For the other classes a missing end
    // opens to 0 or 127, and swapped ends are reordered, 100 and 20 becoming 20..100.
    if (sampleClass == ImportedSampleClass::unmapped)
    {
        region.lowVelocity = 0;
        region.highVelocity = 127;
    }
    else
    {
        const int low = clampVelocity (info.lowVelocity.value_or (0));
        const int high = clampVelocity (info.highVelocity.value_or (127));
        region.lowVelocity = std::min (low, high);
        region.highVelocity = std::max (low, high);
    }

    region.tune = info.tune.value_or (0);
    region.fineTune = info.fineTune.value_or (0);
    region.volume = info.volume.value_or (0);
    region.pan = info.pan.value_or (0);
    region.crossfadeCurveId = info.crossfadeCurve.value_or (sample_map_limits::crossfadeCurveId.defaultValue);
    region.crossfadeHiCutStartHz = info.crossfadeHiCutStartHz.value_or (sample_map_limits::hiCutStartHz.defaultValue);

    const int curveMode = info.crossfadeHiCutCurveMode.value_or (sample_map_limits::hiCutCurveMode.defaultValue);
    region.crossfadeHiCutCurveMode = (curveMode == 1 || curveMode == 2) ? curveMode : 1;

    region.crossfadeHiCutCurve = info.crossfadeHiCutCurve.value_or (sample_map_limits::hiCutCurve.defaultValue);
    region.loopModeId = info.loopModeId.value_or (sample_map_limits::loopModeId.defaultValue);
    region.channelModeId = info.numChannels < 2 ? 4 : 1;
    region.sampleRate = info.sampleRate;
    region.sourceNumChannels = info.numChannels;
    region.sampleData = info.sampleData;
    // placeRegions reads this flag to decide whether it may move the region to another key.
    region.cameFromMetadata = sampleClass != ImportedSampleClass::unmapped;
    region.sourceClipPoints = info.clipPoints;

    // Importers and file metadata hand over values as written (an SFZ transpose of
    // 2147483647, a volume of 400); they enter the map in their ranges.
    sample_map_field_sanitising::sanitise (region);
    return region;
}

BuiltRegions buildRegions (const juce::Array<SampleMapImportedSampleInfo>& infos, int layerId)
{
    // The lists point into `infos` instead of copying it, which holds because the array is not
    // changed during the call.
    InfoList ranged, rootOnly, unmapped;

    for (const auto& info : infos)
    {
        switch (classifyImportedSample (info))
        {
            case ImportedSampleClass::ranged:
                ranged.push_back (&info);
                break;
            case ImportedSampleClass::rootOnly:
                rootOnly.push_back (&info);
                break;
            case ImportedSampleClass::unmapped:
                unmapped.push_back (&info);
                break;
        }
    }

    // The keys are compared as the sample gives them, swapped or not. The sort at the end goes by
    // the finished regions, so a 72/60 pair still lands at 60.
    std::stable_sort (ranged.begin(), ranged.end(), [] (const auto* a, const auto* b)
                      {
        if (*a->keyLow != *b->keyLow)
            return *a->keyLow < *b->keyLow;

        return a->lowVelocity.value_or (0) < b->lowVelocity.value_or (0); });

    std::stable_sort (rootOnly.begin(), rootOnly.end(), [] (const auto* a, const auto* b)
                      {
        if (*a->rootNote != *b->rootNote)
            return *a->rootNote < *b->rootNote;

        return a->lowVelocity.value_or (0) < b->lowVelocity.value_or (0); });

    // Natural order puts "Kick 2" before "Kick 10".
    std::stable_sort (unmapped.begin(), unmapped.end(), [] (const auto* a, const auto* b)
                      { return a->fileName.compareNatural (b->fileName, false) < 0; });

    BuiltRegions built;
    built.regions.ensureStorageAllocated ((int) infos.size());
    KeySlots provisional;

    // These must mark their keys before the unmapped loop starts, or provisional keys could
    // collide with theirs.
    for (const auto* list : { &ranged, &rootOnly })
    {
        for (const auto* info : *list)
        {
            auto region = makeRegion (*info, layerId);
            markKeys (region.lowNote, region.highNote, provisional);
            built.regions.add (std::move (region));
        }
    }

    // Provisional keys only decide where the unmapped regions stand in the order;
    // placeRegions gives them their final keys.
    int cursor = 0;

    for (size_t i = 0; i < unmapped.size(); ++i)
    {
        // The cursor only rises, so name order becomes key order. With keys 0, 1 and 3 marked,
        // three unmapped samples get 2, 4 and 5.
        const int key = firstFreeKey (provisional, cursor);

        if (key < 0)
        {
            // `i` samples already have a region, so the rest are counted at once: 130 unmapped
            // samples alone fill 128 keys and leave 2.
            built.withoutKey = (int) (unmapped.size() - i);
            break;
        }

        auto region = makeRegion (*unmapped[i], layerId);
        placeOnKey (region, key);
        provisional.set ((size_t) key);
        cursor = key + 1;
        built.regions.add (std::move (region));
    }

    std::stable_sort (built.regions.begin(), built.regions.end(), placementOrder);
    return built;
}

PlacedRegions placeRegions (const juce::Array<SampleMapImportedSampleInfo>& infos,
                            int layerId,
                            const SampleMapRegionList& existing)
{
    auto built = buildRegions (infos, layerId);

    // Every key that a region from note metadata takes is marked before any unmapped
    // region looks for one, so an unmapped region never lands on such a key.
    KeySlots taken;
    markTakenKeySlots (existing, layerId, taken);

    for (const auto& region : built.regions)
        if (region.cameFromMetadata)
            markKeys (region.lowNote, region.highNote, taken);

    PlacedRegions placed;
    // Starts from the samples that got no region at all; the loop below adds those that lose their
    // place to existing regions. With 0..99 occupied, 30 unmapped samples give 28 regions and a
    // count of 2.
    placed.notPlaced = built.withoutKey;
    placed.regions.ensureStorageAllocated (built.regions.size());

    // The provisional order is kept even where final keys would sort differently. If existing
    // regions fill 0..9 and the import has one sample on key 5 and one unmapped, the unmapped one
    // moves from 0 to 10 but stays first.
    for (auto& region : built.regions)
    {
        region.layerId = layerId;

        if (! region.cameFromMetadata)
        {
            const int key = firstFreeKey (taken, 0);

            if (key < 0)
            {
                ++placed.notPlaced;
                // Goes on instead of stopping, because later regions with keys from metadata must
                // still be added.
                continue;
            }

            placeOnKey (region, key);
            taken.set ((size_t) key);
        }

        placed.regions.add (std::move (region));
    }

    return placed;
}

// Existing regions keep their values and positions, and placement is finished before the first one
// is added. The two returned counts add up to the number of samples in `infos`.
AppendResult appendRegionsToLayer (const juce::Array<SampleMapImportedSampleInfo>& infos,
                                   int layerId,
                                   SampleMapRegionList& regions)
{
    auto placed = placeRegions (infos, layerId, regions);
    regions.ensureStorageAllocated (regions.size() + placed.regions.size());

    for (auto& region : placed.regions)
        regions.add (std::move (region));

    // Moving the regions out leaves the array's element count unchanged, so its size still tells
    // how many were added.
    return { placed.regions.size(), placed.notPlaced };
}
} // namespace sample_map_file_operations
