#pragma once

#include "audio/SampleMapPlayableMap.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionList.h"

#include <memory>
#include <vector>

// Builds the preview sampler's picture of the map from the page's state. Message
// thread (allocates); reads only, never loads a file: a region whose audio is not
// loaded yet is in the picture as a zone without a record (it can be found and
// selected from MIDI but does not sound) until the page has loaded it and builds again.
namespace sample_map_playable_map_building
{
// The layer tilt of a region in dB: 0 when the layer's tiltDb is 0 or the region's
// root (clamped to 0..127) is the anchor (clamped to 0..127); otherwise, with the tilt
// clamped to -12..12, a straight line from -tilt at key 0 through 0 at the anchor to
// +tilt at key 127.
float layerTiltDb (const SampleMapLayerState& layer, int rootNote) noexcept;

// The clip points a region plays: its edited ones, else its imported ones, else the
// whole of its loaded audio without loop (0 frames without audio).
WaveformClipPoints playedClipPoints (const SampleMapRegion& region) noexcept;

// `regionStackIndices` holds each region's 0-based stack (-1 none); a missing entry
// counts as -1. activeStack 0 plays every stack.
std::shared_ptr<const SampleMapPlayableMap> build (const SampleMapRegionList& regions,
                                                   const juce::Array<SampleMapLayerState>& layers,
                                                   const juce::Array<int>& regionStackIndices,
                                                   int activeStack,
                                                   const SampleMapInstrumentEnvelopeSettings& envelope);

// The map `built` made again after the values of the regions at `changedIndices`
// changed and nothing else: the same map build would give, with the other regions'
// records shared with `built`. `layers` must hold the layers `built` was made from (a
// layer's tilt goes into its regions' records). Null when it cannot be made so (another
// region count, shown stack, layers or envelope, a region whose stack changed while one
// stack plays, a region that gained or lost its audio): the caller builds the whole map.
std::shared_ptr<const SampleMapPlayableMap> update (const SampleMapPlayableMap& built,
                                                    const std::vector<int>& changedIndices,
                                                    const SampleMapRegionList& regions,
                                                    const juce::Array<SampleMapLayerState>& layers,
                                                    const juce::Array<int>& regionStackIndices,
                                                    int activeStack,
                                                    const SampleMapInstrumentEnvelopeSettings& envelope);
} // namespace sample_map_playable_map_building
