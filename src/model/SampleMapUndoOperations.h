#pragma once

#include "model/SampleMapUndoState.h"

// Taking undo snapshots of the sample map. Message thread only.
namespace sample_map_undo_operations
{
// A snapshot of the given live state. The arrays are copied whole (regions keep
// sharing their sample data); the envelope times are clamped to 0..10000 ms, the
// sustain to 0..100 %, the instrument volume and the velocity sensitivity to -60..0 dB.
// The active layer and the primary index are kept as given, even when out of range:
// the restorer validates them.
SampleMapUndoState captureUndoState (const SampleMapUndoState& live);
} // namespace sample_map_undo_operations
