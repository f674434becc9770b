#pragma once

#include <cstdint>
#include <vector>

// A rendered sample held in memory as the 16-bit points a SoundFont 2 bank stores: what
// an export that keeps no sample files hands its SoundFont 2 writer instead of a file
// to read back. The points are those the writer would take from a file of the export's
// bit depth (corvane::sixteen_bit_audio::pointAtDepth).
struct CorvaneSixteenBitAudio
{
    int sampleRate = 0;                          // Hz, the rate the sample plays at
    std::vector<std::vector<int16_t>> channels;  // one or two, of equal length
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
} // namespace corvane::sixteen_bit_audio
