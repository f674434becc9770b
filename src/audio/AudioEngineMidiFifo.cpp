#include "audio/AudioEngineMidiFifo.h"

#include <algorithm>
#include <cstring>

AudioEngineMidiFifo::AudioEngineMidiFifo() : slots ((size_t) capacity + 1)
{
}

bool AudioEngineMidiFifo::push (const juce::MidiMessage& message, const juce::String& sourceIdentifier, bool forwardNotes) noexcept
{
    const int size = message.getRawDataSize();
    if (size <= 0 || size > maxMessageBytes)
    {
        refused.fetch_add (1);
        return false;
    }

    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
    {
        refused.fetch_add (1);
        return false;
    }

    auto& slot = slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    std::memcpy (slot.bytes.data(), message.getRawData(), (size_t) size);
    slot.size = size;
    slot.forwardNotes = forwardNotes;

    // A UTF-8 copy cut at a whole character, so the consumer never sees half of one.
    const char* text = sourceIdentifier.toRawUTF8();
    size_t length = std::min (std::strlen (text), (size_t) maxSourceIdentifierBytes - 1);
    while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xc0) == 0x80)
        --length;
    std::memcpy (slot.sourceIdentifier.data(), text, length);
    slot.sourceIdentifier[length] = '\0';
    return true;
}

void AudioEngineMidiFifo::clear() noexcept
{
    // Read and dropped rather than reset: the producer may be writing at the same time.
    drain ([] (const Event&) {});
}

juce::MidiMessage AudioEngineMidiFifo::Event::toMessage() const
{
    return juce::MidiMessage (bytes.data(), size);
}

juce::String AudioEngineMidiFifo::Event::getSourceIdentifier() const
{
    return juce::String::fromUTF8 (sourceIdentifier.data());
}
