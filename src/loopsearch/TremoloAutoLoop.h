#pragma once

#include "loopsearch/WaveformModulationAutoLoop.h"

// The "Tremolo" loop: for a note whose level swells and sinks periodically, a loop
// from where the level has recovered after one dip to the same point after a dip an
// even number of tremolo cycles later. Without such dips it is the general search's
// loop. Pure; runs on the calling thread (a batch worker); any number may run at once.
struct TremoloAutoLoop
{
    // The fractions are of the clip's sampleStart..sampleEnd; minimumLengthFraction of
    // the searched range (0: 128 frames). The result's loop end is INCLUSIVE.
    static WaveformAutoLoopOperationResult compute (const std::vector<float>& samples,
                                                    const WaveformClipPoints& clip,
                                                    int sampleRate,
                                                    double startFraction,
                                                    double endFraction,
                                                    double minimumLengthFraction,
                                                    waveform_autoloop::ProgressCallback progress);

    // The best pair of the largest even cycle count that yields any acceptable pair
    // (exclusive end); the empty candidate when none.
    static WaveformAutoLoopCandidate searchTremoloPairs (modulation_autoloop::SearchContext& context,
                                                         const std::vector<TremoloDip>& dips,
                                                         double progressBase,
                                                         double progressSpan);
};
