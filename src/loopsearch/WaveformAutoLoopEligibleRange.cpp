#include "loopsearch/WaveformAutoLoopEligibleRange.h"

#include "loopsearch/WaveformAutoLoopSignal.h"

#include <algorithm>
#include <cmath>

namespace waveform_autoloop
{
FrameRange findEligibleLoopRange (const std::vector<float>& samples, int64_t first, int64_t end)
{
    const auto length = end - first;
    if (length <= 0)
        return { first, end };

    const auto windows = std::max<int64_t> ((length + eligibilityWindowFrames / 2) / eligibilityWindowFrames, 1);
    const auto windowBegin = [&] (int64_t i) { return first + i * length / windows; };

    // Mean squares, so the level comparison needs no square root: 30 dB below in RMS is
    // a factor of 10^-3 in mean square.
    std::vector<double> meanSquares ((size_t) windows);
    double loudest = 0.0;
    for (int64_t i = 0; i < windows; ++i)
    {
        const auto b = windowBegin (i);
        const auto e = windowBegin (i + 1);
        const auto rms = rmsOfRange (samples, b, e); // frames outside the data are silence
        const auto inside = std::min<int64_t> (e, (int64_t) samples.size()) - std::max<int64_t> (b, 0);
        const double meanSquare = inside > 0 ? rms * rms * (double) inside / (double) (e - b) : 0.0;
        meanSquares[(size_t) i] = meanSquare;
        loudest = std::max (loudest, meanSquare);
    }

    if (loudest <= 0.0)
        return { first, end };

    const double threshold = loudest * std::pow (10.0, -eligibleLevelRangeDb / 10.0);
    int64_t firstEligible = 0;
    while (meanSquares[(size_t) firstEligible] < threshold)
        ++firstEligible;
    int64_t lastEligible = windows - 1;
    while (meanSquares[(size_t) lastEligible] < threshold)
        --lastEligible;
    return { windowBegin (firstEligible), windowBegin (lastEligible + 1) };
}
} // namespace waveform_autoloop
