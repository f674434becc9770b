#pragma once

#include "model/SampleMapModes.h"
#include "model/WaveformClipPoints.h"
#include "loopsearch/SampleMapAutoLoopModes.h"
#include "loopsearch/SampleMapAutoLoopOperations.h"
#include "loopsearch/SampleMapLoopPromptValues.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

// The one-cycle loop ("One Cycle Loop"): a loop of exactly N periods of the waveform
// (N = 1..50, or chosen automatically) from one rising zero crossing to another, near
// a requested position inside the clip. The period is first estimated from the root
// key and tuning and then measured on the crossings around the position. Pure; runs
// on the calling thread (a batch worker); any number may run at once.
namespace waveform_cycle_loop
{
struct Result
{
    bool success = false;
    juce::String errorMessage; // one full sentence, or the cancel marker "__cancelled__"
    int64_t loopStart = -1;
    int64_t loopEnd = -1;        // INCLUSIVE
    int64_t crossfadeLength = 0; // frames
    corvane::CrossfadeCurve curve = corvane::CrossfadeCurve::sCurve;
};

// The index of the crossing nearest to position in an ascending list: the first one at
// or after it, unless the one before is strictly closer (ties go to the later one);
// -1 for an empty list.
int findNearestCrossingIndex (const std::vector<int64_t>& crossings, int64_t position);

// Searches samples within clip.sampleStart..sampleEnd. positionPercent (0..100 of the
// clip) places the loop's centre; cycleCount 0 is automatic (the cycles in 25 ms, at
// least 10); rootNote, tune (semitones) and fineTune (cents) give the nominal period;
// crossfadePercent (of the loop) 0 or below asks for the crossfade with the lowest
// audible risk, otherwise an S-curve of that share, limited to half the loop and the
// room before it. Progress may be empty; false cancels.
Result compute (const std::vector<float>& samples,
                const WaveformClipPoints& clip,
                int sampleRate,
                double positionPercent,
                int cycleCount,
                int rootNote,
                int tune,
                int fineTune,
                double crossfadePercent,
                const std::function<bool (double)>& progress);

// The per-region job of the "One Cycle Loop" batch: compute on the worker with the
// region's root key, tune and fine tune (pitch correction not added), then the loop
// applied through the worker's snap function and loop mode. Failures leave the worker
// unchanged and report compute's sentence; an index beyond the regions reports
// "Invalid region selection.".
sample_map_auto_loop_operations::RegionJob makeRegionJob (sample_map_auto_loop_modes::RegionsSnapshot regions,
                                                          SampleMapCycleLoopPromptValues values);
} // namespace waveform_cycle_loop
