#include "import/CorvaneSf2SampleWriter.h"

#include "model/AtomicFileReplacement.h"

#include "model/files/FailureRecordingOutputStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <memory>
#include <vector>

namespace corvane::sf2_import::detail
{
namespace
{
constexpr size_t outputBufferBytes = 32768;
constexpr int blockFrames = 16384;
constexpr int bitsPerSample = 24;
} // namespace

bool writeSampleWav (Bytes bytes, const Bank& bank, const SampleSource& source, const juce::File& target, juce::String& error)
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

    // The WAV header holds the rate and the byte rate as 32-bit numbers.
    const double bytesPerSecond = (double) source.sampleRate * source.numChannels * (bitsPerSample / 8);

    if (source.sampleRate == 0 || bytesPerSecond > (double) std::numeric_limits<int>::max())
    {
        error = cannotCreateWriter;
        return false;
    }

    AtomicFileReplacement replacement (target);
    auto fileStream = replacement.createOutputStream (outputBufferBytes);

    if (fileStream == nullptr)
    {
        error = cannotCreateFile;
        return false;
    }

    bool streamFailed = false;
    auto recordingStream = std::make_unique<FailureRecordingOutputStream> (*fileStream, streamFailed);

    juce::WavAudioFormat wav;
    // On failure the stream stays ours; on success the writer owns it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (recordingStream.get(),
                                                                         (double) source.sampleRate,
                                                                         (unsigned int) source.numChannels,
                                                                         bitsPerSample,
                                                                         {},
                                                                         0));

    if (writer == nullptr)
    {
        error = cannotCreateWriter;
        return false;
    }

    recordingStream.release();

    // The writer takes left-justified 32-bit integers and keeps their top 24 bits, so
    // v << 16 is stored as exactly v << 8. (Going through floats would round some
    // large values one step down.)
    std::vector<int> blocks[2];
    const int* channels[3] = { nullptr, nullptr, nullptr };

    for (int channel = 0; channel < source.numChannels; ++channel)
    {
        blocks[channel].resize ((size_t) blockFrames);
        channels[channel] = blocks[channel].data();
    }

    bool written = true;

    for (int64_t frame = 0; frame < source.numFrames && written; frame += blockFrames)
    {
        const int count = (int) std::min ((int64_t) blockFrames, source.numFrames - frame);

        for (int channel = 0; channel < source.numChannels; ++channel)
        {
            const auto* data = bytes.data() + (size_t) bank.sampleData.offset
                               + (size_t) (source.channelStart[(size_t) channel] + frame) * 2;
            auto* out = blocks[channel].data();

            for (int i = 0; i < count; ++i)
                out[i] = (int) (int16_t) (uint16_t) (data[2 * i] | (data[2 * i + 1] << 8)) * 65536;
        }

        written = writer->write (channels, count);
    }

    writer.reset(); // completes the header

    fileStream->flush();
    written = written && ! streamFailed && fileStream->getStatus().wasOk();
    fileStream.reset();

    if (! written || ! replacement.commit())
    {
        error = cannotWrite;
        return false;
    }

    return true;
}
} // namespace corvane::sf2_import::detail
