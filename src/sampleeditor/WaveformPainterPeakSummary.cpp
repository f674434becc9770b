#include "sampleeditor/WaveformPainterPeakSummary.h"

#include <algorithm>

WaveformPainterPeakSummary::WaveformPainterPeakSummary (const std::vector<float>& samples)
    : source (&samples), sourceData (samples.data()), sourceSize (samples.size())
{
    const auto n = (int64_t) samples.size();

    if (n < firstBlockFrames)
        return;

    // First level straight from the samples; only whole blocks are summarised, the
    // tail is always walked.
    Level first;
    first.blockFrames = firstBlockFrames;
    const int64_t firstCount = n / firstBlockFrames;
    first.mins.resize ((size_t) firstCount);
    first.maxs.resize ((size_t) firstCount);

    for (int64_t b = 0; b < firstCount; ++b)
    {
        const float* p = samples.data() + b * firstBlockFrames;
        float lo = p[0], hi = p[0];

        for (int64_t j = 1; j < firstBlockFrames; ++j)
        {
            lo = std::min (lo, p[j]);
            hi = std::max (hi, p[j]);
        }

        first.mins[(size_t) b] = lo;
        first.maxs[(size_t) b] = hi;
    }

    levels.push_back (std::move (first));

    while ((int64_t) levels.back().mins.size() >= levelFactor)
    {
        const Level& below = levels.back();
        Level next;
        next.blockFrames = below.blockFrames * levelFactor;
        const size_t count = below.mins.size() / (size_t) levelFactor;
        next.mins.resize (count);
        next.maxs.resize (count);

        for (size_t b = 0; b < count; ++b)
        {
            const auto from = below.mins.begin() + (std::ptrdiff_t) (b * (size_t) levelFactor);
            next.mins[b] = *std::min_element (from, from + levelFactor);
            const auto fromMax = below.maxs.begin() + (std::ptrdiff_t) (b * (size_t) levelFactor);
            next.maxs[b] = *std::max_element (fromMax, fromMax + levelFactor);
        }

        levels.push_back (std::move (next));
    }
}

bool WaveformPainterPeakSummary::describes (const std::vector<float>& samples) const noexcept
{
    return source == &samples && sourceData == samples.data() && sourceSize == samples.size();
}

std::pair<float, float> WaveformPainterPeakSummary::minMax (const std::vector<float>& samples, int64_t lo, int64_t hi) const noexcept
{
    float mn = samples[(size_t) lo];
    float mx = mn;

    auto walk = [&] (int64_t from, int64_t to) // samples[from..to), one by one
    {
        for (int64_t i = from; i < to; ++i)
        {
            mn = std::min (mn, samples[(size_t) i]);
            mx = std::max (mx, samples[(size_t) i]);
        }
    };

    auto take = [&] (const Level& level, int64_t from, int64_t to) // blocks [from, to) of a level
    {
        for (int64_t b = from; b < to; ++b)
        {
            mn = std::min (mn, level.mins[(size_t) b]);
            mx = std::max (mx, level.maxs[(size_t) b]);
        }
    };

    // The whole first-level blocks inside lo..hi, in block numbers [first, last); the
    // frames before and after them are walked. Going up a level, the blocks of the
    // level below that do not fill a whole larger block are taken at the lower level,
    // at each end; whatever is left at the top level is taken there. Every frame of
    // lo..hi counts exactly once, and every block index stays below its level's count
    // (a level holds every whole block of the one below).
    const int64_t end = hi + 1;
    int64_t first = (lo + firstBlockFrames - 1) / firstBlockFrames;
    int64_t last = end / firstBlockFrames;

    if (levels.empty() || first >= last)
    {
        walk (lo, end);
        return { mn, mx };
    }

    walk (lo, first * firstBlockFrames);
    walk (last * firstBlockFrames, end);

    for (size_t l = 0; l < levels.size(); ++l)
    {
        const auto& level = levels[l];

        if (l + 1 < levels.size())
        {
            const int64_t up = (first + levelFactor - 1) / levelFactor;
            const int64_t down = last / levelFactor;

            if (up < down)
            {
                take (level, first, up * levelFactor);
                take (level, down * levelFactor, last);
                first = up;
                last = down;
                continue;
            }
        }

        take (level, first, last);
        break;
    }

    return { mn, mx };
}

const WaveformPainterPeakSummary* WaveformPainterPeakSummaries::find (const std::vector<float>& samples) const noexcept
{
    for (const auto& s : summaries)
        if (s.describes (samples))
            return &s;

    return nullptr;
}
