/*
 * Converts two selection ends in frames into fractions of the clip and searches that span for a
 * loop. The result is only returned; applying it is left to the caller.
 */
#include "loopsearch/WaveformSelectionLoopSearch.h"

#include "loopsearch/WaveformAutoLoop.h"

#include <algorithm>

namespace waveform_selection_loop_search
{
bool selectionFractions (const Input& input, double& startFraction, double& endFraction)
{
    const bool hasSelection = input.selectionA >= 0 && input.selectionB >= 0 && input.selectionA != input.selectionB;
    if (input.mono == nullptr || input.mono->empty() || input.totalFrames < 1 || ! hasSelection)
        return false;

    const int64_t ss = input.clip.sampleStart;
    const int64_t se = input.clip.sampleEnd;
    // The upper bound is at least ss because std::clamp needs ordered bounds, even when the clip's
    // end precedes its start.
    const int64_t lo = std::clamp (std::min (input.selectionA, input.selectionB), ss, std::max (ss, se));
    // Raising hi to lo makes a selection wholly outside the clip collapse to zero length, which
    // the next test rejects.
    const int64_t hi = std::max (std::min (std::max (input.selectionA, input.selectionB), se), lo);
    if (hi <= lo)
        return false;

    // With clip 1000..5000 and ends 4000 and 2000, len is 4000 and the fractions are 0.25 and
    // 0.75.
    const double len = (double) std::max ((int64_t) 1, se - ss);
    startFraction = std::clamp ((double) (lo - ss) / len, 0.0, 1.0);
    endFraction = std::max (std::min ((double) (hi - ss) / len, 1.0), startFraction);
    return endFraction > startFraction;
}

WaveformAutoLoopOperationResult search (const Input& input, std::function<bool (double)> progress)
{
    double startFraction = 0.0, endFraction = 0.0;
    if (! selectionFractions (input, startFraction, endFraction))
        return WaveformAutoLoopOperationResult::failure();

    auto result = waveform_autoloop::findAutoLoop (*input.mono, input.clip, std::max (input.sampleRate, 1), startFraction,
                                                   endFraction, 0.0, std::move (progress), WaveformAutoLoopSearchIntent::general);
    // A negative end becomes -1 instead of being converted as a frame.
    if (result.success)
        result.loopEnd = result.loopEnd >= 0 ? inclusiveLoopEndFromExclusive (result.loopEnd) : -1;
    return result;
}
} // namespace waveform_selection_loop_search
