#pragma once

#include "model/SampleMapRegionList.h"
#include "model/WaveformAutoLoopOperationResult.h"
#include "model/WaveformProcessingWorker.h"
#include "loopsearch/SampleMapAutoLoopOperations.h"
#include "loopsearch/SampleMapLoopPromptValues.h"

#include <functional>
#include <memory>
#include <optional>

// The per-region jobs of the two auto-loop prompts: "Auto Find Loop", which searches
// every selected region with one of six modes (1 Auto, 2 Waveform, 3 Sustain, 4 Decay,
// 5 Vibrato, 6 Tremolo; any other value searches as Auto), and "Quick Set Loop", which
// puts the loop at fixed percentages of each region's clip. Both change only the
// worker's clip points, crossfade curve and hi-cut settings; the batch engine
// (sample_map_auto_loop_operations) carries that into the regions, the loop mode
// never.
//
// The jobs read the regions through a snapshot taken on the message thread before the
// batch starts, so they never touch the page's own array; they run on the batch's
// worker threads.
namespace sample_map_auto_loop_modes
{
using RegionsSnapshot = std::shared_ptr<const SampleMapRegionList>;
// A region's clip points for the jobs; none leaves the worker's points as the batch
// prepared them.
using ClipPointsOf = std::function<std::optional<WaveformClipPoints> (const SampleMapRegion&)>;

// The page's clip points of a region: its edited points, else its imported ones, else
// the whole in-memory sample (0 .. frames - 1) without a loop. Without stored points and
// without audio in memory, none: the worker then keeps the whole sample it read from
// the file (a clip of 0..0 would leave nothing to loop).
std::optional<WaveformClipPoints> effectiveClipPoints (const SampleMapRegion& region);

// The first step of both jobs: the points moved into the worker through the clip-edit
// setters (with its snap function and loop mode), the loop only when the points hold
// one, the crossfade limited to the room before the loop and the fades to the clip.
// The result does not depend on the clip and loop the worker held before. The
// crossfade curve and hi-cut settings stay as the worker has them.
void applyRegionClipPoints (WaveformProcessingWorker& worker, const WaveformClipPoints& points);

// The loop the search prompt's mode finds on the worker as it is (after
// applyRegionClipPoints), with an INCLUSIVE loop end; the region's pitch is read by
// the Waveform mode (none: root -1, no tune). Fails without analysis samples, except in
// the Waveform mode, which fails by itself.
WaveformAutoLoopOperationResult computeSearchMode (const WaveformProcessingWorker& worker,
                                                   const SampleMapRegion* region,
                                                   const SampleMapAutoLoopPromptValues& values,
                                                   const std::function<bool (double)>& progress);

// The "Auto Find Loop" job: clip points, the mode's search, then the found loop
// applied to the worker. Cancelled: "__cancelled__"; nothing found, or a loop that does
// not lie inside the clip: false with the error empty.
sample_map_auto_loop_operations::RegionJob makeSearchJob (RegionsSnapshot regions,
                                                          SampleMapAutoLoopPromptValues values,
                                                          ClipPointsOf clipPointsOf = effectiveClipPoints);

// The "Quick Set Loop" job: the loop at startPercent..endPercent of the clip, whatever
// loop the region had before, and a crossfade of minLengthOrCrossfade of the longest
// possible one, or an optimised crossfade when that is 0 or below ("Couldn't compute
// optimized crossfade for " + name + "." when none can be found).
sample_map_auto_loop_operations::RegionJob makeQuickSetJob (RegionsSnapshot regions,
                                                            SampleMapAutoLoopPromptValues values,
                                                            ClipPointsOf clipPointsOf = effectiveClipPoints);
} // namespace sample_map_auto_loop_modes
