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

    for (int k = f - (halfWidth - 1); k <= f + halfWidth; ++k)
    {
        const double d = x - static_cast<double> (k);
        const double distance = std::abs (d);
        if (distance / halfWidth >= 1.0)
            continue;

        const double window = 0.5 + 0.5 * std::cos (pi * distance / halfWidth);
        const double argument = pi * d * cutoff;
        const double sinc = std::abs (d * cutoff) < 1.0e-12 ? 1.0 : std::sin (argument) / argument;
        const double weight = sinc * scale * window;
        if (weight == 0.0)
            continue;

        const int index = taps.frameFor (k);
        // Each product is taken in double and summed in float, as both players do.
        left += static_cast<float> (weight * sampleAt (channels.left, channels.leftLength, index));
        right += static_cast<float> (weight * sampleAt (channels.right, channels.rightLength, index));
        weightSum += weight;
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
