#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// How well a loop splices, measured from outside the search.
namespace loop_splice_error
{
// Every case must splice within 12 % of the signal's level (see relativeSpliceError below).
// That bound comes from the loop length's quantisation to whole frames: a loop one frame
// longer or shorter than a whole number of periods of a 100-frame sine leaves a
// difference of 2 pi / 100 x sqrt 2, about 9 %, and harmonics steepen the waveform. The
// noise of the test tones adds about 1.4 x its RMS against the level, 2 to 3 %.
constexpr double spliceBound = 0.12;

inline double rmsOf (const std::vector<float>& x, int64_t begin, int64_t end)
{
    begin = std::max<int64_t> (begin, 0);
    end = std::min<int64_t> (end, (int64_t) x.size());
    double sum = 0.0;
    for (auto i = begin; i < end; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return end > begin ? std::sqrt (sum / (double) (end - begin)) : 0.0;
}

// The splice error of a loop [start, exclusiveEnd): the RMS difference between the 32
// frames on either side of the loop start (what plays after the jump, and what the
// crossfade blends in before it) and the 32 frames on either side of the loop end (what
// would have played without the jump), against the RMS level at the loop end. The
// loop-start side is first brought to the level of the loop end (from the RMS of the
// 2048 frames centred on the start and on the end), so that a decaying tone's level
// change across a long loop, which the search cannot avoid and the crossfade smooths,
// does not count; what remains is the mismatch of waveform and phase at the seam.
// Centred windows measure the level at the seam itself: on an exponential decay the
// level of a window is that of its centre, so windows beside the seam would be off by
// the decay over 1024 frames on each side (0.64 dB at 15 dB/s, 7 % of error).
// levelOf (begin, end) gives the RMS of a stretch; the plain sum by default.
template <typename LevelOf>
double relativeSpliceError (const std::vector<float>& x, int64_t start, int64_t exclusiveEnd, const LevelOf& levelOf)
{
    const double levelEnd = levelOf (exclusiveEnd - 1024, exclusiveEnd + 1024);
    const double levelStart = levelOf (start - 1024, start + 1024);
    if (levelEnd <= 0.0 || levelStart <= 0.0)
        return std::numeric_limits<double>::infinity();
    const double gain = levelEnd / levelStart;
    const auto n = (int64_t) x.size();
    double diff = 0.0;
    int count = 0;
    for (int64_t j = -32; j < 32; ++j)
    {
        const auto a = start + j;
        const auto b = exclusiveEnd + j;
        if (a < 0 || b < 0 || a >= n || b >= n)
            continue;
        const double d = gain * (double) x[(size_t) a] - (double) x[(size_t) b];
        diff += d * d;
        ++count;
    }
    return std::sqrt (diff / count) / levelEnd;
}

inline double relativeSpliceError (const std::vector<float>& x, int64_t start, int64_t exclusiveEnd)
{
    return relativeSpliceError (x, start, exclusiveEnd, [&x] (int64_t b, int64_t e)
                                { return rmsOf (x, b, e); });
}

// The same error with the levels taken from prefix sums, for searches that measure many
// loops of one signal.
class SpliceErrorMeter
{
public:
    explicit SpliceErrorMeter (const std::vector<float>& samples) : x (samples), prefix (samples.size() + 1, 0.0)
    {
        for (size_t i = 0; i < x.size(); ++i)
            prefix[i + 1] = prefix[i] + (double) x[i] * x[i];
    }

    double level (int64_t begin, int64_t end) const
    {
        begin = std::max<int64_t> (begin, 0);
        end = std::min<int64_t> (end, (int64_t) x.size());
        return end > begin ? std::sqrt (std::max (prefix[(size_t) end] - prefix[(size_t) begin], 0.0) / (double) (end - begin)) : 0.0;
    }

    double operator() (int64_t start, int64_t exclusiveEnd) const
    {
        return relativeSpliceError (x, start, exclusiveEnd, [this] (int64_t b, int64_t e)
                                    { return level (b, e); });
    }

private:
    const std::vector<float>& x;
    std::vector<double> prefix;
};
} // namespace loop_splice_error
