/*
 * Copies the live state whole, then overwrites the copy's envelope, volume and velocity
 * sensitivity with values clamped to their limits; the live state stays untouched.
 */
#include "model/SampleMapUndoOperations.h"

namespace sample_map_undo_operations
{
SampleMapUndoState captureUndoState (const SampleMapUndoState& live)
{
    SampleMapUndoState state = live;
    state.envelope = live.envelope.clamped();
    state.instrumentVolumeDb = sample_map_limits::instrumentVolumeDb.clamp (live.instrumentVolumeDb);
    state.velocitySensitivityDb = sample_map_limits::velocitySensitivityDb.clamp (live.velocitySensitivityDb);
    return state;
}
} // namespace sample_map_undo_operations
