/*
 * Places a loop by arithmetic on the clip's bounds, without reading a sample. The percentages
 * become offsets from the clip start, the loop start goes a third of the way between them but past
 * the clip's first fifth, and the crossfade is then fitted to the room left around it.
 */
#include "loopsearch/DecayAutoLoop.h"

#include <juce_core/juce_core.h>

#include <cmath>

WaveformAutoLoopOperationResult DecayAutoLoop::compute (const WaveformClipPoints& clip,
                                                        double startPercent,
                                                        double endPercent,
                                                        const std::function<bool (double)>& progress)
{
    const int64_t sampleStart = clip.sampleStart;
    const int64_t sampleEnd = clip.sampleEnd;

    if (sampleEnd <= sampleStart + 4)
        return WaveformAutoLoopOperationResult::failure();

    if (progress && ! progress (0.1))
        return WaveformAutoLoopOperationResult::cancelledResult();

    const double s = juce::jlimit (0.0, 0.99, startPercent / 100.0);
    const double e = juce::jlimit (0.0, 1.0, endPercent / 100.0);
    // An end at or before the start still leaves a range of one percent of the clip: 50 and 20
    // give 0.50..0.51. The cap of 0.99 on the start keeps this end within 1.0.
    const double e2 = juce::jmax (s + 0.01, e);
    int64_t span = sampleEnd - sampleStart;
    if (span < 2)
        span = 1;

    const int64_t startOffset = std::llround (s * (double) span);
    const int64_t endOffset = std::llround (e2 * (double) span);

    int64_t end = juce::jmin (sampleStart + endOffset, sampleEnd);
    if (endOffset < 2)
        end = sampleStart + 2;

    int64_t start = juce::jmin (sampleStart + startOffset, end - 1);
    if (startOffset <= 0)
        start = sampleStart + 1;

    const int64_t fifth = std::llround ((double) span * 0.2);
    const int64_t earliest = fifth < 0 ? sampleStart : juce::jmin (sampleStart + fifth, end - 2);

    // For a clip 0..999 at 0 to 100 percent: start 1, end 999, earliest 200, so the loop starts at
    // 1 + 998 / 3 = 333.
    const int64_t candidate = start + (end - start) / 3;
    const int64_t loopStart = candidate <= earliest ? earliest + 1 : juce::jmin (candidate, end - 1);

    if (end - loopStart <= 0)
        return WaveformAutoLoopOperationResult::failure();

    // The last term keeps the fade from reaching back past earliest; in the example it is 333 -
    // 200 = 133.
    const int64_t crossfade = juce::jmin (juce::jmax ((int64_t) 0, loopStart - sampleStart),
                                          juce::jmax ((int64_t) 0, end - loopStart + 1),
                                          juce::jmax ((int64_t) 0, loopStart - earliest));

    if (progress)
        progress (1.0);

    WaveformAutoLoopOperationResult result;
    result.success = true;
    result.loopStart = loopStart;
    result.loopEnd = end;
    result.crossfadeLength = crossfade;
    result.curve = corvane::CrossfadeCurve::equalPower;
    result.hasHiCut = true;
    result.hiCutStartHz = 1500;
    result.hiCutCurveMode = 1;
    result.hiCutCurve = 70;
    return result;
}
