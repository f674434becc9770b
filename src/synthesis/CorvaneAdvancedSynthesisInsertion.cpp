/*
 * Puts the samples of a finished job into a map state, for one source region or for a batch of
 * groups. Both entry points settle the destination layers, narrow the sources, append the new
 * regions, sort, then select. The checks that end in a message come first, so a refusal leaves the
 * state as it was. Narrowing goes by index and has to precede the sort, which moves regions;
 * selecting finds the new ones by file and has to follow it.
 */
#include "synthesis/CorvaneAdvancedSynthesisInsertion.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapLayerSelectionOperations.h"

#include <algorithm>

namespace corvane::advanced_synthesis
{
namespace
{
const juce::String nothingCreated { "Advanced Synthesis didn't create any new samples." };
const juce::String noLayer { "Couldn't find a valid destination layer for the generated samples." };

// The root is clamped for the key range alone: root 130 gives keys 127..127 and rootNote stays
// 130. An index out of range is ignored.
void narrowToRoot (SampleMapUndoState& state, int index)
{
    if (! juce::isPositiveAndBelow (index, state.regions.size()))
        return;
    auto& region = state.regions.getReference (index);
    region.lowNote = region.highNote = juce::jlimit (0, 127, region.rootNote);
}

// Regions are matched by file because the sort has changed their positions, so an older region
// that uses one of these files is selected too. A relative path is compared as an empty File,
// since juce::File expects an absolute one.
void selectFiles (SampleMapUndoState& state, const juce::Array<juce::File>& files, int activeLayer, const juce::Array<int>& layers)
{
    state.selectedLayerId = activeLayer;
    state.selectedLayerIds = layers;
    state.selectedRegionIndices.clearQuick();
    for (int i = 0; i < state.regions.size(); ++i)
        if (files.contains (juce::File::isAbsolutePath (state.regions.getReference (i).filePath)
                                ? juce::File (state.regions.getReference (i).filePath)
                                : juce::File()))
            state.selectedRegionIndices.add (i);
    state.primaryRegionIndex = state.selectedRegionIndices.isEmpty() ? -1 : state.selectedRegionIndices.getLast();

    sample_map_layer_selection_operations::rebuildStoredSelectionsAfterRegionMutation (state.layerSelections, state.regions);
    sample_map_layer_selection_operations::storeCurrentLayerSelection (state.layerSelections, state.selectedLayerId,
                                                                       state.selectedRegionIndices, state.primaryRegionIndex,
                                                                       state.regions);
}
} // namespace

// With layers 3 and 7, a held id of 7 gives 7 and a held id of 5 gives 3. The sign is tested on
// the chosen id, so a held -1 that matches no layer still falls back to 3.
std::optional<int> destinationLayer (const juce::Array<SampleMapLayerState>& layers, int heldLayerId)
{
    if (layers.isEmpty())
        return std::nullopt;
    int id = layers.getReference (0).id;
    for (const auto& layer : layers)
        if (layer.id == heldLayerId)
            id = heldLayerId;
    if (id < 0)
        return std::nullopt;
    return id;
}

SampleMapRegion makeGeneratedRegion (const GeneratedSample& sample, const SampleMapRegion& source, int layerId)
{
    const auto& info = sample.info;
    SampleMapRegion region;
    region.filePath = info.file.getFullPathName();
    region.source = info.source;
    region.name = info.fileName;
    region.layerId = layerId;
    region.lowNote = region.highNote = region.rootNote = sample.targetNote;
    region.lowVelocity = source.lowVelocity;
    region.highVelocity = source.highVelocity;
    region.volume = source.volume;
    region.pan = source.pan;
    region.crossfadeCurveId = source.crossfadeCurveId;
    region.crossfadeHiCutStartHz = source.crossfadeHiCutStartHz;
    region.crossfadeHiCutCurveMode = source.crossfadeHiCutCurveMode;
    region.crossfadeHiCutCurve = source.crossfadeHiCutCurve;
    region.loopModeId = 1;
    // The same rule as directChannelMode in CorvaneAdvancedSynthesisSource.cpp, so a generated
    // region passes the channel part of its direct-read test; change both together.
    region.channelModeId = info.numChannels < 2 ? 4 : 1;
    region.normalizeModeId = 1;
    // The source's gains are not copied: a non-zero one has already sent the source through a
    // render in prepareRegionForAdvancedSynthesis.
    region.normalizeGainDb = 0.0f;
    region.processGainDb = 0.0f;
    region.sampleRate = info.sampleRate;
    region.sourceNumChannels = info.numChannels;
    region.sampleData = info.sampleData;
    region.cameFromMetadata = true;
    if (info.clipPoints.has_value())
    {
        // A copy, so the result keeps its own loop; the new region loses the loop positions and
        // crossfade length.
        auto points = *info.clipPoints;
        points.loopStart = points.loopEnd = -1;
        points.crossfadeLength = 0;
        region.sourceClipPoints = points;
    }
    return region;
}

void sortRegions (SampleMapRegionList& regions)
{
    // On one key, velocities 0..63 come before 64..127, and with equal numbers "Pad2" comes before
    // "pad10". std::sort isn't stable, so regions that tie on all five keys may change places.
    std::sort (regions.begin(), regions.end(), [] (const SampleMapRegion& a, const SampleMapRegion& b)
               {
        if (a.lowNote != b.lowNote) return a.lowNote < b.lowNote;
        if (a.lowVelocity != b.lowVelocity) return a.lowVelocity < b.lowVelocity;
        if (a.highNote != b.highNote) return a.highNote < b.highNote;
        if (a.highVelocity != b.highVelocity) return a.highVelocity < b.highVelocity;
        return a.name.compareNatural (b.name, false) < 0; });
}

// `source` must live outside state.regions, because the loop below adds to that list while still
// reading from it.
InsertionOutcome insertResult (SampleMapUndoState& state, const Result& result, int sourceIndex,
                               const SampleMapRegion& source, int heldLayerId)
{
    if (result.cancelled)
        return {};
    if (result.generated.isEmpty())
        return { false, result.error.isNotEmpty() ? result.error : nothingCreated };

    const auto layer = destinationLayer (state.layers, heldLayerId);
    if (! layer.has_value())
        return { false, noLayer };

    narrowToRoot (state, sourceIndex);
    juce::Array<juce::File> files;
    for (const auto& sample : result.generated)
    {
        state.regions.add (makeGeneratedRegion (sample, source, *layer));
        files.add (sample.info.file);
    }
    sortRegions (state.regions);
    selectFiles (state, files, *layer, { *layer });
    return { true, {} };
}

InsertionOutcome insertBatchResult (SampleMapUndoState& state, const BatchResult& result, const juce::Array<int>& commandIndices)
{
    if (result.cancelled)
        return {};
    if (result.groups.isEmpty())
        return { false, result.error.isNotEmpty() ? result.error : nothingCreated };

    // All destinations are found before the first change, so a batch without a valid layer leaves
    // the map untouched. destinations[g] belongs to groups[g].
    juce::Array<int> destinations;
    for (const auto& group : result.groups)
    {
        const auto layer = destinationLayer (state.layers, group.source.layerId);
        if (! layer.has_value())
            return { false, noLayer };
        destinations.add (*layer);
    }

    for (const auto index : commandIndices)
        narrowToRoot (state, index);

    juce::Array<int> distinct;
    juce::Array<juce::File> files;
    for (int g = 0; g < result.groups.size(); ++g)
    {
        const auto& group = result.groups.getReference (g);
        // Groups going to layers 3, 7 and 3 leave 3 and 7 here, and the first of them becomes the
        // active layer.
        distinct.addIfNotAlreadyThere (destinations[g]);
        for (const auto& sample : group.generated)
        {
            state.regions.add (makeGeneratedRegion (sample, group.source, destinations[g]));
            files.add (sample.info.file);
        }
    }
    sortRegions (state.regions);
    selectFiles (state, files, distinct.isEmpty() ? -1 : distinct.getFirst(), distinct);
    return { true, {} };
}
} // namespace corvane::advanced_synthesis
