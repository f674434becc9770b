#pragma once

#include "model/SampleMapRegionFields.h"
#include "model/SampleMapSourceDescriptor.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// One region as a project stores it: the saved fields of SampleMapRegion with the
// same names, types and defaults (the plain ones declared once, in
// model/SampleMapRegionFields.h). The region's two optional clip points become a
// flag and a plain value (the value means nothing while its flag is false). There is
// no sample data: audio is never part of a project. The descriptor is kept whole,
// parent chain included (shared, as with every descriptor copy).
//
// Converting to and from SampleMapRegion: sample_map_region_conversion.
struct SampleMapRegionProjectState
{
    juce::String filePath;
    SampleMapSourceDescriptor source;
    // The plain saved fields (model/SampleMapRegionFields.h).
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_SAMPLE_MAP_REGION_FIELD_MEMBER)
    bool hasSourceClipPoints = false;
    WaveformClipPoints sourceClipPoints;
    bool hasClipPointsOverride = false;
    WaveformClipPoints clipPointsOverride;
    juce::Array<int64_t> pendingSplitMarkers;
};
