#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

// Trim by threshold: moves the sample start ("Trim In") or the sample end ("Trim Out")
// of regions to where the sound first, or last, reaches a level. Plain C++ over copies
// of the regions: the job runs on a worker thread and touches nothing else.
namespace sample_map_region_properties_operations
{
inline constexpr int trimInProperty = 18;
inline constexpr int trimOutProperty = 19;

// The reporter of the job: the fraction done; returns false once the user cancelled.
using TrimProgress = std::function<bool (double fraction)>;

// The frames scanned between two reports (and cancel checks) inside one region.
inline constexpr int64_t trimScanBlockFrames = 1 << 16;

struct TrimJobInput
{
    int property = trimInProperty; // 18 "Trim In", 19 "Trim Out"
    int thresholdDb = -60;         // -120..-1
    bool lowered = false;          // Trim In below the previous threshold: search from before the imported start
    juce::Array<int> selection;
    SampleMapRegionList regions; // a copy of the page's regions
};

// One region the job trimmed: where it was and what it was, so the result can be
// written back only to that same region.
struct TrimmedRegion
{
    int index = -1;
    juce::String filePath;
    int layerId = 0;
    WaveformClipPoints clipPoints;
};

struct ApplyTrimResult
{
    bool success = false;        // every region of the selection was processed
    bool cancelled = false;      // the user pressed "Cancel"
    SampleMapRegionList regions; // the job's copy, with the trimmed regions' clip points changed
    juce::String error;          // one user-facing sentence; empty when none
    juce::Array<TrimmedRegion> trimmed;
};

// The linear level a threshold in dB stands for: 0 from -100 dB down (every sample
// counts as sound). Thresholds above -1 dB are taken as -1 dB.
float trimThresholdGain (int thresholdDb);

// Scans frames first..last (inclusive; downwards when first > last) for the first
// frame whose peak over the channels long enough to hold it is at least threshold.
// Returns -1 when none is, or when shouldContinue (called every trimScanBlockFrames
// frames with the number of frames scanned so far, may be empty) returns false; then
// `stopped` is set.
int64_t scanForLevel (const SampleMapSampleData& data, int64_t first, int64_t last, float threshold,
                      const std::function<bool (int64_t scanned)>& shouldContinue, bool& stopped);

// Trims one region in place (its sample data must be loaded). Returns false when the
// scan was stopped; the region is then unchanged.
bool trimRegion (SampleMapRegion& region, int property, float thresholdGain, bool lowered,
                 const std::function<bool (int64_t scanned)>& shouldContinue);

// The whole job. Sample data that a region lacks is loaded for its scan and released
// after it (only clip points go back), so at most one such file is held at a time.
// Any thread.
ApplyTrimResult runTrimJob (TrimJobInput input, const TrimProgress& progress);

// Writes the clip points of the trimmed regions back into the page's regions, after
// checking that each is still the same region (index, file path and layer). Every
// other field, and every other region, keeps what it holds now. Returns false, with
// `error` set and nothing changed, when the map changed shape while the job ran.
bool writeBackTrim (SampleMapRegionList& regions, const ApplyTrimResult& result, juce::String& error);
} // namespace sample_map_region_properties_operations
