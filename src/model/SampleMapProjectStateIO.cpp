#include "model/SampleMapProjectStateIO.h"
#include "model/SampleMapRegionList.h"

#include "model/ParallelChunks.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapProjectSourceResolver.h"
#include "model/SampleMapRegionConversion.h"
#include "model/SampleMapRegionFields.h"
#include "model/SampleMapSourceHelpers.h"
#include "model/StrictUtf8.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sample_map_project_state_io
{
namespace
{
// Looked up once per region and per shown id: an index, so that many layers cost no
// more than a few.
bool hasLayer (const sample_map_layer_operations::LayerIndex& layers, int id)
{
    return layers.contains (id);
}

// A text shared by both (as the project reader shares a file's texts among its
// regions) is equal without comparing its characters.
bool sameText (const juce::String& a, const juce::String& b) noexcept
{
    return a.getCharPointer() == b.getCharPointer() || a == b;
}

// True only when the two descriptors hold equal fields along equal parent chains, so
// that their keys are equal; a chain longer than the key holds is the same only when
// it is shared. A map's neighbouring regions usually name the same source, which this
// finds without making a key.
bool sameDescriptor (const SampleMapSourceDescriptor& a, const SampleMapSourceDescriptor& b) noexcept
{
    const auto* x = &a;
    const auto* y = &b;

    for (int depth = 0;; ++depth)
    {
        if (x == y)
            return true;

        if (x->kind != y->kind || x->hasRenderClipPoints != y->hasRenderClipPoints || x->renderClipPoints != y->renderClipPoints
            || x->renderChannelModeId != y->renderChannelModeId || x->renderNormalizeGainDb != y->renderNormalizeGainDb
            || x->renderCrossfadeCurveId != y->renderCrossfadeCurveId || x->renderCrossfadeHiCutStartHz != y->renderCrossfadeHiCutStartHz
            || x->renderCrossfadeHiCutCurveMode != y->renderCrossfadeHiCutCurveMode || x->renderCrossfadeHiCutCurve != y->renderCrossfadeHiCutCurve
            || x->recipeRootNote != y->recipeRootNote || x->recipeLowVelocity != y->recipeLowVelocity
            || x->recipeHighVelocity != y->recipeHighVelocity || x->semitoneOffset != y->semitoneOffset
            || ! sameText (x->sourceFilePath, y->sourceFilePath) || ! sameText (x->sourceId, y->sourceId)
            || ! sameText (x->cacheFilePath, y->cacheFilePath) || ! sameText (x->displayName, y->displayName))
            return false;

        if (x->parent == y->parent)
            return true;

        if (x->parent == nullptr || y->parent == nullptr || depth >= sample_map_source_helpers::maxParentChainDepth)
            return false;

        x = x->parent.get();
        y = y->parent.get();
    }
}

SampleMapLayerState clampedLayer (const SampleMapLayerProjectState& saved)
{
    using namespace sample_map_limits;

    SampleMapLayerState layer = saved;
    const double start = std::isnan (saved.levelingScanStartPercent) ? levelingScanStartPercent.defaultValue
                                                                     : levelingScanStartPercent.clamp (saved.levelingScanStartPercent);
    const double end = saved.levelingScanEndPercent;
    layer.levelingScanStartPercent = start;
    layer.levelingScanEndPercent = (std::isnan (end) || end < start + 1.0) ? start + 1.0 : std::min (end, levelingScanEndPercent.maximum);
    layer.tiltDb = tiltDb.clamp (saved.tiltDb);
    layer.anchorNote = anchorNote.clamp (saved.anchorNote);
    return layer;
}

SampleMapRegion makeRegion (const SampleMapRegionProjectState& saved,
                            const SampleMapImportedSampleInfo& resolved,
                            const juce::Array<SampleMapLayerState>& layers,
                            const sample_map_layer_operations::LayerIndex& layerIndex)
{
    // The listed fields as saved, then those that depend on the audio found or on the
    // layers, and the fields of other shapes.
    SampleMapRegion region;
    sample_map_region_fields::copyListed (saved, region);
    region.filePath = resolved.file.getFullPathName();
    region.source = resolved.source;
    region.name = saved.name.isNotEmpty() ? saved.name : corvane::strict_utf8::cleaned (resolved.file.getFileName());

    if (layers.isEmpty())
        region.layerId = -1;
    else
        region.layerId = hasLayer (layerIndex, saved.layerId) ? saved.layerId : layers.getReference (0).id;

    region.crossfadeHiCutCurveMode = sample_map_limits::sanitiseHiCutCurveMode (saved.crossfadeHiCutCurveMode);
    region.crossfadeHiCutCurve = sample_map_limits::hiCutCurve.clamp (saved.crossfadeHiCutCurve);
    region.pendingSplitMarkers = saved.pendingSplitMarkers;

    region.sampleRate = saved.sampleRate >= 1 ? saved.sampleRate : resolved.sampleRate;

    const int channels = std::max (saved.sourceNumChannels, resolved.numChannels);
    region.sourceNumChannels = channels < 2 ? 1 : channels;

    // Audio is loaded on demand (ensureRegionSampleDataLoaded).
    region.sampleData = nullptr;

    if (saved.hasSourceClipPoints)
        region.sourceClipPoints = saved.sourceClipPoints;
    else
        region.sourceClipPoints = resolved.clipPoints;

    if (saved.hasClipPointsOverride)
        region.clipPointsOverride = saved.clipPointsOverride;

    return region;
}

// A saved region whose audio could not be had: placed by the same rules as any other,
// with its own path, source and name as saved, no audio, and the saved record kept
// for the next save.
SampleMapRegion makeMissingRegion (const SampleMapRegionProjectState& saved,
                                   const juce::Array<SampleMapLayerState>& layers,
                                   const sample_map_layer_operations::LayerIndex& layerIndex)
{
    SampleMapImportedSampleInfo nothingRead;
    nothingRead.source = saved.source;

    auto region = makeRegion (saved, nothingRead, layers, layerIndex);
    region.filePath = saved.filePath;
    region.name = sample_map_missing_audio::displayName (saved);

    auto record = std::make_shared<SampleMapMissingAudio>();
    record->stored = saved;
    record->placed = sample_map_region_conversion::toOwnProjectState (region);
    region.missingAudio = std::move (record);
    return region;
}
} // namespace

void apply (const SampleMapProjectState& state, const SampleMapDerivedAudioServices& services, SampleMapUndoState& live)
{
    auto& envelope = live.envelope;
    auto& instrumentVolumeDb = live.instrumentVolumeDb;
    auto& velocitySensitivityDb = live.velocitySensitivityDb;
    auto& drumsPercussionMode = live.drumsPercussionMode;
    auto& layers = live.layers;
    auto& activeLayerId = live.selectedLayerId;
    auto& shownLayerIds = live.selectedLayerIds;
    auto& regions = live.regions;
    auto& selectedRegionIndices = live.selectedRegionIndices;
    auto& primaryRegionIndex = live.primaryRegionIndex;
    using namespace sample_map_limits;

    // Instrument settings.
    envelope = state.envelope.clamped();
    instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (state.instrumentVolumeDb);
    velocitySensitivityDb = std::isnan (state.velocitySensitivityDb) ? sample_map_limits::velocitySensitivityDb.defaultValue
                                                                     : sample_map_limits::velocitySensitivityDb.clamp (state.velocitySensitivityDb);
    drumsPercussionMode = state.drumsPercussionMode;

    // Layers. Duplicate ids are kept as saved.
    layers.clearQuick();
    layers.ensureStorageAllocated (state.layers.size());

    for (const auto& saved : state.layers)
        layers.add (clampedLayer (saved));

    const sample_map_layer_operations::LayerIndex layerIndex (layers);

    if (state.selectedLayerId < 0 || layers.isEmpty())
        activeLayerId = -1;
    else
        activeLayerId = hasLayer (layerIndex, state.selectedLayerId) ? state.selectedLayerId : layers.getReference (0).id;

    shownLayerIds.clearQuick();
    shownLayerIds.ensureStorageAllocated (juce::jmin (state.selectedLayerIds.size(), layers.size()) + 1);
    // Each id once: marked on the first layer of the id (every id here names a layer).
    std::vector<char> shown ((size_t) layers.size(), 0);
    const auto firstTimeShown = [&] (int id)
    {
        auto& mark = shown[(size_t) (layerIndex.find (id) - layers.begin())];
        const bool first = mark == 0;
        mark = 1;
        return first;
    };

    if (! layers.isEmpty())
    {
        for (const int saved : state.selectedLayerIds)
        {
            const int id = hasLayer (layerIndex, saved) ? saved : layers.getReference (0).id;

            if (id > 0 && firstTimeShown (id))
                shownLayerIds.add (id);
        }
    }

    if (activeLayerId > 0 && firstTimeShown (activeLayerId))
        shownLayerIds.add (activeLayerId);
    else if (activeLayerId < 0)
        shownLayerIds.clearQuick();

    // Regions, one for every saved region, in three steps so that a large map is made
    // on every core: each region's source descriptor and its key (any thread), each
    // distinct source found once (this thread: finding one may render or re-import),
    // then each region made from its source (any thread).
    const int count = state.regions.size();
    // Each region's source descriptor: its saved one, or one made from a plain file path
    // and kept in `madeFromPaths`. Only pointers, so a large map's descriptors are
    // neither copied nor made and destroyed one by one on this thread.
    std::vector<const SampleMapSourceDescriptor*> descriptors ((size_t) count, nullptr);
    std::vector<std::unique_ptr<SampleMapSourceDescriptor>> madeFromPaths ((size_t) count);
    std::vector<std::string> keys ((size_t) count);
    std::vector<char> sameAsPrevious ((size_t) count, 0); // the previous region's source, no key made

    regions.clear();
    regions.ensureStorageAllocated (count);

    parallel_chunks::run (count, 2000, [&] (int begin, int end)
                          {
        // The descriptor made from the previous region's plain file path, if any.
        const SampleMapSourceDescriptor* madeForPrevious = nullptr;
        for (int i = begin; i < end; ++i)
        {
            const auto& saved = state.regions.getReference (i);
            const SampleMapSourceDescriptor* descriptor = &saved.source;

            if (saved.source.kind == static_cast<int> (SampleMapSourceKind::none))
            {
                if (saved.filePath.isEmpty())
                {
                    descriptors[(size_t) i] = descriptor;
                    madeForPrevious = nullptr;
                    continue;
                }

                if (madeForPrevious != nullptr && sameText (saved.filePath, state.regions.getReference (i - 1).filePath))
                {
                    // Neighbouring regions of one file (most of a map of plain paths)
                    // share the descriptor made for the first of them.
                    descriptor = madeForPrevious;
                }
                else
                {
                    // A plain file path stands for an audio-file source of that file.
                    const juce::File file = juce::File::isAbsolutePath (saved.filePath)
                                                ? juce::File (saved.filePath)
                                                : juce::File::getCurrentWorkingDirectory().getChildFile (saved.filePath);
                    auto made = std::make_unique<SampleMapSourceDescriptor>();
                    made->kind = static_cast<int> (SampleMapSourceKind::audioFile);
                    made->sourceFilePath = saved.filePath;
                    made->displayName = corvane::strict_utf8::cleaned (file.getFileNameWithoutExtension());
                    descriptor = made.get();
                    madeFromPaths[(size_t) i] = std::move (made);
                }

                madeForPrevious = descriptor;
            }
            else
                madeForPrevious = nullptr;

            descriptors[(size_t) i] = descriptor;

            if (i > begin && sameDescriptor (*descriptor, *descriptors[(size_t) i - 1]))
                sameAsPrevious[(size_t) i] = 1;
            else
                keys[(size_t) i] = SampleMapProjectSourceResolver::keyBytesOf (*descriptor, false);
        } });

    // Each region's source, as an index into `sources` (-1: none could be had). The
    // distinct sources are resolved in the order of their first regions; the files
    // they name are read on every core. Only a distinct source's key is made a string.
    std::vector<SampleMapProjectSourceResolver::Request> requests;
    std::vector<juce::String> requestKeys;
    requestKeys.reserve ((size_t) count); // the requests point at them
    std::unordered_map<std::string_view, int> sourceOfKey;
    std::vector<int> sourceOf ((size_t) count, -1);

    for (int i = 0; i < count; ++i)
    {
        if (sameAsPrevious[(size_t) i] != 0)
        {
            sourceOf[(size_t) i] = sourceOf[(size_t) i - 1];
            continue;
        }

        const auto& key = keys[(size_t) i];
        if (key.empty())
            continue;

        auto [entry, inserted] = sourceOfKey.try_emplace (key, (int) requests.size());
        if (inserted)
        {
            requestKeys.push_back (juce::String::fromUTF8 (key.data(), (int) key.size()));
            requests.push_back ({ descriptors[(size_t) i], &requestKeys.back() });
        }

        sourceOf[(size_t) i] = entry->second;
    }

    SampleMapProjectSourceResolver resolver (services);
    const auto sources = resolver.resolveAll (requests, false);

    for (auto& source : sourceOf)
        if (source >= 0 && ! sources[(size_t) source].has_value())
            source = -1;

    // One region for every saved region, in order, so a saved index is its live index.
    // The list's runs are new and its own, and each thread writes regions of its part
    // only, so that no run is copied or moved while the threads write.
    regions.resize (count);

    parallel_chunks::run (count, 2000, [&] (int begin, int end)
                          {
        for (int i = begin; i < end; ++i)
        {
            const auto& saved = state.regions.getReference (i);
            const int source = sourceOf[(size_t) i];
            regions.getReference (i) = source >= 0 ? makeRegion (saved, *sources[(size_t) source], layers, layerIndex)
                                                   : makeMissingRegion (saved, layers, layerIndex);
            // The sources are found: a descriptor made from a path is done with, and
            // goes on this thread rather than one by one on the calling thread.
            madeFromPaths[(size_t) i].reset();
        } });

    // Selection: every saved region has its live region at the same index.
    const auto mapIndex = [count] (int savedIndex)
    { return savedIndex >= 0 && savedIndex < count ? savedIndex : -1; };

    selectedRegionIndices.clearQuick();
    std::vector<bool> selected ((size_t) regions.size(), false);

    for (const int saved : state.selectedRegionIndices)
    {
        const int index = mapIndex (saved);

        if (index >= 0 && ! selected[(size_t) index])
        {
            selected[(size_t) index] = true;
            selectedRegionIndices.add (index);
        }
    }

    if (const int primary = mapIndex (state.selectedRegionIndex); primary >= 0)
        primaryRegionIndex = primary;
    else
        primaryRegionIndex = selectedRegionIndices.isEmpty() ? -1 : selectedRegionIndices.getLast();
}

bool derivedAudioMoved (const SampleMapProjectState& saved, const SampleMapRegionList& live)
{
    const int count = std::min (saved.regions.size(), live.size());

    for (int i = 0; i < count; ++i)
    {
        const SampleMapSourceDescriptor* was = &saved.regions.getReference (i).source;
        const SampleMapSourceDescriptor* now = &live.getReference (i).source;

        for (int depth = 0; was != nullptr && now != nullptr && depth <= sample_map_source_helpers::maxParentChainDepth; ++depth)
        {
            if (was->cacheFilePath.isNotEmpty() && was->cacheFilePath != now->cacheFilePath)
                return true;

            was = was->parent.get();
            now = now->parent.get();
        }
    }

    return false;
}
} // namespace sample_map_project_state_io

namespace sample_map_project_state_io::detail
{
std::optional<SampleMapImportedSampleInfo> findImportedBySourceId (const juce::Array<SampleMapImportedSampleInfo>& infos,
                                                                   SampleMapSourceKind kind,
                                                                   const juce::String& sourceId)
{
    const int wantedKind = static_cast<int> (kind);

    for (const auto& info : infos)
        if (info.source.kind == wantedKind && info.source.sourceId == sourceId)
            return info;

    return std::nullopt;
}
} // namespace sample_map_project_state_io::detail
