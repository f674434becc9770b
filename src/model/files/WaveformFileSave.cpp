#include "model/files/WaveformFileSave.h"

#include "model/AtomicFileReplacement.h"
#include "model/files/FailureRecordingOutputStream.h"
#include "model/files/SampleFileMetadata.h"
#include "model/files/WavMetadataChunks.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapModes.h"
#include "model/files/WaveformBufferRendering.h"
#include "model/files/WaveformRangeRendering.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace waveform_file_io
{
namespace
{
// A folder by its type, after the links. JUCE 7's File::isDirectory takes a socket
// or a block device for a folder too: it tests one bit of the type.
bool isFolder (const juce::File& file)
{
    std::error_code ignored;
    return std::filesystem::is_directory (file.getFullPathName().toStdString(), ignored);
}

const juce::String unsupportedType { "Unsupported file type. Use WAV, AIFF, or FLAC." };
const juce::String noSample { "No sample is loaded." };
const juce::String tooLong { "The sample is too long to write." };
const juce::String cannotOpen { "Couldn't open the destination file for writing." };
const juce::String cannotCreateWriter { "Couldn't create an audio writer for that format." };
const juce::String writeFailed { "Failed while writing the sample file." };
const juce::String cannotReplace { "Couldn't replace the existing file." };

constexpr size_t outputBufferBytes = 32768;

// A WAV file stays a plain RIFF file (its sizes 32-bit) at the longest sample written.
static_assert (sample_map_limits::maxSampleFileSamples * 3 < (int64_t { 1 } << 32) - (int64_t { 1 } << 20));

// A position of the data in frames of the output rate.
int64_t convertPosition (int64_t position, int fromRate, int toRate, bool isLength) noexcept
{
    const bool convert = fromRate != toRate && fromRate >= 1 && toRate >= 1 && (isLength ? position > 0 : position != 0);

    if (! convert)
        return position;

    const auto converted = (int64_t) std::llround ((double) position * (double) toRate / (double) fromRate);
    return std::max ((int64_t) 0, converted);
}

std::unique_ptr<juce::AudioFormat> makeFormat (SaveFormat format)
{
    switch (format)
    {
        case SaveFormat::aiff:
            return std::make_unique<juce::AiffAudioFormat>();
        case SaveFormat::flac:
            return std::make_unique<juce::FlacAudioFormat>();
        case SaveFormat::wav:
        default:
            return std::make_unique<juce::WavAudioFormat>();
    }
}

// Writes the buffer as left-justified 32-bit integers rounded to the file's bit depth,
// in blocks. The library's own float conversion scales by 2^31 - 1 and then drops the
// low bits, which takes one step off every positive sample above half scale; rounding
// here writes a sample read from a file of the same depth back exactly as it was.
// A NaN sample is written as silence; values beyond full scale are clipped.
bool writeRounded (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& buffer, int bitsPerSample)
{
    constexpr int blockFrames = 32768;
    const int numChannels = buffer.getNumChannels();
    const int totalFrames = buffer.getNumSamples();
    const int frames = std::min (blockFrames, totalFrames);

    const double scale = (double) (int64_t (1) << (bitsPerSample - 1));
    const double highest = scale - 1.0;
    const int64_t shift = int64_t (1) << (32 - bitsPerSample);

    std::vector<std::vector<int>> block ((size_t) numChannels, std::vector<int> ((size_t) frames));
    std::vector<const int*> pointers ((size_t) numChannels + 1, nullptr); // null-terminated

    for (int ch = 0; ch < numChannels; ++ch)
        pointers[(size_t) ch] = block[(size_t) ch].data();

    for (int start = 0; start < totalFrames; start += frames)
    {
        const int n = std::min (frames, totalFrames - start);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* in = buffer.getReadPointer (ch, start);
            int* out = block[(size_t) ch].data();

            for (int j = 0; j < n; ++j)
            {
                const double x = std::isnan (in[j]) ? 0.0 : std::round ((double) in[j] * scale);
                out[j] = (int) ((int64_t) std::clamp (x, -scale, highest) * shift);
            }
        }

        if (! writer.write (pointers.data(), n))
            return false;
    }

    return true;
}

bool exceedsLimits (int64_t frames, int numChannels) noexcept
{
    return frames > std::numeric_limits<int>::max()
           || frames > sample_map_limits::maxSampleFileSamples / std::max (1, numChannels);
}
} // namespace

std::optional<SaveFormat> saveFormatForFile (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".wav")
        return SaveFormat::wav;

    if (extension == ".aif" || extension == ".aiff")
        return SaveFormat::aiff;

    if (extension == ".flac")
        return SaveFormat::flac;

    return std::nullopt;
}

bool renderRange (const SaveRequest& request, RenderedRange& rendered, juce::String& error)
{
    error.clear();

    // The range, inclusive.
    const int64_t total = request.totalFrames;
    const int64_t start = request.rangeStart < 0 ? 0 : std::min (request.rangeStart, total - 1);
    const int64_t end = std::max (std::min (request.rangeEnd, total - 1), start);

    // The data: every channel when each covers the range, else the one-channel analysis data.
    const auto* analysis = request.analysisSamples != nullptr ? request.analysisSamples : request.fallbackAnalysisSamples;
    const auto* channels = request.channelSamples != nullptr ? request.channelSamples : request.fallbackChannelSamples;

    const bool channelsUsable = channels != nullptr && ! channels->empty()
                                && std::all_of (channels->begin(), channels->end(),
                                                [end] (const std::vector<float>& c)
                                                { return (int64_t) c.size() > end; });
    const bool analysisUsable = analysis != nullptr && (int64_t) analysis->size() > end;

    if (total < 1 || (! channelsUsable && ! analysisUsable))
    {
        error = noSample;
        return false;
    }

    const int64_t rangeFrames = end - start + 1;
    const int numChannels = channelsUsable ? (int) channels->size() : 1;
    const int sourceRate = request.sourceSampleRate;
    const int outputRate = request.targetSampleRate < 1 ? sourceRate : request.targetSampleRate;

    if (exceedsLimits (rangeFrames, numChannels) || exceedsLimits (resampledLength (rangeFrames, sourceRate, outputRate), numChannels))
    {
        error = tooLong;
        return false;
    }

    auto& buffer = rendered.buffer;
    buffer.setSize (numChannels, (int) rangeFrames, false, false, true);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& source = channelsUsable ? (*channels)[(size_t) ch] : *analysis;
        std::memcpy (buffer.getWritePointer (ch), source.data() + start, sizeof (float) * (size_t) rangeFrames);
    }

    if (sourceRate != outputRate && sourceRate > 0 && outputRate > 0)
        buffer = resampleBuffer (buffer, sourceRate, outputRate);

    // Positions in output frames. The loop keeps its length as nearly as whole frames
    // allow, so that it keeps its pitch.
    const int64_t lastFrame = std::max (buffer.getNumSamples(), 1) - 1;
    const auto toOutput = [&] (int64_t position)
    { return convertPosition (position, sourceRate, outputRate, false); };
    const auto lengthToOutput = [&] (int64_t length)
    { return convertPosition (length, sourceRate, outputRate, true); };

    const auto loop = loopAtRate (request.loopStart, request.loopEnd, rangeFrames, sourceRate, outputRate);
    const int64_t loopStart = loop.start;
    const int64_t loopEnd = loop.end;

    const int64_t crossfadeStart = request.crossfadeStart < 0
                                       ? -1
                                       : std::min (toOutput (request.crossfadeStart), loopStart >= 0 ? loopStart : lastFrame);
    const int64_t crossfadeLength = lengthToOutput (request.crossfadeLength);
    const int64_t fadeInLength = lengthToOutput (request.fadeInLength);
    const int64_t fadeOutLength = lengthToOutput (request.fadeOutLength);

    renderLoopCrossfadeIntoBuffer (buffer,
                                   crossfadeStart,
                                   loopStart,
                                   loopEnd,
                                   crossfadeLength,
                                   static_cast<corvane::CrossfadeCurve> (request.crossfadeCurve),
                                   request.crossfadeHiCutStartHz,
                                   static_cast<corvane::crossfade_hicut::CurveMode> (
                                       sample_map_limits::sanitiseHiCutCurveMode (request.crossfadeHiCutCurveMode)),
                                   request.crossfadeHiCutCurve,
                                   outputRate);

    renderFadeInOutIntoBuffer (buffer, fadeInLength, fadeOutLength);

    rendered.outputRate = outputRate;
    rendered.bitDepth = sample_map_limits::sampleFileBitDepth.clamp (request.bitDepth);
    rendered.loopStart = loopStart;
    rendered.loopEnd = loopEnd;
    rendered.fadeInLength = fadeInLength;
    rendered.fadeOutLength = fadeOutLength;
    return true;
}

bool saveRangeToFile (const SaveRequest& request, juce::String& error)
{
    error.clear();

    const auto format = saveFormatForFile (request.targetFile);

    if (! format.has_value())
    {
        error = unsupportedType;
        return false;
    }

    RenderedRange rendered;

    if (! renderRange (request, rendered, error))
        return false;

    const auto& buffer = rendered.buffer;
    const int numChannels = buffer.getNumChannels();
    const int bitDepth = rendered.bitDepth;
    const int outputRate = rendered.outputRate;
    const int64_t loopStart = request.storesLoop ? rendered.loopStart : -1;
    const int64_t loopEnd = request.storesLoop ? rendered.loopEnd : -1;
    const int64_t fadeInLength = rendered.fadeInLength;
    const int64_t fadeOutLength = rendered.fadeOutLength;

    // Write beside the target, then replace it.
    if (isFolder (request.targetFile))
    {
        error = cannotOpen;
        return false;
    }

    AtomicFileReplacement::Options replacementOptions;
    replacementOptions.kind = request.fileKind;
    AtomicFileReplacement replacement (request.targetFile, replacementOptions);
    auto fileStream = replacement.createOutputStream (outputBufferBytes);

    if (fileStream == nullptr)
    {
        error = replacement.isRefusedAsNotAFile() ? AtomicFileReplacement::describeNotAFile (request.targetFile) : juce::String();
        if (error.isEmpty())
            error = cannotOpen;
        return false;
    }

    // The library writes a WAV's sampler chunk, with a root of 60, whenever it is given
    // any metadata; a file with nothing for the sampler chunks gets none, so that no
    // root is read back where none was written.
    auto metadata = sample_file_metadata::keepsNoSamplerData (*format, loopStart, loopEnd, request.mappingMetadata)
                        ? juce::StringPairArray (true)
                        : buildSaveMetadata (*format, loopStart, loopEnd, fadeInLength, fadeOutLength, request.mappingMetadata);

    // A WAV file's metadata chunks follow its audio data (WavMetadataChunks.h): the
    // library's writer gets none and they are appended once it has finished.
    juce::MemoryBlock wavChunks;

    if (*format == SaveFormat::wav)
    {
        auto chunks = wav_metadata_chunks::encode (metadata);

        if (! chunks.has_value())
        {
            error = cannotCreateWriter;
            return false;
        }

        wavChunks = std::move (*chunks);
        metadata.clear();
    }

    const auto audioFormat = makeFormat (*format);
    const int quality = sample_map_limits::flacCompressionLevel.clamp (request.flacCompressionLevel);

    bool streamFailed = false;
    auto recordingStream = std::make_unique<FailureRecordingOutputStream> (*fileStream, streamFailed);

    // On failure the stream stays ours; on success the writer owns it.
    std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (recordingStream.get(),
                                                                                   (double) outputRate,
                                                                                   (unsigned int) numChannels,
                                                                                   bitDepth,
                                                                                   metadata,
                                                                                   quality));

    if (writer == nullptr)
    {
        error = cannotCreateWriter;
        return false;
    }

    recordingStream.release();

    // The WAV header is written: the data chunk's body starts here and, with its pad
    // byte, takes every frame at the file's bit depth.
    const int64_t dataBytes = (int64_t) buffer.getNumSamples() * numChannels * (bitDepth / 8);
    const int64_t dataEnd = fileStream->getPosition() + dataBytes + (dataBytes & 1);

    bool written = writeRounded (*writer, buffer, bitDepth);
    writer.reset(); // completes the file

    if (*format == SaveFormat::wav)
        written = written && wav_metadata_chunks::appendAfterData (*fileStream, dataEnd, wavChunks);

    fileStream.reset();

    // Every byte on the disk (and a user's file synced once) before anything is replaced.
    if (! written || streamFailed || ! replacement.finishWriting())
    {
        error = writeFailed;
        return false;
    }

    if (! replacement.commit())
    {
        error = cannotReplace;
        return false;
    }

    return true;
}
} // namespace waveform_file_io
