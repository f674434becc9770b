#pragma once

#include "model/SampleMapRegionFields.h"
#include "model/SampleMapSampleData.h"
#include "model/SampleMapSourceDescriptor.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

struct SampleMapMissingAudio;

// One key-by-velocity zone of the sample map, held by value in arrays.
struct SampleMapRegion
{
    juce::String filePath;            // saved with its relative companion
    SampleMapSourceDescriptor source; // saved as an element of its own, parent chain included
    // The plain saved fields (model/SampleMapRegionFields.h).
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_SAMPLE_MAP_REGION_FIELD_MEMBER)
    SampleMapSampleDataPtr sampleData;                    // loaded on demand, never saved
    std::optional<WaveformClipPoints> sourceClipPoints;   // saved as a flag and an element
    std::optional<WaveformClipPoints> clipPointsOverride; // the same; wins over sourceClipPoints
    juce::Array<int64_t> pendingSplitMarkers;             // saved as a list element
    // Set when a project named audio for this region that could not be found or read
    // (SampleMapMissingAudio.h); a save writes the stored region back while the
    // region's values are still those it was placed with.
    std::shared_ptr<const SampleMapMissingAudio> missingAudio;
};

// Whether the region loops: its edited clip points (else its imported ones) hold
// 0 <= loop start <= loop end.
inline bool regionHasLoop (const SampleMapRegion& region) noexcept
{
    const auto& points = region.clipPointsOverride.has_value() ? region.clipPointsOverride : region.sourceClipPoints;
    return points.has_value() && points->loopStart >= 0 && points->loopStart <= points->loopEnd;
}
