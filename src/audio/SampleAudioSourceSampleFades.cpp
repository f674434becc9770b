/*
 * Settles a requested fade length against its window, then turns settled lengths into one linear
 * gain for a position.
 */
#include "audio/SampleAudioSourceSampleFades.h"

#include <algorithm>

namespace sample_audio_source_sample_fades
{
int64_t effectiveLength (int64_t length, bool minimum, int64_t minimumFrames, int64_t windowLength) noexcept
{
    if (minimum && length < minimumFrames)
        length = minimumFrames;
    // The window has the last word: a minimum of 64 in a window of 40 gives 40, and a negative
    // window gives 0.
    return std::clamp (length, (int64_t) 0, std::max (windowLength, (int64_t) 0));
}

float gainAt (double position, int64_t windowStart, int64_t windowEnd, int64_t fadeIn, int64_t fadeOut) noexcept
{
    double gain = 1.0;
    const auto start = static_cast<double> (windowStart);
    const auto end = static_cast<double> (windowEnd);

    if (fadeIn > 0 && position >= start && position < start + static_cast<double> (fadeIn))
        gain *= (position - start) / static_cast<double> (fadeIn);

    const auto fadeOutStart = static_cast<double> (std::max (windowEnd - fadeOut, windowStart));
    // Both fades may cover a position: in window [0, 4) with both lengths 4, frame 2 gets 0.5 *
    // 0.5 = 0.25.
    if (fadeOut > 0 && position >= fadeOutStart && position < end)
        gain *= 1.0 - (position - fadeOutStart) / static_cast<double> (fadeOut);

    return static_cast<float> (gain);
}
} // namespace sample_audio_source_sample_fades
