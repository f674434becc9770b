#pragma once

#include "model/SampleMapRegionList.h"
#include "model/SampleMapRegionProjectState.h"

#include <juce_core/juce_core.h>

// A project region whose audio could not be found or read when the project was
// applied. The region stays in the map with the values the project gave it, plays
// silence and is drawn as missing; its file comes back into use when the project is
// opened again with the file in place, or through Locate Samples.
//
// Both records are fixed once made and shared by every copy of the region (undo,
// clipboard). Any thread may read them.
struct SampleMapMissingAudio
{
    SampleMapRegionProjectState stored; // the region exactly as the project file gave it
    SampleMapRegionProjectState placed; // the region as it was placed in the map
};

namespace sample_map_missing_audio
{
// True while the region still stands for the audio that was missing: it carries the
// record, holds no audio, and still names the file and source it was placed with (a
// region given another sample is an ordinary region again).
bool isMissing (const SampleMapRegion& region) noexcept;

// The name the region is shown and reported by: its own name, else the file name of
// its path, else its source's display name, else the file name of its source path.
juce::String displayName (const SampleMapRegionProjectState& region);

// The names of the regions from `firstIndex` on that are missing their audio, in
// order.
juce::StringArray missingRegionNames (const SampleMapRegionList& regions, int firstIndex = 0);

// The one sentence that tells which regions are missing their audio, naming at most
// `maximumNamesShown` of them and counting the rest ("+3 more"); empty when there
// are none.
inline constexpr int maximumNamesShown = 5;
juce::String describeMissingRegions (const juce::StringArray& names);

inline const juce::String messageTitle { "Missing Samples" };
} // namespace sample_map_missing_audio
