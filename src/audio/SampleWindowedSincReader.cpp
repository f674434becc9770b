#include "audio/SampleWindowedSincReader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sample_windowed_sinc_reader
{
double cutoffForStep (double step) noexcept
{
    const double s = std::abs (step);
    if (s <= 1.0)
        return 1.0;
    return std::clamp (1.0 / s, 0.01, 1.0);
}

int TapRange::frameFor (int tap) const noexcept
{
    const int length = loopEnd - loopStart;
    if (wrapLoop && length > 0 && (tap >= loopEnd || (wrapBeforeLoopStart && tap < loopStart)))
    {
        int offset = (tap - loopStart) % length;
        if (offset < 0)
            offset += length;
        return loopStart + offset;
    }

    return std::clamp (tap, lo, std::max (lo, hi));
}

namespace
{
inline float sampleAt (const float* channel, int length, int index) noexcept
{
    return (channel != nullptr && index >= 0 && index < length) ? channel[index] : 0.0f;
}
} // namespace

sample_audio_source_frames::StereoFrame readFrameAtPosition (const StereoChannels& channels,
                                                             double x,
                                                             double cutoff,
                                                             const TapRange& taps) noexcept
{
    const double floored = std::floor (x);
    const int f = static_cast<int> (floored);

    if (x == floored && cutoff >= 0.999)
    {
        const int index = taps.frameFor (f);
        return { sampleAt (channels.left, channels.leftLength, index),
                 sampleAt (channels.right, channels.rightLength, index) };
    }

    constexpr double pi = std::numbers::pi;
    const double scale = std::max (cutoff, 0.01);
    float left = 0.0f;
    float right = 0.0f;
    double weightSum = 0.0;

    // From one tap to the next the distance d drops by exactly 1, so the sinc's and the
    // window's phases drop by fixed angles: both run by angle-subtraction recurrences
    // from one sine and cosine each, instead of a sine and a cosine per tap. The values
    // match the direct formulas to double rounding.
    const int firstTap = f - (halfWidth - 1);
    const double firstDistance = x - static_cast<double> (firstTap);
    double sincSin = std::sin (pi * firstDistance * cutoff);
    double sincCos = std::cos (pi * firstDistance * cutoff);
    const double sincStepSin = std::sin (pi * cutoff);
    const double sincStepCos = std::cos (pi * cutoff);
    double windowSin = std::sin (pi * firstDistance / halfWidth);
    double windowCos = std::cos (pi * firstDistance / halfWidth);
    const double windowStepSin = std::sin (pi / halfWidth);
    const double windowStepCos = std::cos (pi / halfWidth);

    for (int k = firstTap; k <= f + halfWidth; ++k)
    {
        const double d = x - static_cast<double> (k);

        if (std::abs (d) / halfWidth < 1.0)
        {
            // Hann window of half-width 16: 0.5 + 0.5 cos (pi |d| / 16); cos is even.
            const double window = 0.5 + 0.5 * windowCos;
            const double sinc = std::abs (d * cutoff) < 1.0e-12 ? 1.0 : sincSin / (pi * d * cutoff);
            const double weight = sinc * scale * window;

            if (weight != 0.0)
            {
                const int index = taps.frameFor (k);
                // Each product is taken in double and summed in float, as both players do.
                left += static_cast<float> (weight * sampleAt (channels.left, channels.leftLength, index));
                right += static_cast<float> (weight * sampleAt (channels.right, channels.rightLength, index));
                weightSum += weight;
            }
        }

        const double nextSincSin = sincSin * sincStepCos - sincCos * sincStepSin;
        sincCos = sincCos * sincStepCos + sincSin * sincStepSin;
        sincSin = nextSincSin;
        const double nextWindowSin = windowSin * windowStepCos - windowCos * windowStepSin;
        windowCos = windowCos * windowStepCos + windowSin * windowStepSin;
        windowSin = nextWindowSin;
    }

    if (std::abs (weightSum) > 1.0e-12)
    {
        const auto normalise = static_cast<float> (1.0 / weightSum);
        left *= normalise;
        right *= normalise;
    }

    return { left, right };
}
} // namespace sample_windowed_sinc_reader
