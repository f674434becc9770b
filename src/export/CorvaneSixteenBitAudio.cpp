#include "export/CorvaneSixteenBitAudio.h"

#include "model/files/LargeBufferHint.h"
#include "model/files/SampleFileReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <new>

namespace corvane::sixteen_bit_audio
{
namespace
{
// Halves away from zero. Every value rounded here is a float times a power of two, so
// in a double adding the signed half is exact and truncating rounds it.
inline double roundHalfAway (double x) noexcept
{
    return (double) (int64_t) (x + (x >= 0.0 ? 0.5 : -0.5));
}
} // namespace

float valueAtDepth (float value, int bitDepth) noexcept
{
    const int bits = std::clamp (bitDepth, 16, 24);
    const double scale = (double) (1 << (bits - 1));
    const double product = value == value ? std::clamp ((double) value * scale, -scale - 1.0, scale) : 0.0;
    return (float) (std::clamp (roundHalfAway (product), -scale, scale - 1.0) / scale);
}

int16_t pointAtDepth (float value, int bitDepth) noexcept
{
    const int bits = std::clamp (bitDepth, 16, 24);
    const double scale = (double) (1 << (bits - 1));

    // The file's integer, as the sample writer stores it (a NaN as silence).
    const double product = value == value ? std::clamp ((double) value * scale, -scale - 1.0, scale) : 0.0;
    const double stored = std::clamp (roundHalfAway (product), -scale, scale - 1.0);

    // Read back as stored / scale and taken to 16 bits: times 32768, clipped, halves
    // away from zero.
    const double point = std::clamp (stored * (32768.0 / scale), -32768.0, 32767.0);
    return (int16_t) roundHalfAway (point);
}

void convert (const float* values, int count, int bitDepth, int16_t* points) noexcept
{
    if (std::clamp (bitDepth, 16, 24) != 16)
    {
        for (int i = 0; i < count; ++i)
            points[i] = pointAtDepth (values[i], bitDepth);

        return;
    }

    // At 16 bits the file's integer is the point itself. Clipping before rounding
    // gives the same as after it here, and this form the compiler vectorises.
    for (int i = 0; i < count; ++i)
    {
        double product = (double) values[i] * 32768.0;
        product = product == product ? product : 0.0;
        product = std::min (std::max (product, -32768.0), 32767.0);
        points[i] = (int16_t) (int) (product + (product >= 0.0 ? 0.5 : -0.5));
    }
}
} // namespace corvane::sixteen_bit_audio

namespace corvane::sixteen_bit_audio
{
SourcePoints::SourcePoints (const CorvaneSixteenBitAudio& a) : audio (a)
{
    auto opened = sample_file_reader::open (audio.source);
    reader = std::move (opened.reader);

    if (reader != nullptr
        && (reader->bitsPerSample != 16 || reader->usesFloatingPointData || (int) reader->numChannels < audio.numChannels
            || reader->lengthInSamples < audio.sourceStart + (juce::int64) audio.numFrames))
        reader.reset();
}

SourcePoints::~SourcePoints() = default;

bool SourcePoints::read (int channel, size_t first, size_t count, int16_t* points)
{
    constexpr size_t blockFrames = 16384;

    if (reader == nullptr || channel < 0 || channel >= audio.numChannels || first + count > audio.numFrames)
        return false;

    block.resize (blockFrames * 2);

    // The reader gives its integers left-justified to 32 bits (v * 65536).
    for (size_t done = 0; done < count;)
    {
        const auto n = std::min (count - done, blockFrames);
        int* destinations[2] = { block.data(), block.data() + blockFrames };

        if (! reader->read (destinations, audio.numChannels, audio.sourceStart + (juce::int64) (first + done), (int) n, false))
            return false;

        const int* values = destinations[channel];

        for (size_t i = 0; i < n; ++i)
            points[done + i] = (int16_t) (values[i] >> 16);

        done += n;
    }

    return true;
}

int16_t* PointArena::allocate (size_t count)
{
    const std::lock_guard<std::mutex> guard (lock);

    // A sample larger than a block gets one of its own.
    if (count > blockPoints)
    {
        std::unique_ptr<int16_t[]> own (new (std::nothrow) int16_t[count]);

        if (own == nullptr)
            return nullptr;

        large_buffer_hint::adviseHugePages (own.get(), count * sizeof (int16_t));
        blocks.push_back (std::move (own));
        return blocks.back().get();
    }

    if (count > left)
    {
        std::unique_ptr<int16_t[]> block (new (std::nothrow) int16_t[blockPoints]);

        if (block == nullptr)
            return nullptr;

        large_buffer_hint::adviseHugePages (block.get(), blockPoints * sizeof (int16_t));
        next = block.get();
        left = blockPoints;
        blocks.push_back (std::move (block));
    }

    auto* points = next;
    next += count;
    left -= count;
    return points;
}
} // namespace corvane::sixteen_bit_audio
