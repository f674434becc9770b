#pragma once

#include "model/SampleMapRegionList.h"
#include "model/WaveformClipPoints.h"
#include "loopsearch/SampleMapAutoLoopModes.h"
#include "loopsearch/SampleMapAutoLoopOperations.h"

#include <cstdint>
#include <functional>

// The direct loop edits on a list of regions ("Set End to Loop End", "Set Start to
// Loop Start", "Remove Crossfade", "Remove Loop", the loop-end nudges, half and double
// loop length) and the per-region job of "Add Optimized Crossfade". They edit only a
// region's clipPointsOverride; the imported sourceClipPoints are never changed.
// Loop ends are inclusive. Message thread, except the job (a batch worker thread).
namespace sample_map_loop_command_actions
{
// What the page supplies; each may be empty.
struct Callbacks
{
    std::function<void()> pushUndo;                   // one snapshot, before the first change
    std::function<void (bool reload)> refreshPrimary; // the primary region changed (only called when it is valid)
    std::function<void()> refreshCanvas;              // stack filter recomputed, canvas repainted
    std::function<void()> syncProperties;             // the region-properties panels
    std::function<void()> updateMenus;                // asynchronous menu refresh
};

// A region's clip points as the commands see them: the override, else the imported
// points, else the whole sample (0 .. frames of the first channel - 1, 0 without
// audio) without a loop.
WaveformClipPoints effectiveClipPoints (const SampleMapRegion& region);

enum class Command
{
    setEndToLoopEnd,
    setStartToLoopStart,
    removeCrossfade,
    removeLoop,
    nudgeLoopEnd,   // by `amount` frames
    scaleLoopLength // by `amount` / `divisor`
};

// Applies one command to one set of points; true when they changed.
bool applyToPoints (Command command, WaveformClipPoints& points, int64_t amount = 0, int64_t divisor = 1);

// The common walk: invalid indices skipped; a region without an override works on its
// effective points (the two "to loop" commands skip a region that has neither override
// nor imported points); one undo snapshot before the first change ("Remove Crossfade":
// before the walk, whenever the list is not empty); the override is written only for a
// region that changes; then the refresh steps. True when a region changed.
bool runCommand (Command command, const juce::Array<int>& indices, int primaryIndex, SampleMapRegionList& regions,
                 const Callbacks& callbacks, int64_t amount = 0, int64_t divisor = 1);

bool nudgeLoopEndForSelectedRegions (const juce::Array<int>& selected, int primaryIndex, SampleMapRegionList& regions,
                                     int64_t delta, const Callbacks& callbacks);
bool scaleLoopLengthForSelectedRegions (const juce::Array<int>& selected, int primaryIndex, SampleMapRegionList& regions,
                                        int64_t numerator, int64_t denominator, const Callbacks& callbacks);

// The "Add Optimized Crossfade" job over a copy of the regions: the region's points
// moved into the prepared worker once more (without stored points the worker keeps the
// loop its file carries), then the optimised crossfade of that loop. Fails with
// "No valid loop is set for <name>." when there is no loop to work on.
sample_map_auto_loop_operations::RegionJob makeOptimizedCrossfadeJob (sample_map_auto_loop_modes::RegionsSnapshot regions);
} // namespace sample_map_loop_command_actions
