#pragma once

#include "model/SampleMapDerivedAudioServices.h"
#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapProjectState.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapUndoState.h"

#include <juce_core/juce_core.h>

#include <optional>

// Applying a saved sample-map state to the live map, and the helpers it uses to find
// each region's audio again. Message thread only.
namespace sample_map_project_state_io
{
// Makes the saved state the live model, overwriting in `live` the instrument settings
// (envelope, volume, sensitivity, drums mode), the layers, the active and shown layers,
// the regions, the selection and its primary region: the instrument settings and
// every layer value brought into their ranges, the active and shown layers made to
// name existing layers, one region per saved region, in order, and the saved selection
// on those regions. The per-layer selections, the SoundFont velocity response and the
// arranger-native layer templates are left as they are, as are the view settings. A
// region's audio is found or made again (SampleMapProjectSourceResolver, through
// `services`; no audio is loaded). A saved region whose audio cannot be had (no path,
// a file that is gone or is not audio) stays, with its saved path, source and name and
// no audio, and carries its saved record (SampleMapMissingAudio) so that a save writes
// it back unchanged.
//
// Nothing is reported; it blocks while derived audio is made again.
void apply (const SampleMapProjectState& state, const SampleMapDerivedAudioServices& services, SampleMapUndoState& live);

// Whether applying `saved` pointed a region's derived audio somewhere other than the
// cache path the state names (made again inside the cache in place of a path outside
// it, or of a file there that held no audio): along each region's source chain, level
// by level, a saved cache path that is set and differs from the live one. `live` holds
// the regions apply made from `saved`, in order. A project so opened is unsaved.
bool derivedAudioMoved (const SampleMapProjectState& saved, const SampleMapRegionList& live);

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
