#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The smallest and largest sample of every block of one sample vector, in nested
// block sizes (64 frames, then 16 times larger at each level), so that the painter
// can find the extremes of any frame range in time proportional to the number of
// levels instead of the range's length. Built once when the vector is loaded or
// rebuilt; the painter uses it only where the result is exactly the plain walk's
// (see waveform_renderer), so a summary never changes what is drawn.
//
// A value: immutable after construction; any thread may read it while the vector it
// was built from stays unchanged. It remembers that vector's address and length, and
// the painter ignores a summary that does not match the vector it draws.
class WaveformPainterPeakSummary
{
public:
    WaveformPainterPeakSummary() = default;
    explicit WaveformPainterPeakSummary (const std::vector<float>& samples);

    // True when this summary was built from exactly this vector (same object, same storage, same length).
    bool describes (const std::vector<float>& samples) const noexcept;

    // The smallest and largest value of samples[lo..hi] (inclusive; 0 <= lo <= hi <
    // size). samples must be the vector the summary describes.
    std::pair<float, float> minMax (const std::vector<float>& samples, int64_t lo, int64_t hi) const noexcept;

    static constexpr int64_t firstBlockFrames = 64;
    static constexpr int64_t levelFactor = 16;

private:
    struct Level
    {
        int64_t blockFrames = 0;
        std::vector<float> mins;
        std::vector<float> maxs;
    };

    const std::vector<float>* source = nullptr;
    const float* sourceData = nullptr;
    size_t sourceSize = 0;
    std::vector<Level> levels; // blockFrames ascending
};

// The summaries of every vector of one painted layer set (mono and channels),
// looked up by the vector they describe.
struct WaveformPainterPeakSummaries
{
    std::vector<WaveformPainterPeakSummary> summaries;

    // The summary built from `samples`, or null.
    const WaveformPainterPeakSummary* find (const std::vector<float>& samples) const noexcept;
};
