#include "import/CorvaneSf2SampleWriter.h"

#include "model/AtomicFileReplacement.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace corvane::sf2_import::detail
{
namespace
{
constexpr int64_t blockFrames = 16384;
constexpr int64_t headerBytes = 44;

void putU16 (std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back ((uint8_t) v);
    out.push_back ((uint8_t) (v >> 8));
}

void putU32 (std::vector<uint8_t>& out, uint32_t v)
{
    putU16 (out, v & 0xffff);
    putU16 (out, v >> 16);
}

void putId (std::vector<uint8_t>& out, const char* id)
{
    out.insert (out.end(), id, id + 4);
}
} // namespace

bool writeSampleWav (const std::array<Bytes, 2>& channelData,
                     const SampleSource& source,
                     int bitsPerSample,
                     const juce::File& target,
                     juce::String& error)
{
    error.clear();

    const juce::String cannotCreateFile ("Couldn't create the imported audio file.");
    const juce::String cannotCreateWriter ("Couldn't create the imported audio writer.");
    const juce::String cannotWrite ("Couldn't write the imported audio file.");

    if (target.getFullPathName().isEmpty() || target.isDirectory())
    {
        error = cannotCreateFile;
        return false;
    }

    if (bitsPerSample != 16 && bitsPerSample != 24)
    {
        error = cannotCreateWriter;
        return false;
    }

    // The header holds the rate, the byte rate and the RIFF and data sizes as 32-bit numbers.
    const int bytesPerSample = bitsPerSample / 8;
    const int64_t frameBytes = (int64_t) source.numChannels * bytesPerSample;
    const int64_t dataBytes = source.numFrames * frameBytes;
    const double bytesPerSecond = (double) source.sampleRate * (double) frameBytes;

    if (source.sampleRate == 0 || source.numChannels < 1 || source.numChannels > 2 || source.numFrames < 0
        || bytesPerSecond > (double) std::numeric_limits<int>::max()
        || dataBytes + headerBytes - 8 > (int64_t) std::numeric_limits<uint32_t>::max() - 1)
    {
        error = cannotCreateWriter;
        return false;
    }

    // The cache file is derived data that an import makes again: it is written whole
    // or not at all (a temporary file renamed over the target), but never synced.
    AtomicFileReplacement::Options options;
    options.kind = AtomicFileReplacement::Kind::cacheFile;
    AtomicFileReplacement replacement (target, options);
    auto out = replacement.createOutputStream (0); // written in blocks of its own

    if (out == nullptr)
    {
        error = cannotCreateFile;
        return false;
    }

    // A plain PCM "fmt " chunk and the "data" chunk (with its pad byte when odd).
    std::vector<uint8_t> buffer;
    buffer.reserve ((size_t) (blockFrames * frameBytes) + 1);

    const auto padded = (uint32_t) (dataBytes & 1);
    putId (buffer, "RIFF");
    putU32 (buffer, (uint32_t) (headerBytes - 8 + dataBytes + padded));
    putId (buffer, "WAVE");
    putId (buffer, "fmt ");
    putU32 (buffer, 16);
    putU16 (buffer, 1); // PCM
    putU16 (buffer, (uint32_t) source.numChannels);
    putU32 (buffer, source.sampleRate);
    putU32 (buffer, (uint32_t) bytesPerSecond);
    putU16 (buffer, (uint32_t) frameBytes);
    putU16 (buffer, bytesPerSample * 8);
    putId (buffer, "data");
    putU32 (buffer, (uint32_t) dataBytes);

    bool written = out->write (buffer.data(), buffer.size());

    // At 16 bits each value v is stored as it is; at 24 bits it becomes v * 256: a zero
    // low byte, then v. Frames past a shorter channel's own samples are silence.
    for (int channel = 0; channel < source.numChannels; ++channel)
    {
        if ((int64_t) channelData[(size_t) channel].size() < source.channelFrames[(size_t) channel] * 2)
        {
            error = cannotWrite;
            return false;
        }
    }

    // A mono 16-bit file holds the sample data as the bank does (an even number of
    // bytes, no pad byte): written straight from there.
    const bool storesAsItIs = source.numChannels == 1 && bytesPerSample == 2 && source.channelFrames[0] == source.numFrames;

    if (storesAsItIs && source.numFrames > 0)
        written = written && out->write (channelData[0].data(), (size_t) dataBytes);

    for (int64_t frame = 0; frame < source.numFrames && written && ! storesAsItIs; frame += blockFrames)
    {
        const int64_t count = std::min (blockFrames, source.numFrames - frame);
        buffer.resize ((size_t) (count * frameBytes));

        for (int channel = 0; channel < source.numChannels; ++channel)
        {
            const int64_t available = std::clamp (source.channelFrames[(size_t) channel] - frame, (int64_t) 0, count);
            const auto* in = channelData[(size_t) channel].data() + (size_t) frame * 2;
            auto* o = buffer.data() + channel * bytesPerSample;
            int64_t i = 0;

            if (bytesPerSample == 2)
            {
                for (; i < available; ++i, o += frameBytes)
                {
                    o[0] = in[2 * i];
                    o[1] = in[2 * i + 1];
                }

                for (; i < count; ++i, o += frameBytes)
                    o[0] = o[1] = 0;

                continue;
            }

            for (; i < available; ++i, o += frameBytes)
            {
                o[0] = 0;
                o[1] = in[2 * i];
                o[2] = in[2 * i + 1];
            }

            for (; i < count; ++i, o += frameBytes)
                o[0] = o[1] = o[2] = 0;
        }

        if (frame + count == source.numFrames && padded != 0)
            buffer.push_back (0);

        written = out->write (buffer.data(), buffer.size());
    }

    out.reset();

    // The commit checks that every byte arrived.
    if (! written || ! replacement.commit())
    {
        error = cannotWrite;
        return false;
    }

    return true;
}
} // namespace corvane::sf2_import::detail
