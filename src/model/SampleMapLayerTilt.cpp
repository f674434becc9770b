#include "model/SampleMapLayerTilt.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>

float sampleMapLayerTiltGainDb (int tiltDb, int anchorNote, int rootNote) noexcept
{
    const int t = sample_map_limits::tiltDb.clamp (tiltDb);
    const int a = sample_map_limits::anchorNote.clamp (anchorNote);
    const int r = sample_map_limits::note.clamp (rootNote);

    if (t == 0 || r == a)
        return 0.0f;

    // r > a implies a < 127 and r < a implies a > 0, so neither divides by zero.
    if (r > a)
        return (float) t * (float) (r - a) / (float) (sample_map_limits::note.maximum - a);

    return -(float) t * (float) (a - r) / (float) a;
}
