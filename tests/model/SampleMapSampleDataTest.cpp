// Sample data held at the source's own depth: which depth a file is held at, what each
// sample reads as, and when floats stay floats. Expected values are worked out by hand
// from the integers written into the files with libsndfile.

#include "model/SampleFileTestWav.h"
#include "model/SampleMapFileOperations.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A two-channel file of the given integers (left-justified in 32 bits, as libsndfile
// takes them) or floats, interleaved.
bool writeStereo (const juce::File& file, int format, const std::vector<int>* integers, const std::vector<float>* floats)
{
    // For writing, libsndfile needs the rate, the channel count and the format filled in before
    // the file is opened.
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (sf == nullptr)
        return false;
    // A frame is one sample for each of the two channels, so the length is halved. The integers
    // are used when given; otherwise floats must not be null.
    const auto frames = (sf_count_t) ((integers != nullptr ? integers->size() : floats->size()) / 2);
    const auto written = integers != nullptr ? sf_writef_int (sf, integers->data(), frames) : sf_writef_float (sf, floats->data(), frames);
    // Closing completes the header and the data on disk, so it has to happen before a test reads
    // the file back.
    sf_close (sf);
    return written == frames;
}

// Comparing bits tells -0.0 from 0.0 and lets a NaN equal itself, neither of which == does.
uint32_t bitsOf (float value)
{
    return std::bit_cast<uint32_t> (value);
}

TEST (SampleMapSampleData, SampleFilesAreHeldAtTheirOwnDepthAndReadAsTheDecodersFloats)
{
    using Encoding = SampleMapSampleData::Encoding;
    struct Case
    {
        const char* name;
        int format;
        std::vector<int> values; // the file's integers at its depth, interleaved
        int shift;               // to left-justify them in 32 bits
        float fullScale;         // the integer that reads as 1.0
        Encoding encoding;
        int bytesPerSample;
    };
    // Each depth gets its lowest and highest integer, or values near them, along with small steps
    // around zero. The 8-bit row is held in two bytes per sample but still reads against 128: the
    // value 64 is written as 64 << 24 and must read as 0.5.
    const Case cases[] = {
        { "16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, { 0, 1, -1, 32767, -32768, 12345, -20000, 7 }, 16, 32768.0f, Encoding::int16, 2 },
        { "24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, { 0, 1, -1, 8388607, -8388608, 1234567, -5000000, 255 }, 8, 8388608.0f, Encoding::int24, 3 },
        { "8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, { 0, 1, -1, 127, -128, 64, -100, 3 }, 24, 128.0f, Encoding::int16, 2 },
        { "16-bit AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, { 5, -6, 32767, -32768, 0, 100, -100, 1 }, 16, 32768.0f, Encoding::int16, 2 },
        { "24-bit FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, { 0, 1, -1, 8388607, -8388608, 99, -99, 4096 }, 8, 8388608.0f, Encoding::int24, 3 },
    };

    const juce::TemporaryFile temporary (".wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The format carries the container and the sample depth in one int, and the type mask
        // keeps only the container part.
        const auto file = temporary.getFile().withFileExtension ((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF   ? "aiff"
                                                                 : (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? "flac"
                                                                                                                     : "wav");
        std::vector<int> justified;
        // The cast makes the shift work on the bit pattern: -1 shifted by 16 becomes 0xFFFF0000,
        // which is -65536 as an int.
        for (const int v : c.values)
            justified.push_back ((int) ((uint32_t) v << c.shift));
        ASSERT_TRUE (writeStereo (file, c.format, &justified, nullptr));

        juce::String error;
        const auto info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::ignoreFileMetadata, error);
        // Removed before the assertions, so a failing one leaves no file behind. The temporary
        // file object only deletes its own .wav path, not the aiff and flac names derived from it.
        // The checks below use the data already in memory.
        file.deleteFile();
        ASSERT_TRUE (info.has_value()) << error;
        const auto& data = *info->sampleData;
        EXPECT_EQ (data.encoding, c.encoding);
        ASSERT_EQ (data.getNumChannels(), 2);
        const int frames = (int) c.values.size() / 2;
        ASSERT_EQ (data.getNumFrames(), frames);
        // Eight values take 16 bytes at 16 bits and 24 bytes at 24 bits, so 24-bit samples are
        // packed in three bytes and not padded to four.
        EXPECT_EQ (data.heldBytes(), (int64_t) c.values.size() * c.bytesPerSample);
        EXPECT_TRUE (data.channels.empty());

        // The same samples are read as whole channels, as a block and one at a time, and the three
        // must agree to the last bit.
        const auto floats = data.floatChannels();
        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<float> block ((size_t) frames);
            data.readFloats (channel, 0, frames, block.data());
            for (int frame = 0; frame < frames; ++frame)
            {
                // The values are interleaved, so frame 1 of channel 1 is values[3], which is 32767
                // / 32768 in the first row. Full scale is a power of two and the integers fit a
                // float's 24-bit significand, so the quotient is exact and bits can be compared.
                const float expected = (float) c.values[(size_t) (2 * frame + channel)] / c.fullScale;
                EXPECT_EQ (bitsOf (data.sampleAt (channel, frame)), bitsOf (expected)) << "frame " << frame << ", channel " << channel;
                EXPECT_EQ (bitsOf (block[(size_t) frame]), bitsOf (expected));
                EXPECT_EQ (bitsOf (floats[(size_t) channel][(size_t) frame]), bitsOf (expected));
            }
        }
    }
}

TEST (SampleMapSampleData, FloatAndWideIntegerFilesStayFloats)
{
    const juce::TemporaryFile temporary (".wav");
    const auto file = temporary.getFile();

    const std::vector<float> floats { 0.3f, -0.7f, 0.0f, 1.0f, -1.0f, 0.125f };
    ASSERT_TRUE (writeStereo (file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, nullptr, &floats));
    auto info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::ignoreFileMetadata);
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->sampleData->encoding, SampleMapSampleData::Encoding::float32);
    EXPECT_EQ (info->sampleData->heldBytes(), 6 * 4);
    EXPECT_EQ (info->sampleData->sampleAt (0, 0), 0.3f);
    EXPECT_EQ (info->sampleData->sampleAt (1, 0), -0.7f);

    // These already fill 32 bits and need no shift. The last value is written as a subtraction
    // because 2147483648 does not fit an int, so negating it would not give an int literal.
    const std::vector<int> wide { 123456789, -987654321, 0, 1, 2147483647, -2147483647 - 1 };
    ASSERT_TRUE (writeStereo (file, SF_FORMAT_WAV | SF_FORMAT_PCM_32, &wide, nullptr));
    info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::ignoreFileMetadata);
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->sampleData->encoding, SampleMapSampleData::Encoding::float32);
    // 123456789 is odd and needs 27 bits, more than a float's significand holds, so the value read
    // can only be near the quotient.
    EXPECT_NEAR (info->sampleData->sampleAt (0, 0), 123456789.0 / 2147483648.0, 1.0e-7);
    EXPECT_NEAR (info->sampleData->sampleAt (1, 2), -1.0, 1.0e-7);
}

TEST (SampleMapSampleData, FloatsAreKeptAtADepthOnlyWhenEverySampleIsExact)
{
    using Encoding = SampleMapSampleData::Encoding;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        int bits;
        Encoding held;
    };
    // At 16 bits the steps are 1 / 32768, from -1.0 up to 32767 / 32768. So -1.0 fits, 1.0 is one
    // step too high, and -1 - 1 / 32768 one step too low. A 24-bit step is 1 / 256 of a 16-bit one
    // and falls between them. Negative zero would lose its sign as an integer.
    const Case cases[] = {
        { "16-bit steps", { 0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f }, 16, Encoding::int16 },
        { "a value between steps", { 0.5f, 0.3f }, 16, Encoding::float32 },
        { "a 24-bit step at 16 bits", { 1.0f / 8388608.0f }, 16, Encoding::float32 },
        { "a 24-bit step at 24 bits", { 1.0f / 8388608.0f, -1.0f, 8388607.0f / 8388608.0f }, 24, Encoding::int24 },
        { "full scale and over", { 1.0f }, 16, Encoding::float32 },
        { "below full scale", { -1.0f - 1.0f / 32768.0f }, 16, Encoding::float32 },
        { "negative zero", { 0.25f, -0.0f }, 16, Encoding::float32 },
        { "not a number", { nan }, 24, Encoding::float32 },
        { "infinity", { std::numeric_limits<float>::infinity() }, 16, Encoding::float32 },
        { "another depth", { 0.5f }, 32, Encoding::float32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleMapSampleData data;
        data.channels = { c.samples, c.samples };
        // It is all or nothing: 0.5 is an exact step, but 0.3 would be step 9830.4, so that row
        // keeps both samples as floats.
        data.holdAtDepth (c.bits);
        EXPECT_EQ (data.encoding, c.held);
        ASSERT_EQ (data.getNumFrames(), (int64_t) c.samples.size());
        // The float channels are given up once integers hold the samples, and kept when the
        // conversion does not happen.
        EXPECT_EQ (data.channels.empty(), c.held != Encoding::float32);
        for (size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_EQ (bitsOf (data.sampleAt (1, (int64_t) i)), bitsOf (c.samples[i])) << "sample " << i;
    }
}

TEST (SampleMapSampleData, FramesOutsideAChannelReadAsZero)
{
    SampleMapSampleData data;
    data.channels = { { 1.0f / 32768.0f, -2.0f / 32768.0f, 3.0f / 32768.0f } };
    data.holdAtDepth (16);
    ASSERT_EQ (data.encoding, SampleMapSampleData::Encoding::int16);

    // Filled with 9 so that an entry the read leaves unwritten cannot pass for a zero.
    std::vector<float> block (7, 9.0f);
    // Seven frames from -2 on: two zeros before the start, the three samples, then zeros for
    // frames 3 and 4.
    data.readFloats (0, -2, 7, block.data());
    EXPECT_EQ (block, (std::vector<float> { 0.0f, 0.0f, 1.0f / 32768.0f, -2.0f / 32768.0f, 3.0f / 32768.0f, 0.0f, 0.0f }));
    data.readFloats (0, 5, 2, block.data());
    EXPECT_EQ (block[0], 0.0f);
    EXPECT_EQ (block[1], 0.0f);
    EXPECT_EQ (data.sampleAt (0, -1), 0.0f);
    EXPECT_EQ (data.sampleAt (0, 3), 0.0f);
    // There is only channel 0, so a channel that does not exist reads as silence and counts no
    // frames.
    EXPECT_EQ (data.sampleAt (1, 0), 0.0f);
    EXPECT_EQ (data.getNumFrames (1), 0);
}
} // namespace
