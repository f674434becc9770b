#pragma once

#include "loopsearch/LoopSpliceError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// A brute-force reference for the loop tests, independent of the search: the loop with
// the lowest splice error (LoopSpliceError.h) among all loops that start and end at
// rising zero crossings inside a zone and are a whole number of a known period long.
namespace whole_period_loops
{
struct Loop
{
    double error = std::numeric_limits<double>::infinity();
    int64_t start = -1;
    int64_t end = -1; // exclusive
};

// Every rising crossing of [zoneStart, zoneEnd) as a start, every whole number of
// periods from shortestSeconds to longestSeconds, the end at the rising crossing nearest
// to start + count x period (on a tie the later one), the loop inside the zone.
inline Loop bestWholePeriodLoop (const std::vector<float>& x,
                                 double periodFrames,
                                 int64_t zoneStart,
                                 int64_t zoneEnd,
                                 double sampleRate,
                                 double shortestSeconds = 0.5,
                                 double longestSeconds = 2.0)
{
    std::vector<int64_t> crossings;
    for (auto i = std::max<int64_t> (zoneStart, 1); i < zoneEnd; ++i)
        if (x[(size_t) i - 1] <= 0.0f && x[(size_t) i] > 0.0f)
            crossings.push_back (i);

    const loop_splice_error::SpliceErrorMeter meter (x);
    const auto fewest = (int) std::ceil (shortestSeconds * sampleRate / periodFrames);
    const auto most = (int) std::floor (longestSeconds * sampleRate / periodFrames);
    Loop best;
    for (const auto start : crossings)
    {
        for (int count = fewest; count <= most; ++count)
        {
            const double target = (double) start + count * periodFrames;
            if (target > (double) zoneEnd)
                break;
            auto it = std::lower_bound (crossings.begin(), crossings.end(), (int64_t) std::ceil (target));
            int64_t end = it != crossings.end() ? *it : zoneEnd;
            if (it != crossings.begin() && (it == crossings.end() || target - (double) *(it - 1) < (double) end - target))
                end = *(it - 1);
            if (end <= start || end > zoneEnd)
                continue;
            const double error = meter (start, end);
            if (error < best.error)
                best = { error, start, end };
        }
    }
    return best;
}
} // namespace whole_period_loops
