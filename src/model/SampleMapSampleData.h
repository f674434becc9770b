#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The decoded audio of one file, all of its frames, held at the file's own depth: a
// file of 16-bit (or 8-bit) integer samples keeps them as 16-bit integers, a 24-bit one
// as packed 3-byte integers, anything else as floats. Every reader sees floats: an
// integer sample reads as integer / 2^15 (or / 2^23), which is exactly the float the
// decoder gives for it, so the map's audio costs about the file's size and plays as if
// it were held in floats.
//
// Only ever held through a shared pointer: regions made from the same read share one
// object, and a playback record keeps its own reference while it plays. Never changed
// once made. The audio thread must never drop the last reference; see
// SampleMapReleasePool.
struct SampleMapSampleData
{
    enum class Encoding : uint8_t
    {
        float32,
        int16,
        int24
    };

    // The frames of each channel as floats, when the encoding is float32 (else empty).
    std::vector<std::vector<float>> channels;
    // The frames of each channel as 16-bit integers, when the encoding is int16.
    std::vector<std::vector<int16_t>> pcm16;
    // The frames of each channel as 3-byte little-endian integers, when the encoding is int24.
    std::vector<std::vector<uint8_t>> pcm24;
    Encoding encoding = Encoding::float32;

    static constexpr float int16Scale = 1.0f / 32768.0f;
    static constexpr float int24Scale = 1.0f / 8388608.0f;

    int getNumChannels() const noexcept
    {
        switch (encoding)
        {
            case Encoding::int16:
                return static_cast<int> (pcm16.size());
            case Encoding::int24:
                return static_cast<int> (pcm24.size());
            case Encoding::float32:
                break;
        }
        return static_cast<int> (channels.size());
    }

    // The frames of the first channel (every channel of a decoded file has as many).
    int64_t getNumFrames() const noexcept { return getNumFrames (0); }

    int64_t getNumFrames (int channel) const noexcept
    {
        if (channel < 0 || channel >= getNumChannels())
            return 0;
        const auto c = static_cast<size_t> (channel);
        switch (encoding)
        {
            case Encoding::int16:
                return static_cast<int64_t> (pcm16[c].size());
            case Encoding::int24:
                return static_cast<int64_t> (pcm24[c].size() / 3);
            case Encoding::float32:
                break;
        }
        return static_cast<int64_t> (channels[c].size());
    }

    // True with at least one channel of at least one frame.
    bool holdsFrames() const noexcept { return getNumFrames() > 0; }

    // A 3-byte little-endian integer sample as a float.
    static float int24At (const uint8_t* bytes) noexcept
    {
        const auto raw = static_cast<uint32_t> (bytes[0]) | (static_cast<uint32_t> (bytes[1]) << 8) | (static_cast<uint32_t> (bytes[2]) << 16);
        const auto value = static_cast<int32_t> (raw << 8) >> 8;
        return static_cast<float> (value) * int24Scale;
    }

    // One sample as a float; 0 outside the channel's frames.
    float sampleAt (int channel, int64_t frame) const noexcept
    {
        if (frame < 0 || frame >= getNumFrames (channel))
            return 0.0f;
        const auto c = static_cast<size_t> (channel);
        const auto f = static_cast<size_t> (frame);
        switch (encoding)
        {
            case Encoding::int16:
                return static_cast<float> (pcm16[c][f]) * int16Scale;
            case Encoding::int24:
                return int24At (pcm24[c].data() + 3 * f);
            case Encoding::float32:
                break;
        }
        return channels[c][f];
    }

    // The frames [start, start + count) of a channel as floats into `destination`; frames
    // outside the channel read 0. Any thread; allocates nothing.
    void readFloats (int channel, int64_t start, int64_t count, float* destination) const noexcept;

    // Every channel as floats (allocates; for callers that need whole float vectors).
    std::vector<std::vector<float>> floatChannels() const;

    // The bytes of its frames.
    int64_t heldBytes() const noexcept;

    // For a decoder that fills integer channels block by block: appends the floats to
    // the channel (the encoding must be int16 or int24, the channels made) when every one
    // is an integer of that depth scaled as above, checked bit for bit; else appends
    // nothing and returns false.
    bool appendExact (int channel, const float* block, int64_t count);

    // Keeps float channels at 16 or 24 bits when every sample is an integer of that depth
    // scaled as above (checked bit for bit), releasing the floats; else keeps the floats.
    // `bits`: 16 or 24 (anything else keeps floats).
    void holdAtDepth (int bits);
};

using SampleMapSampleDataPtr = std::shared_ptr<SampleMapSampleData>;
