#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

// "Map Splits": a region cut at its pending split markers into one-key pieces on
// successive keys, each playing its own slice of the same audio. Pure; any thread.
namespace sample_map_split_operations
{
// The most pieces one region can become: one for each key.
inline constexpr int maximumPieces = 128;

struct SplitResult
{
    SampleMapRegionList pieces; // empty: nothing to split (or refused)
    juce::String error;         // one sentence when refused; empty otherwise
};

// Cuts `region` at its pending markers inside its clip range. A one-frame span makes
// no piece. Piece k (by position along the range) goes to key base + k with base the
// region's root key, lowered as far as needed for the last piece to fit on key 127,
// so no two pieces share a key; more positions than keys use consecutive keys from 0,
// and more than 128 pieces are refused with a message.
SplitResult splitAtPendingMarkers (const SampleMapRegion& region);
} // namespace sample_map_split_operations
