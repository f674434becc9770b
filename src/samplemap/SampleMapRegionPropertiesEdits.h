#pragma once

#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The rows of the region-properties panel, in panel order (the value is the row's
// index). Headless, so the edits below and their tests need no window.
enum class SampleMapRegionProperty
{
    rootKey = 0,
    highNote,
    lowNote,
    highVel,
    lowVel,
    tune,
    fineTune,
    volume,
    pan,
    sampleStart,
    sampleEnd,
    loopStart,
    loopEnd,
    xfade,
    filter,
    curve,
    fadeIn,
    fadeOut,
    trimIn,
    trimOut,
    tilt,
    anchor,
    level
};

// What the properties panel reads from the selected regions and what its edits do to
// them: plain functions over values. Frame positions are int64 frames from the file's
// first frame. Any thread.
namespace sample_map_region_properties_operations
{
using Property = SampleMapRegionProperty;

// The page's trim thresholds in dB (not region fields, not saved).
inline constexpr sample_map_limits::Range<int> trimThresholdDb { -120, -1, -60 };

// The region's current clip points: its override, else its imported points, else the
// whole sample without loop, crossfade or fades.
WaveformClipPoints currentClipPoints (const SampleMapRegion& region);
// sourceClipPoints' start, else 0.
int64_t importedStart (const SampleMapRegion& region);
// sourceClipPoints' end, else the current end.
int64_t importedEnd (const SampleMapRegion& region);
// The data's last frame index when it holds a frame, else the imported end; never below 0.
int64_t lastFrame (const SampleMapRegion& region);

// The seven clip rows ("Sample Start" .. "Loop End", "Xfade", "Fade In", "Fade Out").
bool isClipRow (Property property) noexcept;

// What a row shows for one region (the panel shows the smallest over the selection).
int rowValue (Property property, const SampleMapRegion& region);

// The delta of a relative edit, limited once for the whole selection so that no
// selected region leaves its range (the largest lower bound and the smallest upper
// bound over the valid selected regions; the lower bound wins when they cross).
// Rows without relative edits give 0.
int64_t clampSharedDelta (Property property, int64_t delta, const SampleMapRegionList& regions,
                          const juce::Array<int>& selection);

// Applies one row edit to one region: the absolute value v, or the shared delta when
// relative. Clip rows write clipPointsOverride (keeping start <= loop start <= loop
// end <= end, the crossfade inside the loop and the fades inside the clip);
// sourceClipPoints never changes. Returns false for rows that are not region fields
// (trims, tilt, anchor, level).
bool applyRowEdit (SampleMapRegion& region, Property property, int v, bool relative, int64_t delta);

// Among the valid selected indices at least one region is normalised (mode other than
// 1) and none is not.
bool isAllNormalised (const SampleMapRegionList& regions, const juce::Array<int>& selection);

// The layer the panel edits: the one with id selectedLayerId when that is positive,
// else the last of selectedLayerIds. -1 when there is none.
int selectedLayerIndex (const juce::Array<SampleMapLayerState>& layers, int selectedLayerId,
                        const juce::Array<int>& selectedLayerIds);

// The Pitch Correction button on one region: a correction that takes effect is switched
// off, one that does not is switched on; a plain fine tune becomes a correction that is
// off. Returns false (nothing changed) when the region has neither.
bool togglePitchCorrection (SampleMapRegion& region);
// The Remove button: clears fine tune and correction. False when there was neither.
bool removePitchCorrection (SampleMapRegion& region);
} // namespace sample_map_region_properties_operations

namespace sample_map_state_actions
{
// What the processing strip shows of the selected layer and the primary region.
struct ProcessControlState
{
    bool hasLayer = false;
    bool levelingEnabled = false;
    bool hasPrimary = false;
    bool primaryHasPitchData = false;   // fineTune or pitchCorrectionCents non-zero
    bool primaryHasPitchOffset = false; // fineTune plus the applied correction non-zero
    bool primaryHasPitchDataCopy = false;
    int tiltDb = 0;
    int anchorNote = 60;
};

ProcessControlState buildProcessControlState (const juce::Array<SampleMapLayerState>& layers, int selectedLayerId,
                                              const juce::Array<int>& selectedLayerIds,
                                              const SampleMapRegionList& regions, int primaryRegionIndex);
} // namespace sample_map_state_actions
