/*
 * Runs a table of sources through the two steps that make audible audio: buildProcessedChannels
 * picks or mixes channels by mode, then applyGain scales the result. The output of the first step
 * is the input of the second, so a row checks both at once, including what a source that cannot be
 * used turns into. The loop then repeats the gain step in place on a second copy and expects
 * identical samples.
 */
#include "model/WaveformChannelProcessing.h"
#include "model/WaveformGainProcessing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using waveform_channel_processing::ProcessedChannels;
using Channels = std::vector<std::vector<float>>;

// Channel choice and gain as one table: the source, the mode and the gain in, the
// channels, the analysis channel and the channel count out.
TEST (WaveformChannelGainProcessing, ModesAndGains)
{
    const std::vector<float> left { 0.5f, -0.25f, 1.0f, 0.0f };
    const std::vector<float> right { -0.5f, 0.75f, 0.5f, 0.25f };
    // Far outside the range of the other two channels, so a third channel that leaked into an
    // output or into the mix would show at once.
    const std::vector<float> third { 9.0f, 9.0f, 9.0f, 9.0f };
    // The average of left and right per frame: frame 1 is (-0.25 + 0.75) / 2 = 0.25.
    const std::vector<float> mix { 0.0f, 0.25f, 0.75f, 0.125f };
    const std::vector<float> empty;

    // Takes the vector by value, so the shared source vectors above stay unscaled for the other
    // rows.
    const auto times = [] (std::vector<float> v, float factor)
    {
        for (auto& s : v)
            s *= factor;
        return v;
    };

    // One row: the inputs first, then what is expected after both steps. The mode is a plain int
    // so that values outside the named modes, 0 and 5, can be passed too.
    struct Case
    {
        const char* name;
        Channels source;
        int mode;
        float gainDb;
        Channels channels;
        std::vector<float> analysis;
        int numChannels;
    };

    // With a single channel the mode is ignored, even an unknown one. With two, an unknown mode or
    // an empty channel gives no audio at all, and the channel count is then 1, not 0. An empty
    // channel counts even if the mode would not pick it, as in "empty second channel" with mode 2.
    const Case cases[] {
        { "stereo", { left, right }, 1, 0.0f, { left, right }, mix, 2 },
        { "left", { left, right }, 2, 0.0f, { left }, left, 1 },
        { "right", { left, right }, 3, 0.0f, { right }, right, 1 },
        { "mono mix", { left, right }, 4, 0.0f, { mix }, mix, 1 },
        { "third channel ignored in stereo", { left, right, third }, 1, 0.0f, { left, right }, mix, 2 },
        { "third channel ignored in the mix", { left, right, third }, 4, 0.0f, { mix }, mix, 1 },
        { "one channel in stereo mode", { left }, 1, 0.0f, { left }, left, 1 },
        { "one channel in left mode", { left }, 2, 0.0f, { left }, left, 1 },
        { "one channel in right mode", { left }, 3, 0.0f, { left }, left, 1 },
        { "one channel in mix mode", { left }, 4, 0.0f, { left }, left, 1 },
        { "one channel with any mode", { left }, 0, 0.0f, { left }, left, 1 },
        { "mode 0", { left, right }, 0, 0.0f, {}, {}, 1 },
        { "mode 5", { left, right }, 5, 0.0f, {}, {}, 1 },
        { "no channel", {}, 1, 0.0f, {}, {}, 1 },
        { "empty first channel", { empty, right }, 3, 0.0f, {}, {}, 1 },
        { "empty second channel", { left, empty }, 2, 0.0f, {}, {}, 1 },
        // Channels of unequal length are read only as far as the shorter one goes.
        { "short second channel, stereo", { left, { -0.5f, 0.75f } }, 1, 0.0f, { { 0.5f, -0.25f }, { -0.5f, 0.75f } }, { 0.0f, 0.25f }, 2 },
        { "short second channel, left", { left, { -0.5f, 0.75f } }, 2, 0.0f, { { 0.5f, -0.25f } }, { 0.5f, -0.25f }, 1 },
        { "short first channel, right", { { 0.5f }, right }, 3, 0.0f, { { -0.5f } }, { -0.5f }, 1 },
        { "short first channel, mix", { { 0.5f }, right }, 4, 0.0f, { { 0.0f } }, { 0.0f }, 1 },
        // Gains.
        { "gain below 0.001 dB is exact", { left, right }, 1, 0.0005f, { left, right }, mix, 2 },
        { "negative gain below 0.001 dB is exact", { left }, 4, -0.001f, { left }, left, 1 },
        { "+6.0206 dB doubles", { left, right }, 2, 6.0206f, { times (left, 2.0f) }, times (left, 2.0f), 1 },
        { "-20 dB", { left, right }, 1, -20.0f, { times (left, 0.1f), times (right, 0.1f) }, times (mix, 0.1f), 2 },
        { "-100 dB silences", { left, right }, 4, -100.0f, { { 0, 0, 0, 0 } }, { 0, 0, 0, 0 }, 1 },
        { "below -100 dB silences", { left }, 4, -250.0f, { { 0, 0, 0, 0 } }, { 0, 0, 0, 0 }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = c.source;
        const auto processed = waveform_channel_processing::buildProcessedChannels (source, static_cast<WaveformChannelMode> (c.mode));
        EXPECT_EQ (source, c.source) << "the input is not changed";

        // The gain step also has to accept the empty result of a rejected source and leave it
        // empty with its count of 1.
        const auto gained = waveform_gain_processing::applyGain (processed, c.gainDb);
        EXPECT_EQ (gained.numChannels, c.numChannels);
        // The sizes are asserted, not just expected, because the loops below index the result by
        // the expected sizes and would read past its end.
        ASSERT_EQ (gained.channels.size(), c.channels.size());

        for (size_t ch = 0; ch < c.channels.size(); ++ch)
        {
            ASSERT_EQ (gained.channels[ch].size(), c.channels[ch].size());

            for (size_t i = 0; i < c.channels[ch].size(); ++i)
                EXPECT_NEAR (gained.channels[ch][i], c.channels[ch][i], 1.0e-6f) << "channel " << ch << " frame " << i;
        }

        ASSERT_EQ (gained.analysisSamples.size(), c.analysis.size());

        for (size_t i = 0; i < c.analysis.size(); ++i)
            EXPECT_NEAR (gained.analysisSamples[i], c.analysis[i], 1.0e-6f) << "analysis frame " << i;

        // Unity gains copy exactly; the in-place form gives the same as the copying one.
        if (waveform_gain_processing::isUnityGain (c.gainDb))
        {
            // Compared without a tolerance: at unity the samples must be the same bits, not the
            // product with a factor close to 1. For 0.0005 dB that factor would be about 1.00006.
            EXPECT_EQ (gained.channels, processed.channels);
            EXPECT_EQ (gained.analysisSamples, processed.analysisSamples);
        }

        // Starts again from the ungained channels; using the gained ones would apply the gain
        // twice.
        auto inPlace = processed;
        waveform_gain_processing::applyGainInPlace (inPlace, c.gainDb);
        EXPECT_EQ (inPlace.channels, gained.channels);
        EXPECT_EQ (inPlace.analysisSamples, gained.analysisSamples);
    }
}
} // namespace
