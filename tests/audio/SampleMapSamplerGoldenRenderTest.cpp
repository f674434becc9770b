#include "audio/SampleMapSamplerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace sample_map_sampler_test;

//==============================================================================
// The sampler's output for a fixed set of voices against a golden render made with
// the plain frame-by-frame voice reader, before the reader was vectorised: every read
// path (whole frames, the table kernel at full and lowered cutoff, clamped and wrapped
// taps, forward, backward and alternating loops, crossfades with their hi-cut, sample
// fades, every envelope stage, release-triggered voices) within one step of 24-bit
// audio. The file holds 32-bit little-endian floats, left and right interleaved.
// CORVANE_SAMPLER_GOLDEN_WRITE=<path> writes the render there instead of comparing.

constexpr int goldenFrames = 16000;
constexpr int releaseFrame = 9000;
constexpr double lsb24 = 1.0 / 8388608.0; // 2^-23

// Noise in -0.5..0.5 from the generator's raw output, which the standard fixes, so the
// material is the same under every standard library.
SampleMapSampleDataPtr goldenNoise (int frames, int channels, unsigned seed)
{
    std::mt19937 random (seed);
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign ((size_t) channels, std::vector<float> ((size_t) frames));
    for (auto& channel : data->channels)
        for (auto& sample : channel)
            sample = (float) (random() >> 8) / 16777216.0f - 0.5f;
    return data;
}

struct GoldenVoice
{
    int frames;
    int channels;
    int sampleRate;
    int note; // over root 60
    int fineTune;
    WaveformClipPoints clip;
    int loopMode;
    int hiCutStartHz;
    SampleMapInstrumentEnvelopeSettings envelope;
    bool releaseTrigger;
    bool releasedAtReleaseFrame;
};

const GoldenVoice goldenVoices[] = {
    // A semitone up through a forward loop with a crossfade and its hi-cut, every stage.
    { 7000, 2, 48000, 61, 0, { 0, 6999, 1500, 4499, 800, 0, 0 }, 1, 400, { 3, 2, 20, 60, 15 }, false, true },
    // 44.1 kHz on the 48 kHz device, mono, a one-shot with fades at both ends.
    { 6000, 1, 44100, 60, 0, { 100, 5899, -1, -1, 0, 200, 300 }, 1, 20000, { 0, 0, 0, 100, 0 }, false, false },
    // Alternating and backward loops with crossfades, below and above the root.
    { 6000, 2, 48000, 58, 0, { 0, 5999, 1000, 3999, 500, 0, 0 }, 3, 1000, { 0, 0, 0, 100, 40 }, false, true },
    { 5000, 1, 48000, 64, 0, { 0, 4999, 1200, 3199, 300, 0, 0 }, 2, 20000, { 1, 0, 0, 100, 0 }, false, false },
    { 5000, 2, 48000, 55, 0, { 0, 4999, 1500, 2999, 0, 0, 0 }, 2, 20000, { 0, 0, 0, 100, 0 }, false, false },
    // The sample's own rate: whole frames read directly, also across the loop's end.
    { 5000, 2, 48000, 60, 0, { 0, 4999, 2000, 3499, 0, 0, 0 }, 1, 20000, { 0, 0, 0, 100, 0 }, false, false },
    // An octave up (the cutoff halved) and an octave down (every other frame whole).
    { 8000, 2, 48000, 72, 0, { 0, 7999, 2000, 4999, 0, 0, 0 }, 1, 20000, { 0, 0, 0, 100, 0 }, false, false },
    { 7000, 2, 48000, 48, 0, { 0, 6999, -1, -1, 0, 0, 0 }, 1, 20000, { 0, 0, 0, 100, 0 }, false, false },
    // Fine tune at 44.1 kHz through a crossfaded loop, let go with a release.
    { 6000, 2, 44100, 60, 37, { 0, 5999, 1800, 4799, 400, 0, 0 }, 1, 20000, { 0, 0, 0, 100, 25 }, false, true },
    // A 96 kHz sample a fifth up (a step near 3) round an alternating loop.
    { 9000, 2, 96000, 67, 0, { 0, 8999, 3000, 6999, 0, 0, 0 }, 3, 20000, { 0, 0, 50, 70, 0 }, false, false },
    // A release-triggered voice that reaches its loop and ends with the release.
    { 6000, 1, 48000, 62, 0, { 0, 5999, 500, 1999, 0, 0, 0 }, 1, 20000, { 0, 0, 0, 100, 30 }, true, false },
};

using MakeData = SampleMapSampleDataPtr (*) (int frames, int channels, unsigned seed);

std::vector<float> renderGoldenVoices (MakeData makeData = goldenNoise)
{
    StartedEngine started (48000.0);
    auto& engine = *started.engine;
    unsigned seed = 89001;
    int channel = 1;
    for (const auto& voice : goldenVoices)
    {
        auto region = plainRegion (makeData (voice.frames, voice.channels, seed++), voice.sampleRate);
        region.fineTune = voice.fineTune;
        region.clipPoints = voice.clip;
        region.loopModeId = voice.loopMode;
        region.crossfadeHiCutStartHz = voice.hiCutStartHz;
        region.envelope = voice.envelope;
        region.releaseTrigger = voice.releaseTrigger;
        engine.triggerRegion (region, 0.3f, voice.note, voice.note, channel++, true);
    }

    auto out = started.render (releaseFrame, 256);
    channel = 1;
    for (const auto& voice : goldenVoices)
    {
        if (voice.releasedAtReleaseFrame)
            engine.releaseNote (voice.note, channel);
        ++channel;
    }
    const auto rest = started.render (goldenFrames - releaseFrame, 256);

    std::vector<float> interleaved;
    interleaved.reserve ((size_t) goldenFrames * 2);
    for (int i = 0; i < goldenFrames; ++i)
        for (int c = 0; c < 2; ++c)
            interleaved.push_back (i < releaseFrame ? out[(size_t) c][(size_t) i] : rest[(size_t) c][(size_t) (i - releaseFrame)]);
    return interleaved;
}

std::vector<float> readGolden (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    std::vector<float> values (bytes.size() / 4);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto* b = reinterpret_cast<const unsigned char*> (bytes.data() + 4 * i);
        const uint32_t word = (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
        std::memcpy (&values[i], &word, 4);
    }
    return values;
}

void writeGolden (const std::string& path, const std::vector<float>& values)
{
    std::ofstream out (path, std::ios::binary);
    for (const float value : values)
    {
        uint32_t word = 0;
        std::memcpy (&word, &value, 4);
        const char b[4] = { (char) (word & 0xff), (char) ((word >> 8) & 0xff), (char) ((word >> 16) & 0xff), (char) (word >> 24) };
        out.write (b, 4);
    }
}

TEST (SampleMapSamplerGoldenRender, VoicesMatchTheFrameByFrameReaderWithinOneLsb)
{
    const auto rendered = renderGoldenVoices();
    if (const char* target = std::getenv ("CORVANE_SAMPLER_GOLDEN_WRITE"))
    {
        writeGolden (target, rendered);
        GTEST_SKIP() << "golden render written to " << target;
    }

    const auto golden = readGolden (CORVANE_TEST_FIXTURES_DIR "/audio/sampler-golden-render.f32");
    ASSERT_EQ (golden.size(), rendered.size());
    double worst = 0.0;
    int worstAt = 0;
    bool anySound = false;
    for (size_t i = 0; i < golden.size(); ++i)
    {
        const double difference = std::abs ((double) rendered[i] - (double) golden[i]);
        if (difference > worst)
        {
            worst = difference;
            worstAt = (int) i;
        }
        anySound = anySound || golden[i] != 0.0f;
    }
    EXPECT_TRUE (anySound);
    EXPECT_LE (worst, lsb24) << "largest difference " << worst << " at frame " << worstAt / 2 << ", channel " << worstAt % 2;
}

//==============================================================================
// Audio held at 16 or 24 bits plays exactly as the same audio held as floats: the
// golden voices over noise of that depth, every read path, compared bit for bit.

template <int bits>
SampleMapSampleDataPtr integerNoise (int frames, int channels, unsigned seed)
{
    // Integers of the depth over its whole range, both ends included, as the decoder's
    // floats (integer / 2^(bits - 1)).
    const auto data = goldenNoise (frames, channels, seed);
    const float full = bits == 16 ? 32768.0f : 8388608.0f;
    for (auto& channel : data->channels)
        for (auto& sample : channel)
            sample = std::clamp (std::round (sample * 2.0f * full), -full, full - 1.0f) / full;
    data->channels[0][10] = -1.0f;
    data->channels[0][11] = (full - 1.0f) / full;
    return data;
}

template <int bits>
SampleMapSampleDataPtr heldAtDepth (int frames, int channels, unsigned seed)
{
    auto data = integerNoise<bits> (frames, channels, seed);
    data->holdAtDepth (bits);
    return data;
}

std::vector<uint32_t> bitsOf (const std::vector<float>& values)
{
    std::vector<uint32_t> words (values.size());
    std::memcpy (words.data(), values.data(), values.size() * sizeof (float));
    return words;
}

TEST (SampleMapSamplerGoldenRender, AudioHeldAtItsOwnDepthRendersTheSameSamplesAsItsFloats)
{
    struct Case
    {
        const char* name;
        MakeData floats;
        MakeData integers;
        SampleMapSampleData::Encoding encoding;
    };
    const Case cases[] = {
        { "16-bit", integerNoise<16>, heldAtDepth<16>, SampleMapSampleData::Encoding::int16 },
        { "24-bit", integerNoise<24>, heldAtDepth<24>, SampleMapSampleData::Encoding::int24 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (c.integers (100, 2, 1)->encoding, c.encoding);
        const auto expected = renderGoldenVoices (c.floats);
        const auto rendered = renderGoldenVoices (c.integers);
        ASSERT_EQ (rendered.size(), expected.size());
        EXPECT_TRUE (std::any_of (expected.begin(), expected.end(), [] (float v)
                                  { return std::abs (v) > 0.01f; }));
        const auto want = bitsOf (expected), got = bitsOf (rendered);
        const auto mismatch = std::mismatch (got.begin(), got.end(), want.begin());
        EXPECT_TRUE (mismatch.first == got.end())
            << "first difference at frame " << (mismatch.first - got.begin()) / 2 << ": " << rendered[(size_t) (mismatch.first - got.begin())]
            << " against " << expected[(size_t) (mismatch.first - got.begin())];
    }
}
} // namespace
