#include "export/CorvanePerrowNativeTuning.h"

#include "model/files/SampleFileMetadataKeys.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace corvane::perrow_native_tuning
{
namespace
{
int roundHalfAwayFromZero (double value) noexcept
{
    return (int) (value < 0 ? -std::floor (-value + 0.5) : std::floor (value + 0.5));
}

std::unique_ptr<juce::AudioFormat> formatFor (int type)
{
    switch (type)
    {
        case 0:
            return std::make_unique<juce::WavAudioFormat>();
        case 1:
            return std::make_unique<juce::AiffAudioFormat>();
        case 2:
            return std::make_unique<juce::FlacAudioFormat>();
        default:
            return nullptr;
    }
}

// The metadata of the file at its new rate: the pitch lives in the rate now, so the
// tuning keys that the file holds read 0 and its root keys the new root.
juce::StringPairArray retunedMetadata (juce::StringPairArray metadata, int sampleRate, int rootKey)
{
    namespace keys = sample_file_metadata_keys;
    const auto setWhereHeld = [&metadata] (const char* key, const juce::String& value)
    {
        if (metadata.containsKey (key))
            metadata.set (key, value);
    };

    for (const char* key : keys::tune)
        setWhereHeld (key, "0");
    for (const char* key : keys::fineTune)
        setWhereHeld (key, "0");
    setWhereHeld (keys::pitchFraction, "0");

    for (const char* key : keys::rootKey)
        setWhereHeld (key, juce::String (rootKey));

    // The WAV sampler chunk's period of one frame, in nanoseconds.
    setWhereHeld ("SamplePeriod", juce::String ((int64_t) std::llround (1.0e9 / sampleRate)));
    return metadata;
}
} // namespace

Placement place (int rootKey, int tuneCents, int sampleRate) noexcept
{
    Placement placement;
    const int root = std::clamp (rootKey, 0, 127);
    const int semitones = roundHalfAwayFromZero (tuneCents / 100.0);
    // A tune up plays like a root further down.
    placement.rootKey = (int) std::clamp ((int64_t) root - semitones, (int64_t) 0, (int64_t) 127);
    placement.sampleRate = sampleRate;

    const int64_t rest = (int64_t) tuneCents - 100 * (int64_t) (root - placement.rootKey);

    if (rest == 0)
        return placement;

    // Above 65535 Hz a streamable FLAC file holds only rates in tens of Hz; every format
    // gets the same rate, so that the format never changes a pitch.
    const double exactRate = (double) sampleRate * std::pow (2.0, (double) rest / 1200.0);
    const double rate = exactRate > 65535.0 ? 10.0 * std::round (exactRate / 10.0) : std::round (exactRate);

    if (sampleRate < 1 || ! (rate >= 1.0 && rate <= (double) maximumSampleRate)
        || std::abs (centsBetween (sampleRate, (int) rate) - (double) rest) > 0.5)
    {
        placement.exact = false;
        return placement;
    }

    placement.sampleRate = (int) rate;
    return placement;
}

double centsBetween (int renderedRate, int writtenRate) noexcept
{
    return 1200.0 * std::log2 ((double) writtenRate / (double) renderedRate);
}

bool writeAtRate (const juce::MemoryBlock& file, int type, int sampleRate, int rootKey, int flacQuality, juce::MemoryBlock& out)
{
    out.reset();
    auto format = formatFor (type);

    if (format == nullptr || sampleRate < 1 || sampleRate > maximumSampleRate)
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (new juce::MemoryInputStream (file, false), true));

    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 0)
        return false;

    auto stream = std::make_unique<juce::MemoryOutputStream> (out, false);
    const auto metadata = retunedMetadata (reader->metadataValues, sampleRate, rootKey);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), (double) sampleRate, reader->numChannels,
                                                                              (int) reader->bitsPerSample, metadata,
                                                                              type == 2 ? std::clamp (flacQuality, 0, 8) : 0));

    if (writer == nullptr)
        return false;

    (void) stream.release(); // the writer owns it now

    // The reader's integer frames go to the writer as they are: no frame changes.
    const bool written = writer->writeFromAudioReader (*reader, 0, -1);
    writer.reset(); // completes the file's header

    if (! written)
        out.reset();

    return written;
}
} // namespace corvane::perrow_native_tuning
