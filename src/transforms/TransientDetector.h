#pragma once

#include "model/SampleMapRegion.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The threshold-gate onset detector behind "Split at Transients", and the frame range
// it runs over. Pure; any thread.
namespace sample_map_transient_operations
{
inline constexpr double defaultThresholdDbfs = -24.0;
inline constexpr double defaultGateTimeMs = 350.0;
inline constexpr double minimumThresholdDbfs = -80.0, maximumThresholdDbfs = 0.0;
inline constexpr double minimumGateTimeMs = 10.0, maximumGateTimeMs = 5000.0;

struct FrameRange
{
    int64_t start = 0;
    int64_t end = 0; // inclusive
};

// The region's clip range: its edited clip points' sample start..end, else its imported
// ones', else 0 .. frames of the first channel - 1 (0..0 without audio).
FrameRange clipRange (const SampleMapRegion& region) noexcept;

// `range` narrowed to a time selection of the waveform view when it has one (both
// ends at least 0 and different): start = the lower end clamped into the range, end =
// the upper end clamped into start..range end.
FrameRange narrowToSelection (FrameRange range, int64_t selectionStart, int64_t selectionEnd) noexcept;

// The onsets in frames start..end of the audio: the first frame whose peak over the
// channels reaches the threshold after at least 10 ms (or the whole gate time, when
// shorter) at or below half the threshold amplitude, at least the gate time after the
// previous onset and never the first frame of the range. Ascending, each once; empty
// without audio or for a range of 8 frames or fewer. The threshold is taken within
// -80..0 dBFS and the gate time within 10..5000 ms.
juce::Array<int64_t> detectThresholdGate (const SampleMapSampleData* data, int sampleRate, int64_t start, int64_t end,
                                          double thresholdDbfs, double gateTimeMs);

// The same over a region's audio (its samples as stored, without its gains).
juce::Array<int64_t> detectTransientMarkersThresholdGate (const SampleMapRegion& region, int64_t start, int64_t end,
                                                          double thresholdDbfs, double gateTimeMs);

// `existing` with every marker of `found` that it lacks, ascending, each once.
juce::Array<int64_t> mergeMarkers (const juce::Array<int64_t>& existing, const juce::Array<int64_t>& found);
} // namespace sample_map_transient_operations
