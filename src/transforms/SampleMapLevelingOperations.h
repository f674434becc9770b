#pragma once

#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapNormaliseOperations.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// Leveling: every region of a layer gets a gain of 0 dB or less (`processGainDb`) that
// brings its RMS level over a part of its active range down to the level of the
// quietest region of the layer. Plain C++ over copies of the regions: the job runs on
// a worker thread and touches nothing else.
namespace sample_map_process_operations
{
inline constexpr double silenceThreshold = 1.0e-6; // an RMS at or below: silent
inline constexpr float levelFloorDb = -100.0f;
inline constexpr float minimumGainDb = -60.0f;
inline constexpr float maximumGainDb = 0.0f;

struct ApplyLevelingResult
{
    bool success = false;
    bool cancelled = false;
    SampleMapRegionList regions; // the job's copy of the whole array, with the new gains
    juce::String error;
};

// The scan range of a prompt, start 0..99 and end start + 1..100 (percent).
struct ScanPercent
{
    double start = 0.0;
    double end = 100.0;
};
ScanPercent clampScanPercent (double start, double end) noexcept;

// The frames measured for a region whose active range is start..end (inclusive, end
// at least start) and the clamped scan percentages: scanStart (inclusive) .. scanEnd
// (exclusive).
struct ScanWindow
{
    int64_t start = 0;
    int64_t end = 1;
};
ScanWindow scanWindow (int64_t rangeStart, int64_t rangeEnd, double startPercent, double endPercent) noexcept;

// The RMS over the played channels of the scan window (0 when no sample lies in it).
// `samplesTaken` receives how many samples it averaged.
double measureRms (const SampleMapRegion& region, const ScanPercent& scan, int64_t& samplesTaken) noexcept;

// The whole job over the regions at `indices` (a layer's regions, in array order).
ApplyLevelingResult runLevelingJob (SampleMapRegionList regions, const juce::Array<int>& indices,
                                    double scanStartPercent, double scanEndPercent,
                                    const sample_map_normalize_operations::Progress& progress);
} // namespace sample_map_process_operations
