#include "model/SampleMapLayerTilt.h"

#include <algorithm>

float sampleMapLayerTiltGainDb (int tiltDb, int anchorNote, int rootNote) noexcept
{
    const int t = std::clamp (tiltDb, -12, 12);
    const int a = std::clamp (anchorNote, 0, 127);
    const int r = std::clamp (rootNote, 0, 127);

    if (t == 0 || r == a)
        return 0.0f;

    // r > a implies a < 127 and r < a implies a > 0, so neither divides by zero.
    if (r > a)
        return (float) t * (float) (r - a) / (float) (127 - a);

    return -(float) t * (float) (a - r) / (float) a;
}
