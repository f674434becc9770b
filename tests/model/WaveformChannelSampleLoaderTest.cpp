/*
 * Checks how raw channel vectors become a loaded sample, and how the state of a previous load is
 * wiped before a new one. The loader brings the channels to one length, derives the analysis mix
 * and sets fresh clip points; input without frames gives a failure result. The reset works
 * directly on the caller's variables, so its test looks at the same locals before and after.
 */
#include "model/WaveformChannelSampleLoader.h"
#include "model/WaveformLoadStateReset.h"

#include <gtest/gtest.h>

namespace
{
TEST (WaveformChannelSampleLoader, PadsCutsAndMixes)
{
    // The lengths differ on purpose: the longer channel sets the frame count of 100, and frames 80
    // to 99 of the second one have to be filled.
    const std::vector<std::vector<float>> channels { std::vector<float> (100, 0.5f), std::vector<float> (80, -0.25f) };

    const auto whole = waveform_channel_sample_loader::load (channels, 48000, -1);
    ASSERT_TRUE (whole.success);
    EXPECT_EQ (whole.totalFrames, 100);
    EXPECT_EQ (whole.numChannels, 2);
    EXPECT_EQ (whole.sampleRate, 48000);
    EXPECT_EQ (whole.channelMode, 1);
    ASSERT_EQ (whole.channels[1].size(), 100u);
    EXPECT_EQ (whole.channels[1][79], -0.25f);
    EXPECT_EQ (whole.channels[1][80], 0.0f) << "padded with zeros";
    EXPECT_EQ (whole.analysisSamples[10], (0.5f + -0.25f) * 0.5f);
    // Frame 90 lies in the padding, so the mix is (0.5 + 0) / 2 = 0.25: padded zeros count in the
    // average.
    EXPECT_EQ (whole.analysisSamples[90], 0.5f * 0.5f);
    // The clip covers frames 0 to 99, both inclusive, with -1 for the missing loop points.
    EXPECT_EQ (whole.clipPoints, (WaveformClipPoints { 0, 99, -1, -1, 0, 0, 0 }));

    // The last argument limits the frames: 50 cuts both channels, while the -1 above means no
    // limit. A sample rate of 0 is stored as 1.
    const auto cut = waveform_channel_sample_loader::load (channels, 0, 50);
    ASSERT_TRUE (cut.success);
    EXPECT_EQ (cut.totalFrames, 50);
    EXPECT_EQ (cut.channels[0].size(), 50u);
    EXPECT_EQ (cut.channels[1].size(), 50u);
    EXPECT_EQ (cut.sampleRate, 1);

    EXPECT_EQ (waveform_channel_sample_loader::load (channels, 44100, 500).totalFrames, 100) << "a limit beyond the data";

    const auto mono = waveform_channel_sample_loader::load ({ { 0.1f, 0.2f } }, 44100, -1);
    EXPECT_EQ (mono.channelMode, 4);
    EXPECT_EQ (mono.analysisSamples, (std::vector<float> { 0.1f, 0.2f }));

    // No channels, channels without frames and a limit of 0 all fail alike. The failure result
    // still carries the rate that was passed in.
    for (const auto& result : { waveform_channel_sample_loader::load ({}, 44100, -1),
                                waveform_channel_sample_loader::load ({ {}, {} }, 44100, -1),
                                waveform_channel_sample_loader::load (channels, 44100, 0) })
    {
        EXPECT_FALSE (result.success);
        EXPECT_TRUE (result.channels.empty());
        EXPECT_EQ (result.totalFrames, 0);
        EXPECT_EQ (result.sampleRate, 44100);
        EXPECT_EQ (result.numChannels, 1);
        EXPECT_EQ (result.channelMode, 1);
    }
}

TEST (WaveformLoadStateReset, ResetsTheLoadStateAndNothingElse)
{
    // These start with contents or with values other than the reset ones, so a variable the reset
    // skipped would keep its old value and fail below.
    std::vector<float> mono (10, 1.0f), processedMono (10), gainedMono (10);
    std::vector<std::vector<float>> source (2, std::vector<float> (10)), processed (1), gained (1);
    juce::String path ("/a.wav");
    juce::Array<juce::int64> transients { 1, 2 }, splits { 3 };
    int rate = 96000, bits = 16, sourceCount = 2, processedCount = 2, gainedCount = 2;
    int64_t frames = 10, ruler = 5;
    float gain = -3.0f;
    bool showGained = true;

    // The braces fill the argument by position, and neighbours share a type, so swapping two of
    // them would still compile. The locals change through it, as the checks below show.
    waveform_load_state_reset::prepareForExternalLoad ({ mono, source, processedMono, processed, gainedMono, gained, path, transients, splits,
                                                         rate, bits, sourceCount, processedCount, gainedCount, frames, gain, showGained,
                                                         ruler });

    EXPECT_TRUE (mono.empty() && source.empty() && processedMono.empty() && processed.empty() && gainedMono.empty() && gained.empty());
    // Clearing a vector keeps its capacity, so an empty vector alone would not prove that the
    // memory of a long sample was given back.
    EXPECT_EQ (mono.capacity(), 0u) << "storage released";
    EXPECT_TRUE (path.isEmpty());
    EXPECT_TRUE (transients.isEmpty() && splits.isEmpty());
    EXPECT_EQ (rate, 44100);
    EXPECT_EQ (bits, 24);
    EXPECT_EQ (sourceCount, 1);
    EXPECT_EQ (processedCount, 1);
    EXPECT_EQ (gainedCount, 1);
    EXPECT_EQ (frames, 0);
    EXPECT_EQ (gain, 0.0f);
    EXPECT_FALSE (showGained);
    EXPECT_EQ (ruler, 0);
}
} // namespace
