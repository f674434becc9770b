#include "model/files/WaveformFileSave.h"

#include "model/AtomicFileReplacement.h"
#include "model/files/FailureRecordingOutputStream.h"
#include "model/files/SampleFileMetadataKeys.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapModes.h"
#include "model/files/WaveformBufferRendering.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace waveform_file_io
{
namespace
{
const juce::String unsupportedType { "Unsupported file type. Use WAV, AIFF, or FLAC." };
const juce::String noSample { "No sample is loaded." };
const juce::String tooLong { "The sample is too long to write." };
const juce::String cannotOpen { "Couldn't open the destination file for writing." };
const juce::String cannotCreateWriter { "Couldn't create an audio writer for that format." };
const juce::String writeFailed { "Failed while writing the sample file." };
const juce::String cannotReplace { "Couldn't replace the existing file." };

constexpr size_t outputBufferBytes = 32768;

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
        case SaveFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case SaveFormat::flac: return std::make_unique<juce::FlacAudioFormat>();
        case SaveFormat::wav:
        default: return std::make_unique<juce::WavAudioFormat>();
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

// A stream on the replacement's fresh temporary file. The file was created empty, so it
// is not truncated: JUCE 7's truncate flushes and syncs, which would sync every written
// file twice. Only when something has written there since (the position after opening
// is its end) is it cut back to empty.
std::unique_ptr<juce::FileOutputStream> openTemporary (const AtomicFileReplacement& replacement, size_t bufferSize)
{
    auto stream = std::make_unique<juce::FileOutputStream> (replacement.getTemporaryFile(), bufferSize);

    if (stream->failedToOpen())
        return nullptr;

    if (stream->getPosition() != 0 && (! stream->setPosition (0) || stream->truncate().failed()))
        return nullptr;

    return stream;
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

juce::StringPairArray buildSaveMetadata (SaveFormat format,
                                         int64_t loopStart,
                                         int64_t loopEnd,
                                         int64_t fadeInLength,
                                         int64_t fadeOutLength,
                                         const SaveRequest::MappingMetadata& mapping)
{
    namespace keys = sample_file_metadata_keys;
    juce::StringPairArray metadata (true);
    const auto set = [&metadata] (const char* key, int64_t value) { metadata.set (key, juce::String (value)); };
    const auto setText = [&metadata] (const char* key, const char* value) { metadata.set (key, value); };

    if (loopStart >= 0 && loopEnd >= loopStart)
    {
        set (keys::loopStart, loopStart);
        set (keys::loopEnd, loopEnd);

        if (format == SaveFormat::wav)
        {
            setText ("MetaDataSource", "WAV");
            set ("NumSampleLoops", 1);
            set ("Loop0Identifier", 0);
            set ("Loop0Type", 0);
            set ("Loop0Fraction", 0);
            set ("Loop0PlayCount", 0);
            set ("SamplerData", 0);
        }
        else if (format == SaveFormat::aiff)
        {
            setText ("MetaDataSource", "AIFF");

            if (mapping.rootNote >= 0)
                set ("MidiUnityNote", mapping.rootNote);

            set ("NumCuePoints", 2);
            set ("NumCueLabels", 2);
            set ("Cue0Identifier", 1);
            set ("Cue0Offset", loopStart);
            set ("CueLabel0Identifier", 1);
            setText ("CueLabel0Text", "Loop Start");
            set ("Cue1Identifier", 2);
            set ("Cue1Offset", loopEnd);
            set ("CueLabel1Identifier", 2);
            setText ("CueLabel1Text", "Loop End");
            set ("Loop0Type", 1);
            set (keys::loopStartIdentifier, 1);
            set (keys::loopEndIdentifier, 2);
        }
    }

    const auto setPair = [&set] (const char* const* names, int value)
    {
        if (value >= 0)
            for (int i = 0; i < 2; ++i)
                set (names[i], value);
    };

    setPair (keys::writtenLowKey, mapping.keyLow);
    setPair (keys::writtenHighKey, mapping.keyHigh);
    setPair (keys::writtenLowVelocity, mapping.lowVelocity);
    setPair (keys::writtenHighVelocity, mapping.highVelocity);

    if (mapping.rootNote >= 0)
        for (const char* name : keys::writtenRootKey)
            set (name, mapping.rootNote);

    set (keys::tune[0], mapping.tune);
    set (keys::fineTune[0], mapping.fineTune);
    set (keys::volume[0], mapping.volume);
    set (keys::pan[0], mapping.pan);
    set (keys::crossfadeCurve[0], mapping.crossfadeCurve);
    set (keys::crossfadeHiCutStartHz[0], mapping.crossfadeHiCutStartHz);
    set (keys::crossfadeHiCutCurveMode[0], mapping.crossfadeHiCutCurveMode);
    set (keys::crossfadeHiCutCurve[0], mapping.crossfadeHiCutCurve);
    set (keys::fadeIn[0], fadeInLength);
    set (keys::fadeOut[0], fadeOutLength);

    // The standard sampler chunks' own places for the fine tune and the volume: the
    // instrument chunk's detune (cents) and gain (dB) in WAV and AIFF, and in WAV also the
    // sampler chunk's pitch fraction (how far above its root note the sample sounds,
    // in 1/2^32 of a semitone: a negative fine tune).
    if (format != SaveFormat::flac)
    {
        const int cents = std::clamp (mapping.fineTune, -100, 100);
        set (keys::instrumentDetune, cents);
        set (keys::instrumentGain, sample_map_limits::volume.clamp (mapping.volume));

        if (format == SaveFormat::wav)
        {
            // The library reads the text as a 32-bit int and stores its bits.
            const auto fraction = (uint32_t) std::min<double> (std::round (-std::min (cents, 0) / 100.0 * 4294967296.0), 4294967295.0);
            set (keys::pitchFraction, (int32_t) fraction);
        }

        // The instrument chunk is written by the library only with a key range (WAV) or
        // a root (AIFF, whose loop also lives there). When it is needed only for the
        // values above or an AIFF loop, it gets the chunk's defaults (keys 0..127 in WAV,
        // root 60 in AIFF); a file that needs it for none of them is left without one, so
        // that no key range or root is read back where none was written.
        const bool loop = loopStart >= 0 && loopEnd >= loopStart;
        const bool tuned = mapping.fineTune != 0 || mapping.volume != 0;

        if (format == SaveFormat::wav && tuned && (mapping.keyLow < 0 || mapping.keyHigh < 0))
        {
            set (keys::writtenLowKey[0], mapping.keyLow >= 0 ? mapping.keyLow : 0);
            set (keys::writtenHighKey[0], mapping.keyHigh >= 0 ? mapping.keyHigh : 127);
        }

        const bool aiffNeedsInstrument = tuned || loop || mapping.keyLow >= 0 || mapping.keyHigh >= 0
                                         || mapping.lowVelocity >= 0 || mapping.highVelocity >= 0;

        if (format == SaveFormat::aiff && aiffNeedsInstrument && mapping.rootNote < 0)
            set (keys::rootKey[0], 60);
    }

    return metadata;
}

bool keepsNoSamplerData (SaveFormat format, int64_t loopStart, int64_t loopEnd, const SaveRequest::MappingMetadata& mapping)
{
    const bool loop = loopStart >= 0 && loopEnd >= loopStart;
    return format == SaveFormat::wav && ! loop && mapping.rootNote < 0 && mapping.keyLow < 0 && mapping.keyHigh < 0
           && mapping.lowVelocity < 0 && mapping.highVelocity < 0 && mapping.fineTune == 0 && mapping.volume == 0;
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

    // The range, inclusive.
    const int64_t total = request.totalFrames;
    const int64_t start = request.rangeStart < 0 ? 0 : std::min (request.rangeStart, total - 1);
    const int64_t end = std::max (std::min (request.rangeEnd, total - 1), start);

    // The data: every channel when each covers the range, else the one-channel analysis data.
    const auto* analysis = request.analysisSamples != nullptr ? request.analysisSamples : request.fallbackAnalysisSamples;
    const auto* channels = request.channelSamples != nullptr ? request.channelSamples : request.fallbackChannelSamples;

    const bool channelsUsable = channels != nullptr && ! channels->empty()
                                && std::all_of (channels->begin(), channels->end(),
                                                [end] (const std::vector<float>& c) { return (int64_t) c.size() > end; });
    const bool analysisUsable = analysis != nullptr && (int64_t) analysis->size() > end;

    if (total < 1 || (! channelsUsable && ! analysisUsable))
    {
        error = noSample;
        return false;
    }

    const int64_t rangeFrames = end - start + 1;
    const int numChannels = channelsUsable ? (int) channels->size() : 1;
    const int bitDepth = sample_map_limits::sampleFileBitDepth.clamp (request.bitDepth);
    const int sourceRate = request.sourceSampleRate;
    const int outputRate = request.targetSampleRate < 1 ? sourceRate : request.targetSampleRate;

    if (exceedsLimits (rangeFrames, numChannels) || exceedsLimits (resampledLength (rangeFrames, sourceRate, outputRate), numChannels))
    {
        error = tooLong;
        return false;
    }

    juce::AudioBuffer<float> buffer (numChannels, (int) rangeFrames);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& source = channelsUsable ? (*channels)[(size_t) ch] : *analysis;
        std::memcpy (buffer.getWritePointer (ch), source.data() + start, sizeof (float) * (size_t) rangeFrames);
    }

    if (sourceRate != outputRate && sourceRate > 0 && outputRate > 0)
        buffer = resampleBuffer (buffer, sourceRate, outputRate);

    // Positions in output frames.
    const int64_t lastFrame = std::max (buffer.getNumSamples(), 1) - 1;
    const auto toOutput = [&] (int64_t position) { return convertPosition (position, sourceRate, outputRate, false); };
    const auto lengthToOutput = [&] (int64_t length) { return convertPosition (length, sourceRate, outputRate, true); };

    const int64_t loopStart = request.loopStart < 0 ? -1 : std::min (toOutput (request.loopStart), lastFrame);
    int64_t loopEnd = -1;

    if (request.loopEnd >= 0)
    {
        const auto convertedEnd = toOutput (request.loopEnd);
        loopEnd = loopStart > convertedEnd ? loopStart : std::min (convertedEnd, lastFrame);
    }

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

    // Write beside the target, then replace it.
    if (request.targetFile.isDirectory())
    {
        error = cannotOpen;
        return false;
    }

    AtomicFileReplacement replacement (request.targetFile);
    auto fileStream = openTemporary (replacement, outputBufferBytes);

    if (fileStream == nullptr)
    {
        error = cannotOpen;
        return false;
    }

    // The library writes a WAV's sampler chunk, with a root of 60, whenever it is given
    // any metadata; a file with nothing for the sampler chunks gets none, so that no
    // root is read back where none was written.
    const auto metadata = keepsNoSamplerData (*format, loopStart, loopEnd, request.mappingMetadata)
                              ? juce::StringPairArray (true)
                              : buildSaveMetadata (*format, loopStart, loopEnd, fadeInLength, fadeOutLength, request.mappingMetadata);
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

    bool written = writeRounded (*writer, buffer, bitDepth);
    writer.reset(); // completes the file

    fileStream->flush(); // the file's one sync, before it replaces the target
    written = written && ! streamFailed && fileStream->getStatus().wasOk();
    fileStream.reset();

    if (! written)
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
