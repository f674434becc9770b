#include "model/files/WaveformBufferRendering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace hicut = corvane::crossfade_hicut;
using corvane::CrossfadeCurve;
using waveform_file_io::renderFadeInOutIntoBuffer;
using waveform_file_io::renderLoopCrossfadeIntoBuffer;
using waveform_file_io::resampleBuffer;

// Channel c, frame j holds a value unique to both, so a moved frame is recognisable.
juce::AudioBuffer<float> numbered (int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < frames; ++j)
            b.setSample (c, j, (float) ((j * 7 + c * 3) % 101) / 101.0f - 0.5f);

    return b;
}

TEST (WaveformBufferRendering, ResampleLengthAndInterpolation)
{
    const auto input = numbered (2, 1000);

    const auto same = resampleBuffer (input, 48000, 48000);
    ASSERT_EQ (same.getNumSamples(), 1000);
    EXPECT_EQ (same.getSample (1, 500), input.getSample (1, 500));

    EXPECT_EQ (resampleBuffer (input, 0, 44100).getNumSamples(), 1000);
    EXPECT_EQ (resampleBuffer (juce::AudioBuffer<float> (2, 0), 48000, 44100).getNumChannels(), 0);

    struct Case
    {
        int frames, from, to;
    };

    for (const auto& c : { Case { 1000, 48000, 44100 }, Case { 999, 44100, 96000 }, Case { 1, 96000, 8000 }, Case { 7, 3, 2 } })
    {
        const auto in = numbered (2, c.frames);
        const auto out = resampleBuffer (in, c.from, c.to);
        const auto m = std::max ((long long) 1, std::llround ((double) c.frames * c.to / c.from));
        ASSERT_EQ (out.getNumSamples(), (int) m) << c.frames << " frames " << c.from << " -> " << c.to;
        ASSERT_EQ (out.getNumChannels(), 2);

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < out.getNumSamples(); ++j)
            {
                const double x = (double) j * c.from / c.to;
                const int i0 = (int) std::clamp (std::floor (x), 0.0, (double) (c.frames - 1));
                const int i1 = std::min (i0 + 1, c.frames - 1);
                const float a = in.getSample (ch, i0), b = in.getSample (ch, i1);
                ASSERT_EQ (out.getSample (ch, j), a + (b - a) * (float) (x - i0)) << "frame " << j;
            }
    }
}

// The crossfade as written down, for one channel.
std::vector<float> expectedCrossfade (std::vector<float> d, int64_t cfStart, int64_t ls, int64_t le, int64_t len, CrossfadeCurve curve,
                                      int hiCutHz, hicut::CurveMode mode, int amount, int rate)
{
    int64_t m = std::min (std::max ((int64_t) 0, ls - cfStart), le - ls + 1);

    if (m < 1)
        return d;

    m = std::min (m, len);
    hicut::TwoPoleState state;

    for (int64_t k = 1; k <= m; ++k)
    {
        const float p = (float) ((double) k / (double) m);
        float v = p, w = 1.0f - p;

        if (curve == CrossfadeCurve::equalPower)
        {
            v = std::sin (p * juce::MathConstants<float>::halfPi);
            w = std::cos (p * juce::MathConstants<float>::halfPi);
        }
        else if (curve == CrossfadeCurve::sCurve)
        {
            v = p * p * (3.0f - 2.0f * p);
            w = 1.0f - v;
        }

        float source = d[(size_t) (ls - m + k - 1)];

        if (rate >= 1 && hiCutHz <= 19999)
            source = hicut::processSample (state, source, p, hiCutHz, amount, mode, rate);

        auto& target = d[(size_t) (le - m + k)];
        target = target * w + source * v;
    }

    return d;
}

TEST (WaveformBufferRendering, LoopCrossfadeMatchesItsFormula)
{
    struct Case
    {
        const char* name;
        int64_t cfStart, loopStart, loopEnd, length;
        CrossfadeCurve curve;
        int hiCutHz;
        int changedFrames; // how many frames at the loop end change
    };

    const Case cases[] = {
        { "linear", 200, 400, 900, 200, CrossfadeCurve::linear, 20000, 200 },
        { "S-curve", 200, 400, 900, 200, CrossfadeCurve::sCurve, 20000, 200 },
        { "equal power", 200, 400, 900, 200, CrossfadeCurve::equalPower, 20000, 200 },
        { "unknown curve id reads as linear", 200, 400, 900, 200, static_cast<CrossfadeCurve> (9), 20000, 200 },
        { "room before the loop start limits it", 0, 300, 5000, 1000, CrossfadeCurve::linear, 20000, 300 },
        { "loop length limits it", 0, 600, 699, 1000, CrossfadeCurve::linear, 20000, 100 },
        { "crossfade start at the loop start: nothing", 400, 400, 900, 200, CrossfadeCurve::linear, 20000, 0 },
        { "hi-cut at 19999 Hz runs the filter", 200, 400, 900, 200, CrossfadeCurve::sCurve, 19999, 200 },
        { "hi-cut sweep", 100, 400, 900, 300, CrossfadeCurve::equalPower, 150, 300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto buffer = numbered (2, 6000);
        const auto original = buffer;
        renderLoopCrossfadeIntoBuffer (buffer, c.cfStart, c.loopStart, c.loopEnd, c.length, c.curve, c.hiCutHz,
                                       hicut::CurveMode::powerCurve, -70, 44100);

        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> in (original.getReadPointer (ch), original.getReadPointer (ch) + 6000);
            const auto expected = expectedCrossfade (in, c.cfStart, c.loopStart, c.loopEnd, c.length, c.curve, c.hiCutHz,
                                                     hicut::CurveMode::powerCurve, -70, 44100);
            int changed = 0;

            for (int j = 0; j < 6000; ++j)
            {
                ASSERT_EQ (buffer.getSample (ch, j), expected[(size_t) j]) << "channel " << ch << " frame " << j;
                changed += buffer.getSample (ch, j) != original.getSample (ch, j) ? 1 : 0;

                if (j < c.loopEnd - c.changedFrames + 1 || j > c.loopEnd)
                {
                    ASSERT_EQ (buffer.getSample (ch, j), original.getSample (ch, j)) << "frame " << j << " outside the crossfade";
                }
            }

            EXPECT_LE (changed, c.changedFrames);
        }

        if (c.changedFrames > 0 && c.hiCutHz == 20000)
        {
            EXPECT_FLOAT_EQ (buffer.getSample (0, (int) c.loopEnd), original.getSample (0, (int) c.loopStart - 1))
                << "the loop end becomes the frame before the loop start";
        }
    }
}

TEST (WaveformBufferRendering, LoopCrossfadeDoesNothingWithoutRoomOrLoop)
{
    struct Case
    {
        int64_t cfStart, loopStart, loopEnd, length;
    };

    for (const auto& c : { Case { 0, -1, 500, 100 }, Case { 0, 400, 300, 100 }, Case { 0, 400, 900, 0 },
                           Case { 0, 400, 6000, 100 } /* loop end beyond the buffer */ })
    {
        auto buffer = numbered (1, 6000);
        const auto original = buffer;
        renderLoopCrossfadeIntoBuffer (buffer, c.cfStart, c.loopStart, c.loopEnd, c.length, CrossfadeCurve::linear, 20000,
                                       hicut::CurveMode::powerCurve, -70, 44100);

        for (int j = 0; j < 6000; ++j)
            ASSERT_EQ (buffer.getSample (0, j), original.getSample (0, j));
    }

    // A negative crossfade start reads nothing before frame 0: it acts as 0.
    auto a = numbered (1, 1000);
    auto b = a;
    renderLoopCrossfadeIntoBuffer (a, -1, 50, 900, 100, CrossfadeCurve::linear, 20000, hicut::CurveMode::powerCurve, -70, 44100);
    renderLoopCrossfadeIntoBuffer (b, 0, 50, 900, 100, CrossfadeCurve::linear, 20000, hicut::CurveMode::powerCurve, -70, 44100);

    for (int j = 0; j < 1000; ++j)
        ASSERT_EQ (a.getSample (0, j), b.getSample (0, j));
}

TEST (WaveformBufferRendering, FadesMultiplyTheirLinearGains)
{
    struct Case
    {
        int64_t fadeIn, fadeOut;
        std::vector<float> gains;
    };

    const Case cases[] = {
        { 4, 0, { 0.0f, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 1 } },
        { 0, 4, { 1, 1, 1, 1, 1, 1, 1.0f, 0.75f, 0.5f, 0.25f } },
        { 10, 0, { 0.0f, 1 / 9.0f, 2 / 9.0f, 3 / 9.0f, 4 / 9.0f, 5 / 9.0f, 6 / 9.0f, 7 / 9.0f, 8 / 9.0f, 1 } },
        { 0, 25, { 1, 1.0f, 8 / 9.0f, 7 / 9.0f, 6 / 9.0f, 5 / 9.0f, 4 / 9.0f, 3 / 9.0f, 2 / 9.0f, 1 / 9.0f } }, // acts as 9: frames 1..9
        { 6, 6, { 0.0f, 1 / 6.0f, 2 / 6.0f, 3 / 6.0f, 4 / 6.0f * 1.0f, 5 / 6.0f * (5 / 6.0f), 4 / 6.0f, 3 / 6.0f, 2 / 6.0f, 1 / 6.0f } },
        { -3, -3, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (2, 10);
        buffer.clear();

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 10; ++j)
                buffer.setSample (ch, j, 0.8f);

        renderFadeInOutIntoBuffer (buffer, c.fadeIn, c.fadeOut);

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 10; ++j)
                EXPECT_NEAR (buffer.getSample (ch, j), 0.8f * c.gains[(size_t) j], 1.0e-6f)
                    << "fade in " << c.fadeIn << " out " << c.fadeOut << " frame " << j;
    }

    // Exactly the formula, frame by frame, on a long buffer.
    juce::AudioBuffer<float> buffer (1, 1000);

    for (int j = 0; j < 1000; ++j)
        buffer.setSample (0, j, 1.0f);

    renderFadeInOutIntoBuffer (buffer, 333, 77);

    for (int j = 0; j < 1000; ++j)
    {
        float expected = 1.0f;

        if (j < 333)
            expected *= (float) ((double) j / 333.0);

        if (j >= 923)
            expected *= (float) (1.0 - (double) (j - 923) / 77.0);

        ASSERT_EQ (buffer.getSample (0, j), expected) << j;
    }
}
} // namespace
