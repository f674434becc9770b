#pragma once

#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapPlaybackRegion.h"
#include "model/SampleMapRegion.h"
#include "model/WaveformClipPoints.h"

#include <optional>

// Regions as the preview sampler plays them.
namespace sample_map_playback_operations
{
// The record the preview sampler plays for `region`, with its values brought into
// their ranges (sample_map_field_sanitising::sanitise): effective fine tune -100..100
// (the region's fine tune plus its pitch correction when enabled; an override is
// taken as it is), hi-cut start 20..20000, hi-cut curve mode 1 or 2 (else 1), curve
// -100..100, loop mode 1..3 (else 1), the envelope clamped, root key, tune, volume,
// pan and rate in their ranges, and gains that are finite and together at most the
// gain a saved sample holds. The clip points are used as given. `processGainDb`
// replaces the region's own unless it is NaN.
//
// Loads the region's audio first (sample_map_file_operations::ensureRegionSampleDataLoaded),
// which may fill the region's sample data, clip points and rate; nothing when no
// audio can be had. The record holds its own reference to the sample data: once it
// is handed to the audio thread, its configuration is released on the message thread
// (SampleMapReleasePool).
//
// Runs on the caller's thread; the region is not shared while it is loaded.
std::optional<SampleMapPlaybackRegion> createPlaybackRegion (SampleMapRegion& region,
                                                             const WaveformClipPoints& clipPoints,
                                                             const SampleMapInstrumentEnvelopeSettings& envelope,
                                                             float processGainDb,
                                                             std::optional<int> fineTuneOverride,
                                                             bool releaseTrigger);

// The same record for a region whose audio is loaded already, read in place: nothing
// is loaded and the region is not copied; the record shares the region's sample data
// (null when it has none). Any thread that may read the region.
SampleMapPlaybackRegion makePlaybackRegion (const SampleMapRegion& region,
                                            const WaveformClipPoints& clipPoints,
                                            const SampleMapInstrumentEnvelopeSettings& envelope,
                                            float processGainDb,
                                            std::optional<int> fineTuneOverride,
                                            bool releaseTrigger);
} // namespace sample_map_playback_operations
