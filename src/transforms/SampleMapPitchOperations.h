#pragma once

#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapAutomapOperations.h"

#include <juce_core/juce_core.h>

#include <functional>

// The result of the pitch automap's job: a descriptor per detected region.
struct SampleMapPitchDetectBuildResult
{
    juce::Array<SampleMapAutomapDescriptor> descriptors;
    bool cancelled = false;
    juce::String error; // one user-facing sentence; empty when none
};

// Takes a fraction 0..1; returns false once the user has cancelled.
using SampleMapPitchProgress = std::function<bool (double)>;

namespace sample_map_automap_operations
{
// One region the pitch automap detected.
struct RegionPitchAnalysis
{
    int regionIndex = -1;
    int midiNote = 0;
    double rms = 0.0;
};

// The descriptors of detected regions: each gets its note as root (and root override);
// the regions of one note are ordered by level, then index, over velocity orders
// 0..127 (none when a note has one region). Notes in ascending order.
juce::Array<SampleMapAutomapDescriptor> descriptorsFromPitchAnalyses (const juce::Array<RegionPitchAnalysis>& analyses);

// The pitch automap's job (worker thread) over copies: detects the pitch of every valid
// selected region, regions of the selection analysed side by side on up to
// `threads` threads (at least one). A region without a stable pitch gets no descriptor.
SampleMapPitchDetectBuildResult buildPitchDetectionDescriptors (const juce::Array<int>& selectedIndices,
                                                                const SampleMapRegionList& regions,
                                                                SampleMapPitchProgress progress, int threads = 8);
} // namespace sample_map_automap_operations

namespace sample_map_process_operations
{
// The pitch-correction scan's result.
struct ApplyPitchCorrectionResult
{
    bool success = false;        // at least one region was corrected
    bool cancelled = false;      // the user cancelled
    SampleMapRegionList regions; // the job's copy with the corrections written in
    juce::String error;          // one user-facing sentence when not successful
    juce::Array<int> corrected;  // the indices whose correction was written, in selection order
};

// The cents that bring a tone of `frequencyHz` to its nearest equal-tempered note
// (A = 440 Hz) on top of `fineTune`, -100..100.
int pitchCorrectionCents (double frequencyHz, int fineTune);

// Measures one window near the start of each valid selected region's active range and
// writes its correction (enabled) into the copy. Regions whose audio can't be loaded,
// whose range is shorter than 1024 frames or that give no estimate keep their values.
ApplyPitchCorrectionResult runPitchCorrectionScan (const juce::Array<int>& selectedIndices,
                                                   SampleMapRegionList regions,
                                                   const SampleMapPitchProgress& progress);

// Writes the corrections of the scan into the page's regions (only the correction and
// its switch), after checking that each corrected region is still the same one (file
// path and layer at its index). False, with `error` set and nothing changed, when the
// map changed shape meanwhile.
bool writeBackPitchCorrections (SampleMapRegionList& regions, const ApplyPitchCorrectionResult& result,
                                juce::String& error);
} // namespace sample_map_process_operations
