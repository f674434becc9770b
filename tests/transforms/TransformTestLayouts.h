#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <initializer_list>

// Hand-written layouts for the mapping transforms' tests: a region from its keys, root,
// velocities and layer, and a layout read back as one short text a region.
namespace transform_test
{
inline SampleMapRegion region (int lowNote, int highNote, int rootNote, int lowVelocity = 0, int highVelocity = 127,
                               int layerId = 1)
{
    SampleMapRegion r;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = rootNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.layerId = layerId;
    return r;
}

inline SampleMapRegionList layout (std::initializer_list<SampleMapRegion> regions)
{
    SampleMapRegionList result;
    for (const auto& r : regions)
        result.add (r);
    return result;
}

// "low-high@root v low-high" of each region.
inline juce::StringArray describe (const SampleMapRegionList& regions)
{
    juce::StringArray lines;
    for (const auto& r : regions)
        lines.add (juce::String (r.lowNote) + "-" + juce::String (r.highNote) + "@" + juce::String (r.rootNote) + " v"
                   + juce::String (r.lowVelocity) + "-" + juce::String (r.highVelocity));
    return lines;
}
} // namespace transform_test
