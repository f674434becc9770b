#include "model/files/WavMetadataChunks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <limits>
#include <memory>

namespace wav_metadata_chunks
{
namespace
{
bool isId (const uint8_t* p, const char* id) noexcept
{
    return std::memcmp (p, id, 4) == 0;
}

uint32_t le32 (const uint8_t* p) noexcept
{
    return uint32_t (p[0]) | uint32_t (p[1]) << 8 | uint32_t (p[2]) << 16 | uint32_t (p[3]) << 24;
}
} // namespace

std::optional<juce::MemoryBlock> encode (const juce::StringPairArray& metadata)
{
    if (metadata.size() == 0)
        return juce::MemoryBlock {};

    // The library writes the chunks only into a file's header: a file of no frames,
    // in memory, holds exactly them between its format chunk and its empty data chunk.
    juce::MemoryBlock image;

    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (image, false);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 1, 16, metadata, 0));

        if (writer == nullptr)
            return std::nullopt;

        stream.release(); // the writer owns it now; it completes the header when it goes
    }

    const auto* p = static_cast<const uint8_t*> (image.getData());
    const size_t size = image.getSize();

    if (size < 20 || ! isId (p, "RIFF") || ! isId (p + 8, "WAVE"))
        return std::nullopt;

    juce::MemoryOutputStream chunks;

    for (size_t pos = 12; pos + 8 <= size;)
    {
        const uint32_t length = le32 (p + pos + 4);

        // The empty data chunk closes the header; the walk must land on it exactly.
        if (isId (p + pos, "data"))
        {
            if (pos + 8 != size || length != 0)
                return std::nullopt;

            return chunks.getMemoryBlock();
        }

        const size_t bodyEnd = pos + 8 + (size_t) length;
        const size_t next = bodyEnd + (length & 1);

        if (next > size)
            return std::nullopt;

        // The header's own chunks stay where the writer puts them.
        if (! isId (p + pos, "JUNK") && ! isId (p + pos, "ds64") && ! isId (p + pos, "fmt "))
        {
            chunks.write (p + pos, bodyEnd - pos);

            if ((length & 1) != 0)
                chunks.writeByte (0);
        }

        pos = next;
    }

    return std::nullopt;
}

bool appendAfterData (juce::OutputStream& stream, int64_t dataEnd, const juce::MemoryBlock& chunks)
{
    if (chunks.isEmpty())
        return true;

    const int64_t fileSize = dataEnd + (int64_t) chunks.getSize();

    if (dataEnd < 12 || fileSize - 8 > (int64_t) std::numeric_limits<uint32_t>::max())
        return false;

    return stream.setPosition (dataEnd)
           && stream.write (chunks.getData(), chunks.getSize())
           && stream.setPosition (4)
           && stream.writeInt ((int) (uint32_t) (fileSize - 8)) // little-endian
           && stream.setPosition (fileSize);
}
} // namespace wav_metadata_chunks
