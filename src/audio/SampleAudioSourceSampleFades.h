#pragma once

#include <cstdint>

// The linear fade-in at a play window's start and fade-out before its end, shared by
// the single-region preview source (which fades on the whole frame index) and the
// preview sampler (which fades on the fractional position). Frame positions and
// lengths are in sample frames. Plain functions; audio thread safe.
namespace sample_audio_source_sample_fades
{
// A fade length as it is used: raised to minimumFrames when `minimum` is set and it is
// shorter, then clamped to 0..windowLength.
int64_t effectiveLength (int64_t length, bool minimum, int64_t minimumFrames, int64_t windowLength) noexcept;

// The product of the fade-in and fade-out gains at a position of the window
// [windowStart, windowEnd): (position - windowStart) / fadeIn inside the first fadeIn
// frames, 1 - (position - fs) / fadeOut from fs = max(windowEnd - fadeOut, windowStart)
// to the window end, 1 elsewhere. A length of 0 switches its fade off.
float gainAt (double position, int64_t windowStart, int64_t windowEnd, int64_t fadeIn, int64_t fadeOut) noexcept;
} // namespace sample_audio_source_sample_fades
