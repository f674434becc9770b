#pragma once

#include "loopsearch/WaveformModulationAutoLoop.h"

// The "Vibrato" loop: for a note whose level swells and sinks with its vibrato, a loop
// between two dips of the level envelope a whole number of vibrato cycles apart, so
// that the loop repeats the vibrato instead of cutting a cycle in half. Without such
// dips it is the general search's loop. Pure; runs on the calling thread (a batch
// worker); any number may run at once.
struct VibratoAutoLoop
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

    // The longest acceptable pair of dips whose vibrato period agrees with the other
    // pairs' (exclusive end); the empty candidate when none. relaxed accepts pairs
    // whose loop score is up to 1.35 and seam up to 0.75.
    static WaveformAutoLoopCandidate searchVibratoPairs (modulation_autoloop::SearchContext& context,
                                                         const std::vector<VibratoDip>& dips,
                                                         double progressBase,
                                                         double progressSpan,
                                                         bool relaxed);
};
