#pragma once

#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapModes.h"

#include <juce_core/juce_core.h>

#include <optional>

// Applying a saved sample-map state to the live map, and the helpers it uses to find
// each region's audio again. Message thread only.
namespace sample_map_project_state_io
{
namespace detail
{
// The first info, in order, whose descriptor has the given kind and exactly the given
// sourceId (case-sensitive), copied; nothing when none matches. Used to find a
// re-imported SF2 (kind 3) or arranger-native (kind 4) sample by its identity inside
// its container.
std::optional<SampleMapImportedSampleInfo> findImportedBySourceId (const juce::Array<SampleMapImportedSampleInfo>& infos,
                                                                   SampleMapSourceKind kind,
                                                                   const juce::String& sourceId);
} // namespace detail
} // namespace sample_map_project_state_io
