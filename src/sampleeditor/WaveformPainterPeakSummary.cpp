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
    int64_t i = lo;

    while (i <= hi)
    {
        bool tookBlock = false;

        for (auto level = levels.rbegin(); level != levels.rend(); ++level)
        {
            const int64_t size = level->blockFrames;

            if (i % size == 0 && i + size - 1 <= hi)
            {
                const auto b = (size_t) (i / size);

                if (b < level->mins.size())
                {
                    mn = std::min (mn, level->mins[b]);
                    mx = std::max (mx, level->maxs[b]);
                    i += size;
                    tookBlock = true;
                    break;
                }
            }
        }

        if (tookBlock)
            continue;

        // Up to the next first-level block boundary, sample by sample.
        const int64_t stop = std::min (hi, (i / firstBlockFrames + 1) * firstBlockFrames - 1);

        for (; i <= stop; ++i)
        {
            mn = std::min (mn, samples[(size_t) i]);
            mx = std::max (mx, samples[(size_t) i]);
        }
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
