#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A rendered sample held in memory as the 16-bit points a SoundFont 2 bank stores: what
// an export that keeps no sample files hands its SoundFont 2 writer instead of a file
// to read back. The points are those the writer would take from a file of the export's
// bit depth (corvane::sixteen_bit_audio::pointAtDepth). The frames of a 16-bit integer
// source are the points themselves at every depth: those stay in their source, which
// the writer reads as it writes the bank (SourcePoints), never held in memory.
struct CorvaneSixteenBitAudio
{
    int sampleRate = 0;  // Hz, the rate the sample plays at
    int numChannels = 0; // one or two
    size_t numFrames = 0;
    const int16_t* channels[2] = {};     // numFrames points each; null for points in their source
    std::shared_ptr<const void> storage; // keeps the points alive
    // The 16-bit integer source whose frames from `sourceStart` on are the points,
    // when they stay there (channels null).
    juce::File source;
    int64_t sourceStart = 0;
    // For points in memory that a file of more than 16 bits holds more finely: the
    // values that file would hold (each channel's numFrames values, full scale 1),
    // worked out again from the region's source, so that a copy of the audio with a
    // gain rounds once. Null where the points are those values. Any thread; holds
    // nothing between calls.
    std::function<bool (std::vector<std::vector<float>>& channels)> depthValues;

    bool staysInSource() const noexcept { return channels[0] == nullptr && source != juce::File(); }
};

namespace juce
{
class AudioFormatReader;
}

namespace corvane::sixteen_bit_audio
{
// The point a float sample value becomes when it is written to a file of `bitDepth`
// bits (rounded to that depth, halves away from zero, clipped to full scale, a NaN as
// silence) and that file is read back and converted to a SoundFont 2 point. Any
// depth from 16 to 24.
int16_t pointAtDepth (float value, int bitDepth) noexcept;

// The value a float sample value is read back as from a file of `bitDepth` bits
// (16 to 24): its integer there over full scale, exact in a float.
float valueAtDepth (float value, int bitDepth) noexcept;

// pointAtDepth over `count` values.
void convert (const float* values, int count, int bitDepth, int16_t* points) noexcept;

// The points of audio that stays in its source, read from there: the source opened
// once, read a block at a time. Any thread; one object per thread.
class SourcePoints
{
public:
    explicit SourcePoints (const CorvaneSixteenBitAudio& audio);
    ~SourcePoints();

    // Reads `count` points of `channel` from point `first` on. False when the source
    // no longer holds the audio as it did (16-bit integers, at least the channels
    // and frames of the audio).
    bool read (int channel, size_t first, size_t count, int16_t* points);

private:
    const CorvaneSixteenBitAudio& audio;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::vector<int> block;
};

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
