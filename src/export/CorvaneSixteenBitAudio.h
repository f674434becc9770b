#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A rendered sample held in memory as the 16-bit points a SoundFont 2 bank stores: what
// an export that keeps no sample files hands its SoundFont 2 writer instead of a file
// to read back. The points are those the writer would take from a file of the export's
// bit depth (corvane::sixteen_bit_audio::pointAtDepth).
struct CorvaneSixteenBitAudio
{
    int sampleRate = 0;              // Hz, the rate the sample plays at
    int numChannels = 0;             // one or two
    size_t numFrames = 0;
    const int16_t* channels[2] = {}; // numFrames points each
    std::shared_ptr<const void> storage; // keeps the points alive
};

namespace corvane::sixteen_bit_audio
{
// The point a float sample value becomes when it is written to a file of `bitDepth`
// bits (rounded to that depth, halves away from zero, clipped to full scale, a NaN as
// silence) and that file is read back and converted to a SoundFont 2 point. Any
// depth from 16 to 24.
int16_t pointAtDepth (float value, int bitDepth) noexcept;

// pointAtDepth over `count` values.
void convert (const float* values, int count, int bitDepth, int16_t* points) noexcept;

// Room for the points of many samples in a few large blocks, which the system backs
// with huge pages where it can: filling a hundred megabytes of fresh memory in small
// pieces spends most of its time on page faults. Blocks are never moved or freed
// before the arena. Any thread.
class PointArena
{
public:
    // Room for `count` points, or null when there is no memory for them.
    int16_t* allocate (size_t count);

private:
    static constexpr size_t blockPoints = (size_t) 16 << 20; // 32 MB

    std::mutex lock;
    std::vector<std::unique_ptr<int16_t[]>> blocks;
    int16_t* next = nullptr;
    size_t left = 0;
};
} // namespace corvane::sixteen_bit_audio
