/*
 * Writes new values into existing regions or one layer of the map document, and drops an edit that
 * leaves the values as they were. The new values come either from a callback run on copies or from
 * a list edited beforehand, and are compared with the live ones through the tied overloads. Only
 * after a difference is found does an edit scope open; the values then go into its state and
 * finish() yields the change to return. Bad indices, an empty callback or equal values therefore
 * end in an empty change before any scope exists.
 */
#include "document/SampleMapDocumentRegionEdits.h"
#include "model/SampleMapRegionList.h"

#include <tuple>

namespace sample_map_region_edits
{
namespace
{
// Ties references, so comparing two descriptors copies no strings or arrays. A field left out here
// would make an edit of that field alone count as no change, and the edit would be dropped; a new
// descriptor field has to be added.
auto tied (const SampleMapSourceDescriptor& s)
{
    return std::tie (s.kind, s.sourceFilePath, s.sourceId, s.cacheFilePath, s.displayName, s.parent, s.hasRenderClipPoints,
                     s.renderClipPoints, s.renderChannelModeId, s.renderNormalizeGainDb, s.renderCrossfadeCurveId,
                     s.renderCrossfadeHiCutStartHz, s.renderCrossfadeHiCutCurveMode, s.renderCrossfadeHiCutCurve,
                     s.recipeRootNote, s.recipeLowVelocity, s.recipeHighVelocity, s.semitoneOffset);
}

// The same rule holds for a new region field. The source descriptor is not in this list;
// sameRegionValues compares it through its own overload.
auto tied (const SampleMapRegion& r)
{
    return std::tie (r.filePath, r.name, r.layerId, r.lowNote, r.highNote, r.lowVelocity, r.highVelocity, r.rootNote, r.tune,
                     r.fineTune, r.pitchCorrectionCents, r.pitchCorrectionEnabled, r.volume, r.pan, r.crossfadeCurveId,
                     r.crossfadeHiCutStartHz, r.crossfadeHiCutCurveMode, r.crossfadeHiCutCurve, r.loopModeId,
                     r.channelModeId, r.normalizeModeId, r.normalizeTargetTenthDbfs, r.normalizeGainDb, r.processGainDb,
                     r.sampleRate, r.sourceNumChannels, r.sampleData, r.cameFromMetadata, r.sourceClipPoints,
                     r.clipPointsOverride, r.pendingSplitMarkers, r.missingAudio);
}

auto tied (const SampleMapLayerState& l)
{
    return std::tie (l.id, l.name, l.solo, l.mute, l.noteOffTrigger, l.levelingEnabled, l.levelingScanStartPercent,
                     l.levelingScanEndPercent, l.tiltDb, l.anchorNote);
}

// Picks the kind of edit scope for the three edit functions: with a gesture the document's gesture
// edit, without one a plain edit.
SampleMapDocument::Edit beginEdit (SampleMapDocument& document, std::optional<SampleMapGesture> gesture)
{
    return gesture.has_value() ? document.beginGestureEdit (*gesture) : document.beginEdit();
}
} // namespace

bool sameRegionValues (const SampleMapRegion& a, const SampleMapRegion& b)
{
    return tied (a) == tied (b) && tied (a.source) == tied (b.source);
}

bool sameLayerValues (const SampleMapLayerState& a, const SampleMapLayerState& b)
{
    return tied (a) == tied (b);
}

SampleMapChange editRegions (SampleMapDocument& document, const juce::Array<int>& indices, const RegionEdit& edit,
                             std::optional<SampleMapGesture> gesture)
{
    const auto& regions = document.getState().regions;
    juce::Array<int> valid;
    // Keeps the caller's order. With five regions, the indices 3, 9, 3, -1 leave just 3, so the
    // callback runs once for it.
    for (const int index : indices)
        if (juce::isPositiveAndBelow (index, regions.size()))
            valid.addIfNotAlreadyThere (index);
    // Calling an empty std::function would throw, so a missing edit counts as nothing to do.
    if (valid.isEmpty() || ! edit)
        return {};

    // The regions are edited on copies first: an edit that leaves every region as it
    // was takes no snapshot of the map at all.
    SampleMapRegionList edited;
    edited.ensureStorageAllocated (valid.size());
    bool anyChanged = false;
    for (const int index : valid)
    {
        auto copy = regions.getReference (index);
        edit (copy);
        // The comparison has to come before the move below, which gives the copy's contents away.
        // Once one region differs, the later ones are still edited but no longer compared.
        anyChanged = anyChanged || ! sameRegionValues (copy, regions.getReference (index));
        edited.add (std::move (copy));
    }
    if (! anyChanged)
        return {};

    auto scope = beginEdit (document, gesture);
    auto& live = scope.state().regions;
    // Entry i of the edited list belongs to region valid[i]. One changed region is enough for all
    // the valid ones to be written, those with equal values included.
    for (int i = 0; i < valid.size(); ++i)
    {
        // The scope is told of the region before its value is overwritten; keep this order.
        scope.changingRegion (valid[i]);
        live.getReference (valid[i]) = std::move (edited.getReference (i));
    }
    return scope.finish();
}

SampleMapChange replaceRegionValues (SampleMapDocument& document, const SampleMapRegionList& edited,
                                     std::optional<SampleMapGesture> gesture)
{
    const auto& regions = document.getState().regions;
    // Regions are paired by index, so lists of different lengths cannot be matched up.
    if (edited.size() != regions.size())
        return {};

    // Runs the edited copy still shares with the map are the map's own regions.
    juce::Array<int> changedIndices;
    SampleMapRegionList::visitUnsharedPairs (edited, regions,
                                             [&changedIndices] (int i, const SampleMapRegion& a, const SampleMapRegion& b)
                                             {
                                                 // A pair that is no longer shared may still hold
                                                 // equal values, so the values decide, not the
                                                 // sharing.
                                                 if (! sameRegionValues (a, b))
                                                     changedIndices.add (i);
                                                 return true;
                                             });
    if (changedIndices.isEmpty())
        return {};

    auto scope = beginEdit (document, gesture);
    auto& live = scope.state().regions;
    // Unlike editRegions, this announces and writes only the regions that differ.
    for (const int index : changedIndices)
    {
        scope.changingRegion (index);
        live.getReference (index) = edited.getReference (index);
    }
    return scope.finish();
}

SampleMapChange editLayer (SampleMapDocument& document, int layerIndex, const LayerEdit& edit,
                           std::optional<SampleMapGesture> gesture)
{
    const auto& layers = document.getState().layers;
    if (! juce::isPositiveAndBelow (layerIndex, layers.size()) || ! edit)
        return {};

    auto copy = layers.getReference (layerIndex);
    edit (copy);
    // As for regions, the edited copy is compared before a scope opens.
    if (tied (copy) == tied (layers.getReference (layerIndex)))
        return {};

    auto scope = beginEdit (document, gesture);
    scope.state().layers.getReference (layerIndex) = std::move (copy);
    // A layer has no per-index announcement here, so the change is flagged by its kind.
    scope.changed (SampleMapChange::layers);
    return scope.finish();
}
} // namespace sample_map_region_edits
