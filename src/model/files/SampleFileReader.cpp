/*
 * Turns a path, an opened file or a stream into a checked audio-format reader, and decodes such a
 * reader into memory. The open overloads feed one another from path to opened file to stream; the
 * stream overload checks the structure, hides the bytes the check has overridden and holds the
 * declared channels, length and depth against the limits. The decoding functions reserve memory by
 * the reader's frame count, so they count on those limits having been applied first. When decoding
 * fails, the partial result is dropped and one sentence is left for the caller.
 */
#include "model/files/SampleFileReader.h"

#include "model/files/LargeBufferHint.h"
#include "model/files/SampleFileOverlayInputStream.h"
#include "model/files/SampleFileStructureCheck.h"
#include "model/SampleMapFieldLimits.h"
#include "model/files/RegularFile.h"
#include "model/files/RegularFileReader.h"

#include <algorithm>
#include <new>

namespace sample_file_reader
{
// The header's extern declaration gives this external linkage; a const at namespace scope is
// otherwise local to its source file.
const char* const notRegularFile = "The sample file isn't a regular file (it may be a pipe or a device), so it can't be read.";

namespace
{
const juce::String noReader { "The file isn't in a readable audio format." };
const juce::String tooLarge { "The sample file is too large to load." };
const juce::String outOfMemory { "There isn't enough memory to load the sample file." };

// Picks the containers whose frame count can be held directly against the file's size in bytes.
bool isUncompressed (sample_file_structure::Container c) noexcept
{
    return c == sample_file_structure::Container::wav || c == sample_file_structure::Container::aiff;
}

Opened refuse (juce::String error)
{
    return { nullptr, std::move (error), {} };
}

// A stream over a file opened as a regular file, whose length is the size seen when
// it was opened: the readers ask for the length several times per file, and the open
// descriptor is the file that was checked, so nothing asks the file system by path
// again.
class RegularFileStream final : public juce::InputStream
{
public:
    // `file` must stay declared before `totalLength`: members are initialised in declaration
    // order, and the size is asked of the member because the parameter has been moved from by
    // then.
    explicit RegularFileStream (std::unique_ptr<corvane::RegularFileReader> f)
        : file (std::move (f)), totalLength ((juce::int64) file->getSize())
    {
    }

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    juce::int64 getPosition() override { return position; }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (maxBytesToRead <= 0)
            return 0;

        // The position is kept in this object and passed with each read. It advances by what was
        // got, so after a short read the next one continues at the right byte.
        const auto got = file->readUpTo ((uint64_t) position, destBuffer, (size_t) maxBytesToRead);
        position += (juce::int64) got;
        return (int) got;
    }

    bool setPosition (juce::int64 newPosition) override
    {
        // A negative position becomes 0. One past the end is kept as given and still succeeds;
        // isExhausted then reports true.
        position = std::max ((juce::int64) 0, newPosition);
        return true;
    }

private:
    std::unique_ptr<corvane::RegularFileReader> file;
    const juce::int64 totalLength;
    juce::int64 position = 0;
};
} // namespace

Opened open (std::unique_ptr<juce::InputStream> stream)
{
    using namespace sample_map_limits;

    if (stream == nullptr)
        return refuse ("The sample file couldn't be opened.");

    // Asked for now because the stream is given away to the reader below, while the size checks at
    // the end still need its length.
    const auto streamLength = stream->getTotalLength();
    auto structure = sample_file_structure::check (*stream);

    if (! structure.ok())
        return refuse (structure.error);

    // The structure check leaves the stream wherever it last read, and the formats parse from
    // where the stream stands.
    if (! stream->setPosition (0))
        return refuse ("The sample file couldn't be opened.");

    std::unique_ptr<juce::InputStream> source = std::move (stream);

    if (! structure.overrides.empty())
        source = std::make_unique<SampleFileOverlayInputStream> (std::move (source), std::move (structure.overrides));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (source)));

    if (reader == nullptr)
        return refuse (noReader);

    const auto channels = reader->numChannels;
    const auto frames = reader->lengthInSamples;

    // Must come before the frame limit below, which divides by the channel count.
    if (channels < 1)
        return refuse (noReader);

    if (channels > (unsigned int) maxSampleFileChannels)
        return refuse ("The sample file has " + juce::String (channels) + " channels; at most "
                       + juce::String (maxSampleFileChannels) + " can be loaded.");

    if (frames < 0)
        return refuse ("The sample file is damaged: its header gives a negative length.");

    // Dividing the limit, not multiplying the frames, keeps a huge frame count from overflowing.
    // With a limit of 1000 samples and 2 channels, 500 frames pass and 501 are refused.
    if (frames > maxSampleFileSamples / (juce::int64) channels)
        return refuse (tooLarge);

    if (isUncompressed (structure.container))
    {
        const auto bits = reader->bitsPerSample;

        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return refuse ("The sample file's bit depth of " + juce::String (bits) + " bits can't be read.");

        // Every frame takes at least one byte of the file.
        if (frames > streamLength)
            return refuse ("The sample file is incomplete: its audio data ends before the length its header gives.");
    }
    else if (streamLength >= 0 && frames / maxFramesPerCompressedByte > streamLength)
    {
        // The quotient is cut to a whole number, so a file of 100 bytes is refused from 101 times
        // the per-byte limit upwards. A stream of unknown (negative) length is not judged.
        return refuse ("The sample file is damaged: its header claims more audio than the file can hold.");
    }

    // Only the overrides were moved out of `structure`, so its warning is still intact here.
    return { std::move (reader), {}, structure.warning };
}

Opened open (const juce::File& file, bool bufferHeaders)
{
    return open (std::make_unique<corvane::RegularFileReader> (file), bufferHeaders, file);
}

Opened open (std::unique_ptr<corvane::RegularFileReader> opened, bool bufferHeaders, const juce::File& file)
{
    constexpr int headerBufferBytes = 8192;

    if (opened == nullptr || opened->getStatus() == corvane::RegularFileReader::Status::notRegularFile)
        return refuse (notRegularFile);

    // Nothing there, or something that could not be opened: only this rare case asks
    // the path again, for the sentence.
    if (opened->getStatus() != corvane::RegularFileReader::Status::ok)
        return refuse (corvane::isRegularFile (file) ? "The sample file couldn't be opened." : notRegularFile);

    std::unique_ptr<juce::InputStream> stream = std::make_unique<RegularFileStream> (std::move (opened));

    // The buffered stream takes a raw pointer and, with the last argument true, deletes it, hence
    // the release.
    if (bufferHeaders)
        return open (std::make_unique<juce::BufferedInputStream> (stream.release(), headerBufferBytes, true));

    return open (std::move (stream));
}

bool readAll (juce::AudioFormatReader& reader,
              std::vector<std::vector<float>>& channels,
              std::vector<float>* analysis,
              juce::String& error,
              int blockFrames)
{
    // A channel count of 0 would make the scale below infinite, and a negative length cast to
    // size_t would ask for an enormous reserve, so both are raised to a usable minimum.
    const int numChannels = std::max (1, (int) reader.numChannels);
    const juce::int64 totalFrames = std::max ((juce::int64) 0, reader.lengthInSamples);
    blockFrames = std::max (1, blockFrames);

    const auto fail = [&] (const juce::String& message)
    {
        // Clearing alone keeps the capacity; the shrink asks for the memory back, which matters
        // most when running out of it is the failure.
        channels.clear();
        channels.shrink_to_fit();

        if (analysis != nullptr)
        {
            analysis->clear();
            analysis->shrink_to_fit();
        }

        error = message;
        return false;
    };

    try
    {
        channels.assign ((size_t) numChannels, {});

        for (auto& c : channels)
        {
            // The full length is reserved first, so appending the blocks does not move the
            // storage, and the page hint is given for all of it before any sample is written.
            c.reserve ((size_t) totalFrames);
            large_buffer_hint::adviseHugePages (c.data(), c.capacity() * sizeof (float));
        }

        if (analysis != nullptr)
        {
            analysis->clear();
            analysis->reserve ((size_t) totalFrames);
            large_buffer_hint::adviseHugePages (analysis->data(), analysis->capacity() * sizeof (float));
        }

        // No larger than the file needs, yet at least one frame: 1000 frames with the default
        // block get a buffer of 1000, and an empty file gets 1 and skips the loop.
        const int bufferFrames = (int) std::min ((juce::int64) blockFrames, std::max ((juce::int64) 1, totalFrames));
        juce::AudioBuffer<float> buffer (numChannels, bufferFrames);
        std::vector<float> mean (analysis != nullptr ? (size_t) bufferFrames : 0);
        const float scale = 1.0f / (float) numChannels;

        // The last block takes the remainder: 70000 frames in blocks of 32768 are read as 32768,
        // 32768 and 4464.
        for (juce::int64 start = 0; start < totalFrames;)
        {
            const int n = (int) std::min ((juce::int64) bufferFrames, totalFrames - start);

            if (! reader.read (buffer.getArrayOfWritePointers(), numChannels, start, n))
                return fail ("The sample file couldn't be read to its end.");

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float* data = buffer.getReadPointer (ch);
                channels[(size_t) ch].insert (channels[(size_t) ch].end(), data, data + n);
            }

            if (analysis != nullptr)
            {
                // The channels' sum in channel order, then times 1 / channel count.
                juce::FloatVectorOperations::copy (mean.data(), buffer.getReadPointer (0), n);

                for (int ch = 1; ch < numChannels; ++ch)
                    juce::FloatVectorOperations::add (mean.data(), buffer.getReadPointer (ch), n);

                juce::FloatVectorOperations::multiply (mean.data(), scale, n);
                analysis->insert (analysis->end(), mean.data(), mean.data() + n);
            }

            start += n;
        }
    }
    catch (const std::bad_alloc&)
    {
        return fail (outOfMemory);
    }
    catch (const std::length_error&)
    {
        // A vector's reserve throws this, not bad_alloc, when asked for more elements than it can
        // ever hold.
        return fail (outOfMemory);
    }

    return true;
}

// Tries integers first: the decoder's floats go block by block to appendExact, and its first
// refusal discards the attempt and has readAll decode again from frame 0. Such a file is therefore
// read up to twice.
bool readAllAtOwnDepth (juce::AudioFormatReader& reader,
                        SampleMapSampleData& data,
                        juce::String& error,
                        int blockFrames)
{
    data = {};
    const auto bits = reader.bitsPerSample;
    // 32-bit integers are left out because a float's 24 significant bits cannot hold each of their
    // values.
    const bool integers = ! reader.usesFloatingPointData && (bits == 8 || bits == 16 || bits == 24);

    if (integers)
    {
        const int numChannels = std::max (1, (int) reader.numChannels);
        const juce::int64 totalFrames = std::max ((juce::int64) 0, reader.lengthInSamples);
        blockFrames = std::max (1, blockFrames);
        // Turning false ends both the channel loop and the block loop, so no more is decoded in
        // vain.
        bool exact = true;

        try
        {
            data.encoding = bits == 24 ? SampleMapSampleData::Encoding::int24 : SampleMapSampleData::Encoding::int16;
            const size_t bytesPerFrame = bits == 24 ? 3 : 2;
            const auto reserve = [&] (auto& vectors)
            {
                vectors.assign ((size_t) numChannels, {});
                for (auto& c : vectors)
                {
                    // Bytes divided by the element size give the element count, so one lambda
                    // serves both vector types: 1000 frames at 2 bytes make 1000 two-byte
                    // elements. The c[0] inside sizeof is not evaluated, so the empty vector is
                    // not accessed.
                    c.reserve ((size_t) totalFrames * bytesPerFrame / sizeof (c[0]));
                    large_buffer_hint::adviseHugePages (c.data(), c.capacity() * sizeof (c[0]));
                }
            };
            if (bits == 24)
                reserve (data.pcm24);
            else
                reserve (data.pcm16);

            const int bufferFrames = (int) std::min ((juce::int64) blockFrames, std::max ((juce::int64) 1, totalFrames));
            juce::AudioBuffer<float> buffer (numChannels, bufferFrames);

            for (juce::int64 start = 0; exact && start < totalFrames;)
            {
                const int n = (int) std::min ((juce::int64) bufferFrames, totalFrames - start);

                if (! reader.read (buffer.getArrayOfWritePointers(), numChannels, start, n))
                {
                    data = {};
                    error = "The sample file couldn't be read to its end.";
                    return false;
                }

                for (int ch = 0; exact && ch < numChannels; ++ch)
                    exact = data.appendExact (ch, buffer.getReadPointer (ch), n);

                start += n;
            }
        }
        catch (const std::bad_alloc&)
        {
            // Running out of memory does not fall back to floats, which take 4 bytes a sample
            // against the 2 or 3 tried here.
            data = {};
            error = outOfMemory;
            return false;
        }

        // A file without frames also ends here, with its integer encoding set and one empty vector
        // a channel.
        if (exact)
            return true;

        // A sample that is not an integer of the file's depth: the whole file as floats.
        data = {};
    }

    // `data` has been reset on each path to this line, so when readAll fails and empties the
    // channels nothing else is left in it.
    return readAll (reader, data.channels, nullptr, error, blockFrames);
}
} // namespace sample_file_reader
