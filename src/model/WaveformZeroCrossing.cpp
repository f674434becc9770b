#include "model/WaveformZeroCrossing.h"

#include <algorithm>
#include <cmath>

namespace waveform_zero_crossing
{
namespace
{
constexpr float nearZero = 0.0001f;

inline bool qualifies (const float* a, int64_t k) noexcept
{
    const float v = a[k];

    if (std::abs (v) <= nearZero)
        return true;

    if (k == 0)
        return false;

    const float previous = a[k - 1];
    return (v >= 0.0f && previous <= 0.0f) || (v <= 0.0f && previous >= 0.0f);
}

constexpr int64_t blockFrames = 256;

// Whether any frame of first..first + blockFrames - 1 (first >= 1) qualifies. Without
// an early exit and with a fixed count, so the compiler tests several frames at once:
// runs of frames far from any crossing (a DC offset, a long swell) pass at memory
// speed, and only a block with a hit is walked frame by frame.
inline bool anyQualifiesInBlock (const float* a, int64_t first) noexcept
{
    const float* block = a + first;
    int hits = 0;

    for (int j = 0; j < (int) blockFrames; ++j)
    {
        const float v = block[j];
        const float previous = block[j - 1];
        hits |= (int) (std::abs (v) <= nearZero) | ((int) (v >= 0.0f) & (int) (previous <= 0.0f)) | ((int) (v <= 0.0f) & (int) (previous >= 0.0f));
    }

    return hits != 0;
}

// The first qualifying frame going down from `from` to `to` (from >= to), or -1.
int64_t scanDown (const float* a, int64_t from, int64_t to) noexcept
{
    int64_t k = from;

    while (k >= to)
    {
        const int64_t blockFirst = std::max (to, k - blockFrames + 1);

        if (blockFirst >= 1 && k - blockFirst + 1 == blockFrames && ! anyQualifiesInBlock (a, blockFirst))
        {
            k = blockFirst - 1;
            continue;
        }

        for (; k >= blockFirst; --k)
            if (qualifies (a, k))
                return k;
    }

    return -1;
}

// The first qualifying frame going up from `from` to `to` (from <= to), or -1.
int64_t scanUp (const float* a, int64_t from, int64_t to) noexcept
{
    int64_t k = from;

    while (k <= to)
    {
        const int64_t blockLast = std::min (to, k + blockFrames - 1);

        if (k >= 1 && blockLast - k + 1 == blockFrames && ! anyQualifiesInBlock (a, k))
        {
            k = blockLast + 1;
            continue;
        }

        for (; k <= blockLast; ++k)
            if (qualifies (a, k))
                return k;
    }

    return -1;
}
} // namespace

bool isZeroCrossing (const std::vector<float>& samples, int64_t k) noexcept
{
    return qualifies (samples.data(), k);
}

std::optional<int64_t> findNearestZeroCrossing (const std::vector<float>& samples, int64_t centre, int64_t lo, int64_t hi) noexcept
{
    const int64_t size = (int64_t) samples.size();
    lo = std::max<int64_t> (lo, 0);
    hi = std::min (hi, size - 1);

    if (lo > hi || centre < lo || centre > hi)
        return std::nullopt;

    const float* a = samples.data();

    if (qualifies (a, centre))
        return centre;

    // Both sides are scanned in rings of doubling width, so a crossing close by on one
    // side is found without first scanning far along the other. Within one ring the
    // nearer of the two finds wins and the left one wins a tie; a find in an earlier
    // ring is always nearer than anything in a later one.
    int64_t scanned = 0; // distances 1..scanned are done on both sides
    int64_t width = 64;

    while (centre - scanned > lo || centre + scanned < hi)
    {
        const int64_t reach = scanned + width;
        int64_t left = -1;
        int64_t right = -1;

        if (centre - scanned - 1 >= lo)
            left = scanDown (a, centre - scanned - 1, std::max (lo, centre - reach));

        if (centre + scanned + 1 <= hi)
            right = scanUp (a, centre + scanned + 1, std::min (hi, centre + reach));

        if (left >= 0 && right >= 0)
            return (centre - left <= right - centre) ? left : right;

        if (left >= 0)
            return left;

        if (right >= 0)
            return right;

        scanned = reach;
        width *= 2;
    }

    return std::nullopt;
}
} // namespace waveform_zero_crossing
