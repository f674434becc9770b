#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Zero crossings of one channel, for snapping clip and loop points. Pure; any thread.
namespace waveform_zero_crossing
{
// Frame k of `samples` is a zero crossing when |samples[k]| <= 0.0001, or when k > 0
// and the step from samples[k - 1] to samples[k] touches or crosses zero. k must be a
// valid index.
bool isZeroCrossing (const std::vector<float>& samples, int64_t k) noexcept;

// The zero crossing nearest to centre among the frames lo..hi (inclusive; frames
// outside the vector are never taken), the earlier one at equal distance; centre
// itself when it qualifies. Nothing when no frame in that range qualifies.
// The scan widens outwards from centre, so the work is proportional to the distance
// of the crossing found (the whole range when there is none).
std::optional<int64_t> findNearestZeroCrossing (const std::vector<float>& samples, int64_t centre, int64_t lo, int64_t hi) noexcept;
} // namespace waveform_zero_crossing
