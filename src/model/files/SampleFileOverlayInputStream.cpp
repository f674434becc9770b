/*
 * Forwards length, position and seeking to the source, so the source's position is the single one
 * kept, and patches the overrides into each block once the source has filled it.
 */
#include "model/files/SampleFileOverlayInputStream.h"

#include <algorithm>

SampleFileOverlayInputStream::SampleFileOverlayInputStream (std::unique_ptr<juce::InputStream> sourceToUse,
                                                            std::vector<sample_file_structure::ByteOverride> overridesToUse)
    : source (std::move (sourceToUse)), overrides (std::move (overridesToUse))
{
}

juce::int64 SampleFileOverlayInputStream::getTotalLength()
{
    return source->getTotalLength();
}

bool SampleFileOverlayInputStream::isExhausted()
{
    return source->isExhausted();
}

juce::int64 SampleFileOverlayInputStream::getPosition()
{
    return source->getPosition();
}

bool SampleFileOverlayInputStream::setPosition (juce::int64 newPosition)
{
    return source->setPosition (newPosition);
}

int SampleFileOverlayInputStream::read (void* destBuffer, int maxBytesToRead)
{
    // Taken before the read, which moves the position; it maps stream offsets to indices of the
    // buffer.
    const auto start = source->getPosition();
    const int numRead = source->read (destBuffer, maxBytesToRead);

    if (numRead <= 0 || overrides.empty())
        return numRead;

    auto* dest = static_cast<char*> (destBuffer);
    const auto end = start + numRead;

    for (const auto& o : overrides)
    {
        // Clipping to the block lets an override straddle two reads: with bytes 100 to 109 read
        // and an override at 108, its first two bytes land here and the next read places the rest.
        const auto from = std::max (start, (juce::int64) o.offset);
        const auto to = std::min (end, (juce::int64) o.offset + (juce::int64) o.bytes.size());

        for (auto i = from; i < to; ++i)
            dest[i - start] = o.bytes[(size_t) (i - o.offset)];
    }

    return numRead;
}
