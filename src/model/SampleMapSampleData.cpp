/*
 * Converts sample frames between floats and packed integers. On the way in, holdAtDepth sends each
 * float channel through appendExact, and packExact stores integers for as long as exactInteger can
 * rebuild each float bit for bit. On the way out, readFloats scales the integers back, and
 * floatChannels builds whole vectors from it for the integer encodings. The encoding selects which
 * of the three channel stores is in use, so it must be set before appending.
 */
#include "model/SampleMapSampleData.h"

#include <algorithm>
#include <bit>

namespace
{
bool sameBits (float a, float b) noexcept
{
    // Comparing bits tells -0.0 from 0.0, which == would not: a -0.0 sample comes back from the
    // integer 0 as +0.0 and so counts as not exact.
    return std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

// The integer whose scaled value is exactly `value`, or false: the range check comes
// first, so a value that is not a number, or too large, is never cast.
bool exactInteger (float value, float limit, float scale, int32_t& integer) noexcept
{
    // At 16 bits, 0.5 scales to 16384 and is kept, -1.0 gives -32768 and is kept, but 1.0 gives
    // 32768, one above the largest allowed, and is refused.
    const float scaled = value * limit;
    if (! (scaled >= -limit && scaled <= limit - 1.0f))
        return false;
    integer = static_cast<int32_t> (scaled);
    return sameBits (static_cast<float> (integer) * scale, value);
}

// Appends the floats to `to` as integers of a depth (`limit` the integer that reads as
// 1.0), each stored by `store` at its place; appends nothing when one is not exact.
template <typename Element, typename Store>
bool packExact (const float* from, int64_t count, float limit, float scale, size_t elementsPerSample, std::vector<Element>& to, Store store)
{
    const auto first = to.size();
    to.resize (first + elementsPerSample * static_cast<size_t> (count));
    Element* out = to.data() + first;
    for (int64_t i = 0; i < count; ++i)
    {
        int32_t v = 0;
        if (! exactInteger (from[i], limit, scale, v))
        {
            // Cuts back to the length before this call, so samples from earlier blocks stay and
            // the failed block leaves no trace.
            to.resize (first);
            return false;
        }
        store (out + elementsPerSample * static_cast<size_t> (i), v);
    }
    return true;
}

bool packInt16 (const float* from, int64_t count, std::vector<int16_t>& to)
{
    return packExact (from, count, 32768.0f, SampleMapSampleData::int16Scale, 1, to,
                      [] (int16_t* at, int32_t v)
                      { *at = static_cast<int16_t> (v); });
}

bool packInt24 (const float* from, int64_t count, std::vector<uint8_t>& to)
{
    return packExact (from, count, 8388608.0f, SampleMapSampleData::int24Scale, 3, to,
                      [] (uint8_t* at, int32_t v)
                      {
                          const auto raw = static_cast<uint32_t> (v);
                          // Keeps the low 24 bits, lowest byte first: -2 becomes FE FF FF, and
                          // int24At restores the sign when it shifts back down.
                          at[0] = static_cast<uint8_t> (raw);
                          at[1] = static_cast<uint8_t> (raw >> 8);
                          at[2] = static_cast<uint8_t> (raw >> 16);
                      });
}
} // namespace

void SampleMapSampleData::readFloats (int channel, int64_t start, int64_t count, float* destination) const noexcept
{
    if (count <= 0)
        return;
    // Frames before the channel, then the channel's [from, to), then frames after it.
    const int64_t from = std::max<int64_t> (start, 0);
    // For start -2, count 5 and a channel of 2 frames, from is 0 and to is 2: two zeros, two
    // frames, then one zero.
    const int64_t to = std::min (start + count, getNumFrames (channel));
    if (to <= from)
    {
        // A channel index out of range also ends here, since its frame count is 0; the indexing
        // below relies on that.
        std::fill (destination, destination + count, 0.0f);
        return;
    }
    std::fill (destination, destination + (from - start), 0.0f);
    float* out = destination + (from - start);
    const auto c = static_cast<size_t> (std::max (channel, 0));
    switch (encoding)
    {
        case Encoding::int16:
        {
            const int16_t* in = pcm16.empty() ? nullptr : pcm16[c].data();
            for (int64_t i = from; i < to; ++i)
                *out++ = static_cast<float> (in[i]) * int16Scale;
            break;
        }
        case Encoding::int24:
        {
            const uint8_t* in = pcm24.empty() ? nullptr : pcm24[c].data();
            for (int64_t i = from; i < to; ++i)
                *out++ = int24At (in + 3 * i);
            break;
        }
        case Encoding::float32:
            if (to > from)
                out = std::copy (channels[c].data() + from, channels[c].data() + to, out);
            break;
    }
    // The copy loops leave out just past the last frame written, so this fills whatever part of
    // count the channel could not supply.
    std::fill (out, destination + count, 0.0f);
}

std::vector<std::vector<float>> SampleMapSampleData::floatChannels() const
{
    if (encoding == Encoding::float32)
        return channels;
    std::vector<std::vector<float>> result ((size_t) getNumChannels());
    for (int c = 0; c < getNumChannels(); ++c)
    {
        result[(size_t) c].resize ((size_t) getNumFrames (c));
        readFloats (c, 0, getNumFrames (c), result[(size_t) c].data());
    }
    return result;
}

int64_t SampleMapSampleData::heldBytes() const noexcept
{
    // Sums the element counts of all three stores, not their capacity; the stores that the
    // encoding leaves unused are empty and add nothing.
    int64_t bytes = 0;
    for (const auto& c : channels)
        bytes += (int64_t) (c.size() * sizeof (float));
    for (const auto& c : pcm16)
        bytes += (int64_t) (c.size() * sizeof (int16_t));
    for (const auto& c : pcm24)
        bytes += (int64_t) c.size();
    return bytes;
}

bool SampleMapSampleData::appendExact (int channel, const float* block, int64_t count)
{
    if (channel < 0 || channel >= getNumChannels() || count < 0)
        return false;
    if (encoding == Encoding::int16)
        return packInt16 (block, count, pcm16[(size_t) channel]);
    if (encoding == Encoding::int24)
        return packInt24 (block, count, pcm24[(size_t) channel]);
    // Float channels can't be appended to here, so false is the answer for them whatever the block
    // holds.
    return false;
}

void SampleMapSampleData::holdAtDepth (int bits)
{
    if (encoding != Encoding::float32 || (bits != 16 && bits != 24))
        return;

    // Packs into a separate object so that one inexact sample in a late channel leaves this
    // object's floats and encoding as they were.
    SampleMapSampleData packed;
    packed.encoding = bits == 16 ? Encoding::int16 : Encoding::int24;
    if (bits == 16)
        packed.pcm16.resize (channels.size());
    else
        packed.pcm24.resize (channels.size());

    for (size_t c = 0; c < channels.size(); ++c)
    {
        // Reserving the final size first lets the resize in packExact fit without growing the
        // buffer; 24-bit data needs three bytes a sample.
        if (bits == 16)
            packed.pcm16[c].reserve (channels[c].size());
        else
            packed.pcm24[c].reserve (3 * channels[c].size());
        if (! packed.appendExact ((int) c, channels[c].data(), (int64_t) channels[c].size()))
            return;
    }
    *this = std::move (packed);
}
