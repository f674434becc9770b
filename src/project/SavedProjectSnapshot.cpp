#include "project/SavedProjectSnapshot.h"

#include "model/SampleMapRegionFields.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
// A new member of any of these types must be compared below (and deep-copied when it
// is shared). Each guard binds every member by name, so adding, removing or
// reordering a member stops the build here until the comparison is looked at; they
// are never called. A member whose type changes is not caught. WaveformClipPoints
// needs no guard: it is compared with its defaulted operator==, which covers every
// member.
[[maybe_unused]] void membersCompared (const SampleMapSourceDescriptor& s)
{
    [[maybe_unused]] const auto& [kind, sourceFilePath, sourceId, cacheFilePath, displayName, parent, hasRenderClipPoints,
                                  renderClipPoints, renderChannelModeId, renderNormalizeGainDb, renderCrossfadeCurveId,
                                  renderCrossfadeHiCutStartHz, renderCrossfadeHiCutCurveMode, renderCrossfadeHiCutCurve,
                                  recipeRootNote, recipeLowVelocity, recipeHighVelocity, semitoneOffset] = s;
}

// The listed fields (model/SampleMapRegionFields.h) are compared by the list itself;
// the guard names them through it, so only the fields beside the list are spelt here.
#define CORVANE_REGION_FIELD_NAME(Type, member, defaultValue, entry, xmlAttribute) member,
[[maybe_unused]] void membersCompared (const SampleMapRegionProjectState& s)
{
    [[maybe_unused]] const auto& [filePath, source, CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_REGION_FIELD_NAME) hasSourceClipPoints,
                                  sourceClipPoints, hasClipPointsOverride, clipPointsOverride, pendingSplitMarkers] = s;
}
#undef CORVANE_REGION_FIELD_NAME

[[maybe_unused]] void membersCompared (const CreatorProjectState& s)
{
    [[maybe_unused]] const auto& [hasLoadedFile, filePath, clipPoints, hasTimeSelection, timeSelectionStart, timeSelectionEnd,
                                  channelModeId, hasExtendedState, sourceModeId, hostedInstrumentPluginId,
                                  hostedInstrumentStateBase64, onlineMidiOutputId, onlineMidiChannel, onlineAudioInputId,
                                  offlineRenderChannelCount, processingMonitorGainLinear, processingSlots, hasState,
                                  planSettings, rootAnchorNote, selectedRegionIndex, selectedRegionIndices, regions,
                                  capturedRegionIndices, capturedRegionDisplayNames] = s;
}

[[maybe_unused]] void membersCompared (const CreatorProjectState::ProcessingSlotState& s)
{
    [[maybe_unused]] const auto& [index, pluginId, bypassed, stateBase64] = s;
}

[[maybe_unused]] void membersCompared (const corvane::creator::PlanSettings& s)
{
    [[maybe_unused]] const auto& [startMidiNote, endMidiNote, velocityLayers, roundRobinCount, noteStep, velocityCurveAmount,
                                  noteLengthSeconds, captureRelease, releaseThresholdDb, fileSampleRate, fileBitRate,
                                  noteCaptureDirection, velocityCaptureDirection] = s;
}

[[maybe_unused]] void membersCompared (const SampleMapProjectState& s)
{
    [[maybe_unused]] const auto& [middleCStandard, selectRegionWithMidi, showRegionNames, envelope, instrumentVolumeDb,
                                  velocitySensitivityDb, soundFontVelocityResponse, drumsPercussionMode, selectedLayerId,
                                  selectedLayerIds, selectedRegionIndex, selectedRegionIndices, regions, layers, perrowNativeLayerTemplates,
                                  visibleNotes, viewPositionX, visibleLowVelocity, visibleHighVelocity] = s;
}

[[maybe_unused]] void membersCompared (const CorvaneProjectDocument::Data& s)
{
    [[maybe_unused]] const auto& [projectName, selectedTab, creator, sampleMap] = s;
}

bool sameReal (double a, double b) noexcept { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); }
bool sameReal (float a, float b) noexcept { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); }

bool sameDescriptor (const SampleMapSourceDescriptor& a, const SampleMapSourceDescriptor& b)
{
    if (! (a.kind == b.kind && a.sourceFilePath == b.sourceFilePath && a.sourceId == b.sourceId
           && a.cacheFilePath == b.cacheFilePath && a.displayName == b.displayName
           && a.hasRenderClipPoints == b.hasRenderClipPoints && a.renderClipPoints == b.renderClipPoints
           && a.renderChannelModeId == b.renderChannelModeId && sameReal (a.renderNormalizeGainDb, b.renderNormalizeGainDb)
           && a.renderCrossfadeCurveId == b.renderCrossfadeCurveId && a.renderCrossfadeHiCutStartHz == b.renderCrossfadeHiCutStartHz
           && a.renderCrossfadeHiCutCurveMode == b.renderCrossfadeHiCutCurveMode && a.renderCrossfadeHiCutCurve == b.renderCrossfadeHiCutCurve
           && a.recipeRootNote == b.recipeRootNote && a.recipeLowVelocity == b.recipeLowVelocity
           && a.recipeHighVelocity == b.recipeHighVelocity && a.semitoneOffset == b.semitoneOffset))
        return false;

    // By value, never by pointer: the snapshot holds copies of its own.
    if ((a.parent == nullptr) != (b.parent == nullptr))
        return false;
    return a.parent == nullptr || sameDescriptor (*a.parent, *b.parent);
}

bool sameRegion (const SampleMapRegionProjectState& a, const SampleMapRegionProjectState& b)
{
    return a.filePath == b.filePath && sample_map_region_fields::sameListed (a, b) && a.hasSourceClipPoints == b.hasSourceClipPoints
           && a.sourceClipPoints == b.sourceClipPoints && a.hasClipPointsOverride == b.hasClipPointsOverride
           && a.clipPointsOverride == b.clipPointsOverride && a.pendingSplitMarkers == b.pendingSplitMarkers
           && sameDescriptor (a.source, b.source);
}

template <typename Item, typename Same>
bool sameList (const juce::Array<Item>& a, const juce::Array<Item>& b, Same&& same)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (! same (a.getReference (i), b.getReference (i)))
            return false;
    return true;
}

bool samePlan (const corvane::creator::PlanSettings& a, const corvane::creator::PlanSettings& b)
{
    return a.startMidiNote == b.startMidiNote && a.endMidiNote == b.endMidiNote && a.velocityLayers == b.velocityLayers
           && a.roundRobinCount == b.roundRobinCount && a.noteStep == b.noteStep && a.velocityCurveAmount == b.velocityCurveAmount
           && sameReal (a.noteLengthSeconds, b.noteLengthSeconds) && a.captureRelease == b.captureRelease
           && a.releaseThresholdDb == b.releaseThresholdDb && a.fileSampleRate == b.fileSampleRate && a.fileBitRate == b.fileBitRate
           && a.noteCaptureDirection == b.noteCaptureDirection && a.velocityCaptureDirection == b.velocityCaptureDirection;
}

// The plan's selection is what the user looks at, and is not compared.
bool sameCreator (const CreatorProjectState& a, const CreatorProjectState& b)
{
    const auto sameSlot = [] (const CreatorProjectState::ProcessingSlotState& x, const CreatorProjectState::ProcessingSlotState& y)
    {
        return x.index == y.index && x.pluginId == y.pluginId && x.bypassed == y.bypassed && x.stateBase64 == y.stateBase64;
    };

    return a.hasLoadedFile == b.hasLoadedFile && a.filePath == b.filePath && a.clipPoints == b.clipPoints
           && a.hasTimeSelection == b.hasTimeSelection && a.timeSelectionStart == b.timeSelectionStart
           && a.timeSelectionEnd == b.timeSelectionEnd && a.channelModeId == b.channelModeId
           && a.hasExtendedState == b.hasExtendedState && a.sourceModeId == b.sourceModeId
           && a.hostedInstrumentPluginId == b.hostedInstrumentPluginId && a.hostedInstrumentStateBase64 == b.hostedInstrumentStateBase64
           && a.onlineMidiOutputId == b.onlineMidiOutputId && a.onlineMidiChannel == b.onlineMidiChannel
           && a.onlineAudioInputId == b.onlineAudioInputId && a.offlineRenderChannelCount == b.offlineRenderChannelCount
           && sameReal (a.processingMonitorGainLinear, b.processingMonitorGainLinear)
           && sameList (a.processingSlots, b.processingSlots, sameSlot) && a.hasState == b.hasState
           && samePlan (a.planSettings, b.planSettings) && a.rootAnchorNote == b.rootAnchorNote
           && a.capturedRegionIndices == b.capturedRegionIndices && a.capturedRegionDisplayNames == b.capturedRegionDisplayNames
           && sameList (a.regions, b.regions, sameRegion);
}

// The map's settings: its lists are known by the map's version, and the view and the
// page's display settings (the middle-C standard, region names, selection by MIDI),
// which ride along in the value, count for nothing.
bool sameSampleMapSettings (const SampleMapProjectState& a, const SampleMapProjectState& b)
{
    return a.envelope == b.envelope && a.instrumentVolumeDb == b.instrumentVolumeDb
           && sameReal (a.velocitySensitivityDb, b.velocitySensitivityDb)
           && a.soundFontVelocityResponse == b.soundFontVelocityResponse && a.drumsPercussionMode == b.drumsPercussionMode;
}

// The chain copied level by level, so that a later change to a shared parent cannot
// reach the snapshot.
void unshareParents (SampleMapSourceDescriptor& descriptor)
{
    for (auto* level = &descriptor; level->parent != nullptr; level = level->parent.get())
        level->parent = std::make_shared<SampleMapSourceDescriptor> (*level->parent);
}

void unshareParents (juce::Array<SampleMapRegionProjectState>& regions)
{
    for (auto& region : regions)
        unshareParents (region.source);
}
} // namespace

void SavedProjectSnapshot::remember (std::optional<std::uint64_t> mapVersion, CorvaneProjectDocument::Data project)
{
    savedProject = std::move (project);
    savedMapVersion = mapVersion;
    remembered = true;
    // The map's part is known by its version.
    savedProject.sampleMap.regions.clear();
    savedProject.sampleMap.layers.clear();
    savedProject.sampleMap.perrowNativeLayerTemplates.clear();
    unshareParents (savedProject.creator.regions);
}

bool SavedProjectSnapshot::differsFrom (std::uint64_t mapVersion, const CorvaneProjectDocument::Data& current) const
{
    if (! remembered || savedMapVersion != mapVersion)
        return true;

    return ! (current.projectName == savedProject.projectName && sameCreator (current.creator, savedProject.creator)
              && sameSampleMapSettings (current.sampleMap, savedProject.sampleMap));
}
