#pragma once

#include "samplemap/SampleMapSplitAtTransientsUI.h"

#include <optional>

class SampleMapView;

// "Split at Transients" and "Map Splits" on the page's primary region. The prompt
// shows the onsets it would find as preview markers on the waveform view while it is
// open (the page keeps its values until it closes); "Split" stores them as the
// region's pending split markers, one undo step when they changed. "Map Splits" cuts
// the primary region at them into one-key regions on successive keys, one undo step.
// Message thread only.
namespace sample_map_split_commands
{
// Opens the prompt; nothing without a selection.
void promptSplitAtTransients (SampleMapView& page);
// Stores the values as the open prompt's and shows the markers they find on the
// primary region (none without one, or when its audio can't be loaded).
void refreshTransientPreviewMarkers (SampleMapView& page, const SampleMapTransientSplitPromptValues& values);
// The preview again for the current primary region with the stored values (cleared
// when the prompt is not open); the page calls it when the primary region changes.
void refreshTransientPreviewForPrimary (SampleMapView& page);
// Forgets the stored values and clears the preview markers.
void clearTransientPreviewMarkers (SampleMapView& page);
// The prompt's values while it is open.
std::optional<SampleMapTransientSplitPromptValues> transientPromptValues (const SampleMapView& page);
// "Split" with the values.
void applyTransientSplit (SampleMapView& page, const SampleMapTransientSplitPromptValues& values);
// Whether the primary region has pending split markers.
bool canMapSplits (const SampleMapView& page);
// "Map Splits": true when the map changed.
bool mapSelectedSplits (SampleMapView& page);
} // namespace sample_map_split_commands
