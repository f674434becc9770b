#pragma once

#include "model/WaveformAutoLoopOperationResult.h"
#include "model/WaveformClipPoints.h"

#include <functional>

// The "Decay" loop: for a note that dies away, a loop placed by proportion without a
// search. It ends at the end of the chosen range and starts a third of the way into
// it, never within the first fifth of the clip, with an equal-power crossfade and a
// hi-cut that darkens the repeats (1500 Hz, power curve, +70). Pure; any thread.
struct DecayAutoLoop
{
    // The percentages are of the clip's sampleStart..sampleEnd. Progress is reported at
    // 0.1 (false cancels) and 1.0. The result's loop end is INCLUSIVE. Fails on a clip
    // of 4 frames or fewer.
    static WaveformAutoLoopOperationResult compute (const WaveformClipPoints& clip,
                                                    double startPercent,
                                                    double endPercent,
                                                    const std::function<bool (double)>& progress);
};
