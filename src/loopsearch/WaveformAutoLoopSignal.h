#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Small reads of one analysis channel shared by the loop scores. Any thread.
namespace waveform_autoloop
{
// Frame i with i limited to the data; 0 for no data.
inline float sampleAt (const std::vector<float>& x, int64_t i) noexcept
{
    if (x.empty())
        return 0.0f;
    return x[(size_t) std::clamp<int64_t> (i, 0, (int64_t) x.size() - 1)];
}

// Sum of squares of n floats in four independent lanes (vectorisable).
inline double sumOfSquares (const float* p, int64_t n) noexcept
{
    double lanes[4] = { 0.0, 0.0, 0.0, 0.0 };
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int l = 0; l < 4; ++l)
            lanes[l] += (double) p[i + l] * (double) p[i + l];
    for (; i < n; ++i)
        lanes[0] += (double) p[i] * (double) p[i];
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// RMS of [begin, end) after the window is limited to the data; 0 when nothing remains.
inline double rmsOfRange (const std::vector<float>& x, int64_t begin, int64_t end) noexcept
{
    begin = std::max<int64_t> (begin, 0);
    end = std::min<int64_t> (end, (int64_t) x.size());
    if (end <= begin)
        return 0.0;
    return std::sqrt (sumOfSquares (x.data() + begin, end - begin) / (double) (end - begin));
}
} // namespace waveform_autoloop
